// The request frame over real HTTP, with handlers made for the test: method, content
// type and size checks, roll-back after a failing handler, and the answer when the
// save cannot replace data.json.
#include "api/frame.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "base/clock.h"
#include "base/files.h"
#include "base/host.h"
#include "support/sandbox.h"

namespace pundira {
namespace {

using testing::Sandbox;

// Adds a class and a student, then fails: nothing of it may survive.
Reply changeThenFail(Ctx& c) {
  // The new class takes a fresh id, so nextId moves; the roll-back test checks that nextId returns
  // to its earlier value too.
  c.s.classes.push_back(Class{c.s.id(), "Kelas X", 1});
  c.s.settings.nama = "diubah";
  // bad answers 400 with this text, after the store was already changed.
  return bad("ditolak setelah mengubah");
}
Reply changeThenThrow(Ctx& c) {
  c.s.settings.nama = "diubah";
  // The exception leaves the store changed halfway; the frame answers 500 with the exception's
  // message and must still roll back.
  throw std::runtime_error("rusak di tengah jalan");
}
Reply change(Ctx& c) {
  c.s.settings.nama = "baru";
  c.s.classes.push_back(Class{c.s.id(), "Kelas Baru", 1});
  return ok();
}
// Answers with the number of body bytes the frame handed over, so the size limit and the empty
// body of a GET can be checked.
Reply echoSize(Ctx& c) { return Json{"{\"n\":" + std::to_string(c.req.body.size()) + "}"}; }

// The body cap given to /t/read; the limit tests send exactly this many bytes and one more.
constexpr size_t kMaxBody = 64 * MiB;

class FrameTest : public ::testing::Test {
 protected:
  // data.json is saved first, so there is a file for roll-back to read. Binding to port 0 takes
  // any free port, and listenOn gives the frame that port, which its Host checks compare against.
  // listen blocks, so it runs on its own thread until TearDown stops and joins it.
  void SetUp() override {
    db.s.settings.nama = "awal";
    ASSERT_EQ(db.save(), "");
    // Three writing routes and two reading ones. Role::none needs no login, while /t/user needs
    // Role::user and so refuses an anonymous caller.
    frame.add({writes("/t/fail", Role::none, changeThenFail),
               writes("/t/throw", Role::none, changeThenThrow),
               writes("/t/change", Role::none, change),
               reads("/t/read", Role::none, echoSize).cap(kMaxBody),
               reads("/t/user", Role::user, echoSize)});
    port = svr.bind("127.0.0.1", 0);
    frame.listenOn(port);
    th = std::thread([&] { svr.listen(); });
  }
  void TearDown() override {
    svr.stop();
    th.join();
  }
  // A new client for each call, with a 30-second read timeout so the 64 MiB bodies have time to
  // arrive.
  httplib::Result post(const std::string& path, const std::string& body,
                       const std::string& type = "application/json") {
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(30);
    return cli.Post(path, body, type);
  }
  std::string onDisk() { return box.read("data.json"); }

  Sandbox box;
  Db db{box.dir()};
  Frame frame{db};
  HttpServer svr{frame};
  int port = 0;
  std::thread th;
};

// A GET or PUT to a writing route is refused with 405 before its handler runs, and so is a POST
// with text/plain, with 415. JSON with a charset parameter is accepted. A GET carries no body, so
// it gives n 0. An anonymous call to /t/user gets 401, and the store is unchanged throughout.
TEST_F(FrameTest, RefusalsBeforeTheHandler) {
  httplib::Client cli("127.0.0.1", port);
  auto r = cli.Get("/t/change");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 405);
  EXPECT_EQ(r->body, "{\"error\":\"metode tidak diizinkan\"}\n");
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
  r = cli.Put("/t/change", "{}", "application/json");
  EXPECT_EQ(r->status, 405);

  r = post("/t/change", "{}", "text/plain");
  EXPECT_EQ(r->status, 415);
  EXPECT_EQ(r->body, "{\"error\":\"format tidak didukung\"}\n");
  r = post("/t/read", "{\"a\":1}", "application/json; charset=utf-8");
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "{\"n\":7}\n");
  r = cli.Get("/t/read");
  EXPECT_EQ(r->body, "{\"n\":0}\n");

