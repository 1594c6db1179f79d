#include "server/serve.h"

#include <cstring>
#include <mutex>

#include "base/crypto.h"
#include "base/dataurl.h"
#include "base/host.h"
#include "base/text.h"
#include "server/web.h"

namespace pundira {

namespace {

std::string contentType(std::string_view name) {
  auto dot = name.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot);
  if (ext == ".html") return "text/html; charset=utf-8";
  // Browsers run a module only when it is answered as JavaScript.
  if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".json") return "application/json";
  if (ext == ".png") return "image/png";
  return "application/octet-stream";
}

// A client file with what is worked out once per run: its tag, and its compressed
// form with that form's own tag. Done at the first request for the file rather than
// at start-up, so a school whose devices never ask pays nothing. Level 9, since it is
// paid once: the spreadsheet library (950 KB) packs to 329 KB in under 30 ms, where
// level 12 saves 8 KB more for five times the wait of the first page load.
struct StaticFile {
  const WebFile* file;
  std::string type;
  std::once_flag once;
  std::string etag, gz, gzEtag;  // gz empty when compressing does not pay

  void prepare() {
    std::call_once(once, [this] {
      std::string h = sha256Hex(file->data).substr(0, 20);
      etag = "\"" + h + "\"";
      if (!startsWith(type, "image/png")) {
        std::string z = gzip(file->data, 9);
        if (z.size() + 64 < file->data.size()) {
          gz = std::move(z);
          gzEtag = "\"" + h + "-gz\"";
        }
      }
    });
  }
};

std::vector<StaticFile>& staticFiles() {
  static std::vector<StaticFile> t = [] {
    std::vector<StaticFile> v(webFiles().size());
    for (size_t i = 0; i < v.size(); i++) {
      v[i].file = &webFiles()[i];
      v[i].type = contentType(webFiles()[i].name);
    }
    return v;
  }();
  return t;
}

StaticFile* findWeb(std::string_view name) {
  for (auto& f : staticFiles())
    if (f.file->name == name) return &f;
  return nullptr;
}

// The files change only with the program, so a browser keeps them and asks with their
// tag whether they still hold (no-cache: always ask, never trust a stale copy after an
// update); the answer to a reload is then a bodiless 304.
void serveStatic(const Request& req, Response& res) {
  std::string_view p = req.path;
  if (req.method != "GET" && req.method != "HEAD") return notFound(res);
  if (p == "/index.html") return res.redirect("/", 301);
  if (p == "/") p = "/index.html";
  StaticFile* f = p.size() > 1 ? findWeb(p.substr(1)) : nullptr;
  if (!f) return notFound(res);
  f->prepare();
  bool vary = !f->gz.empty() && compressesFor(req);
  bool packed = vary && gzipFor(req);
  const std::string& etag = packed ? f->gzEtag : f->etag;
  res.setHeader("ETag", etag);
  res.setHeader("Cache-Control", "no-cache");
  if (vary) res.setHeader("Vary", "Accept-Encoding");
  if (etagMatches(req, etag)) {
    res.status = 304;
    return;
  }
  res.status = 200;
  if (packed) {
    res.setHeader("Content-Encoding", "gzip");
    res.setBody(f->gz, f->type);
  } else {
    res.setBody(std::string(f->file->data), f->type);
  }
}

// The school's logo or photo (/img/logo, /img/foto), decoded from its data URL. The
// address carries the picture's version, so a browser may keep it for good.
Reply hImg(Ctx& c) {
  if (c.req.method != "GET" && c.req.method != "HEAD")
    return Responder([](Response& res, const Request&) { notFound(res); });
  const std::string& path = c.req.path;
  bool foto = path.size() >= 5 && path.compare(path.size() - 5, 5, "/foto") == 0;
  DataURL d = parseDataURL(foto ? c.s.settings.foto : c.s.settings.logo);
  if (!d.err.empty()) return Responder([](Response& res, const Request&) { notFound(res); });
  auto bytes = std::make_shared<std::string>(std::move(d.bytes));
  return Responder([bytes, type = std::move(d.mediaType)](Response& res, const Request&) {
    res.status = 200;
    res.setHeader("Cache-Control", "public, max-age=31536000");
    res.setBody(std::move(*bytes), type);
  });
}

}  // namespace

std::vector<std::string> lanURLs(int port) {
  std::vector<std::string> out;
  for (const std::string& a : alamatIPv4(true))
    out.push_back("http://" + a + ":" + std::to_string(port));
  return out;
}

std::vector<Route> routesServing(const int& boundPort) {
  return {
      reads("/img/", Role::none, hImg).prefixed(),
      // Any method: the instance probe and the client's start both ask here.
      plain("/api/alamat",
            [&boundPort](const Request&, Response& res) {
              JsonWriter w;
              w.beginArray();
              for (const auto& u : lanURLs(boundPort)) w.string(u);
              w.endArray();
              writeJSON(res, 200, w.out());
            }),
      plain("/", serveStatic).prefixed(),
  };
}

}  // namespace pundira
