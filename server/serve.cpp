#include "server/serve.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
// After the socket headers, whose types it uses.
#include <iphlpapi.h>
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#endif

#include <cstring>
#include <mutex>

#include "base/crypto.h"
#include "base/dataurl.h"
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

// Whether If-None-Match names this tag (or "*"); a weak tag matches its strong twin.
bool etagMatches(const Request& req, const std::string& etag) {
  for (std::string& t : req.headerList("If-None-Match")) {
    if (startsWith(t, "W/")) t.erase(0, 2);
    if (t == "*" || t == etag) return true;
  }
  return false;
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

void serveImg(Db& db, const Request& req, Response& res) {
  std::string pic;
  {
    std::lock_guard<std::mutex> lk(db.mu);
    bool foto = req.path.size() >= 5 && req.path.compare(req.path.size() - 5, 5, "/foto") == 0;
    pic = foto ? db.s.settings.foto : db.s.settings.logo;
  }
  DataURL d = parseDataURL(pic);
  if (!d.err.empty()) return notFound(res);
  res.status = 200;
  res.setHeader("Cache-Control", "public, max-age=31536000");
  res.setBody(std::move(d.bytes), d.mediaType);
}

bool privateV4(const unsigned char* b) {
  return b[0] == 10 || (b[0] == 172 && (b[1] & 0xF0) == 16) || (b[0] == 192 && b[1] == 168);
}

}  // namespace

namespace {
// Keeps an address when it is private IPv4 (plain or IPv4-mapped) and not loopback.
void addIfPrivate(const sockaddr* sa, int port, std::vector<std::string>& out) {
  unsigned char b[4];
  if (sa->sa_family == AF_INET) {
    std::memcpy(b, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, 4);
  } else if (sa->sa_family == AF_INET6) {
    const auto* v6 = &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr;
    if (!IN6_IS_ADDR_V4MAPPED(v6)) return;
    std::memcpy(b, v6->s6_addr + 12, 4);
  } else {
    return;
  }
  if (b[0] == 127 || !privateV4(b)) return;
  char buf[64];
  std::snprintf(buf, sizeof buf, "http://%u.%u.%u.%u:%d", b[0], b[1], b[2], b[3], port);
  out.emplace_back(buf);
}
}  // namespace

std::vector<std::string> lanURLs(int port) {
  std::vector<std::string> out;
#ifdef _WIN32
  // Every unicast address of every adapter carries its prefix length (the mask).
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buf;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  for (int i = 0; i < 4 && rc == ERROR_BUFFER_OVERFLOW; i++) {
    buf.resize(size);
    rc = GetAdaptersAddresses(
        AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
        nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()), &size);
  }
  if (rc != NO_ERROR) return out;
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()); a; a = a->Next)
    for (auto* u = a->FirstUnicastAddress; u; u = u->Next)
      if (u->Address.lpSockaddr) addIfPrivate(u->Address.lpSockaddr, port, out);
#else
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a; a = a->ifa_next)
    if (a->ifa_addr && a->ifa_netmask) addIfPrivate(a->ifa_addr, port, out);
  freeifaddrs(list);
#endif
  return out;
}

void registerServing(Router& router, Db& db, const int& boundPort) {
  router.prefix("/img/", [&db](const Request& req, Response& res) {
    if (req.method != "GET" && req.method != "HEAD") return notFound(res);
    serveImg(db, req, res);
  });
  // Any method: the instance probe and the client's start both ask here.
  router.exact("/api/alamat", [&boundPort](const Request&, Response& res) {
    JsonWriter w;
    w.beginArray();
    for (const auto& u : lanURLs(boundPort)) w.string(u);
    w.endArray();
    writeJSON(res, 200, w.out());
  });
  router.prefix("/", serveStatic);
}

}  // namespace pundira
