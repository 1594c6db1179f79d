#include "api/frame.h"

#include "api/sessions.h"
#include "base/files.h"

namespace pundira {

namespace {

constexpr const char* kSaveFailTail =
    ". Perubahan tadi DIBATALKAN. Periksa sisa ruang disk, lalu ulangi.";

bool takesPostOnly(const Route& r) { return r.verb != Verb::read; }

std::string reconcileText(const std::string& e) {
  return "Data di memori tidak bisa dicocokkan dengan data.json: " + e +
         ". Periksa disk dan file data.json, lalu ulangi.";
}

// The user a session names, checked against the route's role.
Status allowed(Db& db, const Request& req, Role role, User*& user) {
  user = nullptr;
  if (role == Role::none) return std::nullopt;
  user = currentUser(db, req);
  if (!user) return apiErr{401, "Silakan masuk dulu"};
  if (role == Role::admin && user->role != "admin")
    return apiErr{403, "Hanya admin yang boleh melakukan ini"};
  return std::nullopt;
}

Response errorAnswer(int status, std::string_view msg) {
  Response res;
  writeError(res, status, msg);
  return res;
}

}  // namespace

Status Hold::outside(const std::function<void()>& work) {
  lock_.unlock();
  try {
    work();
  } catch (...) {
    lock_.lock();
    throw;
  }
  lock_.lock();
  Db& db = ctx_.db;
  if (std::string e = db.reconcile(); !e.empty()) return apiErr{500, reconcileText(e)};
  return allowed(db, ctx_.req, role_, ctx_.user);
}

Json ok() { return Json{"{\"ok\":true}"}; }

void Frame::add(std::vector<Route> routes) {
  for (Route& r : routes) routes_.push_back(std::move(r));
}

const Route* Frame::find(std::string_view path) const {
  for (const Route& r : routes_)
    if (r.path == path) return &r;
  return nullptr;
}

std::optional<Response> Frame::admit(const Request& req, const Route& r) const {
  if (req.method == "POST") {
    if (req.header("Content-Type").rfind("application/json", 0) != 0)
      return errorAnswer(415, "format tidak didukung");
  } else if (takesPostOnly(r)) {
    return errorAnswer(405, "metode tidak diizinkan");
  }
  // Nobody without a session gets to send a body: checked again, with the user's
  // role, under the store lock.
  if (r.role != Role::none && uidSesi(tokenSesi(req)) == 0)
    return errorAnswer(401, "Silakan masuk dulu");
  return std::nullopt;
}

// Every request ends in exactly one of two ways: saved and answered 200, or the store
// in memory again equal to data.json and an error answered. When data.json cannot be
// read back after a failure, memory may hold a change that is not on disk; then the
// store is stale and nothing is served from it (a 500 for every request) until a
// reload succeeds, so that no cashier works on figures that would vanish at the next
// start.
Response Frame::dispatch(const Request& req) {
  const Route* found = find(req.path);
  if (!found) {
    Response res;
    notFound(res);
    return res;
  }
  const Route& r = *found;
  if (std::optional<Response> refusal = admit(req, r)) return std::move(*refusal);
  Response res;
  if (r.glanceHandler)
    if (std::optional<Json> j = r.glanceHandler(db_, req)) {
      writeJSON(res, 200, std::move(j->text));
      return res;
    }

  // Decoded before the lock: a large or hostile body keeps nobody else waiting.
  std::shared_ptr<void> body;
  if (r.decode) {
    std::string_view text = req.method == "POST" ? std::string_view(req.body) : std::string_view{};
    Status e;
    try {
      e = r.decode(text, r, body);
    } catch (const std::bad_alloc&) {
      e = apiErr{400, "data terlalu besar"};
    }
    if (e) return errorAnswer(e->code, e->msg);
  }

  std::unique_lock<std::mutex> lock(db_.mu);
  if (std::string e = db_.reconcile(); !e.empty()) return errorAnswer(500, reconcileText(e));
  User* user = nullptr;
  if (Status e = allowed(db_, req, r.role, user)) return errorAnswer(e->code, e->msg);
  const bool writing = r.verb == Verb::write;
  Hold hold(lock, Ctx{db_, db_.s, user, req}, r.role);
  Reply out;
  try {
    out = r.run(hold, body.get());
    if (writing && !std::holds_alternative<apiErr>(out)) {
      // save() throws only before data.json is replaced, so a failure here is unsaved.
      if (std::string err = db_.save(); !err.empty())
        out = apiErr{500, "Gagal menyimpan: " + err + kSaveFailTail};
    }
  } catch (const std::exception& e) {
    out = apiErr{500, e.what()};
  } catch (...) {
    out = apiErr{500, "kesalahan tak terduga"};
  }
  if (auto* e = std::get_if<apiErr>(&out)) {
    if (writing) db_.rollBack();  // a failure leaves the store stale, refused above
    writeError(res, e->code, e->msg);
    return res;
  }
  if (auto* f = std::get_if<Responder>(&out)) {
    (*f)(res, req);
    return res;
  }
  writeJSON(res, 200, std::move(std::get<Json>(out).text));
  return res;
}

void registerRoutes(Router& router, Frame& frame) {
  for (const Route& r : frame.routes()) {
    const Route* route = &r;
    auto gate = [&frame, route](const Request& req, Response& res) {
      std::optional<Response> refusal = frame.admit(req, *route);
      if (refusal) res = std::move(*refusal);
      return refusal.has_value();
    };
    auto handler = [&frame](const Request& req, Response& res) { res = frame.dispatch(req); };
    router.exact(r.path, handler, r.maxBody, gate);
  }
}

}  // namespace pundira
