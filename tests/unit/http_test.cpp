// The HTTP adapter over real sockets: what a handler sees of a request (peer address,
// headers, query, body) and which route a path reaches.
#include "api/http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace pundira {
namespace {

// Sends raw request bytes from a chosen loopback source address and returns every
// byte the server answered until it closed the connection.
std::string exchange(int port, const std::string& from, const std::string& request) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in src{};
  src.sin_family = AF_INET;
  inet_pton(AF_INET, from.c_str(), &src.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0) return "bind failed";
  sockaddr_in dst{};
  dst.sin_family = AF_INET;
  dst.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &dst.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&dst), sizeof dst) != 0) return "connect failed";
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fd);
  return out;
}

std::string bodyOf(const std::string& answer) {
  size_t p = answer.find("\r\n\r\n");
  return p == std::string::npos ? "" : answer.substr(p + 4);
}

// Echoes what it sees of a request, and answers one path with a redirect and cookies.
struct TestService : HttpService {
  std::optional<Response> admit(const Request&, size_t&) override { return std::nullopt; }
  Response respond(const Request& req) override {
    Response res;
    if (req.path == "/echo") {
      std::vector<std::string> parts = {req.method,
                                        req.path,
                                        req.peer,
                                        req.fromLoopback() ? "lo" : "lan",
                                        req.header("x-satu"),
                                        req.param("a"),
                                        req.hasParam("b") ? "b" : "-",
                                        req.body};
      for (auto v : req.headerValues("X-Dua")) parts.emplace_back(v);
      std::string t;
      for (const auto& p : parts) t.append(t.empty() ? "" : "|").append(p);
      res.setBody(t, "text/plain");
    } else if (req.path == "/tutup") {
      res.status = 201;
      res.addHeader("Set-Cookie", "a=1");
      res.addHeader("Set-Cookie", "b=2");
      res.redirect("/ke-sini", 302);
    } else {
      notFound(res);
    }
    return res;
  }
};

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port = svr.bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    th = std::thread([&] { svr.listen(); });
    while (!svr.running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void TearDown() override {
    svr.stop();
    th.join();
  }
  TestService service;
  HttpServer svr{service};
  int port = 0;
  std::thread th;
};

TEST_F(HttpTest, HandlerSeesThePeerOfTheConnectionNeverAHeader) {
  const std::string req =
      "POST /echo?a=x%20y&b= HTTP/1.1\r\nHost: h\r\nX-Forwarded-For: 10.0.0.9\r\n"
      "REMOTE_ADDR: 10.0.0.8\r\nx-SATU: satu\r\nX-Dua: d1\r\nx-dua: d2\r\n"
      "Content-Type: text/plain\r\nContent-Length: 3\r\nConnection: close\r\n\r\nisi";
  struct {
    std::string from, want;
  } cases[] = {
      {"127.0.0.1", "POST|/echo|127.0.0.1|lo|satu|x y|b|isi|d1|d2"},
      {"127.0.0.2", "POST|/echo|127.0.0.2|lo|satu|x y|b|isi|d1|d2"},
  };
  for (const auto& c : cases) EXPECT_EQ(bodyOf(exchange(port, c.from, req)), c.want) << c.from;
}

// Every answer carries the security headers, also one the server makes itself.
TEST_F(HttpTest, EveryAnswerCarriesTheSecurityHeaders) {
  for (const char* path : {"/echo", "/tutup", "/nothing"}) {
    std::string a =
        exchange(port, "127.0.0.1",
                 std::string("GET ") + path + " HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    EXPECT_NE(a.find("X-Content-Type-Options: nosniff\r\n"), std::string::npos) << path;
    EXPECT_NE(a.find("Referrer-Policy: same-origin\r\n"), std::string::npos) << path;
    EXPECT_NE(a.find("frame-ancestors 'self'"), std::string::npos) << path;
  }
}

TEST_F(HttpTest, AnswerCarriesStatusLocationAndEverySetCookie) {
  std::string a =
      exchange(port, "127.0.0.1", "GET /tutup HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(a.rfind("HTTP/1.1 302", 0), 0u) << a;
  EXPECT_NE(a.find("Location: /ke-sini\r\n"), std::string::npos) << a;
  EXPECT_NE(a.find("Set-Cookie: a=1\r\n"), std::string::npos) << a;
  EXPECT_NE(a.find("Set-Cookie: b=2\r\n"), std::string::npos) << a;
}

}  // namespace
}  // namespace pundira

namespace pundira {
namespace {

// Who gets gzip: the setting against the peer, then the client's Accept-Encoding. A
// peer that is not this computer cannot be made over loopback, so the rule is checked
// here on the request as the server fills it in.
TEST(Compression, SettingPeerAndAcceptEncoding) {
  struct {
    Compression mode;
    const char* peer;
    const char* accept;  // nullptr: no header
    bool compresses, gzip;
  } cases[] = {
      {Compression::lan, "192.168.1.20", "gzip, deflate", true, true},
      {Compression::lan, "10.0.0.7", nullptr, true, false},
      {Compression::lan, "::ffff:192.168.1.20", "gzip", true, true},
      {Compression::lan, "127.0.0.1", "gzip, deflate", false, false},
      {Compression::lan, "127.0.0.2", "gzip", false, false},
      {Compression::lan, "::1", "gzip", false, false},
      {Compression::lan, "::ffff:127.0.0.1", "gzip", false, false},
      {Compression::always, "127.0.0.1", "gzip", true, true},
      {Compression::always, "127.0.0.1", "br;q=1, gzip;q=0", true, false},
      {Compression::off, "192.168.1.20", "gzip", false, false},
  };
  for (const auto& c : cases) {
    setCompression(c.mode);
    Request req;
    req.peer = c.peer;
    if (c.accept) req.headers.emplace_back("Accept-Encoding", c.accept);
    EXPECT_EQ(compressesFor(req), c.compresses) << c.peer << " " << (c.accept ? c.accept : "-");
    EXPECT_EQ(gzipFor(req), c.gzip) << c.peer << " " << (c.accept ? c.accept : "-");
  }
  setCompression(Compression::lan);

  Compression m;
  for (const char* t : {"lan", " SELALU ", "Mati"}) EXPECT_TRUE(parseCompression(t, m)) << t;
  for (const char* t : {"", "ya", "always", "off"}) EXPECT_FALSE(parseCompression(t, m)) << t;
}

}  // namespace
}  // namespace pundira
