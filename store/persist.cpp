#include <algorithm>
#include <cerrno>

#include "base/clock.h"
#include "base/crypto.h"
#include "base/files.h"
#include "base/host.h"
#include "store/periksa.h"
#include "store/store.h"

namespace pundira {

void Store::rapikan() {
  classes.nil = fees.nil = students.nil = payments.nil = kas.nil = false;
  tabungan.nil = guru.nil = ppdb.nil = users.nil = audit.nil = false;
  absensi.nil = seq.nil = setoran.nil = false;
}

Db::Db(std::string dir) : dir_(std::move(dir)) {
  s.rapikan();
  publish();
}

Glance Glance::of(const Store& s) {
  Glance g;
  g.version = s.version;
  g.sekolah = s.settings.nama;
  g.tema = s.settings.tema;
  g.adaLogo = !s.settings.logo.empty();
  g.adaFoto = !s.settings.foto.empty();
  g.imgV = s.settings.imgV;
  for (const User& u : s.users)
    g.users.push_back({u.id, u.nama, u.role, u.username, u.aktif, sidikSandi(u)});
  return g;
}

void Db::publish() {
  std::shared_ptr<const Glance> g;
  if (!stale_) {
    auto f = std::make_shared<Glance>(Glance::of(s));
    f->integritas = rantai_.integritas();
    g = std::move(f);
  }
  std::lock_guard<std::mutex> lk(glanceMu_);
  glance_ = std::move(g);
}

std::shared_ptr<const Glance> Db::glance() const {
  std::lock_guard<std::mutex> lk(glanceMu_);
  return glance_;
}

std::string Db::path(std::string_view name) const { return joinPath(dir_, name); }

std::string sidikSandi(const User& u) { return sha256Hex(u.salt + ":" + u.hash).substr(0, 16); }

std::string encodeStore(const Store& s, size_t sizeHint) {
  JsonWriter w(true);
  if (sizeHint) w.out().reserve(sizeHint);
  encode(w, s);
  return w.take();
}

std::string decodeStore(simdjson::dom::parser& p, std::string_view text, Store& out) {
  return decodeJson(p, text, out);
}

std::string Db::save() {
  // Memory that could not be matched to data.json (it may hold nothing at all) must
  // never replace it.
  if (stale_) return "data di memori belum cocok dengan data.json";
  s.version++;
  if (s.meta.id.empty()) s.meta.id = randHex(4);
  s.meta.rev++;
  TimePoint t = now();
  s.meta.diubah = rfc3339(t);
  s.meta.pc = namaPC();
  std::string bytes = encodeStore(s, lastBytes_ + lastBytes_ / 8 + 4096);
  lastBytes_ = bytes.size();
  // The chain's line is made (and its intent written) before data.json is replaced:
  // the bytes are hashed here, never read back from the file.
  if (rantai_.terbuka())
    rantai_.siapkan(s.meta.rev, s.meta.diubah, jenis_, sha256Hex(bytes), terimaOleh_);
  std::string err = atomicWrite(path("data.json"), bytes, durable, path("data.json.tmp"));
  if (!err.empty()) {
    rantai_.batal();
    return err;
  }
  jenis_ = "simpan";
  terimaOleh_.clear();
  // From here on the change is saved, and nothing may say otherwise: what follows
  // is best effort, and an exception from it (memory running out) is not passed on.
  try {
    jurnal_.catat(s, auditBaru_);
  } catch (...) {
    jurnal_.putus();  // it missed this revision: it must not speak for it
  }
  auditBaru_ = 0;
  try {
    rantai_.tulis();
    publish();
    if (!peringatan_.empty()) periksaIsi();
    writeAuditLines();
    std::string today = tanggal(t);
    if (today != lastDaily_) {
      lastDaily_ = today;
      writeBackup("harian", bytes);
    }
  } catch (...) {
  }
  return "";
}

std::string Db::load() {
  std::string text, err;
  bool missing = false;
  if (!readFile(path("data.json"), text, &err, &missing, simdjson::SIMDJSON_PADDING)) {
    if (missing && rantai_.menunggu()) {
      rantai_.periksa("", 0);
      publish();
    }
    return missing ? "" : err;
  }
  // The start-up load hashes the bytes it has anyway, for the chain of saves.
  std::string hash = rantai_.menunggu() ? sha256Hex(text) : "";
  // Parsed in place (the buffer has the parser's padding), and the text is let go
  // before the records are built: two stores and two copies of the file at once
  // would set the program's high-water mark. The parser is this load's own: kept,
  // its 30 MB of a large school's tape would stay resident beside the store, and
  // every later save or snapshot would add to that instead of fitting under it. The
  // price is a reload after a refusal: the fresh parser's pages cost it about 12 ms
  // on a large school (40 -> 52 ms), against about 40 MB less at the peak.
  lastBytes_ = text.size();
  simdjson::dom::parser parser;
  auto parsed = parser.parse(text);
  if (parsed.error())
    return std::string("data.json rusak: ") + simdjson::error_message(parsed.error());
  text = std::string();
  Store fresh;
  std::string derr = decodeParsed(parsed.value_unsafe(), fresh);
  if (!derr.empty()) return "data.json rusak: " + derr;
  fresh.rapikan();
  if (fresh.nextId < 1) fresh.nextId = 1;
  lipatNamaPengguna(fresh);
  s = std::move(fresh);
  if (rantai_.menunggu()) rantai_.periksa(hash, s.meta.rev);
  // A reload after a roll-back finds what was saved last, and the journal goes on;
  // anything else (the start, a file changed behind the program's back) starts it.
  if (!jurnal_.ikut(s.meta)) jurnal_.mulai(s);
  publish();
  if (s.meta.id.empty() && !s.users.empty()) save();
  return "";
}

std::string Db::rollBack() {
  pendingAudit_.clear();
  rantai_.batal();
  jenis_ = "simpan";
  terimaOleh_.clear();
  auditBaru_ = 0;
  // The failed store is of no use any more, so it goes before the file is read: one
  // store in memory at a time, not two (with a large school that is most of the
  // program's high-water mark). Should data.json not read back, memory holds no store
  // at all, and stale() keeps anything from being served or saved from it.
  int64_t v = s.version;
  s = Store{};
  s.rapikan();
  s.version = v;
  if (fileInfo(path("data.json")).notFound) {
    // Before the first save the truth is the empty store.
    stale_ = false;
    publish();
    return "";
  }
  std::string err = load();
  stale_ = !err.empty();
  publish();
  return err;
}

std::string Db::reconcile() { return stale_ ? rollBack() : ""; }

void Db::bukaRantai() { rantai_.buka(dir_, durable); }

std::string Db::terimaTemuan(const std::string& nama) {
  if (!rantai_.adaTemuan()) return "Tidak ada temuan integritas data yang perlu diterima.";
  terimaOleh_ = nama;
  return "";
}

int64_t nomorAkhir(std::string_view no) {
  size_t i = no.size();
  while (i > 0 && no[i - 1] >= '0' && no[i - 1] <= '9') i--;
  int64_t v = 0;
  if (i == no.size() || !parseInt64(no.substr(i), v)) return 0;
  return v;
}

void Db::pasangData(Store in) {
  jenis_ = "pulihkan";
  in.rapikan();
  if (in.nextId < 1) in.nextId = 1;
  in.version = s.version;
  if (in.meta.id.empty()) in.meta.id = s.meta.id;
  in.meta.rev = std::max(in.meta.rev, s.meta.rev);
  for (const auto& [k, v] : s.seq) {
    auto& c = in.seq[k];
    c = std::max(c, v);
  }
  auto raise = [&](const std::string& key, std::string_view no) {
    int64_t n = nomorAkhir(no);
    auto& c = in.seq[key];
    c = std::max(c, n);
  };
  for (const auto& p : in.payments) raise(p.ta, p.no);
  for (const auto& k : in.kas) raise("kas" + k.ta, k.no);
  for (const auto& t : in.tabungan) raise("tab", t.no);
  for (const auto& a : in.ppdb) raise("ppdb", a.no);
  for (const auto& x : in.setoran) raise("st" + x.ta, x.no);
  // Past every id the file holds too: a file whose counter lags behind its records
  // would otherwise hand out their ids again.
  in.nextId = std::max({in.nextId, s.nextId, idTerbesar(in) + 1});
  s = std::move(in);
  jurnal_.putus();
}

std::string Db::periksaIsi() {
  // Before the first set-up there is nothing to check.
  return peringatan_ = s.users.empty() ? "" : masalahData(s);
}

void Db::pasangPulihan(Store in, std::string_view alasan, User by, std::string aksi) {
  backup(alasan);
  int64_t imgV = s.settings.imgV;
  pasangData(std::move(in));
  // Past both stores' versions, so that every device fetches the pictures again.
  s.settings.imgV = std::max(imgV, s.settings.imgV) + 1;
  audit(by, std::move(aksi));
}

}  // namespace pundira
