/*
 * Keeps sign-in sessions in a map from the SHA-256 of each cookie token to the user as they were
 * at sign-in plus an expiry, guarded by one mutex, and mirrors every change into sesi.json through
 * simpan while that mutex is held. login adds an entry and sets the cookie, while uidSesi and
 * sesiBerlaku look a token up and drop it once it has expired or its user no longer matches.
 * muatSesi must run first for a file to be kept; until then berkas is empty and the table lives in
 * memory only. currentUser joins these for one request: token from the cookie, uid from the table,
 * then the user checked against the store.
 */
#include "api/sessions.h"

#include <chrono>
#include <map>
#include <mutex>

#include "api/frame.h"
#include "base/clock.h"
#include "base/crypto.h"
#include "base/files.h"
#include "base/text.h"
#include "store/periksa.h"

namespace pundira {

namespace {

// A live session: the user snapshot from sign-in and the instant it ends; the snapshot is compared
// whole against pemilik() of the user as they are now.
struct Sesi {
  PemilikSesi p;
  TimePoint exp;
};

// One session as sesi.json holds it.
struct SesiTersimpan {
  std::string hashToken;
  int64_t uid = 0;
  int64_t exp = 0;  // seconds since 1970
  std::string nama, username, role, sidik;
};
struct BerkasSesi {
  List<SesiTersimpan> sesi;
};

std::mutex tableMu;
std::map<std::string, Sesi, std::less<>> table;  // GUARDED_BY(tableMu), by hash of the token
std::string berkas;                              // GUARDED_BY(tableMu); "" keeps no file

// Keys are the hex SHA-256 of the token, 64 characters long; muatSesi relies on that length to
// skip malformed entries.
std::string hashToken(std::string_view token) { return sha256Hex(token); }

// Whole seconds only, so an expiry reloaded from the file can be up to one second earlier than the
// one in memory.
int64_t detik(TimePoint t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// Writes the table to sesi.json; a failure is told on the console only (the sessions
// in memory still hold; the next change tries again). Called with tableMu held.
void simpan() {
  // With no file set (muatSesi not yet called) changes stay in memory.
  if (berkas.empty()) return;
  BerkasSesi b;
  b.sesi.nil = false;
  for (const auto& [h, s] : table)
    b.sesi.push_back({h, s.p.uid, detik(s.exp), s.p.nama, s.p.username, s.p.role, s.p.sidik});
  // A non-empty string means the write failed; the table in memory is kept either way.
  if (std::string e = atomicWrite(berkas, encodeJson(b, true), true); !e.empty())
    fprintf(stderr, "sesi.json tidak bisa disimpan: %s\n", e.c_str());
}

// The first cookie of that name over every Cookie header, as browsers send them.
std::string cookieValue(const Request& req, std::string_view name) {
  for (std::string_view h : req.headerValues("Cookie")) {
    while (!h.empty()) {
      size_t semi = h.find(';');
      std::string part = trim(h.substr(0, semi));
      // After the last part, which has no ';', h becomes empty and the inner loop ends.
      h = semi == std::string_view::npos ? std::string_view{} : h.substr(semi + 1);
      size_t eq = part.find('=');
      // Parts without '=' or of another name are skipped; names are compared after trimming, so "
      // pundira_sesi = x" still matches.
      if (eq == std::string::npos || trim(part.substr(0, eq)) != name) continue;
      std::string v = trim(part.substr(eq + 1));
      // A value in double quotes comes back without them: "\"abc\"" gives abc.
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      return v;
    }
  }
  // No cookie of that name gives "", which every look-up treats as no session.
  return "";
}

}  // namespace

template <>
struct Codec<SesiTersimpan> {
  using T = SesiTersimpan;
  static constexpr auto fields = std::make_tuple(
      field("hashToken", &T::hashToken), field("uid", &T::uid), field("exp", &T::exp),
      field("nama", &T::nama), field("username", &T::username), field("role", &T::role),
      field("sidik", &T::sidik));
};
template <>
struct Codec<BerkasSesi> {
  static constexpr auto fields = std::make_tuple(field("sesi", &BerkasSesi::sesi));
};

PemilikSesi pemilik(const User& u) { return {u.id, u.nama, u.username, u.role, sidikSandi(u)}; }

std::string tokenSesi(const Request& req) { return cookieValue(req, kCookieSesi); }

void login(Response& res, const User& u) {
  std::string token = randHex(24);
  {
    std::lock_guard<std::mutex> g(tableMu);
    TimePoint t = now();
    // Sessions nobody signs out of would otherwise stay for the life of the program.
    std::erase_if(table, [t](const auto& e) { return t > e.second.exp; });
    // Only the hash is stored while the plain token goes to the cookie; the expiry is fixed here,
    // 43200 s on, and nothing extends it.
    table[hashToken(token)] = Sesi{pemilik(u), t + std::chrono::seconds(kSesiDetik)};
    simpan();
  }
  // Max-Age matches the table's expiry; HttpOnly keeps page scripts from reading the token.
  res.addHeader("Set-Cookie", std::string(kCookieSesi) + "=" + token + "; Path=/; Max-Age=" +
                                  std::to_string(kSesiDetik) + "; HttpOnly; SameSite=Lax");
}

int64_t uidSesi(const std::string& token) {
  if (token.empty()) return 0;
  std::lock_guard<std::mutex> g(tableMu);
  auto it = table.find(hashToken(token));
  if (it == table.end()) return 0;
  // Live up to and including exp; after that the entry is erased and the file rewritten.
  if (now() <= it->second.exp) return it->second.p.uid;
  table.erase(it);
  simpan();
  return 0;
}

bool sesiBerlaku(const std::string& token, const std::optional<PemilikSesi>& kini) {
  if (token.empty()) return false;
  std::lock_guard<std::mutex> g(tableMu);
  auto it = table.find(hashToken(token));
  if (it == table.end()) return false;
  // Fails when expired, when kini is nullopt (user missing or inactive), or when any remembered
  // field differs; a failure erases the entry, so later requests fail at the look-up.
  if (now() <= it->second.exp && kini && *kini == it->second.p) return true;
  table.erase(it);
  simpan();
  return false;
}

void hapusSesi(const std::string& token) {
  std::lock_guard<std::mutex> g(tableMu);
  if (table.erase(hashToken(token))) simpan();
}

void hapusSesiUser(int64_t uid, const std::string& kecuali) {
  std::lock_guard<std::mutex> g(tableMu);
  // An empty kecuali keeps nothing, so every session of uid goes.
  const std::string simpanIni = kecuali.empty() ? "" : hashToken(kecuali);
  size_t n = std::erase_if(table, [&](const auto& e) {
    return e.second.p.uid == uid && (simpanIni.empty() || e.first != simpanIni);
  });
  // The file is rewritten only when something was removed.
  if (n) simpan();
}

void hapusSemuaSesi() {
  std::lock_guard<std::mutex> g(tableMu);
  table.clear();
  simpan();
}

void perbaruiSesi(const std::string& token, const User& u) {
  std::lock_guard<std::mutex> g(tableMu);
  auto it = table.find(hashToken(token));
  // Only a session of the same user is updated; an unknown token or another user's is left alone.
  if (it == table.end() || it->second.p.uid != u.id) return;
  it->second.p = pemilik(u);
  simpan();
}

std::string muatSesi(const std::string& dataDir, const List<User>& users) {
  std::lock_guard<std::mutex> g(tableMu);
  // Set before reading, so even when loading fails every later change is saved to this path.
  berkas = joinPath(dataDir, "sesi.json");
  table.clear();
  std::string text, err;
  bool hilang = false;
  std::string pesan;
  // hilang marks a missing file, which starts an empty table without a warning; any other read
  // error gives one.
  if (readFile(berkas, text, &err, &hilang)) {
    BerkasSesi b;
    if (std::string e = decodeJson(text, b); !e.empty()) {
      pesan = "sesi.json tidak terbaca (" + e + "); semua pengguna masuk lagi.";
    } else {
      const TimePoint t = now();
      for (const SesiTersimpan& s : b.sesi) {
        Sesi x{{s.uid, s.nama, s.username, s.role, s.sidik},
               TimePoint(std::chrono::seconds(s.exp))};
        // Expired entries and keys that are not 64 characters long are skipped.
        if (t > x.exp || s.hashToken.size() != 64) continue;
        // The user must still be the one who signed in, as data.json now has them.
        bool sama = false;
        for (const User& u : users)
          if (u.id == s.uid) sama = u.aktif && pemilik(u) == x.p;
        if (sama) table.emplace(s.hashToken, std::move(x));
      }
    }
  } else if (!hilang) {
    pesan = "sesi.json tidak terbaca (" + err + "); semua pengguna masuk lagi.";
  }
  // Rewrites the file at once, so dropped sessions leave it and an unreadable file is replaced by
  // the table just loaded.
  simpan();
  return pesan;
}

bool sesiSesudahPulih(Response& res, const Store& s, const User& oleh) {
  hapusSemuaSesi();
  for (const User& u : s.users)
    if (u.aktif && u.role == "admin" && lipatNama(u.username) == lipatNama(oleh.username)) {
      // The table was just cleared, so this new session is the only one left.
      login(res, u);
      return true;
    }
  return false;
}

size_t jumlahSesi() {
  std::lock_guard<std::mutex> g(tableMu);
  return table.size();
}

// The signed-in user, while the session's user is still the one who signed in; a
// session whose user changed, went inactive or is gone ends here.
User* currentUser(Db& db, const Request& req) {
  // uidSesi and sesiBerlaku each take the table lock on their own; the user is looked up in the
  // store between the two calls, without it.
  const std::string token = tokenSesi(req);
  int64_t uid = uidSesi(token);
  if (uid == 0) return nullptr;
  User* u = nullptr;
  for (auto& x : db.s.users)
    if (x.id == uid) {
      u = &x;
      break;
    }
  std::optional<PemilikSesi> kini;
  // A missing or inactive user leaves kini empty, which makes sesiBerlaku drop the session.
  if (u && u->aktif) kini = pemilik(*u);
  return sesiBerlaku(token, kini) ? u : nullptr;
}

}  // namespace pundira
