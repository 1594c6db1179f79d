#include "api/frame.h"

#include <memory>

#include "api/sessions.h"
#include "base/files.h"

namespace pundira {

namespace {

constexpr const char* kSaveFailTail =
    ". Perubahan tadi DIBATALKAN. Periksa sisa ruang disk, lalu ulangi.";

// Every request ends in exactly one of two ways: saved and answered 200, or the store
// in memory again equal to data.json and an error answered. When data.json cannot be
// read back after a failure, memory may hold a change that is not on disk; then the
// store is stale and nothing is served from it (a 500 for every request) until a
// reload succeeds, so that no cashier works on figures that would vanish at the next
// start.
void run(Db& db, const Route& r, const Request& req, Response& res, std::string_view body) {
  std::unique_lock<std::mutex> lock(db.mu);
  if (std::string e = db.reconcile(); !e.empty())
    return writeError(res, 500,
                      "Data di memori tidak bisa dicocokkan dengan data.json: " + e +
                          ". Periksa disk dan file data.json, lalu ulangi.");
  User* user = nullptr;
  if (r.role != Role::none) {
    user = currentUser(db, req);
    if (!user) return writeError(res, 401, "Silakan masuk dulu");
    if (r.role == Role::admin && user->role != "admin")
      return writeError(res, 403, "Hanya admin yang boleh melakukan ini");
  }
  Ctx c{db, db.s, user, req, body, lock};
  Reply out;
  try {
    out = r.handler(c);
    if (!lock.owns_lock()) lock.lock();
    if (r.writing && !std::holds_alternative<apiErr>(out)) {
      // save() throws only before data.json is replaced, so a failure here is unsaved.
      if (std::string err = db.save(); !err.empty())
        out = apiErr{500, "Gagal menyimpan: " + err + kSaveFailTail};
    }
  } catch (const std::exception& e) {
    out = apiErr{500, e.what()};
  } catch (...) {
    out = apiErr{500, "kesalahan tak terduga"};
  }
  if (!lock.owns_lock()) lock.lock();
  if (auto* e = std::get_if<apiErr>(&out)) {
    if (r.writing) db.rollBack();  // a failure leaves the store stale, refused above
    return writeError(res, e->code, e->msg);
  }
  if (auto* f = std::get_if<Responder>(&out)) return (*f)(res, req);
  writeJSON(res, 200, std::move(std::get<Json>(out).text));
}

}  // namespace

Json ok() { return Json{"{\"ok\":true}"}; }

void registerRoutes(Router& router, Db& db, const std::vector<Route>& routes) {
  for (const Route& route : routes) {
    // Kept by value: the table handed in is often a temporary.
    auto r = std::make_shared<const Route>(route);
    size_t maxBody = r->maxBody ? r->maxBody : r->role == Role::none ? kSmallBody : kMaxBody;
    // Refused before the body is read.
    auto gate = [r](const Request& req, Response& res) {
      if (req.method == "POST") {
        if (req.header("Content-Type").rfind("application/json", 0) != 0) {
          writeError(res, 415, "format tidak didukung");
          return true;
        }
      } else if (r->writing) {
        writeError(res, 405, "metode tidak diizinkan");
        return true;
      }
      // Nobody without a session gets to send a large body: checked again, with the
      // user's role, under the store lock.
      if (r->role == Role::none || uidSesi(tokenSesi(req)) != 0) return false;
      writeError(res, 401, "Silakan masuk dulu");
      return true;
    };
    auto handler = [&db, r](const Request& req, Response& res) {
      if (r->glance)
        if (std::optional<Json> j = r->glance(db, req))
          return writeJSON(res, 200, std::move(j->text));
      run(db, *r, req, res, req.method == "POST" ? std::string_view(req.body) : std::string_view{});
    };
    router.exact(r->path, handler, maxBody, gate);
  }
}

}  // namespace pundira