  r = cli.Get("/t/user");
  EXPECT_EQ(r->status, 401);
  EXPECT_EQ(r->body, "{\"error\":\"Silakan masuk dulu\"}\n");
  EXPECT_EQ(db.s.settings.nama, "awal");
}

// The limit is inclusive: exactly kMaxBody bytes are accepted and one byte more gets 400.
TEST_F(FrameTest, BodyLimitCountsTheBytesActuallyRead) {
  std::string limit(kMaxBody, ' ');
  auto r = post("/t/read", limit);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  r = post("/t/read", limit + " ");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(r->body, "{\"error\":\"data terlalu besar\"}\n");

  // Chunked: no Content-Length to trust. The body ends before twice the limit, so the
  // server reads it to its end and the refusal reaches the client.
  httplib::Client cli("127.0.0.1", port);
  cli.set_read_timeout(30);
  size_t sent = 0;
  // The provider writes 1 MiB blocks and only stops once more than the limit is sent. At 64 MiB
  // sent is not yet above the limit, so one more block goes out and the body ends at 65 MiB,
  // between the limit and twice it.
  r = cli.Post(
      "/t/read",
      [&](size_t, httplib::DataSink& sink) {
        static const std::string block(1 << 20, ' ');
        if (sent > kMaxBody) {
          sink.done();
          return true;
        }
        sent += block.size();
        return sink.write(block.data(), block.size());
      },
      "application/json");
  ASSERT_TRUE(r) << httplib::to_string(r.error());
  EXPECT_GT(sent, kMaxBody);
  EXPECT_LT(sent, 2 * kMaxBody);
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(r->body, "{\"error\":\"data terlalu besar\"}\n");

  // A small gzip body that inflates past the limit.
  std::string big(kMaxBody + 10, ' ');
  // compressBound plus 32 bytes leaves room for the gzip header and trailer. windowBits 15 + 16
  // makes deflate write gzip format, and the spaces compress to a small body. The 400 answer shows
  // that the limit is applied to the inflated bytes.
  uLongf zlen = compressBound(big.size()) + 32;
  std::string z(zlen, '\0');
  z_stream zs{};
  deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  zs.next_in = reinterpret_cast<Bytef*>(big.data());
  zs.avail_in = big.size();
  zs.next_out = reinterpret_cast<Bytef*>(z.data());
  zs.avail_out = z.size();
  deflate(&zs, Z_FINISH);
  z.resize(zs.total_out);
  deflateEnd(&zs);
  httplib::Headers h{{"Content-Encoding", "gzip"}};
  httplib::Client cli2("127.0.0.1", port);
  cli2.set_read_timeout(30);
  r = cli2.Post("/t/read", h, z, "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
}

// Both failures are undone entirely, including the settings name, the new class and nextId. The
// EXCEPTION_WHAT header that httplib sets for an exception it catches itself is absent, so the
// frame handled the throw.
TEST_F(FrameTest, FailingHandlerIsRolledBack) {
  std::string before = onDisk();
  int64_t next = db.s.nextId;
  for (const char* path : {"/t/fail", "/t/throw"}) {
    auto r = post(path, "{}");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, std::string(path) == "/t/fail" ? 400 : 500) << path;
    EXPECT_TRUE(r->get_header_value("EXCEPTION_WHAT").empty());
    // The lock is taken before reading db.s because the server thread works on the same store.
    std::lock_guard<std::mutex> lk(db.mu);
    EXPECT_EQ(db.s.settings.nama, "awal") << path;
    EXPECT_TRUE(db.s.classes.empty()) << path;
    EXPECT_EQ(db.s.nextId, next) << path;
  }
  auto r = post("/t/throw", "{}");
  // The thrown message becomes the error text, and data.json is unchanged.
  EXPECT_EQ(r->body, "{\"error\":\"rusak di tengah jalan\"}\n");
  EXPECT_EQ(onDisk(), before);
}

TEST_F(FrameTest, SuccessIsOnDiskBeforeTheAnswer) {
  auto r = post("/t/change", "{}");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "{\"ok\":true}\n");
  // The 200 answer arrives only after the change is already written to data.json.
  EXPECT_NE(onDisk().find("\"nama\": \"baru\""), std::string::npos);
}

