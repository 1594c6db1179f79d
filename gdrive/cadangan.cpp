// Sending the data file to Drive: one backup with the conflict rule, one file per day,
// pruning, the worker that follows the school's schedule, and the status records.

#include <cstdlib>
#include <iostream>
#include <thread>

#include "base/files.h"
#include "base/text.h"
#include "gdrive/gdrive.h"

namespace pundira {

namespace {

using std::chrono::seconds;

struct Jadwal {
  const char* jeda;
  seconds tenang, jarak;
};
// The quiet time after the last change, and the spacing between attempts.
constexpr Jadwal kJadwal[] = {
    {"cepat", seconds(20), seconds(60)},
    {"normal", seconds(120), seconds(180)},
    {"hemat", seconds(300), seconds(1800)},
    {"harian", seconds(300), seconds(82800)},  // 23 hours, so the time of day can drift back
};
constexpr seconds kJarakGagal(600);

const Jadwal* jadwal(const std::string& jeda) {
  std::string j = jeda.empty() ? "cepat" : jeda;
  for (const auto& r : kJadwal)
    if (j == r.jeda) return &r;
  return nullptr;
}

// Drive keeps an app property only while its key and value together fit in 124 bytes
// of UTF-8; a longer value (a long computer name) would make every upload fail. Cut at
// a character's boundary.
std::string muatProperti(std::string_view kunci, std::string v) {
  constexpr size_t kMaks = 124;
  if (kunci.size() + v.size() <= kMaks) return v;
  size_t n = kMaks - kunci.size();
  while (n > 0 && (static_cast<unsigned char>(v[n]) & 0xC0) == 0x80) n--;
  v.resize(n);
  return v;
}

bool cepat() {
  const char* v = std::getenv("PUNDIRA_G_FAST");
  return v && *v;
}

}  // namespace

Lokal lokalDari(const Store& s) {
  Lokal l{s.meta.id, s.meta.rev, s.meta.diubah, s.meta.pc, 0};
  for (const auto& st : s.students)
    if (st.status == "aktif") l.n++;
  return l;
}

int64_t gDrive::umurHari() const {
  TimePoint t;
  if (cfg.lastOK.empty() || !bacaRFC3339(cfg.lastOK, t)) return -1;
  auto jam = std::chrono::duration_cast<std::chrono::hours>(now() - t).count();
  return jam / 24;
}

bool gDrive::basi() const {
  if (cfg.refreshToken.empty()) return false;
  int64_t h = umurHari();
  return h < 0 || h >= 7;
}

RingkasCadangan gDrive::ringkas() {
  std::lock_guard<std::mutex> g(mu);
  return {!cfg.refreshToken.empty(), basi(), umurHari(), cfg.lastOK};
}

StatusDrive gDrive::status(const Lokal& lokal) {
  StatusDrive st;
  st.lokal = lokal;
  // Hashed before the service lock: a large data file takes a while.
  std::string hash = hashFile(joinPath(dataDir_, "data.json"));
  Kredensial k = gdKredensial(dataDir_);
  std::lock_guard<std::mutex> g(mu);
  st.siap = !k.id.empty() && !k.secret.empty();
  st.terhubung = !cfg.refreshToken.empty();
  st.email = cfg.email;
  st.lastOK = cfg.lastOK;
  st.lastTry = cfg.lastTry;
  st.lastError = cfg.lastError;
  st.lastFile = cfg.lastFile;
  st.lastSize = cfg.lastSize;
  st.pending = st.terhubung && !hash.empty() && hash != cfg.lastHash;
  st.running = running_;
  st.folder = kNamaFolder;
  st.konflik = cfg.konflik;
  st.jeda = cfg.jeda;
  st.umurHari = umurHari();
  st.basi = basi();
  st.uji = cfg.uji;
  st.ujiJalan = ujiJalan_ || !ujiOleh_.empty();
  return st;
}

void gDrive::terimaKonflik() {
  std::lock_guard<std::mutex> g(mu);
  if (cfg.konflik) cfg.diterima = cfg.konflik->kunci;
  cfg.konflik.reset();
  simpan();
}

bool gDrive::aturJeda(const std::string& jeda) {
  if (jeda != "manual" && (jeda.empty() || !jadwal(jeda))) return false;
  std::lock_guard<std::mutex> g(mu);
  cfg.jeda = jeda;
  simpan();
  return true;
}

std::string gDrive::backupX(const std::string& alasan, bool paksa) {
  {
    std::lock_guard<std::mutex> g(mu);
    if (running_) return "cadangan sedang dikirim";
    if (cfg.refreshToken.empty()) return "Google Drive belum terhubung";
    running_ = true;
    cfg.lastTry = rfc3339(now());
  }
  std::string err = backupInti(alasan, paksa);
  std::lock_guard<std::mutex> g(mu);
  running_ = false;
  if (err == kErrDitahan) {
    std::cout << "Cadangan Google Drive DITAHAN: data di Drive lebih baru / dari komputer lain"
              << std::endl;
  } else if (!err.empty()) {
    cfg.lastError = err;
    std::cout << "Cadangan Google Drive GAGAL: " << err << std::endl;
  }
  simpan();
  return err;
}

std::string gDrive::backupInti(const std::string& alasan, bool paksa) {
  std::string folderId;
  if (std::string e = folder(folderId); !e.empty()) return e;

  // The store lock is held only while the file is read (no save replaces it halfway):
  // packing, checking and sending run after it is released.
  std::string data, rerr, kepala;
  bool dibaca = false;
  std::string e = frame_.withStore([&](Db& db) {
    dibaca = readFile(db.path("data.json"), data, &rerr);
    kepala = db.kepalaRantai();  // the chain's line that describes these bytes
  });
  if (!e.empty()) return e;
  if (!dibaca) return rerr;
  Paket p;
  if (std::string e = buatZip(data, now(), p, kepala); !e.empty()) return e;
  data = std::string();

  std::vector<gFile> files;
  if (std::string e = daftarCadangan(folderId, files); !e.empty()) return e;

  if (const gFile* nb = terbaru(files); nb && !paksa) {
    std::lock_guard<std::mutex> g(mu);
    std::string kunci = nb->kunci();
    std::string sebab;
    if (kunci == cfg.lastUp) {
    } else if (nb->prop("id") == p.lokal.id) {
      if (p.lokal.rev <= nb->rev()) sebab = "lebih-baru";
    } else {
      sebab = "data-lain";
    }
    if (!sebab.empty() && kunci != cfg.diterima) {
      cfg.konflik =
          gdKonflik{nb->id,      nb->name,       kunci,   nb->prop("id"), nb->rev(),
                    nb->waktu(), nb->prop("pc"), nb->n(), sebab,          alasan == "pertama"};
      return kErrDitahan;
    }
  }

  std::string inst;
  {
    std::lock_guard<std::mutex> g(mu);
    inst = cfg.installId;
  }
  gFile baru;
  baru.name = "Pundira-cadangan-" + tanggal(now()) + "-" + p.lokal.id + "-" + inst + ".zip";
  std::string target;
  for (const auto& f : files)
    if (f.name == baru.name) target = f.id;
  baru.appProperties = {};
  baru.appProperties["id"] = p.lokal.id;
  baru.appProperties["inst"] = inst;
  baru.appProperties["rev"] = std::to_string(p.lokal.rev);
  baru.appProperties["diubah"] = p.lokal.diubah;
  baru.appProperties["pc"] = muatProperti("pc", p.lokal.pc);
  baru.appProperties["n"] = std::to_string(p.lokal.n);
  // What the package's data.json must hash to, and the chain's head it belongs to: the
  // monthly restore test compares the download with them.
  baru.appProperties["sha256"] = p.hash;
  if (!p.kepala.empty()) baru.appProperties["rantai"] = p.kepala;
  if (std::string e = upload(target, baru.name, folderId, baru.appProperties, p.zip); !e.empty())
    return e;

  {
    std::lock_guard<std::mutex> g(mu);
    cfg.lastOK = rfc3339(now());
    cfg.lastError.clear();
    cfg.lastHash = p.hash;
    cfg.lastFile = baru.name;
    cfg.lastSize = static_cast<int64_t>(p.zip.size());
    cfg.konflik.reset();
    cfg.lastUp = baru.kunci();
  }
  std::cout << "Cadangan Google Drive OK: " << baru.name << " (" << p.zip.size() / 1024 << " KB)"
            << std::endl;

  static const std::string kBuang = R"({"trashed":true})";
  for (const auto& id : pilihPangkas(std::move(files), baru, target.empty()))
    api("PATCH", alamat_.api + "/files/" + segmenEsc(id), &kBuang,
        nullptr);  // failures are ignored
  return "";
}

void gDrive::loop() {
  const bool fast = cepat();
  {
    // Backups wait for the start-up to settle, a restore test asked for meanwhile does not.
    std::unique_lock<std::mutex> g(mu);
    bangun_.wait_for(g, fast ? seconds(1) : seconds(20), [&] { return !ujiOleh_.empty(); });
  }
  const std::string data = joinPath(dataDir_, "data.json");
  for (bool awal = true;; awal = false) {
    bool terhubung, konflik;
    std::string jeda, lastTry, lastError, lastHash, ujiOleh;
    {
      // Every 5 seconds, or at once when an administrator asks for a restore test.
      std::unique_lock<std::mutex> g(mu);
      if (!awal) bangun_.wait_for(g, seconds(5), [&] { return !ujiOleh_.empty(); });
      ujiOleh = std::move(ujiOleh_);
      ujiOleh_.clear();
      if (ujiOleh.empty() && ujiJatuhTempo(fast)) ujiOleh = "Aplikasi (uji bulanan)";
      if (!ujiOleh.empty()) ujiJalan_ = true;  // the status never shows a gap
      terhubung = !cfg.refreshToken.empty();
      konflik = cfg.konflik.has_value();
      jeda = cfg.jeda;
      lastTry = cfg.lastTry;
      lastError = cfg.lastError;
      lastHash = cfg.lastHash;
    }
    if (!ujiOleh.empty()) jalankanUji(ujiOleh);
    const Jadwal* j = jadwal(jeda);
    if (!terhubung || konflik || !j) continue;
    FileInfo fi = fileInfo(data);
    if (!fi.exists) continue;
    TimePoint ubah = fi.modified;
    TimePoint t = now();
    if (t - ubah <= (fast ? seconds(2) : j->tenang)) continue;
    seconds jarak = fast ? seconds(3) : !lastError.empty() ? kJarakGagal : j->jarak;
    TimePoint coba;
    if (bacaRFC3339(lastTry, coba) && t - coba <= jarak) continue;
    bool ulang = !lastError.empty() && lastError.find("Hubungkan ulang") == std::string::npos;
    if (!ulang && hashFile(data) == lastHash) continue;
    backupX("otomatis", false);
  }
}

}  // namespace pundira
