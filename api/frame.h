// The request frame: the one door into the store, and the route table's types.
//
// Every request runs the same way. Without any lock: the route is looked up and the
// request is checked (the Host must name this server, a writing request from a page
// of another site is refused, then the route's method, content type and session),
// and its body (within the route's cap) is decoded into the route's body type, with
// the limits of the body type's field table in force. Only then is the global store
// lock (Db::mu) taken, for the rest of the request: session and role again, the
// handler, and then either a save (writing routes) or a reload from data.json (any
// handler error or failed save), so a writing request is all-or-nothing: saved and
// answered 200, or memory equal to data.json again and an error answered. While
// data.json cannot be read back after a failure (Db::stale), every request is
// answered 500 until a reload succeeds. Error answers never name the server's
// folders; the whole text goes to the console.
//
// Handlers are plain functions of a Ctx and their decoded body; they never lock,
// save or write HTTP answers themselves. Work that must not hold the lock (hashing a
// password, a network call, checking a large file) is a route of phases: prepare
// under the lock, work without it, commit under it again (see Phases). Routes that
// never touch the store (the client's files) are plain routes, answered without the
// lock. Work that is not a request (the 6-hour backup copy, the Drive worker) takes
// the store through Frame::withStore; nothing else locks Db::mu.
#pragma once
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api/http.h"
#include "base/codec.h"
#include "base/err.h"
#include "store/periksa.h"
#include "store/store.h"

namespace pundira {

enum class Role { none, user, admin };

// How a route is reached and what becomes of its changes.
enum class Verb {
  read,    // any method; nothing is saved (a body is read only from a POST)
  write,   // POST only; success is saved, failure rolled back
  action,  // POST only; nothing is saved (signing out)
};

// Writes the whole answer itself (sets a cookie, sends a download). Runs with the
// store lock held, after the save.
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
};

// Answers from Db::glance() without taking the store lock; nullopt when it cannot
// (the store is stale), and the route's handler then runs in the frame as usual.
// Only for routes that change nothing and need no role.
using GlanceHandler = std::optional<Json> (*)(Db&, const Request&);

// The store lock as a request of phases holds it.
class Hold {
 public:
  Ctx& ctx() { return ctx_; }
  // Lets go of the store lock while `work` runs, then takes it again. The request
  // goes on only while memory still matches data.json and the session still holds
  // the route's role; otherwise the refusal to answer (the user may also have
  // changed: ctx().user is looked up again).
  Status outside(const std::function<void()>& work);

 private:
  friend class Frame;
  Hold(std::unique_lock<std::mutex>& lock, Ctx ctx, Role role)
      : lock_(lock), ctx_(ctx), role_(role) {}
  std::unique_lock<std::mutex>& lock_;
  Ctx ctx_;
  Role role_;
};

// A route whose work must not hold the store lock. `prepare` runs under the lock and
// copies what the work needs into W (it changes nothing in the store: the store is
// open to everybody while the work runs); `work` runs without the lock and touches
// nothing of the store; `commit` runs under the lock again and may change the store
// (saved on writing routes). prepare and work end the request early by giving a
// Reply.
template <class B, class W>
struct Phases {
  std::optional<Reply> (*prepare)(Ctx&, B&, W&);
  std::optional<Reply> (*work)(W&);
  Reply (*commit)(Ctx&, W&);
};

struct Route;
using BodyDecoder =
    std::function<Status(std::string_view text, const Route&, std::shared_ptr<void>&)>;
using RouteRunner = std::function<Reply(Hold&, void* body)>;

// What a conditional answer may depend on besides the request itself: the store's
// version (it goes up with every save; memory and data.json agree on it) and the
// signed-in account (null on a route without a role).
struct TagFacts {
  int64_t version = 0;
  const Glance::Account* user = nullptr;
  const Request& req;
};
// A text of everything a conditional route's answer depends on. A request naming its
// tag gets 304 and no body, answered from Db::glance() without the store lock when it
// can be; the handler does not run.
using Tagger = std::string (*)(const TagFacts&);
using PlainHandler = std::function<void(const Request&, Response&)>;

