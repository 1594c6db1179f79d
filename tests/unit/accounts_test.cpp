// Passwords, the sign-in throttle and the session table, in-process.
#include "api/accounts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "api/sessions.h"
#include "api/throttle.h"
#include "base/clock.h"
#include "server/serve.h"
#include "support/sandbox.h"

namespace pundira {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;

// Exercises sign-in security within one process: password hashing and policy, the
// per-name-and-address failure throttle with its delays, idle reset and pruning, and the session
// table behind the pundira_sesi cookie. Tests that move time call setTestNow and hold a
// ClockGuard, which passes a default TimePoint back to setTestNow on scope exit so later tests
// don't run at the time set here. The throttle and session tables are shared by all tests, so
// counts are taken relative to earlier state. The last test dispatches a real login through Frame.
struct ClockGuard {
  ~ClockGuard() { setTestNow({}); }
};

// Pins hashPw to one fixed output for one password and salt string.
TEST(HashPw, KnownVectorUsesSaltTextAsBytes) {
  EXPECT_EQ(hashPw("rahasia123", "00112233445566778899aabbccddeeff"),
            "81e18eae4c817c8768105e52c2ddfc4dc2afd51ff16c2f9a55d267da18b52444");
  // Passwords are never trimmed: a trailing space is another password.
  EXPECT_NE(hashPw("rahasia123 ", "00112233445566778899aabbccddeeff"),
            hashPw("rahasia123", "00112233445566778899aabbccddeeff"));
}

// The rules apply in order, length first: password 12345 for user 12345 reports length, not
// sameness. Length counts characters, not bytes. The username comparison ignores case and
// surrounding spaces. A digits-only password needs at least 12 digits, and any other character,
// even a space, lifts that rule. A refusal is a Status with code 400.
TEST(SandiLayak, PolicyInOrder) {
  const char* kShort = "Kata sandi minimal 8 karakter.";
  const char* kSame = "Kata sandi tidak boleh sama dengan nama pengguna.";
  const char* kDigits =
      "Kata sandi yang hanya berisi angka terlalu mudah ditebak. Tambahkan huruf, atau pakai "
      "minimal 12 angka.";
  struct {
    std::string pw, user, want;  // want "" = accepted
  } cases[] = {
      {"", "budi", kShort},
      {"abcdefg", "budi", kShort},
      {"éééééé", "budi", kShort},             // 12 bytes, 6 characters
      {"ééééééé1", "budi", ""},               // 8 characters
      {"12345", "12345", kShort},             // length is checked first
      {"Bendahara", "bendahara", kSame},      // other letter case
      {" bendahara ", "  BENDAHARA", kSame},  // surrounding spaces
      {"bendahara1", "bendahara", ""},
      {"12345678", "budi", kDigits},
      {"12345678901", "budi", kDigits},
      {"123456789012", "budi", ""},
      {"1234a678", "budi", ""},
      {"1234 5678", "budi", ""},
      {"rahasia123", "admin", ""},
  };
  for (const auto& c : cases) {
    Status s = sandiLayak(c.pw, c.user);
    if (c.want.empty()) {
      EXPECT_FALSE(s) << "'" << c.pw << "' refused: " << s->msg;
    } else {
      ASSERT_TRUE(s) << "'" << c.pw << "' accepted";
      EXPECT_EQ(s->code, 400);
      EXPECT_EQ(s->msg, c.want) << c.pw;
    }
  }
}

// There is no delay before the third failure. From there the delay is 250 * 2^(n-3) ms, capped at
// 8 000 ms from eight failures on.
TEST(Throttle, DelayByFailures) {
  struct {
    int n;
    int ms;
  } cases[] = {{0, 0},    {1, 0},    {2, 0},    {3, 250},  {4, 500},  {5, 1000},
               {6, 2000}, {7, 4000}, {8, 8000}, {9, 8000}, {40, 8000}};
  for (const auto& c : cases) {
    remLogin r;
    r.n = c.n;
    r.terakhir = now();
    EXPECT_EQ(tunda(r), milliseconds(c.ms)) << c.n << " failures";
  }
}

// Besides reporting the delay, tunda sets the count back to 0 once more than 30 minutes have
// passed since the last failure; berhasil clears the count too.
TEST(Throttle, IdleHalfHourClearsTheCount) {
  ClockGuard g;
  TimePoint t0 = std::chrono::system_clock::now();
  setTestNow(t0);
  remLogin r;
  for (int i = 0; i < 8; i++) gagal(r);
  EXPECT_EQ(r.n, 8);
  setTestNow(t0 + minutes(30));
  EXPECT_EQ(tunda(r), milliseconds(8000));  // exactly 30 minutes is not "more than"
  setTestNow(t0 + minutes(30) + milliseconds(1));
  EXPECT_EQ(tunda(r), milliseconds(0));
  EXPECT_EQ(r.n, 0);
  for (int i = 0; i < 3; i++) gagal(r);
  berhasil(r);
  EXPECT_EQ(r.n, 0);
}

TEST(Throttle, OneEntryPerNameAndAddress) {
  auto a = ambilRem("sama", "192.168.1.7");
  auto b = ambilRem("sama", "192.168.1.7");
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(a.get(), ambilRem("lain", "192.168.1.7").get());
  // Another device's failures on the same name are its own.
  EXPECT_NE(a.get(), ambilRem("sama", "127.0.0.1").get());
  EXPECT_NE(ambilRem("sama1", "27.0.0.1").get(), ambilRem("sama", "127.0.0.1").get());
}

// Once the table is this full, adding an entry drops entries idle for about half an hour. An entry
// survives if a shared_ptr to it is still held or its mutex is locked. The 20-minute entry is only
// 11 minutes idle by then, so it stays.
TEST(Throttle, PrunesIdleEntriesAboveFiveHundred) {
  ClockGuard g;
  // Entries of earlier tests were made moments ago: as old as the ones made here.
  TimePoint t0 = std::chrono::system_clock::now();
  setTestNow(t0);
  std::shared_ptr<remLogin> held = ambilRem("prune-held", "");
  remLogin* locked = ambilRem("prune-locked", "").get();
  // An attempt waiting on it, in a thread of its own as in the server.
  std::atomic<bool> isLocked{false}, release{false};
  // The waiter holds locked->mu until release, so at pruning time that entry is in use only
  // through its lock.
  std::thread waiter([&] {
    std::lock_guard<std::mutex> g(locked->mu);
    isLocked = true;
    while (!release) std::this_thread::sleep_for(milliseconds(1));
  });
  while (!isLocked) std::this_thread::sleep_for(milliseconds(1));
  // Fills the table to exactly 500, counting entries left by earlier tests.
  for (int i = 0; jumlahRem() < 500; i++) ambilRem("prune-old-" + std::to_string(i), "");
  ASSERT_EQ(jumlahRem(), 500u);

  setTestNow(t0 + minutes(20));
  ambilRem("prune-fresh", "");
  EXPECT_EQ(jumlahRem(), 501u) << "nothing is idle for 30 minutes yet";

  setTestNow(t0 + minutes(31));
  auto added = ambilRem("prune-new", "");
  // Kept: the one just added, the fresh one, the one in use and the locked one.
  EXPECT_EQ(jumlahRem(), 4u);
  EXPECT_EQ(ambilRem("prune-held", "").get(), held.get());
  EXPECT_EQ(ambilRem("prune-locked", "").get(), locked);
  EXPECT_EQ(ambilRem("prune-new", "").get(), added.get());
  EXPECT_EQ(jumlahRem(), 4u);
  release = true;
  waiter.join();
}

Request withCookie(const std::string& header) {
  Request req;
  req.headers.emplace_back("Cookie", header);
  return req;
}

// A user of that id, as a session is made for.
User orang(int64_t id) {
  User u;
  u.id = id;
  u.nama = "Orang " + std::to_string(id);
  u.username = "orang" + std::to_string(id);
  u.role = "petugas";
  u.aktif = true;
  return u;
}

// The token is the 48 characters right after the cookie name.
std::string tokenFrom(const Response& res) {
  std::string c = res.header("Set-Cookie");
  return c.substr(std::string("pundira_sesi=").size(), 48);
}

// The cookie lasts 43 200 seconds, which is 12 hours, and the token is lowercase hex. tokenSesi
// takes the first cookie with the exact name and strips surrounding quotes; it returns an empty
// string when no cookie matches.
TEST(Sessions, CookieAttributesAndLookup) {
  Response res;
  login(res, orang(7));
  std::string cookie = res.header("Set-Cookie");
  std::string token = tokenFrom(res);
  EXPECT_EQ(cookie, "pundira_sesi=" + token + "; Path=/; Max-Age=43200; HttpOnly; SameSite=Lax");
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(uidSesi(token), 7);

  struct {
    std::string header, want;
  } cases[] = {
      {"pundira_sesi=" + token, token},
      {"a=1; pundira_sesi=" + token + "; b=2", token},
      {"pundira_sesi=\"" + token + "\"", token},
      {"pundira_sesi=first; pundira_sesi=" + token, "first"},
      {"xpundira_sesi=" + token, ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(tokenSesi(withCookie(c.header)), c.want) << c.header;
}

// A session is valid up to and including 12 hours after sign-in. One second later, lookup returns
// uid 0 and removes the session from the table.
TEST(Sessions, EndAfterTwelveHoursAndAreDropped) {
  ClockGuard g;
  TimePoint t0 = std::chrono::system_clock::now();
  setTestNow(t0);
  Response res;
  login(res, orang(8));
  std::string token = tokenFrom(res);
  size_t n = jumlahSesi();
  setTestNow(t0 + std::chrono::hours(12));
  EXPECT_EQ(uidSesi(token), 8) << "the last moment still counts";
  setTestNow(t0 + std::chrono::hours(12) + std::chrono::seconds(1));
  EXPECT_EQ(uidSesi(token), 0);
  EXPECT_EQ(jumlahSesi(), n - 1);
  EXPECT_EQ(uidSesi("tidak-ada"), 0);
  EXPECT_EQ(uidSesi(""), 0);
}

// hapusSesiUser removes a user's sessions except the token given as its second argument; other
// users' sessions are untouched.
TEST(Sessions, ClearForUserKeepsOtherUsersAndTheExceptedBrowser) {
  std::string a[3], other;
  for (auto& t : a) {
    Response r;
    login(r, orang(21));
    t = tokenFrom(r);
  }
  Response r;
  login(r, orang(22));
  other = tokenFrom(r);

  hapusSesiUser(21, a[1]);
  EXPECT_EQ(uidSesi(a[0]), 0);
  EXPECT_EQ(uidSesi(a[1]), 21);
  EXPECT_EQ(uidSesi(a[2]), 0);
  EXPECT_EQ(uidSesi(other), 22);
  hapusSesiUser(21);
  EXPECT_EQ(uidSesi(a[1]), 0);
  EXPECT_EQ(uidSesi(other), 22);
  hapusSesi(other);
  EXPECT_EQ(uidSesi(other), 0);
}

// currentUser is called here with db.mu held. Deactivating a user, or changing the name, username,
// role or salt, ends the session for good: restoring the old values does not bring it back.
TEST(Sessions, CurrentUserOnlyForAnActiveExistingUser) {
  testing::Sandbox box;
  Db db(box.dir());
  User u;
  u.id = 5;
  u.nama = "Pak Budi";
  u.username = "budi";
  u.role = "petugas";
  u.aktif = true;
  db.s.users.push_back(u);
  std::lock_guard<std::mutex> g(db.mu);
  auto sesiBaru = [&] {
    Response res;
    login(res, db.s.users[0]);
    return withCookie("pundira_sesi=" + tokenFrom(res));
  };
  Request req = sesiBaru();
  EXPECT_EQ(currentUser(db, req), &db.s.users[0]);
  db.s.users[0].aktif = false;
  EXPECT_EQ(currentUser(db, req), nullptr);
  db.s.users[0].aktif = true;  // reactivated: the session has ended all the same
  EXPECT_EQ(currentUser(db, req), nullptr);

  // A user changed in anything a session stands for is no longer the one who signed in.
  struct {
    const char* what;
    void (*ubah)(User&);
  } cases[] = {
      {"name", [](User& u) { u.nama = "Pak Budi S."; }},
      {"user name", [](User& u) { u.username = "budis"; }},
      {"role", [](User& u) { u.role = "admin"; }},
      {"password", [](User& u) { u.salt = "garam-baru"; }},
  };
  for (const auto& c : cases) {
    req = sesiBaru();
    ASSERT_EQ(currentUser(db, req), &db.s.users[0]) << c.what;
    const User lama = db.s.users[0];
    c.ubah(db.s.users[0]);
    EXPECT_EQ(currentUser(db, req), nullptr) << c.what;
    db.s.users[0] = lama;
    EXPECT_EQ(currentUser(db, req), nullptr) << c.what << ": ended for good";
  }
  req = sesiBaru();
  db.s.users.clear();
  EXPECT_EQ(currentUser(db, req), nullptr);
  EXPECT_EQ(currentUser(db, Request{}), nullptr);
}

// Sign-in waits out its delay without the store lock: another request can take it
// meanwhile, and the attempt is still recorded when the wait is over.
TEST(Login, WaitsWithoutTheStoreLock) {
  testing::Sandbox box;
  Db db(box.dir());
  User u;
  u.id = 1;
  u.nama = "Bu Admin";
  u.username = "admin";
  u.role = "admin";
  u.aktif = true;
  u.salt = "00112233445566778899aabbccddeeff";
  u.hash = hashPw("rahasia123", u.salt);
  db.s.users.push_back(u);
  ASSERT_EQ(db.save(), "");
  Frame frame(db);
  frame.add(routes());
  frame.listenOn(8080);
  {
    // Four failures make the next attempt wait 500 ms. The login below sends " LockOrder ", and
    // the final check expects it to land on this entry, keyed by "lockorder" with an empty
    // address.
    auto r = ambilRem("lockorder", "");
    std::lock_guard<std::mutex> g(r->mu);
    for (int i = 0; i < 4; i++) gagal(*r);  // the next attempt waits 500 ms
  }
  std::atomic<bool> done{false};
  int status = 0;
  std::thread t([&] {
    Request req;
    req.method = "POST";
    req.path = "/api/login";
    req.headers = {{"Host", "127.0.0.1:8080"}, {"Content-Type", "application/json"}};
    req.body = R"({"username":" LockOrder ","password":"salah"})";
    status = frame.dispatch(req).status;
    done = true;
  });
  // 100 ms falls well inside the 500 ms wait, so done still being false shows the attempt is
  // waiting while this thread holds db.mu.
  std::this_thread::sleep_for(milliseconds(100));
  {
    std::lock_guard<std::mutex> g(db.mu);  // would block until the end if it were held
    EXPECT_FALSE(done.load());
  }
  t.join();
  EXPECT_EQ(status, 401);
  auto r = ambilRem("lockorder", "");
  std::lock_guard<std::mutex> g(r->mu);
  // Four earlier failures plus this wrong password make five.
  EXPECT_EQ(r->n, 5);
}

}  // namespace
}  // namespace pundira
