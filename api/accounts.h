// Accounts, sessions and passwords: first set-up, sign-in with its throttle, the
// session table behind the "pundira_sesi" cookie, user administration and each
// user's own password. Sessions and throttle entries live in memory only.
//
// Thread rules: the session table is touched only with Db::mu held. The throttle
// table has a lock of its own; a throttle entry's lock is taken without Db::mu held.
#pragma once
#include "api/frame.h"

namespace pundira {

struct SetupReq {
  std::string sekolah, nama, username, password, ta, taStart;
};
template <>
struct Codec<SetupReq> {
  using T = SetupReq;
  static constexpr auto fields = std::make_tuple(
      field("sekolah", &T::sekolah).limit(kTeksPendek, "Nama sekolah"),
      field("nama", &T::nama).limit(kTeksPendek, "Nama"), field("username", &T::username),
      field("password", &T::password), field("ta", &T::ta).limit(kTeksPendek, "Tahun ajaran"),
      field("taStart", &T::taStart).limit(kTeksPendek, "Bulan awal tahun ajaran"));
};
struct LoginReq {
  std::string username, password;
};
template <>
struct Codec<LoginReq> {
  using T = LoginReq;
  static constexpr auto fields =
      std::make_tuple(field("username", &T::username), field("password", &T::password));
};
struct UserReq {
  int64_t id = 0;
  std::string nama, username, password, role;
  bool aktif = false;
};
template <>
struct Codec<UserReq> {
  using T = UserReq;
  static constexpr auto fields = std::make_tuple(
      field("id", &T::id), field("nama", &T::nama).limit(kTeksPendek, "Nama"),
      field("username", &T::username), field("password", &T::password),
      field("role", &T::role).limit(kTeksPendek, "Peran"), field("aktif", &T::aktif));
};
struct PasswordReq {
  std::string lama, baru;
};
template <>
struct Codec<PasswordReq> {
  using T = PasswordReq;
  static constexpr auto fields = std::make_tuple(field("lama", &T::lama), field("baru", &T::baru));
};

Reply hStatus(Ctx& c);  // /api/status
// /api/status from Db::glance(), without the store lock.
std::optional<Json> hStatusGlance(Db& db, const Request& req);
Reply hSetup(Ctx& c, SetupReq& r);  // /api/setup
// /api/login: waits out the throttle and checks the password without the store lock.
Handling hLogin();
Reply hLogout(Ctx& c);            // /api/logout
Reply hUser(Ctx& c, UserReq& r);  // /api/user
// /api/password: both hashes without the store lock; throttled per user (sandiDitahan).
Handling hPassword();

// Who may cancel a receipt, cash-book entry or savings transaction: an administrator
// anything, anyone else only what they recorded themselves (userId) on the current
// local day (the date part of waktu).
bool bolehBatal(const User& by, int64_t userId, const std::string& waktu);

// The password policy: nullopt, or a 400 with the policy message.
Status sandiLayak(const std::string& password, const std::string& username);
// PBKDF2-HMAC-SHA256, 120 000 iterations, the salt text's bytes as salt; 64 hex chars.
std::string hashPw(const std::string& password, const std::string& salt);

}  // namespace pundira