struct Route {
  std::string path;
  bool prefix = false;  // matches every path that starts with `path`
  Verb verb = Verb::read;
  Role role = Role::none;
  // The largest body taken. One record or less fits in kSmallBody; larger caps only
  // where the content needs them.
  size_t maxBody = kSmallBody;
  // How the body reads. Lenient (the default): a body that is not JSON counts as an
  // empty record (or is refused with `unreadable` when that is set), and a value of
  // the wrong type is skipped. Strict: either is refused with `unreadable`.
  bool strictBody = false;
  std::string unreadable;
  // A backup being restored: decoded by the data file's rules with the limits of the
  // field tables and each record's own check (decodeBackup); the first problem is
  // refused with its words (pesanTolakPulihan).
  bool dataFile = false;
  GlanceHandler glanceHandler = nullptr;
  Tagger tagger = nullptr;
  BodyDecoder decode;  // null: the route takes no body
  RouteRunner run;
  PlainHandler plainHandler;  // set: the route never touches the store

  Route prefixed() && {
    prefix = true;
    return std::move(*this);
  }
  // Answers carry an ETag from `t` and are revalidated by the browser (no-cache).
  Route tagged(Tagger t) && {
    tagger = t;
    return std::move(*this);
  }
  Route cap(size_t n) && {
    maxBody = n;
    return std::move(*this);
  }
  Route strict(std::string msg) && {
    strictBody = true;
    unreadable = std::move(msg);
    return std::move(*this);
  }
  // Lenient, but a body that is not JSON at all is refused with msg.
  Route needsJson(std::string msg) && {
    unreadable = std::move(msg);
    return std::move(*this);
  }
  Route asDataFile() && {
    dataFile = true;
    return std::move(*this);
  }
  Route glance(GlanceHandler g) && {
    glanceHandler = g;
    return std::move(*this);
  }
};

inline constexpr size_t KiB = 1024, MiB = 1024 * 1024;

// Decodes a request body into B by the route's rules: nullopt, or the 400 to answer.
template <class B>
Status decodeBody(std::string_view text, const Route& r, B& out) {
  if (r.dataFile) {
    BodyCheck c = decodeBackup(text, out);
    if (!c.parsed || !c.typeErr.empty()) return bad(r.unreadable);
    if (!c.over.empty()) return bad(pesanTolakPulihan(std::move(c.over)));
    return std::nullopt;
  }
  BodyCheck c = decodeRequest(text, out);
  if (!c.over.empty()) return bad(std::move(c.over));
  if (!c.parsed) {
    if (r.strictBody || !r.unreadable.empty()) return bad(r.unreadable);
    out = B{};
    return std::nullopt;
  }
  if (r.strictBody && !c.typeErr.empty()) return bad(r.unreadable);
  return std::nullopt;
}

template <class B>
BodyDecoder bodyDecoder() {
  return [](std::string_view text, const Route& r, std::shared_ptr<void>& out) -> Status {
    auto b = std::make_shared<B>();
    if (Status e = decodeBody(text, r, *b)) return e;
    out = std::move(b);
    return std::nullopt;
  };
}

template <class B, class W>
Reply runPhases(Hold& h, B& body, const Phases<B, W>& p) {
  W w{};
  if (std::optional<Reply> out = p.prepare(h.ctx(), body, w)) return std::move(*out);
  std::optional<Reply> early;
  if (Status e = h.outside([&] { early = p.work(w); })) return *e;
  if (early) return std::move(*early);
  return p.commit(h.ctx(), w);
}

// A handler with its body's decoder, as a route runs it. Made from a handler of a
// Ctx alone (no body), of a Ctx and its decoded body, or from Phases; a module whose
// phases keep their work's type to themselves hands out the Handling.
struct Handling {
  BodyDecoder decode;  // null: no body
  RouteRunner run;
};
inline Handling handling(Handling h) { return h; }
inline Handling handling(Reply (*h)(Ctx&)) {
  return {nullptr, [h](Hold& hold, void*) { return h(hold.ctx()); }};
}
template <class B>
Handling handling(Reply (*h)(Ctx&, B&)) {
  return {bodyDecoder<B>(),
          [h](Hold& hold, void* b) { return h(hold.ctx(), *static_cast<B*>(b)); }};
}
template <class B, class W>
Handling handling(Phases<B, W> p) {
  return {bodyDecoder<B>(),
          [p](Hold& hold, void* b) { return runPhases(hold, *static_cast<B*>(b), p); }};
}

