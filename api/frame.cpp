#include "api/frame.h"

#include <memory>
#include <regex>

#include "base/files.h"

namespace pundira {

namespace {

constexpr const char* kSaveFailTail =
    ". Perubahan tadi DIBATALKAN. Periksa sisa ruang disk, lalu ulangi.";

// Throws away whatever a failed request changed: data.json is the truth. Before the
// first save there is no file; then the truth is the empty store.
void rollBack(Db& db) {
  std::string text;
  bool missing = false;
  if (!readFile(db.path("data.json"), text, nullptr, &missing) && missing) {
    int64_t v = db.s.version;
    db.s = Store{};
    db.s.rapikan();
    db.s.version = v;
    return;
  }
  db.load();
}

void run(Db& db, const Route& r, const httplib::Request& req, httplib::Response& res,
         std::string_view body) {
  std::unique_lock<std::mutex> lock(db.mu);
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
  } catch (const std::exception& e) {
    out = apiErr{500, e.what()};
  } catch (...) {
    out = apiErr{500, "kesalahan tak terduga"};
  }
  if (!lock.owns_lock()) lock.lock();
  if (auto* e = std::get_if<apiErr>(&out)) {
    if (r.writing) rollBack(db);
    return writeError(res, e->code, e->msg);
  }
  if (r.writing) {
    std::string err = db.save();
    if (!err.empty()) {
      rollBack(db);
      return writeError(res, 500, "Gagal menyimpan: " + err + kSaveFailTail);
    }
  }
  if (auto* f = std::get_if<Responder>(&out)) return (*f)(res, req);
  writeJSON(res, 200, std::move(std::get<Json>(out).text));
}

std::string escapeRegex(const std::string& s) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(s, special, R"(\$&)");
}

}  // namespace

Json ok() { return Json{"{\"ok\":true}"}; }

void writeJSON(httplib::Response& res, int status, std::string&& json) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  json.push_back('\n');
  res.set_content(std::move(json), "application/json; charset=utf-8");
}

void writeJSON(httplib::Response& res, int status, std::string_view json) {
  writeJSON(res, status, std::string(json));
}

void writeError(httplib::Response& res, int status, std::string_view msg) {
  JsonWriter w;
  w.beginObject();
  w.key("error");
  w.string(msg);
  w.endObject();
  writeJSON(res, status, w.out());
}

void registerRoutes(httplib::Server& svr, Db& db, const std::vector<Route>& routes) {
  for (const Route& route : routes) {
    // Kept by value: the table handed in is often a temporary.
    auto r = std::make_shared<const Route>(route);
    std::string pattern = escapeRegex(r->path);
    auto noBody = [&db, r](const httplib::Request& req, httplib::Response& res) {
      if (r->writing) return writeError(res, 405, "metode tidak diizinkan");
      run(db, *r, req, res, {});
    };
    auto withBody = [&db, r](const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader& reader) {
      if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0)
        return writeError(res, 415, "format tidak didukung");
      std::string body;
      bool tooBig = false;
      // Counted on the bytes actually read: a chunked or compressed body has no
      // trustworthy Content-Length.
      bool read = reader([&](const char* data, size_t n) {
        if (body.size() + n > kMaxBody) {
          tooBig = true;
          return false;
        }
        body.append(data, n);
        return true;
      });
      if (!read || tooBig) {
        res.set_header("Connection", "close");
        return writeError(res, 400, "data terlalu besar");
      }
      run(db, *r, req, res, body);
    };
    auto otherMethod = [&db, r](const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader&) {
      if (r->writing) return writeError(res, 405, "metode tidak diizinkan");
      run(db, *r, req, res, {});
    };
    svr.Get(pattern, noBody);
    svr.Options(pattern, noBody);
    svr.Post(pattern, withBody);
    svr.Put(pattern, otherMethod);
    svr.Patch(pattern, otherMethod);
    svr.Delete(pattern, otherMethod);
  }
}

}  // namespace pundira
