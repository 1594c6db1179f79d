#include "api/http.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#include <libdeflate.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <microhttpd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>

#include "base/json.h"
#include "base/text.h"

namespace pundira {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// Header names are compared without case.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerAscii(x) == lowerAscii(y);
         });
}

const std::string* first(const Fields& fs, std::string_view name, bool fold) {
  for (const auto& [k, v] : fs)
    if (fold ? sameName(k, name) : k == name) return &v;
  return nullptr;
}

}  // namespace

std::string Request::header(std::string_view name) const {
  const std::string* v = first(headers, name, true);
  return v ? *v : std::string();
}

std::vector<std::string_view> Request::headerValues(std::string_view name) const {
  std::vector<std::string_view> out;
  for (const auto& [k, v] : headers)
    if (sameName(k, name)) out.emplace_back(v);
  return out;
}

std::vector<std::string> Request::headerList(std::string_view name) const {
  std::vector<std::string> out;
  for (std::string_view h : headerValues(name)) {
    while (!h.empty()) {
      size_t comma = h.find(',');
      std::string entry = trim(h.substr(0, comma));
      h = comma == std::string_view::npos ? std::string_view{} : h.substr(comma + 1);
      if (!entry.empty()) out.push_back(std::move(entry));
    }
  }
  return out;
}

bool Request::hasParam(std::string_view name) const { return first(query, name, false); }

std::string Request::param(std::string_view name) const {
  const std::string* v = first(query, name, false);
  return v ? *v : std::string();
}

bool Request::fromLoopback() const {
  return peer == "::1" || peer.rfind("127.", 0) == 0 || peer.rfind("::ffff:127.", 0) == 0;
}

void Response::setHeader(std::string_view name, std::string value) {
  std::erase_if(headers, [&](const auto& h) { return sameName(h.first, name); });
  headers.emplace_back(std::string(name), std::move(value));
}

void Response::addHeader(std::string_view name, std::string value) {
  headers.emplace_back(std::string(name), std::move(value));
}

std::string Response::header(std::string_view name) const {
  const std::string* v = first(headers, name, true);
  return v ? *v : std::string();
}

void Response::setBody(std::string text, std::string_view contentType) {
  body = std::move(text);
  setHeader("Content-Type", std::string(contentType));
}

void Response::redirect(std::string location, int code) {
  status = code;
  setHeader("Location", std::move(location));
}

bool etagMatches(const Request& req, std::string_view etag) {
  if (startsWith(etag, "W/")) etag.remove_prefix(2);
  for (std::string& t : req.headerList("If-None-Match")) {
    if (startsWith(t, "W/")) t.erase(0, 2);
    if (t == "*" || t == etag) return true;
  }
  return false;
}

void notFound(Response& res) {
  res.status = 404;
  res.setBody("404 page not found\n", "text/plain; charset=utf-8");
}

void writeJSON(Response& res, int status, std::string&& json) {
  res.status = status;
  res.setHeader("Cache-Control", "no-store");
  json.push_back('\n');
  res.setBody(std::move(json), "application/json; charset=utf-8");
}

void writeJSON(Response& res, int status, std::string_view json) {
  writeJSON(res, status, std::string(json));
}

void writeError(Response& res, int status, std::string_view msg) {
  JsonWriter w;
  w.beginObject();
  w.key("error");
  w.string(msg);
  w.endObject();
  writeJSON(res, status, w.out());
}