TEST_F(FrameTest, FailedSaveAnswers500AndForgetsTheChange) {
  std::string before = onDisk();
  int64_t next = db.s.nextId;
  // A folder at data.json.tmp makes writing the temporary file fail, so the save fails. The answer
  // names the failure, says the change was cancelled, and memory returns to the saved store.
  std::filesystem::create_directory(box.path("data.json.tmp"));
  auto r = post("/t/change", "{}");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 500);
  EXPECT_EQ(r->body.rfind("{\"error\":\"Gagal menyimpan: ", 0), 0u) << r->body;
  EXPECT_NE(r->body.find(". Perubahan tadi DIBATALKAN. Periksa sisa ruang disk, lalu ulangi.\"}"),
            std::string::npos)
      << r->body;
  EXPECT_EQ(onDisk(), before);
  std::lock_guard<std::mutex> lk(db.mu);
  EXPECT_EQ(db.s.settings.nama, "awal");
  EXPECT_TRUE(db.s.classes.empty());
  EXPECT_EQ(db.s.nextId, next);
}

// With no data.json yet, a failed save rolls back to the empty store: no name, no classes and
// nextId 1.
TEST(FrameBeforeFirstSave, FailureWithoutDataFileReturnsToTheEmptyStore) {
  Sandbox box;
  Db db(box.dir());
  Frame frame(db);
  frame.add({writes("/t/change", Role::none, change)});
  HttpServer svr(frame);
  int port = svr.bind("127.0.0.1", 0);
  frame.listenOn(port);
  std::thread th([&] { svr.listen(); });
  std::filesystem::create_directory(box.path("data.json.tmp"));
  httplib::Client cli("127.0.0.1", port);
  auto r = cli.Post("/t/change", "{}", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 500);
  {
    std::lock_guard<std::mutex> lk(db.mu);
    EXPECT_EQ(db.s.settings.nama, "");
    EXPECT_TRUE(db.s.classes.empty());
    EXPECT_EQ(db.s.nextId, 1);
  }
  svr.stop();
  th.join();
}

TEST(WriteJSON, EscapesMarkupAndEndsWithANewline) {
  Response res;
  JsonWriter w;
  w.beginObject();
  w.key("t");
  w.string("<b>&\"\u2028");
  w.endObject();
  writeJSON(res, 200, w.out());
  EXPECT_EQ(res.body, "{\"t\":\"\\u003cb\\u003e\\u0026\\\"\\u2028\"}\n");
}

// Changes the store and records it in the audit log, as every writing handler does.
Reply changeAndAudit(Ctx& c) {
  // A fixed user to name in the audit line.
  static const User kasir{2, "Pak Kasir", "kasir", "petugas"};
  c.s.settings.nama = "baru";
  c.db.audit(kasir, "Ubah pengaturan");
  return ok();
}

