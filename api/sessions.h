// The session table behind the "pundira_sesi" cookie. A session names a user and ends
// 12 hours after sign-in; it is never extended. It also ends as soon as its user is
// no longer the one who signed in: renamed (name or user name), given another role or
// password, deactivated or removed. A reactivated account signs in again.
//
// The table is kept in the data folder as sesi.json (owner-only, replaced whole
// through atomicWrite at every change), so a restart of the program signs nobody out.
// The file holds no token: only the SHA-256 of each, beside the user id, the expiry,
// and the user's name, user name, role and password fingerprint at sign-in, so the
// sessions of a user changed while the program was stopped end at the next start.
// Ended sessions are dropped whenever a session is made. Without muatSesi (unit
// tests) the table lives in memory only.
//
// Thread rules: called with Db::mu held, except uidSesi and the status answer's
// look-up (which need no store). The table has a small lock of its own, taken last;
// sesi.json is written under it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "api/http.h"
#include "store/records.h"

namespace pundira {

inline constexpr const char* kCookieSesi = "pundira_sesi";
inline constexpr int kSesiDetik = 43200;  // 12 hours

// The user as a session remembers them from sign-in.
struct PemilikSesi {
  int64_t uid = 0;
  std::string nama, username, role, sidik;
  bool operator==(const PemilikSesi&) const = default;
};
// The user as a session would remember them now (sidik: sidikSandi of the user).
PemilikSesi pemilik(const User& u);

// The value of the request's first "pundira_sesi" cookie, or "".
std::string tokenSesi(const Request& req);
// Makes a session for the user and sets its cookie on the response.
void login(Response& res, const User& u);
// The user id of a live session, or 0. An ended or unknown token is dropped. Does not
// look at the user (see currentUser).
int64_t uidSesi(const std::string& token);
// Whether the token's session is live and its user is still the one who signed in
// (`kini`: the user as pemilik() gives them now; nullopt when missing or inactive).
// A session that fails is dropped.
bool sesiBerlaku(const std::string& token, const std::optional<PemilikSesi>& kini);
// Signs one browser out.
void hapusSesi(const std::string& token);
// Signs a user out everywhere, except the browser holding `kecuali` (if not empty).
void hapusSesiUser(int64_t uid, const std::string& kecuali = "");
// Signs everybody out (a restore replaces the accounts).
void hapusSemuaSesi();
// After a restore has been saved: ends every session, since an id may name another
// person's account in the restored data, then signs the administrator who restored
// in again on this answer when the restored users still hold their account (the
// same user name, an active admin). Otherwise they sign in again like everybody.
// Returns whether they were signed in again.
bool sesiSesudahPulih(Response& res, const Store& s, const User& oleh);
// The session of this token remembers its user as they are now (their own password
// change keeps them signed in on the browser they changed it from).
void perbaruiSesi(const std::string& token, const User& u);
// At start: keeps the table in <dataDir>/sesi.json and loads it, dropping sessions
// that have ended and those whose user is no longer the one who signed in. Gives ""
// or a warning for the console (an unreadable file starts an empty table).
std::string muatSesi(const std::string& dataDir, const List<User>& users);
// Number of sessions in the table (ended ones not yet dropped included).
size_t jumlahSesi();

}  // namespace pundira
