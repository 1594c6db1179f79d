// Roll-back on a large school over real HTTP, with the program's own routes: after a
// failed request the store in memory is exactly what data.json holds, and when
// data.json cannot be read back (the disk fails it, or the file is damaged) the
// program serves and saves nothing until it reads again, never a store that differs
// from the file.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cerrno>
#include <thread>

#include "base/clock.h"
#include "base/files.h"
#include "bench/lib/schoolgen.h"
#include "server/serve.h"
#include "store/store.h"
#include "support/sandbox.h"

namespace pundira {
namespace {

using testing::Sandbox;

// Changes much of the school and then fails, as a handler that finds a fault late does.
Reply changeMuchThenFail(Ctx& c) {
  c.s.payments.clear();
  for (auto& st : c.s.students) st.nama += " (diubah)";
  c.s.seq["2025/2026"] += 1000;
  c.s.settings.nama = "diubah";
  return bad("ditolak setelah mengubah");
}

Reply rename(Ctx& c) {
  c.s.settings.nama = "Sekolah Baru";
  return ok();
}

class RollBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.s = bench::makeSchool(bench::kLarge, now());
    ASSERT_EQ(db.save(), "");
    before = box.read("data.json");
    frame.add(routes());
    frame.add({writes("/t/rusak", Role::user, changeMuchThenFail),
               writes("/t/ubah", Role::user, rename)});
    port = svr.bind("127.0.0.1", 0);
    frame.listenOn(port);
    th = std::thread([&] { svr.listen(); });
    auto r = client().Post(
        "/api/login",
        std::string("{\"username\":\"admin\",\"password\":\"") + bench::kPassword + "\"}",
        "application/json");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    std::string c = r->get_header_value("Set-Cookie");
    cookie = {{"Cookie", c.substr(0, c.find(';'))}};
  }
  void TearDown() override {
    clearFaults();
    svr.stop();
    th.join();
  }
  httplib::Client client() {
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(60);
    return cli;
  }
  httplib::Result post(const std::string& path, const std::string& body) {
    return client().Post(path, cookie, body, "application/json");
  }
  httplib::Result get(const std::string& path) { return client().Get(path, cookie); }
  bool memoryIsTheFile() {
    std::lock_guard<std::mutex> lk(db.mu);
    return encodeStore(db.s) == box.read("data.json");
  }
  // An over-payment, refused by the payment handler itself.
  std::string overPayment() {
    std::lock_guard<std::mutex> lk(db.mu);
    for (const auto& st : db.s.students)
      if (st.status == "aktif")
        return "{\"studentId\":" + std::to_string(st.id) + ",\"tgl\":\"" + tanggal(now()) +
               "\",\"items\":[{\"jenis\":\"lama\",\"jumlah\":900000000000}]}";
    return "";
  }

  Sandbox box;
  Db db{box.dir()};
  Frame frame{db};
  HttpServer svr{frame};
  int port = 0;
  std::thread th;
  httplib::Headers cookie;
  std::string before;
};

TEST_F(RollBackTest, FailedRequestsLeaveMemoryEqualToTheFile) {
  auto r = post("/t/rusak", "{}");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(r->body, "{\"error\":\"ditolak setelah mengubah\"}\n");
  EXPECT_TRUE(memoryIsTheFile());

  r = post("/api/payment", overPayment());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400) << r->body;
  EXPECT_TRUE(memoryIsTheFile());
  EXPECT_EQ(box.read("data.json"), before);
}

TEST_F(RollBackTest, ReloadThatFailsServesAndSavesNothingUntilTheFileReadsAgain) {
  struct {
    const char* what;
    std::function<void()> breakIt, mendIt;
  } cases[] = {
      {"the disk fails every read of data.json",
       [] { injectFault(FileOp::read, "data.json", EIO, -1); }, [] { clearFaults(); }},
      {"data.json damaged on disk", [&] { box.write("data.json", before.substr(0, 5000)); },
       [&] { box.write("data.json", before); }},
  };
  const std::string payment = overPayment();
  for (const auto& c : cases) {
    c.breakIt();
    // The handler's own refusal is still the answer; its change is gone from memory.
    auto r = post("/t/rusak", "{}");
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, 400) << c.what;
    {
      std::lock_guard<std::mutex> lk(db.mu);
      EXPECT_TRUE(db.stale()) << c.what;
      EXPECT_NE(db.s.settings.nama, "diubah") << c.what;
      EXPECT_TRUE(db.s.students.empty()) << c.what << ": no second store kept";
    }
    // Nothing is served from memory, nothing written over data.json.
    for (const char* path : {"/api/state", "/api/status"}) {
      r = get(path);
      ASSERT_TRUE(r) << c.what;
      EXPECT_EQ(r->status, 500) << c.what << " " << path;
      EXPECT_EQ(
          r->body.rfind("{\"error\":\"Data di memori tidak bisa dicocokkan dengan data.json: ", 0),
          0u)
          << r->body;
    }
    r = post("/api/payment", payment);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 500) << c.what;
    {
      std::lock_guard<std::mutex> lk(db.mu);
      EXPECT_NE(db.save(), "") << c.what;
    }
    c.mendIt();
    EXPECT_EQ(box.read("data.json"), before) << c.what;

    // The next request reads the file and serves it.
    r = get("/api/state?pay=0");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << c.what << ": " << r->body.substr(0, 200);
    EXPECT_FALSE(db.stale()) << c.what;
    EXPECT_TRUE(memoryIsTheFile()) << c.what;
  }
}

// Devices poll the status every few seconds while the cashier's saves hold the store
// lock; the answer is what data.json held at the last save, without waiting.
TEST_F(RollBackTest, StatusIsAnsweredWhileTheStoreLockIsHeld) {
  auto first = get("/api/status");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200);
  EXPECT_NE(first->body.find("\"username\":\"admin\""), std::string::npos) << first->body;
  {
    std::unique_lock<std::mutex> held(db.mu);
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(5);
    auto r = cli.Get("/api/status", cookie);
    ASSERT_TRUE(r) << "waited for the store lock";
    EXPECT_EQ(r->body, first->body);
  }
  auto r = post("/t/ubah", "{}");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  r = get("/api/status");
  ASSERT_TRUE(r);
  std::string v;
  {
    std::lock_guard<std::mutex> lk(db.mu);
    v = "\"v\":" + std::to_string(db.s.version) + ",";
  }
  EXPECT_NE(r->body.find(v), std::string::npos) << r->body;
  EXPECT_NE(r->body.find("\"sekolah\":\"Sekolah Baru\""), std::string::npos) << r->body;
  // Without a session, nobody is signed in.
  auto anon = client().Get("/api/status");
  ASSERT_TRUE(anon);
  EXPECT_EQ(anon->body.find("\"user\""), std::string::npos) << anon->body;
}

}  // namespace
}  // namespace pundira