// Every writing request ends in one of two ways: saved and answered 200, or the store
// in memory equal to data.json and an error answered; and the audit log shows only
// what was saved. The disk fails on demand through the file layer's fault seam.
TEST(FrameFaults, EveryPathEndsSavedOrRolledBack) {
  // Three faults stop the save before data.json is replaced and give 500. A failed folder sync
  // after the rename comes after the replacement, so it still answers 200.
  struct {
    const char* what;
    FileOp op;
    const char* suffix;  // of the failing path; "" for the data folder itself
    int status;
  } cases[] = {
      {"write of data.json.tmp", FileOp::write, "data.json.tmp", 500},
      {"sync of data.json.tmp", FileOp::sync, "data.json.tmp", 500},
      {"rename over data.json", FileOp::rename, "data.json", 500},
      {"sync of the folder after the rename", FileOp::syncDir, "", 200},
  };
  // Each case gets its own folder, store and server, so a fault, log line or saved change from one
  // case cannot affect the next.
  for (const auto& c : cases) {
    Sandbox box;
    Db db(box.dir());
    db.s.settings.nama = "awal";
    ASSERT_EQ(db.save(), "");
    Frame frame(db);
    frame.add({writes("/t/audit", Role::none, changeAndAudit)});
    HttpServer svr(frame);
    int port = svr.bind("127.0.0.1", 0);
    frame.listenOn(port);
    std::thread th([&] { svr.listen(); });
    const std::string before = box.read("data.json");

    // An empty suffix means the fault is on the data folder itself, which is what the folder sync
    // uses.
    injectFault(c.op, *c.suffix ? c.suffix : box.dir(), ENOSPC);
    ::testing::internal::CaptureStderr();
    httplib::Client cli("127.0.0.1", port);
    auto r = cli.Post("/t/audit", "{}", "application/json");
    std::string console = ::testing::internal::GetCapturedStderr();
    // Faults are cleared before any ASSERT, so a failing case cannot leave one set for later
    // tests.
    clearFaults();
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
    {
      std::lock_guard<std::mutex> lk(db.mu);
      // In every case memory equals data.json: the saved change on 200, the store as it was on
      // 500.
      EXPECT_EQ(encodeStore(db.s), box.read("data.json")) << c.what << ": memory is data.json";
    }
    // The month file is named from the current month. It must hold the audit line only when the
    // change was saved.
    const std::string log = box.read("audit/" + bulanIni(now()) + ".log");
    if (c.status == 200) {
      EXPECT_EQ(r->body, "{\"ok\":true}\n");
      EXPECT_NE(box.read("data.json").find("\"nama\": \"baru\""), std::string::npos) << c.what;
      EXPECT_NE(log.find("Ubah pengaturan"), std::string::npos) << c.what;
      EXPECT_NE(console.find("folder belum tersinkron ke disk"), std::string::npos) << console;
    } else {
      EXPECT_EQ(r->body.rfind("{\"error\":\"Gagal menyimpan: ", 0), 0u) << r->body;
      EXPECT_NE(r->body.find("No space left on device"), std::string::npos) << r->body;
      EXPECT_EQ(box.read("data.json"), before) << c.what;
      EXPECT_EQ(log, "") << c.what << ": no line for a change that was not saved";
    }
    svr.stop();
    th.join();
  }
}

TEST_F(FrameTest, ServesNothingWhileMemoryCannotBeMatchedToTheFile) {
  // The save fails, and so does reading data.json back: the changed store must not
  // go on serving as if it were the saved one.
  injectFault(FileOp::rename, "data.json");
  // The read fault keeps failing until clearFaults, as the repeated 500s below show, so roll-back
  // cannot reload data.json.
  injectFault(FileOp::read, "data.json", EIO, -1);
  auto r = post("/t/change", "{}");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 500);
  EXPECT_EQ(r->body.rfind("{\"error\":\"Gagal menyimpan: ", 0), 0u) << r->body;
  // While memory cannot be matched to the file, reading and writing routes both answer 500 with
  // the mismatch message, and the changed store is never saved.
  for (const char* path : {"/t/read", "/t/change"}) {
    r = post(path, "{}");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 500) << path;
    EXPECT_EQ(
        r->body.rfind("{\"error\":\"Data di memori tidak bisa dicocokkan dengan data.json: ", 0),
        0u)
        << r->body;
  }
  EXPECT_EQ(onDisk().find("\"nama\": \"baru\""), std::string::npos);

  // Once the file reads again, the store is reloaded from it and serving goes on.
  clearFaults();
  // After the faults are cleared, the next request reloads data.json and is served normally, and
  // the store is back to "awal" with no stale flag.
  r = post("/t/read", "{}");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  std::lock_guard<std::mutex> lk(db.mu);
  EXPECT_EQ(db.s.settings.nama, "awal");
  EXPECT_TRUE(db.s.classes.empty());
  EXPECT_FALSE(db.stale());
}

}  // namespace
}  // namespace pundira

