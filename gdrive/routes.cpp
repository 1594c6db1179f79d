// The Drive routes as rows of the request frame's table. Every Drive action that
// talks to Google is a route of phases: what it needs from the store is copied under
// the lock, the network calls run without it, and an audit line or a restored store
// goes in under the lock again (saved by the frame). Google's answer to a sign-in on
// /oauth/google is a plain route with its small HTML pages.
#include "api/sessions.h"
#include "gdrive/gdrive.h"

namespace pundira {

namespace {

struct MintaJeda {
  std::string jeda;
};
struct MintaPulih {
  std::string fileId;
};
struct HasilPulih {
  bool ok = true;
  std::string sekolah;
  int64_t siswa = 0;
  bool tetapMasuk = false;  // the one who restored is still signed in
};
struct Galat {
  std::string error;
};

}  // namespace

template <>
struct Codec<MintaJeda> {
  static constexpr auto fields = std::make_tuple(field("jeda", &MintaJeda::jeda));
};
template <>
struct Codec<MintaPulih> {
  static constexpr auto fields = std::make_tuple(field("fileId", &MintaPulih::fileId));
};
template <>
struct Codec<HasilPulih> {
  using T = HasilPulih;
  static constexpr auto fields =
      std::make_tuple(field("ok", &T::ok), field("sekolah", &T::sekolah),
                      field("siswa", &T::siswa), field("tetapMasuk", &T::tetapMasuk));
};
template <>
struct Codec<Galat> {
  static constexpr auto fields = std::make_tuple(field("error", &Galat::error));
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

// Goes back to the program by itself after a moment: a refresh, since the pages run
// no script of their own.
void halamanSukses(Response& res, int port, std::string_view email) {
  std::string app = alamatSendiri(port, "/");
  res.status = 200;
  res.setBody(
      "<!doctype html>\n<html lang=\"id\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<meta http-equiv=\"refresh\" content=\"2;url=" +
          app +
          "\">"
          "<title>Terhubung</title><style>body{font:15px system-ui,sans-serif;padding:40px;"
          "text-align:center}h1{color:#067647}</style></head><body>"
          "<h1>✓ Google Drive terhubung</h1><p>" +
          escHTML(email) +
          "</p>"
          "<p>Cadangan pertama sedang dikirim. Kembali ke aplikasi…</p>"
          "<p><a href=\"" +
          app +
          "\">Kembali sekarang</a></p>"
          "</body></html>\n",
      "text/html; charset=utf-8");
}

// A Drive answer as the frame's reply.
Reply balas(const JawabDrive& j) {
  if (j.status == 200) return Json{j.json};
  Galat e;
  decodeJson(j.json, e, true);
  return apiErr{j.status, e.error};
}

apiErr tidakDikenal() { return {404, "Alamat tidak dikenal"}; }

// What one Drive action carries from phase to phase.
struct Langkah {
  gDrive* g = nullptr;
  Lokal lokal;  // what the store said of itself
  bool dariSini = false;
  std::string jeda, fileId, dataId, err, oleh;
  StatusDrive status;
  gDrive::Pulihan pulihan;
};

// The common preparation: the service (none: the address is unknown, as it is to a
// build without Drive) and what the status record says of the store.
std::optional<Reply> siapkan(Ctx& c, Langkah& l) {
  l.g = layananGDrive();
  if (!l.g) return tidakDikenal();
  l.lokal = lokalDari(c.s);
  return std::nullopt;
}
std::optional<Reply> siapkanSaja(Ctx& c, NoBody&, Langkah& l) { return siapkan(c, l); }
Reply jawabStatus(Ctx&, Langkah& l) { return json(l.status); }

// GET /api/gdrive/status
std::optional<Reply> statusKerja(Langkah& l) {
  l.status = l.g->status(l.lokal);
  return std::nullopt;
}

// GET /api/gdrive/login: the address of Google's sign-in, from this computer only
// (Google sends the browser back to a loopback address).
std::optional<Reply> loginSiapkan(Ctx& c, NoBody& b, Langkah& l) {
  l.dariSini = c.req.fromLoopback();
  return siapkan(c, l);
}
std::optional<Reply> loginKerja(Langkah& l) {
  int port = l.g->port();
  if (!l.dariSini)
    return Responder([port](Response& res, const Request&) {
      halamanInfo(res, port, "Hubungkan dari komputer utama",
                  "Login Google harus dilakukan di komputer yang menjalankan "
                  "AplikasiPundira.exe (yang ada jendela hitamnya), lewat alamat " +
                      alamatSendiri(port) + ".");
    });
  std::string alamat;
  if (!l.g->mulaiLogin(alamat))
    return Responder([port](Response& res, const Request&) {
      halamanInfo(res, port, "Fitur belum tersedia",
                  "Versi aplikasi ini belum dilengkapi kunci Google Drive. Letakkan "
                  "file <b>google-oauth.json</b> (kunci klien Desktop dari Google Cloud "
                  "Console) di samping program pundira atau di folder data, lalu coba "
                  "lagi.");
    });
  return Responder([alamat](Response& res, const Request&) { res.redirect(alamat, 302); });
}
Reply tidakSampai(Ctx&, Langkah&) { return tidakDikenal(); }

// POST /api/gdrive/backup
std::optional<Reply> backupKerja(Langkah& l) {
  if (std::string e = l.g->backupX("manual", false); !e.empty()) return bad(e);
  l.status = l.g->status(l.lokal);
  return std::nullopt;
}

// POST /api/gdrive/disconnect
std::optional<Reply> putusKerja(Langkah& l) {
  l.g->putus();
  l.status = l.g->status(l.lokal);
  return std::nullopt;
}
Reply putusCatat(Ctx& c, Langkah& l) {
  c.db.audit(*c.user, "Memutus Google Drive");
  return json(l.status);
}

// POST /api/gdrive/lanjut: an administrator continues past a held conflict.
std::optional<Reply> lanjutKerja(Langkah& l) {
  l.g->terimaKonflik();
  l.err = l.g->backupX("manual", true);
  if (l.err.empty()) l.status = l.g->status(l.lokal);
  return std::nullopt;
}
Reply lanjutCatat(Ctx& c, Langkah& l) {
  c.db.audit(*c.user, "Melanjutkan cadangan Google Drive komputer ini");
  if (l.err.empty()) return json(l.status);
  // The decision stands (and is in the audit log) whatever the backup did.
  return Responder([err = l.err](Response& res, const Request&) { writeError(res, 400, err); });
}

// POST /api/gdrive/jeda
std::optional<Reply> jedaSiapkan(Ctx& c, MintaJeda& m, Langkah& l) {
  l.jeda = std::move(m.jeda);
  return siapkan(c, l);
}
std::optional<Reply> jedaKerja(Langkah& l) {
  if (!l.g->aturJeda(l.jeda)) return bad("Pilihan jeda tidak dikenal");
  l.status = l.g->status(l.lokal);
  return std::nullopt;
}
Reply jedaCatat(Ctx& c, Langkah& l) {
  c.db.audit(*c.user, "Mengubah jeda cadangan Google Drive: " + l.jeda);
  return json(l.status);
}

// GET /api/gdrive/daftar
std::optional<Reply> daftarSiapkan(Ctx& c, NoBody&, Langkah& l) {
  l.dataId = c.s.meta.id;
  return siapkan(c, l);
}
std::optional<Reply> daftarKerja(Langkah& l) { return balas(l.g->daftar(l.dataId)); }

// POST /api/gdrive/pulihkan: the backup is downloaded and checked without the lock,
// then installed in place of the store (a copy of data.json is kept first).
std::optional<Reply> pulihSiapkan(Ctx& c, MintaPulih& m, Langkah& l) {
  if (m.fileId.empty()) return bad("Pilih file cadangan.");
  l.fileId = std::move(m.fileId);
  return siapkan(c, l);
}
std::optional<Reply> pulihKerja(Langkah& l) {
  JawabDrive j = l.g->ambilPulihan(l.fileId, l.pulihan);
  if (j.status != 200) return balas(j);
  return std::nullopt;
}
Reply pulihPasang(Ctx& c, Langkah& l) {
  User oleh = *c.user;  // c.user points into the user list about to be replaced
  c.db.pasangPulihan(std::move(l.pulihan.data), "sebelum-pulihkan-drive", oleh,
                     "Memulihkan data dari cadangan Google Drive");
  HasilPulih h;
  for (const auto& s : c.s.students)
    if (s.status == "aktif") h.siswa++;
  h.sekolah = c.s.settings.nama;
  // Once the restored store is saved: the conflict rule starts from it, and every
  // session ends (the restoring admin's goes on under their account in the file).
  Db& db = c.db;
  return Responder([g = l.g, p = std::move(l.pulihan), h, &db, oleh](Response& res,
                                                                       const Request&) {
    g->setelahPulih(p);
    HasilPulih hasil = h;
    hasil.tetapMasuk = sesiSesudahPulih(res, db.s, oleh);
    writeJSON(res, 200, encodeJson(hasil));
  });
}

// POST /api/gdrive/uji: answered at once; the worker downloads and checks the newest
// backup, and the status shows the result (and the audit log its line) when it ends.
std::optional<Reply> ujiSiapkan(Ctx& c, NoBody&, Langkah& l) {
  l.oleh = c.user->nama;
  return siapkan(c, l);
}
std::optional<Reply> ujiKerja(Langkah& l) {
  if (std::string e = l.g->mintaUji(l.oleh); !e.empty()) return bad(e);
  return std::nullopt;
}
Reply jawabOk(Ctx&, Langkah&) { return ok(); }

Reply hTidakDikenal(Ctx&) { return tidakDikenal(); }

void handleCallback(const Request& req, Response& res) {
  gDrive* g = layananGDrive();
  if (!g) return notFound(res);
  HalamanLogin h = g->callback(req.param("error"), req.param("state"), req.param("code"));
  if (h.sukses) return halamanSukses(res, g->port(), h.email);
  halamanInfo(res, g->port(), h.judul, h.isi);
}

}  // namespace

std::vector<Route> routesGDrive() {
  using enum Role;
  using P = Phases<NoBody, Langkah>;
  return {
      reads("/api/gdrive/status", user, P{siapkanSaja, statusKerja, jawabStatus}),
      reads("/api/gdrive/login", admin, P{loginSiapkan, loginKerja, tidakSampai}),
      acts("/api/gdrive/backup", user, P{siapkanSaja, backupKerja, jawabStatus}),
      writes("/api/gdrive/disconnect", admin, P{siapkanSaja, putusKerja, putusCatat}),
      writes("/api/gdrive/lanjut", admin, P{siapkanSaja, lanjutKerja, lanjutCatat}),
      writes("/api/gdrive/jeda", admin,
             Phases<MintaJeda, Langkah>{jedaSiapkan, jedaKerja, jedaCatat})
          .needsJson("Pilihan jeda tidak dikenal"),
      reads("/api/gdrive/daftar", admin, P{daftarSiapkan, daftarKerja, tidakSampai}),
      acts("/api/gdrive/uji", admin, P{ujiSiapkan, ujiKerja, jawabOk}),
      writes("/api/gdrive/pulihkan", admin,
             Phases<MintaPulih, Langkah>{pulihSiapkan, pulihKerja, pulihPasang})
          .needsJson("Pilih file cadangan."),
      reads("/api/gdrive/", user, hTidakDikenal).prefixed(),
      plain("/oauth/google", handleCallback),
  };
}

}  // namespace pundira
