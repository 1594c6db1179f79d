// The restore test: the newest backup of this installation is downloaded, opened and
// checked as a restore checks it, into a store of its own, and compared with what was
// recorded when it was sent. Once every 30 days and on demand, always by the worker.
// It never touches the store in use or data.json, and holds no lock while it
// downloads or checks: the service's lock only to read and record, the store lock
// only for the moment of its audit line.
#include <iostream>

#include "base/crypto.h"
#include "base/text.h"
#include "gdrive/gdrive.h"
#include "store/rantai.h"

namespace pundira {

namespace {

struct Galat {
  std::string error;
};

}  // namespace

template <>
struct Codec<Galat> {
  static constexpr auto fields = std::make_tuple(field("error", &Galat::error));
};

std::string gDrive::mintaUji(const std::string& oleh) {
  {
    std::lock_guard<std::mutex> g(mu);
    if (cfg.refreshToken.empty()) return "Google Drive belum terhubung";
    if (cfg.lastOK.empty()) return "Belum ada cadangan yang terkirim untuk diuji";
    if (ujiJalan_ || !ujiOleh_.empty()) return "";  // the one under way answers for it
    ujiOleh_ = oleh;
  }
  bangun_.notify_all();
  return "";
}

bool gDrive::ujiJatuhTempo(bool cepat) const {
  // Not while backups fail or are held: the card already says so in red.
  if (cfg.refreshToken.empty() || cfg.lastOK.empty() || !cfg.lastError.empty() || cfg.konflik ||
      ujiJalan_)
    return false;
  // A failed test is tried again a day later: the cause may have been the network.
  const bool gagal = cfg.uji && !cfg.uji->ok;
  const auto jarak = cepat   ? std::chrono::seconds(30)
                     : gagal ? std::chrono::seconds(24 * 3600)
                             : std::chrono::seconds(30LL * 24 * 3600);
  // From the last test; before the first one, from the connection.
  TimePoint dari;
  if (!bacaRFC3339(cfg.uji ? cfg.uji->waktu : cfg.terhubung, dari)) return true;
  return now() - dari >= jarak;
}

void gDrive::jalankanUji(const std::string& oleh) {
  auto t0 = std::chrono::steady_clock::now();
  gdUji u = ujiInti();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - t0)
                .count();
  u.waktu = rfc3339(now());
  if (u.ok)
    std::cout << "Uji pemulihan Google Drive OK: " << u.file << " (" << ms << " ms)" << std::endl;
  else
    std::cout << "Uji pemulihan Google Drive GAGAL: " << u.pesan << std::endl;
  // Written to the month's audit log at once: a test changes no data, so no save of
  // data.json carries it.
  User by;
  by.nama = oleh;
  std::string aksi = u.ok ? "Uji pemulihan cadangan Google Drive berhasil: " + u.file
                          : "Uji pemulihan cadangan Google Drive GAGAL" +
                                (u.file.empty() ? std::string() : " (" + u.file + ")") + ": " +
                                u.pesan;
  frame_.withStore([&](Db& db) { db.auditSegera(by, aksi); });
  std::lock_guard<std::mutex> g(mu);
  ujiJalan_ = false;
  cfg.uji = std::move(u);
  simpan();
}

gdUji gDrive::ujiInti() {
  gdUji u;
  std::string inst;
  {
    std::lock_guard<std::mutex> g(mu);
    inst = cfg.installId;
  }
  std::string folderId;
  std::vector<gFile> files;
  if (std::string e = folder(folderId); !e.empty()) {
    u.pesan = e;
    return u;
  }
  if (std::string e = daftarCadangan(folderId, files); !e.empty()) {
    u.pesan = e;
    return u;
  }
  std::vector<gFile> milikIni;
  for (auto& f : files)
    if (f.prop("inst") == inst) milikIni.push_back(std::move(f));
  const gFile* f = terbaru(milikIni);
  if (!f) {
    u.pesan = "Belum ada cadangan komputer ini di Google Drive.";
    return u;
  }
  u.file = f->name;

  std::string isi;
  pundira::Pulihan p;
  if (JawabDrive j = unduhPaket(f->id, isi, p); j.status != 200) {
    Galat e;
    decodeJson(j.json, e, true);
    u.pesan = e.error.empty() ? "Cadangan tidak bisa dibuka." : e.error;
    return u;
  }
  // What was recorded when the package was sent: the data set, the hash of its
  // data.json, and the head of the chain of saves that described those bytes.
  if (p.s.meta.id != f->prop("id")) {
    u.pesan = strf("Cadangan berisi data lain (kode data %s), bukan data yang tercatat pada "
                   "file ini (%s).",
                   p.s.meta.id.empty() ? "-" : p.s.meta.id.c_str(), f->prop("id").c_str());
    return u;
  }
  const std::string sha = sha256Hex(isi);
  if (std::string diunggah = f->prop("sha256"); !diunggah.empty() && sha != diunggah) {
    u.pesan = "data.json di dalam cadangan tidak sama dengan yang diunggah (SHA-256 berbeda).";
    return u;
  }
  if (std::string dicatat = shaDataDiRantai(dataDir_, f->prop("rantai"));
      !dicatat.empty() && sha != dicatat) {
    u.pesan = "data.json di dalam cadangan tidak sama dengan yang tercatat di rantai simpanan "
              "komputer ini.";
    return u;
  }
  u.ok = true;
  return u;
}

}  // namespace pundira
