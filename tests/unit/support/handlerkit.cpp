#include "support/handlerkit.h"

#include <simdjson.h>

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
}

void HandlerKit::simpan() {
  std::string err = db_->save();
  if (!err.empty()) throw std::runtime_error(err);
}

Answer HandlerKit::call(Handler h, const std::string& body, int64_t userId) {
  std::unique_lock<std::mutex> lock(db_->mu);
  User* user = nullptr;
  for (User& u : db_->s.users)
    if (u.id == userId) user = &u;
  Request req;
  Ctx c{*db_, db_->s, user, req, body, lock};
  Reply out;
  try {
    out = h(c);
  } catch (const std::exception& e) {
    out = apiErr{500, e.what()};
  }
  if (auto* e = std::get_if<apiErr>(&out)) {
    db_->rollBack();
    return {e->code, e->msg};
  }
  std::string err = db_->save();
  if (!err.empty()) {
    db_->rollBack();
    return {500, err};
  }
  if (auto* j = std::get_if<Json>(&out)) return {200, j->text};
  return {200, ""};
}

std::string field(const std::string& json, const std::string& key) {
  simdjson::dom::parser p;
  auto doc = p.parse(json);
  if (doc.error()) return "";
  auto v = doc[key];
  if (v.error()) return "";
  simdjson::dom::element e = v.value();
  if (e.is_string()) return std::string(e.get_string().value());
  return simdjson::to_string(e);
}

}  // namespace pundira::testkit
