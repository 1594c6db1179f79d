#include "api/sessions.h"

#include <map>
#include <mutex>

#include "api/frame.h"
#include "base/clock.h"
#include "base/crypto.h"
#include "base/text.h"

namespace pundira {

namespace {

struct session {
  int64_t uid = 0;
  TimePoint exp;
};

std::mutex tableMu;
std::map<std::string, session, std::less<>> table;  // by token

// The first cookie of that name over every Cookie header, as browsers send them.
std::string cookieValue(const Request& req, std::string_view name) {
  for (std::string_view h : req.headerValues("Cookie")) {
    while (!h.empty()) {
      size_t semi = h.find(';');
      std::string part = trim(h.substr(0, semi));
      h = semi == std::string_view::npos ? std::string_view{} : h.substr(semi + 1);
      size_t eq = part.find('=');
      if (eq == std::string::npos || trim(part.substr(0, eq)) != name) continue;
      std::string v = trim(part.substr(eq + 1));
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      return v;
    }
  }
  return "";
}

}  // namespace

std::string tokenSesi(const Request& req) { return cookieValue(req, kCookieSesi); }

void login(Response& res, int64_t uid) {
  std::string token = randHex(24);
  {
    std::lock_guard<std::mutex> g(tableMu);
    TimePoint t = now();
    // Sessions nobody signs out of would otherwise stay for the life of the program.
    std::erase_if(table, [t](const auto& e) { return t > e.second.exp; });
    table[token] = session{uid, t + std::chrono::seconds(kSesiDetik)};
  }
  res.addHeader("Set-Cookie", std::string(kCookieSesi) + "=" + token + "; Path=/; Max-Age=" +
                                  std::to_string(kSesiDetik) + "; HttpOnly; SameSite=Lax");
}

int64_t uidSesi(const std::string& token) {
  if (token.empty()) return 0;
  std::lock_guard<std::mutex> g(tableMu);
  auto it = table.find(token);
  if (it != table.end() && now() <= it->second.exp) return it->second.uid;
  if (it != table.end()) table.erase(it);
  return 0;
}

void hapusSesi(const std::string& token) {
  std::lock_guard<std::mutex> g(tableMu);
  table.erase(token);
}

void hapusSesiUser(int64_t uid, const std::string& kecuali) {
  std::lock_guard<std::mutex> g(tableMu);
  for (auto it = table.begin(); it != table.end();) {
    if (it->second.uid == uid && (kecuali.empty() || it->first != kecuali))
      it = table.erase(it);
    else
      ++it;
  }
}

void hapusSemuaSesi() {
  std::lock_guard<std::mutex> g(tableMu);
  table.clear();
}

void sesiSesudahPulih(Response& res, const Store& s, const User& oleh) {
  hapusSemuaSesi();
  for (const User& u : s.users)
    if (u.aktif && u.role == "admin" && u.username == oleh.username) return login(res, u.id);
}

size_t jumlahSesi() {
  std::lock_guard<std::mutex> g(tableMu);
  return table.size();
}

// A session whose user is missing or inactive stays in the table but signs nobody
// in: reactivating the account does not need a new sign-in within the 12 hours.
User* currentUser(Db& db, const Request& req) {
  int64_t uid = uidSesi(tokenSesi(req));
  if (uid == 0) return nullptr;
  for (auto& u : db.s.users)
    if (u.id == uid) return u.aktif ? &u : nullptr;
  return nullptr;
}

}  // namespace pundira
