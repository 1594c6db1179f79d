// The Drive routes: /api/gdrive/... outside the request frame (a backup or restore
// must not hold the store lock for its network calls), and Google's answer to a
// sign-in on /oauth/google with its small HTML pages.
#include "api/frame.h"
#include "api/http.h"
#include "gdrive/gdrive.h"

namespace pundira {

namespace {

constexpr std::string_view kAwalan = "/api/gdrive/";
constexpr size_t kMaksJeda = 1024;

struct MintaJeda {
  std::string jeda;
};

}  // namespace

template <>
struct Codec<MintaJeda> {
  static constexpr auto fields = std::make_tuple(field("jeda", &MintaJeda::jeda));
};

namespace {

std::string alamatSendiri(int port, std::string_view path = "") {
  return "http://localhost:" + std::to_string(port) + std::string(path);
}

void halamanInfo(Response& res, int port, std::string_view judul, std::string_view isi) {
  std::string t = escHTML(judul);
  res.status = 200;
  res.setBody(
      "<!doctype html>\n<html lang=\"id\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>" +
          t +
          "</title><style>body{font:15px/1.5 system-ui,sans-serif;"
          "padding:32px 16px;max-width:640px;margin:0 auto;color:#1d2939}h1{color:#1f3a5f}"
          "</style></head><body><h1>" +
          t + "</h1><p>" + std::string(isi) + "</p><p><a href=\"" + alamatSendiri(port, "/") +
          "\">Kembali ke aplikasi</a></p>"
          "</body></html>\n",
      "text/html; charset=utf-8");
}

void halamanSukses(Response& res, int port, std::string_view email) {
  std::string app = alamatSendiri(port, "/");
  res.status = 200;
  res.setBody(
      "<!doctype html>\n<html lang=\"id\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>Terhubung</title><style>body{font:15px system-ui,sans-serif;padding:40px;"
      "text-align:center}h1{color:#067647}</style></head><body>"
      "<h1>✓ Google Drive terhubung</h1><p>" +
          escHTML(email) +
          "</p>"
          "<p>Cadangan pertama sedang dikirim. Kembali ke aplikasi…</p>"
          "<script>setTimeout(function(){location.href=\"" +
          app +
          "\"},1500)</script>"
          "</body></html>\n",
      "text/html; charset=utf-8");
}

void jawab(Response& res, const JawabDrive& j) { writeJSON(res, j.status, j.json); }
void jawabStatus(Response& res, gDrive& g) { writeJSON(res, 200, encodeJson(g.status())); }
void jawabError(Response& res, int status, std::string_view msg) { writeError(res, status, msg); }

// Under the store lock: one audit entry and a save (a failed save is not reported).
void catat(Db& db, const User& u, std::string teks) {
  std::lock_guard<std::mutex> g(db.mu);
  if (!db.reconcile().empty()) return;
  db.audit(u, std::move(teks));
  db.save();
}

void handleGDrive(Db& db, const Request& req, Response& res) {
  gDrive* g = layananGDrive();
  std::string route = req.path.substr(std::min(req.path.size(), kAwalan.size()));
  User u;
  {
    std::lock_guard<std::mutex> lk(db.mu);
    User* cur = currentUser(db, req);
    if (!cur) return jawabError(res, 401, "Silakan masuk lagi");
    u = *cur;
  }
  static const char* const adminSaja[] = {"login",  "disconnect", "lanjut",
                                          "daftar", "pulihkan",   "jeda"};
  for (const char* r : adminSaja)
    if (route == r && u.role != "admin")
      return jawabError(res, 403, "Hanya admin yang boleh melakukan ini");
  const bool post = req.method == "POST";
  if (!g) return jawabError(res, 404, "Alamat tidak dikenal");

  if (route == "status") return jawabStatus(res, *g);
  if (route == "login") {
    if (!req.fromLoopback())
      return halamanInfo(res, g->port(), "Hubungkan dari komputer utama",
                         "Login Google harus dilakukan di komputer yang menjalankan "
                         "AplikasiPundira.exe (yang ada jendela hitamnya), lewat alamat " +
                             alamatSendiri(g->port()) + ".");
    std::string alamat;
    if (!g->mulaiLogin(alamat))
      return halamanInfo(res, g->port(), "Fitur belum tersedia",
                         "Versi aplikasi ini belum dilengkapi kunci Google Drive. Letakkan "
                         "file <b>google-oauth.json</b> (kunci klien Desktop dari Google Cloud "
                         "Console) di samping program pundira atau di folder data, lalu coba "
                         "lagi.");
    return res.redirect(alamat, 302);
  }
  if (route == "backup" && post) {
    if (std::string e = g->backupX("manual", false); !e.empty()) return jawabError(res, 400, e);
    return jawabStatus(res, *g);
  }
  if (route == "disconnect" && post) {
    g->putus();
    catat(db, u, "Memutus Google Drive");
    return jawabStatus(res, *g);
  }
  if (route == "lanjut" && post) {
    g->terimaKonflik();
    catat(db, u, "Melanjutkan cadangan Google Drive komputer ini");
    if (std::string e = g->backupX("manual", true); !e.empty()) return jawabError(res, 400, e);
    return jawabStatus(res, *g);
  }
  if (route == "jeda" && post) {
    MintaJeda m;
    if (req.body.size() > kMaksJeda || !decodeJson(req.body, m, true).empty() ||
        !g->aturJeda(m.jeda))
      return jawabError(res, 400, "Pilihan jeda tidak dikenal");
    catat(db, u, "Mengubah jeda cadangan Google Drive: " + m.jeda);
    return jawabStatus(res, *g);
  }
  if (route == "daftar") return jawab(res, g->daftar());
  if (route == "pulihkan" && post) return jawab(res, g->pulihkan(req.body, u));
  jawabError(res, 404, "Alamat tidak dikenal");
}

void handleCallback(const Request& req, Response& res) {
  gDrive* g = layananGDrive();
  if (!g) return notFound(res);
  HalamanLogin h = g->callback(req.param("error"), req.param("state"), req.param("code"));
  if (h.sukses) return halamanSukses(res, g->port(), h.email);
  halamanInfo(res, g->port(), h.judul, h.isi);
}

}  // namespace

void daftarRuteGDrive(Router& router, Db& db) {
  router.prefix(std::string(kAwalan),
                [&db](const Request& req, Response& res) { handleGDrive(db, req, res); });
  router.exact("/oauth/google", handleCallback);
}

}  // namespace pundira
