#include "api/frame.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <thread>

#include "api/sessions.h"
#include "base/clock.h"
#include "base/crypto.h"
#include "base/files.h"
#include "base/host.h"
#include "base/text.h"

namespace pundira {

namespace {

constexpr const char* kSaveFailTail =
    ". Perubahan tadi DIBATALKAN. Periksa sisa ruang disk, lalu ulangi.";
constexpr const char* kBukanAlamat =
    "Alamat ini bukan alamat program Pundira. Buka aplikasi lewat alamat yang tertera di "
    "jendela program Pundira.";
constexpr const char* kHalamanLain =
    "Permintaan dari halaman lain ditolak. Buka aplikasi lewat alamatnya sendiri.";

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

bool changesSomething(const std::string& m) {
  return m == "POST" || m == "PUT" || m == "PATCH" || m == "DELETE";
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return out;
}

// A dotted IPv4 address in 127.0.0.0/8.
bool loopbackV4(std::string_view name) {
  int parts = 0;
  size_t i = 0;
  while (i <= name.size()) {
    size_t dot = name.find('.', i);
    if (dot == std::string_view::npos) dot = name.size();
    std::string_view p = name.substr(i, dot - i);
    int64_t v;
    if (p.empty() || p.size() > 3 || !parseInt64(p, v) || v > 255) return false;
    if (parts == 0 && v != 127) return false;
    parts++;
    i = dot + 1;
  }
  return parts == 4;
}

void console(const std::string& line) {
  std::cerr << formatLocal(now(), "%Y/%m/%d %H:%M:%S") << " " << line << std::endl;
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

Frame::Frame(Db& db) : db_(db), boot_(randHex(8)) {
  std::error_code ec;
  std::string abs = std::filesystem::absolute(db.dir(), ec).lexically_normal().string();
  for (std::string f : {db.dir(), abs}) {
    while (f.size() > 1 && (f.back() == '/' || f.back() == '\\')) f.pop_back();
    if (!f.empty() && f != "." && std::find(folders_.begin(), folders_.end(), f) == folders_.end())
      folders_.push_back(f);
  }
  // The longer first, so a path inside the other is taken out whole.
  std::sort(folders_.begin(), folders_.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

void Frame::add(std::vector<Route> routes) {
  for (Route& r : routes) routes_.push_back(std::move(r));
}

const Route* Frame::find(std::string_view path) const {
  const Route* best = nullptr;
  for (const Route& r : routes_) {
    if (!r.prefix) {
      if (r.path == path) return &r;
    } else if (path.substr(0, r.path.size()) == r.path) {
      if (!best || r.path.size() > best->path.size()) best = &r;
    }
  }
  return best;
}

// The Host header names this server: localhost, a 127.x address, [::1], one of this
// computer's own addresses or its name (with or without .local), with the port it
// listens on. A page that a hostile name rebinds to this computer sends its own name.
bool Frame::hostAllowed(std::string_view host) {
  std::string h = lowerAscii(trim(host));
  std::string name, port;
  if (!h.empty() && h[0] == '[') {
    size_t close = h.find(']');
    if (close == std::string::npos) return false;
    name = h.substr(0, close + 1);
    std::string rest = h.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return false;
      port = rest.substr(1);
    }
  } else {
    size_t colon = h.rfind(':');
    name = h.substr(0, colon);
    if (colon != std::string::npos) port = h.substr(colon + 1);
  }
  int64_t p = 80;
  if (!port.empty() && (port.size() > 5 || !parseInt64(port, p))) return false;
  if (p != port_ || port_ <= 0) return false;
  if (!name.empty() && name.back() == '.') name.pop_back();
  if (name.empty()) return false;
  if (name == "localhost" || name == "[::1]" || loopbackV4(name)) return true;
  std::string self = lowerAscii(namaHost());
  if (!self.empty() && (name == self || name == self + ".local")) return true;
  // This computer's addresses change with the network it is on: looked up again when
  // a Host names one not seen yet, at most every two seconds.
  std::lock_guard<std::mutex> lk(hostMu_);
  auto has = [&] {
    return std::find(ownAddresses_.begin(), ownAddresses_.end(), name) != ownAddresses_.end();
  };
  if (has()) return true;
  auto t = std::chrono::steady_clock::now();
  if (addressesRead_ != std::chrono::steady_clock::time_point{} &&
      t - addressesRead_ < std::chrono::seconds(2))
    return false;
  addressesRead_ = t;
  ownAddresses_ = alamatIPv4(false);
  return has();
}

std::string Frame::withoutFolders(std::string msg) const {
  for (const std::string& f : folders_) {
    for (const char* sep : {"/", "\\"}) {
      std::string inside = f + sep;
      for (size_t at; (at = msg.find(inside)) != std::string::npos;) msg.erase(at, inside.size());
    }
    for (size_t at; (at = msg.find(f)) != std::string::npos;)
      msg.replace(at, f.size(), "folder data");
  }
  return msg;
}

Response Frame::errorAnswer(int status, std::string msg) const {
  Response res;
  std::string shown = withoutFolders(msg);
  if (shown != msg) console(msg);
  writeError(res, status, shown);
  return res;
}

std::string Frame::tagOf(const Route& r, const TagFacts& f) const {
  return "W/\"" + sha256Hex(boot_ + "\n" + r.tagger(f)).substr(0, 32) + "\"";
}

Response Frame::notModified(const std::string& etag) {
  Response res;
  res.status = 304;
  res.setHeader("ETag", etag);
  res.setHeader("Cache-Control", "private, no-cache");
  return res;
}

std::optional<Response> Frame::check(const Request& req, const Route& r) {
  if (!hostAllowed(req.header("Host"))) return errorAnswer(421, kBukanAlamat);
  // A form or script of another site (another port of this computer too) may send a
  // request here with the staff's own cookie; the browser names its page in Origin.
  if (changesSomething(req.method)) {
    std::vector<std::string_view> origins = req.headerValues("Origin");
    for (std::string_view o : origins)
      if (lowerAscii(trim(o)) != "http://" + lowerAscii(trim(req.header("Host"))))
        return errorAnswer(403, kHalamanLain);
  }
  if (r.plainHandler) return std::nullopt;
  if (req.method == "POST") {
    if (req.header("Content-Type").rfind("application/json", 0) != 0)
      return errorAnswer(415, "format tidak didukung");
  } else if (r.verb != Verb::read) {
    return errorAnswer(405, "metode tidak diizinkan");
  }
  // Nobody without a session gets to send a body: checked again, with the user's
  // role, under the store lock.
  if (r.role != Role::none && uidSesi(tokenSesi(req)) == 0)
    return errorAnswer(401, "Silakan masuk dulu");
  return std::nullopt;
}

std::optional<Response> Frame::admit(const Request& req, size_t& maxBody) {
  const Route* r = find(req.path);
  if (!r) {
    Response res;
    notFound(res);
    return res;
  }
  maxBody = r->maxBody;
  return check(req, *r);
}

// Every request ends in exactly one of two ways: saved and answered 200, or the store
// in memory again equal to data.json and an error answered. When data.json cannot be
// read back after a failure, memory may hold a change that is not on disk; then the
// store is stale and nothing is served from it (a 500 for every request) until a
// reload succeeds, so that no cashier works on figures that would vanish at the next
// start.
Response Frame::dispatch(const Request& req) {
  const Route* found = find(req.path);
  Response res;
  if (!found) {
    notFound(res);
    return res;
  }
  const Route& r = *found;
  if (std::optional<Response> refusal = check(req, r)) return std::move(*refusal);
  if (r.plainHandler) {
    r.plainHandler(req, res);
    return res;
  }
  if (r.glanceHandler)
    if (std::optional<Json> j = r.glanceHandler(db_, req)) {
      writeJSON(res, 200, std::move(j->text));
      return res;
    }
  if (r.tagger && !req.header("If-None-Match").empty())
    if (std::shared_ptr<const Glance> g = db_.glance()) {
      // A poll of an unchanged answer waits for nobody: the glance has all the tag needs.
      const Glance::Account* acc = nullptr;
      if (int64_t uid = uidSesi(tokenSesi(req)); uid != 0)
        for (const auto& u : g->users)
          if (u.id == uid && u.aktif) acc = &u;
      bool mayRead =
          r.role == Role::none || (acc && (r.role == Role::user || acc->role == "admin"));
      if (mayRead) {
        std::string etag =
            tagOf(r, TagFacts{g->version, r.role == Role::none ? nullptr : acc, req});
        if (etagMatches(req, etag)) return notModified(etag);
      }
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
  std::string etag;
  if (r.tagger) {
    std::optional<Glance::Account> acc;
    if (user) acc = Glance::Account{user->id, user->nama, user->role, user->username, user->aktif};
    etag = tagOf(r, TagFacts{db_.s.version, acc ? &*acc : nullptr, req});
    if (etagMatches(req, etag)) return notModified(etag);
  }
  Reply out;
  try {
    out = r.run(hold, body.get());
    if (writing && !std::holds_alternative<apiErr>(out)) {
      // save() throws only before data.json is replaced, so a failure here is unsaved.
      if (std::string err = db_.save(); !err.empty()) {
        // The file's own name and the system's reason for the user; the path with the
        // failing step goes to the console.
        console("Gagal menyimpan: " + err);
        size_t colon = err.rfind(": ");
        std::string reason = colon == std::string::npos ? err : err.substr(colon + 2);
        out = apiErr{500, "Gagal menyimpan: data.json: " + reason + kSaveFailTail};
      }
    }
  } catch (const std::exception& e) {
    out = apiErr{500, e.what()};
  } catch (...) {
    out = apiErr{500, "kesalahan tak terduga"};
  }
  if (auto* e = std::get_if<apiErr>(&out)) {
    if (writing) db_.rollBack();  // a failure leaves the store stale, refused above
    return errorAnswer(e->code, std::move(e->msg));
  }
  if (auto* f = std::get_if<Responder>(&out)) {
    (*f)(res, req);
    return res;
  }
  writeJSON(res, 200, std::move(std::get<Json>(out).text));
  if (!etag.empty()) {
    res.setHeader("ETag", etag);
    res.setHeader("Cache-Control", "private, no-cache");
  }
  return res;
}

bool Frame::closeDoor(std::chrono::milliseconds wait) {
  auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (db_.mu.try_lock()) return true;  // never given back: the program ends
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string Frame::withStore(const std::function<void(Db&)>& fn) {
  std::lock_guard<std::mutex> lock(db_.mu);
  if (std::string e = db_.reconcile(); !e.empty()) return e;
  try {
    fn(db_);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace pundira