namespace pundira {
namespace {

// The frame without a socket: requests built by hand, answered by dispatch().
class DispatchTest : public ::testing::Test {
 protected:
  // Echoes the request path as a JSON string; used where only the status matters.
  static Reply hadir(Ctx& c) { return Json{"\"" + c.req.path + "\""}; }
  // The tag is built from f.version and the q parameter. The test shows that a save changes the
  // resulting ETag, and so does a different q.
  static std::string tag(const TagFacts& f) {
    return std::to_string(f.version) + "|" + f.req.param("q");
  }
  // calls counts how often the handler runs, so the test can see that a 304 skips it.
  static Reply tagged(Ctx& c) {
    calls++;
    return Json{"{\"nama\":\"" + c.s.settings.nama + "\"}"};
  }
  // Only changes the store; the save fails because the test puts a folder at data.json.tmp.
  static Reply failsToSave(Ctx& c) {
    c.s.settings.nama = "baru";
    return ok();
  }
  void SetUp() override {
    calls = 0;
    db.s.settings.nama = "awal";
    ASSERT_EQ(db.save(), "");
    // Makes a plain handler that always answers the fixed text t.
    auto text = [](std::string t) {
      return [t](const Request&, Response& res) { res.setBody(t, "text/plain"); };
    };
    // /p/ and /p/panjang/ match by prefix and /p/tepat only exactly; the test below checks which
    // one wins.
    frame.add({plain("/p/", text("pendek")).prefixed(),
               plain("/p/panjang/", text("panjang")).prefixed(), plain("/p/tepat", text("tepat")),
               reads("/api/x", Role::none, hadir), writes("/api/tulis", Role::none, hadir),
               reads("/api/tag", Role::none, tagged).tagged(tag),
               writes("/api/simpan", Role::none, failsToSave)});
    // No socket is opened; the port only sets which Host and Origin values the frame accepts.
    frame.listenOn(8080);
  }
  // Builds a Request by hand. A query is split at the first '?' and then at the first '='. Only
  // one parameter is supported, and one with no '=' gets an empty value.
  Response send(const std::string& method, const std::string& path, Fields headers = {},
                std::string body = "") {
    Request req;
    req.method = method;
    req.path = path;
    req.peer = "127.0.0.1";
    req.headers = std::move(headers);
    req.body = std::move(body);
    size_t q = req.path.find('?');
    if (q != std::string::npos) {
      std::string query = req.path.substr(q + 1);
      req.path.resize(q);
      size_t eq = query.find('=');
      req.query.emplace_back(query.substr(0, eq),
                             eq == std::string::npos ? "" : query.substr(eq + 1));
    }
    return frame.dispatch(req);
  }
  static inline int calls = 0;
  Sandbox box;
  Db db{box.dir()};
  Frame frame{db};
};

// /p/tepat/x misses the exact route and falls to /p/. /p/panjang lacks the trailing slash, so it
// also falls to /p/. /p matches no route and gets the plain 404 text.
TEST_F(DispatchTest, ExactPathBeatsPrefixAndLongerPrefixBeatsShorter) {
  struct {
    std::string path, want;
  } cases[] = {
      {"/p/tepat", "tepat"},
      {"/p/tepat/x", "pendek"},
      {"/p/panjang/a", "panjang"},
      {"/p/panjang", "pendek"},
      {"/p/", "pendek"},
      {"/p", "404 page not found\n"},
      {"/lain", "404 page not found\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(send("GET", c.path, {{"Host", "localhost:8080"}}).body, c.want) << c.path;
}

// Only the names of this server with its port pass; a rebinding page sends its own.
TEST_F(DispatchTest, HostMustNameThisServer) {
  struct {
    std::string host;
    int status;
  } cases[] = {
      {"localhost:8080", 200},
      {"LOCALHOST:8080", 200},
      {"127.0.0.1:8080", 200},
      {"127.1.2.3:8080", 200},
      {"[::1]:8080", 200},
      {"localhost.:8080", 200},
      {"localhost", 421},  // port 80 is not where this server listens
      {"localhost:8081", 421},
      {"localhost:80800", 421},
      {"localhost:x", 421},
      {"evil.example:8080", 421},
      {"127.0.0.1.evil.example:8080", 421},
      {"128.0.0.1:8080", 421},
      {"127.0.0:8080", 421},
      {"127.0.0.256:8080", 421},
      {"[::2]:8080", 421},
      {"", 421},
  };
  for (const auto& c : cases) {
    Response r = send("GET", "/api/x", {{"Host", c.host}});
    EXPECT_EQ(r.status, c.status) << c.host;
    if (c.status == 421)
      EXPECT_EQ(r.body,
                "{\"error\":\"Alamat ini bukan alamat program Pundira. Buka aplikasi lewat alamat "
                "yang tertera di jendela program Pundira.\"}\n");
  }
  // The computer's own name, with or without .local, in any letter case.
  std::string self = namaHost();
  if (!self.empty()) {
    for (std::string h : {self, self + ".local"}) {
      for (char& ch : h) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      EXPECT_EQ(send("GET", "/api/x", {{"Host", h + ":8080"}}).status, 200) << h;
    }
  }
  // Every IPv4 address alamatIPv4(false) reports is accepted with the port.
  for (const std::string& a : alamatIPv4(false))
    EXPECT_EQ(send("GET", "/api/x", {{"Host", a + ":8080"}}).status, 200) << a;
}

// A writing request whose page is of another site (or another port) is refused; a
// request from the program's own page, or with no Origin at all, goes through.
TEST_F(DispatchTest, OriginOfAnotherPageIsRefused) {
  const std::string json = "application/json";
  struct {
    std::string method, origin;
    int status;
  } cases[] = {
      {"POST", "", 200},
      {"POST", "http://127.0.0.1:8080", 200},
      {"POST", "HTTP://127.0.0.1:8080", 200},
      {"POST", "http://127.0.0.1:9000", 403},
      {"POST", "http://localhost:8080", 403},  // Host says 127.0.0.1
      {"POST", "https://127.0.0.1:8080", 403},
      {"POST", "null", 403},
      {"PUT", "http://127.0.0.1:9000", 403},
      {"DELETE", "http://127.0.0.1:9000", 403},
      {"GET", "http://127.0.0.1:9000", 405},  // reading is not refused for its Origin
  };
  for (const auto& c : cases) {
    Fields h = {{"Host", "127.0.0.1:8080"}, {"Content-Type", json}};
    if (!c.origin.empty()) h.emplace_back("Origin", c.origin);
    Response r = send(c.method, "/api/tulis", h, "{}");
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.origin << " " << r.body;
    if (c.status == 403)
      EXPECT_EQ(r.body,
                "{\"error\":\"Permintaan dari halaman lain ditolak. Buka aplikasi lewat alamatnya "
                "sendiri.\"}\n");
  }
  // With no Origin, a POST without Content-Type gets 415.
  EXPECT_EQ(send("POST", "/api/tulis", {{"Host", "127.0.0.1:8080"}}, "{}").status, 415);
}

// A conditional route: unchanged → 304 without running the handler; a changed input
// or store → 200 and another tag.
TEST_F(DispatchTest, TaggedAnswerRevalidates) {
  Fields host = {{"Host", "127.0.0.1:8080"}};
  Response a = send("GET", "/api/tag?q=1", host);
  ASSERT_EQ(a.status, 200);
  std::string etag = a.header("ETag");
  EXPECT_EQ(etag.rfind("W/\"", 0), 0u) << etag;
  EXPECT_EQ(a.header("Cache-Control"), "private, no-cache");
  EXPECT_EQ(calls, 1);

  Fields cond = host;
  cond.emplace_back("If-None-Match", etag);
  Response b = send("GET", "/api/tag?q=1", cond);
  EXPECT_EQ(b.status, 304);
  EXPECT_EQ(b.body, "");
  EXPECT_EQ(b.header("ETag"), etag);
  EXPECT_EQ(calls, 1) << "the answer is not built again";

  EXPECT_EQ(send("GET", "/api/tag?q=2", cond).status, 200);
  {
    std::lock_guard<std::mutex> lk(db.mu);
    db.s.settings.nama = "lain";
    ASSERT_EQ(db.save(), "");
  }
  Response c = send("GET", "/api/tag?q=1", cond);
  EXPECT_EQ(c.status, 200);
  EXPECT_NE(c.header("ETag"), etag);
}

// The answer to a failed save names data.json, never the folder it is in.
TEST_F(DispatchTest, FailedSaveNamesNoFolder) {
  // A folder at data.json.tmp makes the save fail. The client's message starts with data.json and
  // never shows box.dir(), while stderr keeps the full path.
  std::filesystem::create_directory(box.path("data.json.tmp"));
  ::testing::internal::CaptureStderr();
  Response r = send("POST", "/api/simpan",
                    {{"Host", "127.0.0.1:8080"}, {"Content-Type", "application/json"}}, "{}");
  std::string console = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body.find(box.dir()), std::string::npos) << r.body;
  EXPECT_EQ(r.body.rfind("{\"error\":\"Gagal menyimpan: data.json: ", 0), 0u) << r.body;
  EXPECT_NE(console.find(box.dir()), std::string::npos) << "the console has the whole path";
}

}  // namespace
}  // namespace pundira