namespace {

std::atomic<Compression> compressionMode{Compression::lan};

// The weight ("q") of one Accept-Encoding entry such as "gzip;q=0.5": 1 without one.
double weight(std::string_view params) {
  while (!params.empty()) {
    size_t semi = params.find(';');
    std::string p = trim(params.substr(0, semi));
    params = semi == std::string_view::npos ? std::string_view{} : params.substr(semi + 1);
    if (p.size() >= 2 && lowerAscii(p[0]) == 'q' && p[1] == '=') {
      char* end = nullptr;
      double q = std::strtod(p.c_str() + 2, &end);
      return end && *end == '\0' && q >= 0 ? q : 0;
    }
  }
  return 1;
}

// Whether Accept-Encoding takes gzip: named (or "x-gzip") with a weight above 0, or
// not named and "*" above 0. No header at all means the client wants no encoding.
bool acceptsGzip(const Request& req) {
  double gz = -1, any = -1;
  for (std::string_view entry : req.headerList("Accept-Encoding")) {
    size_t semi = entry.find(';');
    std::string coding = trim(entry.substr(0, semi));
    for (char& c : coding) c = lowerAscii(c);
    double q = semi == std::string_view::npos ? 1 : weight(entry.substr(semi + 1));
    if (coding == "gzip" || coding == "x-gzip")
      gz = std::max(gz, q);
    else if (coding == "*")
      any = std::max(any, q);
  }
  return gz >= 0 ? gz > 0 : any > 0;
}

// Text compresses several times over; pictures and archives are compressed already.
bool compressibleType(std::string_view type) {
  return startsWith(type, "application/json") || startsWith(type, "text/") ||
         startsWith(type, "image/svg+xml");
}

// Runs after the handler has returned, so never while the store lock is held: a
// snapshot takes some 30 ms to compress, and other requests must not wait for it.
void compressAnswer(const Request& req, Response& res) {
  if (res.body.size() < kCompressMin || !res.header("Content-Encoding").empty() ||
      !compressibleType(res.header("Content-Type")) || !compressesFor(req))
    return;
  res.setHeader("Vary", "Accept-Encoding");
  if (!acceptsGzip(req)) return;
  std::string packed = gzip(res.body, 1);
  if (packed.empty()) return;
  res.setHeader("Content-Encoding", "gzip");
  res.body = std::move(packed);
}

}  // namespace

bool parseCompression(std::string_view text, Compression& out) {
  std::string t = trim(text);
  for (char& c : t) c = lowerAscii(c);
  if (t == "lan")
    out = Compression::lan;
  else if (t == "selalu")
    out = Compression::always;
  else if (t == "mati")
    out = Compression::off;
  else
    return false;
  return true;
}

void setCompression(Compression c) { compressionMode.store(c, std::memory_order_relaxed); }

bool compressesFor(const Request& req) {
  Compression c = compressionMode.load(std::memory_order_relaxed);
  return c == Compression::always || (c == Compression::lan && !req.fromLoopback());
}

bool gzipFor(const Request& req) { return compressesFor(req) && acceptsGzip(req); }

std::string gzip(std::string_view data, int level) {
  libdeflate_compressor* z = libdeflate_alloc_compressor(level);
  if (!z) throw std::bad_alloc();
  // Written into a buffer of the worst-case size, then copied out at its real size:
  // the large buffer is let go at once instead of travelling with the answer.
  std::string buf(libdeflate_gzip_compress_bound(z, data.size()), '\0');
  size_t n = libdeflate_gzip_compress(z, data.data(), data.size(), buf.data(), buf.size());
  libdeflate_free_compressor(z);
  return std::string(buf.data(), n);  // n is 0 only when it did not fit: never, with the bound
}

void addSecurityHeaders(Response& res) {
  res.setHeader("X-Content-Type-Options", "nosniff");
  res.setHeader("Referrer-Policy", "same-origin");
  res.setHeader("Content-Security-Policy",
                "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
                "img-src 'self' data: blob:; object-src 'none'; base-uri 'self'; "
                "form-action 'self'; frame-ancestors 'self'");
}

// ---- The engine: libmicrohttpd, reached only from here.
//
// One thread per connection: a sign-in that waits out its delay, or a slow phone,
// holds only its own thread. The limits below are what keeps one device on the
// Wi-Fi from holding the others up.

namespace {

// Connections at once: the library's own cap, and the part of it other computers may
// take, so that this computer always finds room.
constexpr unsigned kConnections = 768;
constexpr unsigned kConnectionsLan = 512;
// A connection with nothing to read or send for this long is closed: a half-sent
// request or an idle keep-alive gives its thread back soon.
constexpr unsigned kIdleSeconds = 10;
// Request line and headers must fit in this (with room for the answer's headers); a
// longer one is refused by the library and the connection closed.
constexpr size_t kConnectionMemory = 64u << 10;
// A request body this large is a restore or an import; its memory is given back to
// the system when the request ends.
constexpr size_t kLargeBody = 4u << 20;

bool loopbackAddress(std::string_view a) {
  return a == "::1" || a.rfind("127.", 0) == 0 || a.rfind("::ffff:127.", 0) == 0;
}

// What the server keeps per peer address: connections open, body bytes held, and
// when the console last named it for reaching its cap.
struct Peers {
  std::mutex mu;
  std::map<std::string, unsigned, std::less<>> conns;  // GUARDED_BY(mu)
  unsigned lanConns = 0;                               // GUARDED_BY(mu)
  std::map<std::string, size_t, std::less<>> held;     // GUARDED_BY(mu)
  std::map<std::string, std::chrono::steady_clock::time_point, std::less<>>
      named;  // GUARDED_BY(mu)