inline Route route(std::string path, Verb v, Role role, Handling h) {
  Route r;
  r.path = std::move(path);
  r.verb = v;
  r.role = role;
  r.decode = std::move(h.decode);
  r.run = std::move(h.run);
  return r;
}
template <class H>
Route reads(std::string path, Role role, H h) {
  return route(std::move(path), Verb::read, role, handling(h));
}
template <class H>
Route writes(std::string path, Role role, H h) {
  return route(std::move(path), Verb::write, role, handling(h));
}
template <class H>
Route acts(std::string path, Role role, H h) {
  return route(std::move(path), Verb::action, role, handling(h));
}
// A route that never touches the store, answered without the lock; it decides about
// methods itself.
inline Route plain(std::string path, PlainHandler h) {
  Route r;
  r.path = std::move(path);
  r.plainHandler = std::move(h);
  return r;
}

// The route table and the way every request goes through it. dispatch() is the
// whole request without a socket: the HTTP server (through HttpService) and the
// tests both call it.
class Frame : public HttpService {
 public:
  explicit Frame(Db& db);
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // Adds routes; an exact path wins over prefixes, a longer prefix over a shorter.
  // All routes are added before serving begins.
  void add(std::vector<Route> routes);
  // The route of a path, or null.
  const Route* find(std::string_view path) const;
  // The port the server listens on: a Host header must name it. Until it is set no
  // Host is accepted.
  void listenOn(int port) { port_ = port; }

  // Answers one whole request (its body read).
  Response dispatch(const Request& req);
  // HttpService: the checks before the body, and dispatch().
  std::optional<Response> admit(const Request& req, size_t& maxBody) override;
  Response respond(const Request& req) override { return dispatch(req); }

  // Runs work that is not a request under the store lock, once memory is known to
  // match data.json: "" or why it could not (and fn did not run). fn changes nothing
  // in the store.
  std::string withStore(const std::function<void(Db&)>& fn);
  // For the program's end: waits at most `wait` until no request is inside the store
  // and then keeps everybody out for good. False when the wait ran out.
  bool closeDoor(std::chrono::milliseconds wait);

 private:
  std::optional<Response> check(const Request& req, const Route& r);
  bool hostAllowed(std::string_view host);
  // An error text without the server's folders in it.
  std::string withoutFolders(std::string msg) const;
  Response errorAnswer(int status, std::string msg) const;
  std::string tagOf(const Route& r, const TagFacts& f) const;
  static Response notModified(const std::string& etag);

  Db& db_;
  std::deque<Route> routes_;  // a deque: routes stay where they are as more are added
  int port_ = -1;
  std::vector<std::string> folders_;  // the data folder as given and as an absolute path
  std::string boot_;                  // differs in every run: a tag never outlives the program
  std::mutex hostMu_;
  std::vector<std::string> ownAddresses_;                // GUARDED_BY(hostMu_)
  std::chrono::steady_clock::time_point addressesRead_;  // GUARDED_BY(hostMu_)
};

// {"ok":true}
Json ok();
template <class T>
Json json(const T& v) {
  return Json{encodeJson(v)};
}

// The body of a route that takes none but is built of phases.
struct NoBody {};
template <>
struct Codec<NoBody> {
  static constexpr auto fields = std::make_tuple();
};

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
  static constexpr auto fields = std::make_tuple(
      field("id", &T::id), field("alasan", &T::alasan).limit(kTeksPanjang, "Alasan pembatalan"));
};

// The signed-in user for a request, or null. Called with Db::mu held.
User* currentUser(Db& db, const Request& req);

}  // namespace pundira
