/*
 * Builds a store in a temp folder with school settings and two users, saves it, and only then
 * builds the request frame over that Db with both route tables. call turns a path and body into a
 * Request, signs in the chosen user through the real login, dispatches it and unwraps the answer.
 * field pulls one key out of a JSON answer.
 */
#include "support/handlerkit.h"

#include <simdjson.h>

#include "api/sessions.h"
#include "server/serve.h"

namespace pundira::testkit {

HandlerKit::HandlerKit() {
  db_ = std::make_unique<Db>(box_.dir());
  Store& s = db_->s;
  s.settings.nama = "SD Contoh";
  s.settings.ta = "2025/2026";
  s.settings.taStart = "2025-07";
  s.settings.tema = "biru";
  User admin;
  admin.id = s.id();
  admin.nama = "Bu Admin";
  admin.username = "admin";
  admin.role = "admin";
  admin.aktif = true;
  User petugas;
  petugas.id = s.id();
  petugas.nama = "Pak Petugas";
  petugas.username = "petugas";
  petugas.role = "petugas";
  petugas.aktif = true;
  s.users.push_back(admin);
  s.users.push_back(petugas);
  simpan();
  frame_ = std::make_unique<Frame>(*db_);
  frame_->add(routes());
  frame_->add(routesModul());
  frame_->listenOn(8080);
}

void HandlerKit::simpan() {
  std::string err = db_->save();
  if (!err.empty()) throw std::runtime_error(err);
}

Answer HandlerKit::call(const std::string& path, const std::string& body, int64_t userId) {
  Request req;
  req.path = path;
  req.peer = "127.0.0.1";
  const Route* r = frame_->find(path);
  // An empty body goes as GET only to a known read route. Anything else, an unknown path included,
  // goes as POST.
  req.method = body.empty() && r && r->verb == Verb::read ? "GET" : "POST";
  req.body = body;
  req.headers.emplace_back("Host", "127.0.0.1:8080");
  if (req.method == "POST") req.headers.emplace_back("Content-Type", "application/json");
  if (userId != 0) {
    // A fresh session per call: tests move the clock by days, past a session's life.
    Response res;
    User u;
    for (const User& x : db_->s.users)
      if (x.id == userId) u = x;
    // A user id that is not in the store still gets a session under that id.
    u.id = userId;
    login(res, u);
    std::string c = res.header("Set-Cookie");
    // Only the name=value part before the first ';' is sent back as the cookie.
    req.headers.emplace_back("Cookie", c.substr(0, c.find(';')));
  }
  Response res = frame_->dispatch(req);
  std::string text = res.body;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (res.status != 200) {
    // A refusal's text is its error field, or the raw body when there is none.
    std::string msg = field(text, "error");
    return {res.status, msg.empty() ? text : msg};
  }
  return {200, text};
}

std::string field(const std::string& json, const std::string& key) {
  simdjson::dom::parser p;
  auto doc = p.parse(json);
  if (doc.error()) return "";
  auto v = doc[key];
  if (v.error()) return "";
  simdjson::dom::element e = v.value();
  // Strings come back unquoted and other values as JSON text, so field on {"id":8} with key id
  // gives "8".
  if (e.is_string()) return std::string(e.get_string().value());
  return simdjson::to_string(e);
}

}  // namespace pundira::testkit