  // Whether a new connection from that address may open.
  bool admit(const std::string& addr) {
    if (loopbackAddress(addr)) return true;
    std::lock_guard<std::mutex> lk(mu);
    auto it = conns.find(addr);
    unsigned n = it == conns.end() ? 0 : it->second;
    if (n < kPerAddress && lanConns < kConnectionsLan) return true;
    auto t = std::chrono::steady_clock::now();
    auto& last = named[addr];
    if (last == std::chrono::steady_clock::time_point{} || t - last >= std::chrono::minutes(1)) {
      last = t;
      std::cout << "Sambungan dari " << addr << " mencapai batas (" << kPerAddress
                << " sekaligus); sambungan baru darinya ditolak sampai ada yang selesai."
                << std::endl;
    }
    return false;
  }
  void opened(const std::string& addr) {
    if (loopbackAddress(addr)) return;
    std::lock_guard<std::mutex> lk(mu);
    conns[addr]++;
    lanConns++;
  }
  void closed(const std::string& addr) {
    if (loopbackAddress(addr)) return;
    std::lock_guard<std::mutex> lk(mu);
    auto it = conns.find(addr);
    if (it == conns.end()) return;
    lanConns--;
    if (--it->second == 0) conns.erase(it);
  }
  // Takes n more body bytes for the address; false (and nothing taken) past the budget.
  bool hold(const std::string& addr, size_t n) {
    std::lock_guard<std::mutex> lk(mu);
    size_t& h = held[addr];
    if (h + n > kBodyBudget) {
      if (h == 0) held.erase(addr);
      return false;
    }
    h += n;
    return true;
  }
  void release(const std::string& addr, size_t n) {
    if (n == 0) return;
    std::lock_guard<std::mutex> lk(mu);
    auto it = held.find(addr);
    if (it == held.end()) return;
    it->second -= std::min(it->second, n);
    if (it->second == 0) held.erase(it);
  }
};

struct Served {
  HttpService& service;
  Peers peers;
};

// One request's state across the library's calls to the access handler.
struct Exchange {
  Served* served = nullptr;
  Request req;
  size_t limit = 0;
  size_t declared = 0;  // Content-Length, when within the limit
  size_t seen = 0;      // body bytes read
  size_t held = 0;  // of them, counted against the address's budget
  // A refusal waiting for the body to end. The body is read and thrown away meanwhile
  // (up to `limit` more bytes), so the client reads the answer instead of a reset.
  std::optional<Response> refusal;
  bool answered = false;

