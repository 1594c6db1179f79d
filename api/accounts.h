// Accounts, sessions and passwords: first set-up, sign-in with its throttle, the
// session table behind the "pundira_sesi" cookie, user administration and each
// user's own password. Sessions and throttle entries live in memory only.
//
// Thread rules: the session table is touched only with Db::mu held. The throttle
// table has a lock of its own; a throttle entry's lock is taken without Db::mu held.
#pragma once
#include "api/frame.h"

namespace pundira {

Reply hStatus(Ctx& c);  // /api/status
// /api/status from Db::glance(), without the store lock.
std::optional<Json> hStatusGlance(Db& db, const Request& req);
Reply hSetup(Ctx& c);     // /api/setup
Reply hLogin(Ctx& c);     // /api/login
Reply hLogout(Ctx& c);    // /api/logout
Reply hUser(Ctx& c);      // /api/user
Reply hPassword(Ctx& c);  // /api/password

// Who may cancel a receipt, cash-book entry or savings transaction: an administrator
// anything, anyone else only what they recorded themselves (userId) on the current
// local day (the date part of waktu).
bool bolehBatal(const User& by, int64_t userId, const std::string& waktu);

// The password policy: nullopt, or a 400 with the policy message.
Status sandiLayak(const std::string& password, const std::string& username);
// PBKDF2-HMAC-SHA256, 120 000 iterations, the salt text's bytes as salt; 64 hex chars.
std::string hashPw(const std::string& password, const std::string& salt);

}  // namespace pundira
