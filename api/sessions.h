// The session table behind the "pundira_sesi" cookie. A session names a user id and
// ends 12 hours after sign-in; it is never extended. Ended sessions are dropped when
// the next one is made. The table lives in memory only, so restarting the program
// signs everybody out.
//
// Thread rules: called with Db::mu held (the table also has a small lock of its own,
// taken last, so in-process tests with several Db objects stay safe).
#pragma once
#include <cstdint>
#include <string>

#include "api/http.h"
#include "store/records.h"

namespace pundira {

inline constexpr const char* kCookieSesi = "pundira_sesi";
inline constexpr int kSesiDetik = 43200;  // 12 hours

// The value of the request's first "pundira_sesi" cookie, or "".
std::string tokenSesi(const Request& req);
// Makes a session for the user and sets its cookie on the response.
void login(Response& res, int64_t uid);
// The user id of a live session, or 0. An ended or unknown token is dropped.
int64_t uidSesi(const std::string& token);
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
void sesiSesudahPulih(Response& res, const Store& s, const User& oleh);
// Number of sessions in the table (ended ones not yet dropped included).
size_t jumlahSesi();

}  // namespace pundira