  ~Exchange() {
    if (served) served->peers.release(req.peer, held);
  }
};

std::string addressText(const sockaddr* sa) {
  char buf[INET6_ADDRSTRLEN] = "";
  if (!sa) return "";
  if (sa->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
  else if (sa->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, buf, sizeof buf);
  return buf;
}

std::string peerOf(MHD_Connection* conn) {
  const MHD_ConnectionInfo* ci = MHD_get_connection_info(conn, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!ci) return "";
  return addressText(ci->client_addr);
}

MHD_Result collect(void* cls, MHD_ValueKind, const char* key, const char* value) {
  static_cast<Fields*>(cls)->emplace_back(key ? key : "", value ? value : "");
  return MHD_YES;
}

void freeString(void* cls) { delete static_cast<std::string*>(cls); }

MHD_Result send(MHD_Connection* conn, Response& res) {
  addSecurityHeaders(res);
  // The body is handed over without a copy: a snapshot answer is megabytes.
  auto* body = new std::string(std::move(res.body));
  MHD_Response* r = MHD_create_response_from_buffer_with_free_callback_cls(
      body->size(), body->data(), freeString, body);
  if (!r) {
    delete body;
    return MHD_NO;
  }
  for (const auto& [k, v] : res.headers) MHD_add_response_header(r, k.c_str(), v.c_str());
  MHD_Result ok = MHD_queue_response(conn, static_cast<unsigned>(res.status), r);
  MHD_destroy_response(r);
  return ok;
}

void refuseTooLarge(Response& res) {
  writeError(res, 400, "data terlalu besar");
  res.setHeader("Connection", "close");
}

void refuseOverBudget(Response& res) {
  writeError(res, 429,
             "Terlalu banyak data yang sedang dikirim dari perangkat ini. Tunggu sebentar, "
             "lalu ulangi.");
  res.setHeader("Connection", "close");
}

Response respondSafely(HttpService& service, const Request& req) {
  try {
    return service.respond(req);
  } catch (...) {
    Response res;
    writeError(res, 500, "kesalahan tak terduga");
    return res;
  }
}

bool bodyMethod(const std::string& m) { return m == "POST" || m == "PUT" || m == "PATCH"; }

MHD_Result access(void* cls, MHD_Connection* conn, const char* url, const char* method, const char*,
                  const char* upload, size_t* uploadSize, void** state) {
  Served& served = *static_cast<Served*>(cls);
  auto* ex = static_cast<Exchange*>(*state);
  if (!ex) {
    // Headers are in; the body (if any) has not been read yet.
    ex = new Exchange;
    *state = ex;
    ex->served = &served;
    Request& req = ex->req;
    req.method = method;
    req.path = url;
    req.peer = peerOf(conn);
    MHD_get_connection_values(conn, MHD_HEADER_KIND, collect, &req.headers);
    MHD_get_connection_values(conn, MHD_GET_ARGUMENT_KIND, collect, &req.query);
    Response res;
    size_t maxBody = kSmallBody;
    std::optional<Response> refusal;
    try {
      refusal = served.service.admit(req, maxBody);
    } catch (...) {
      refusal.emplace();
      writeError(*refusal, 500, "kesalahan tak terduga");
    }
    if (refusal) {
      res = std::move(*refusal);
    } else {
      ex->limit = bodyMethod(req.method) ? maxBody : std::min(maxBody, kSmallBody);
      std::string coding = req.header("Content-Encoding");
      std::string length = req.header("Content-Length");
      unsigned long long declared = 0;
      if (!length.empty() &&
          (length.size() > 18 || (declared = std::stoull(length)) > 2 * ex->limit)) {
        refuseTooLarge(res);
      } else {
        if (!coding.empty() && coding != "identity") {
          // Never inflated here: a small compressed body can unpack to gigabytes.
          ex->refusal.emplace();
          writeError(*ex->refusal, 400, "format tidak didukung");
        } else if (declared > ex->limit) {
          ex->refusal.emplace();
          refuseTooLarge(*ex->refusal);
        } else {
          ex->declared = static_cast<size_t>(declared);
        }
        return MHD_YES;  // on to the body
      }
    }
    ex->answered = true;
    return send(conn, res);
  }
  if (ex->answered) {
    *uploadSize = 0;
    return MHD_YES;
  }
  if (*uploadSize > 0) {
    // Counted on the bytes actually read: a chunked body has no length up front.
    size_t n = *uploadSize;
    ex->seen += n;
    if (!ex->refusal && ex->seen > ex->limit) {
      ex->refusal.emplace();
      refuseTooLarge(*ex->refusal);
    }
    if (!ex->refusal) {
      if (served.peers.hold(ex->req.peer, n)) {
        ex->held += n;
      } else {
        ex->refusal.emplace();
        refuseOverBudget(*ex->refusal);
      }
    }
    if (ex->refusal) {
      std::string().swap(ex->req.body);
      served.peers.release(ex->req.peer, ex->held);
      ex->held = 0;
    } else {
      // Room for the declared length once the body starts coming: a large upload is
      // then held once, instead of twice over while a growing buffer is copied.
      if (ex->req.body.empty() && ex->declared > n) ex->req.body.reserve(ex->declared);
      ex->req.body.append(upload, n);
    }
    *uploadSize = 0;
    if (ex->seen <= 2 * ex->limit) return MHD_YES;
    ex->answered = true;
    return send(conn, *ex->refusal);
  }
  ex->answered = true;
  if (ex->refusal) return send(conn, *ex->refusal);
  Response res = respondSafely(served.service, ex->req);
  try {
    compressAnswer(ex->req, res);
  } catch (...) {  // out of memory: the plain answer is still right
  }
  return send(conn, res);
}

void completed(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
  auto* ex = static_cast<Exchange*>(*state);
  *state = nullptr;
  if (!ex) return;
  const bool large = ex->seen >= kLargeBody;
  delete ex;
#ifdef __GLIBC__
  // The allocator keeps freed memory for the next reload (server/app.cpp); after a
  // large upload (a restore, an import) that would be tens of megabytes the school's
  // PC never gets back, so it is returned now. Rare, and a few milliseconds.
  if (large) malloc_trim(0);
#else
  (void)large;
#endif
}

// Called for each new connection before it is taken on, in the listening thread.
MHD_Result acceptPolicy(void* cls, const sockaddr* addr, socklen_t) {
  return static_cast<Served*>(cls)->peers.admit(addressText(addr)) ? MHD_YES : MHD_NO;
}

void onConnection(void* cls, MHD_Connection* conn, void**, MHD_ConnectionNotificationCode code) {
  Peers& peers = static_cast<Served*>(cls)->peers;
  if (code == MHD_CONNECTION_NOTIFY_CLOSED) return peers.closed(peerOf(conn));
  // Counted here, in the listening thread right after the accept policy, so the two
  // never race.
  peers.opened(peerOf(conn));
  // An answer goes out as headers then body; with Nagle's algorithm the body waits
  // for the client's delayed acknowledgement, some 40 ms on every request.
  const MHD_ConnectionInfo* ci = MHD_get_connection_info(conn, MHD_CONNECTION_INFO_CONNECTION_FD);
  if (!ci) return;
  int yes = 1;
  setsockopt(ci->connect_fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes),
             sizeof yes);
}

#ifdef _WIN32
void closeSocket(MHD_socket fd) { closesocket(fd); }
#else
void closeSocket(MHD_socket fd) { close(fd); }
#endif

}  // namespace

