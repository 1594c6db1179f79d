// The request frame that every JSON API route runs in, and the route table's types.
//
// The frame checks method, content type and body size without any lock, then takes
// the global store lock (Db::mu) for the rest of the request: session and role check,
// the handler, and then either a save (writing routes) or a reload from data.json
// (any handler error or failed save), so a writing request is all-or-nothing: saved
// and answered 200, or memory equal to data.json again and an error answered. While
// data.json cannot be read back after a failure (Db::stale), every request is
// answered 500 until a reload succeeds. Handlers are plain functions of a Ctx; they
// never lock, save or write HTTP answers themselves.
#pragma once
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api/http.h"
#include "base/codec.h"
#include "base/err.h"
#include "store/store.h"

namespace pundira {

enum class Role { none, user, admin };

// Writes the whole answer itself (sets a cookie, sends a download).
using Responder = std::function<void(Response&, const Request&)>;
// An encoded compact JSON value, answered 200 through writeJSON.
struct Json {
  std::string text;
};
using Reply = std::variant<apiErr, Json, Responder>;

struct Ctx {
  Db& db;
  Store& s;    // db.s
  User* user;  // the signed-in user inside the store; null on routes without a role
  const Request& req;
  std::string_view body;  // empty unless the method was POST
  // The held global store lock. Only sign-in lets go of it (while it waits out its
  // throttle delay); it must hold it again when it returns.
  std::unique_lock<std::mutex>& lock;
};

using Handler = Reply (*)(Ctx&);
// Answers from Db::glance() without taking the store lock; nullopt when it cannot
// (the store is stale), and the route's handler then runs in the frame as usual.
// Only for routes that change nothing and need no role.
using GlanceHandler = std::optional<Json> (*)(Db&, const Request&);

struct Route {
  const char* path;
  bool writing;  // POST only; success is saved, failure rolled back
  Role role;
  Handler handler;
  // The largest body taken; 0: kSmallBody on routes without a role (anybody on the
  // network may send them), kMaxBody on the others.
  size_t maxBody = 0;
  GlanceHandler glance = nullptr;
};

inline constexpr size_t kMaxBody = 64u << 20;

// {"ok":true}
Json ok();
template <class T>
Json json(const T& v) {
  return Json{encodeJson(v)};
}
// Decodes a request body leniently: fields that parse are kept, a value of the wrong
// type is skipped. Returns false when the body is not JSON at all (the record is then
// left as it was). For the routes where a body that does not read counts as empty.
template <class T>
bool readBody(std::string_view body, T& out) {
  return decodeJson(body, out, true).empty();
}
// Decodes a request body by the data file's rule: false when it is not JSON or any
// value has the wrong type, so that "x" for a number is refused rather than stored
// as 0. For the routes that answer "... tidak terbaca".
template <class T>
bool readRecord(std::string_view body, T& out) {
  return decodeJson(body, out).empty();
}

// Request bodies that several routes share: a record's id, and a cancellation (of a
// receipt, a cash-book entry or a savings transaction) with its reason.
struct IdReq {
  int64_t id = 0;
};
template <>
struct Codec<IdReq> {
  static constexpr auto fields = std::make_tuple(field("id", &IdReq::id));
};
struct BatalReq {
  int64_t id = 0;
  std::string alasan;
};
template <>
struct Codec<BatalReq> {
  using T = BatalReq;
  static constexpr auto fields = std::make_tuple(field("id", &T::id), field("alasan", &T::alasan));
};

// Registers every route, each path exactly and for every method.
void registerRoutes(Router& router, Db& db, const std::vector<Route>& routes);

// The signed-in user for a request, or null. Called with Db::mu held.
User* currentUser(Db& db, const Request& req);

}  // namespace pundira