struct HttpServer::Engine {
  explicit Engine(HttpService& service) : served{service, {}} {}
  Served served;
  MHD_socket fd = MHD_INVALID_SOCKET;
  MHD_Daemon* daemon = nullptr;
  std::mutex mu;
  std::condition_variable cv;
  bool stopping = false;
  bool serving = false;
};

HttpServer::HttpServer(HttpService& service) : engine_(std::make_unique<Engine>(service)) {
#ifdef _WIN32
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
#else
  // A client that goes away mid-answer must not end the program.
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

HttpServer::~HttpServer() {
  stop();
  if (engine_->fd != MHD_INVALID_SOCKET && !engine_->daemon) closeSocket(engine_->fd);
}

int HttpServer::bind(const std::string& host, int port) {
#ifdef _WIN32
  // Not inherited by the programs this one starts (the browser).
  MHD_socket fd = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                             WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (fd == MHD_INVALID_SOCKET) return -1;
  // Never SO_REUSEADDR here: on Windows it lets a second program take a port that is
  // in use. Exclusive use keeps a second copy off our port; a restart needs neither.
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
#else
  MHD_socket fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Only SO_REUSEADDR (a restart need not wait for old connections to time out),
  // never SO_REUSEPORT: that would let a second copy bind the same port, and two
  // copies would then share one school's counter.
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 128) != 0) {
#ifdef _WIN32
    // The caller words its message from errno, as on Linux.
    int w = WSAGetLastError();
    int e = w == WSAEADDRINUSE ? EADDRINUSE : w == WSAEACCES ? EACCES : EADDRNOTAVAIL;
#else
    int e = errno;
#endif
    closeSocket(fd);
    errno = e;
    return -1;
  }
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  if (engine_->fd != MHD_INVALID_SOCKET) closeSocket(engine_->fd);
  engine_->fd = fd;
  return ntohs(a.sin_port);
}

bool HttpServer::listen() {
  Engine& e = *engine_;
  if (e.fd == MHD_INVALID_SOCKET) return false;
  e.daemon = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION, 0, acceptPolicy, &e.served,
      access, &e.served, MHD_OPTION_LISTEN_SOCKET, e.fd, MHD_OPTION_CONNECTION_LIMIT, kConnections,
      MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      kConnectionMemory, MHD_OPTION_NOTIFY_COMPLETED, completed, nullptr,
      MHD_OPTION_NOTIFY_CONNECTION, onConnection, &e.served, MHD_OPTION_END);
  if (!e.daemon) return false;
  std::unique_lock<std::mutex> lk(e.mu);
  e.serving = true;
  e.cv.wait(lk, [&] { return e.stopping; });
  e.serving = false;
  MHD_stop_daemon(e.daemon);
  e.daemon = nullptr;
  e.fd = MHD_INVALID_SOCKET;  // closed by the library
  e.stopping = false;
  return true;
}

void HttpServer::stop() {
  std::lock_guard<std::mutex> lk(engine_->mu);
  engine_->stopping = true;
  engine_->cv.notify_all();
}

bool HttpServer::running() const {
  std::lock_guard<std::mutex> lk(engine_->mu);
  return engine_->serving;
}

}  // namespace pundira
