#include "store/rantai.h"

#include <algorithm>
#include <iostream>
#include <set>

#include "base/clock.h"
#include "base/crypto.h"
#include "base/files.h"

namespace pundira {

namespace {

// Splits text into its lines; only lines ended by a newline count. `utuh` receives the
// length up to and including the last newline: what follows it is the piece of an
// append cut short, which the next append cuts off.
std::vector<std::string> pisahBaris(const std::string& text, long long* utuh = nullptr) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
    out.emplace_back(text, at, nl - at);
  if (utuh) *utuh = static_cast<long long>(at);
  return out;
}

std::string gabung(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::string out;
  for (const auto* v : {&a, &b})
    for (const auto& l : *v) out += l + "\n";
  return out;
}

void konsol(const std::string& msg) {
  std::cerr << formatLocal(now(), "%Y/%m/%d %H:%M:%S") << " " << msg << std::endl;
}

bool baca(const std::string& text, BarisRantai& b) {
  return decodeJson(text, b).empty() && !b.jenis.empty();
}

// The mark of the link from line i-1 to line i, as a finding records it: it changes
// when either line changes, so an edit after the finding is found again.
std::string tandaPutus(const std::vector<std::string>& baris, size_t i) {
  return sha256Hex((i ? baris[i - 1] : std::string()) + "\n" + baris[i]);
}

constexpr const char* kBulan[] = {"Jan", "Feb", "Mar", "Apr", "Mei", "Jun",
                                  "Jul", "Agu", "Sep", "Okt", "Nov", "Des"};

}  // namespace

std::string waktuBaca(const std::string& t) {
  // 2026-12-01T08:05:09+07:00
  if (t.size() < 16 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':') return t;
  int bulan = (t[5] - '0') * 10 + (t[6] - '0');
  int hari = (t[8] - '0') * 10 + (t[9] - '0');
  if (bulan < 1 || bulan > 12 || hari < 1 || hari > 31) return t;
  return std::to_string(hari) + " " + kBulan[bulan - 1] + " " + t.substr(0, 4) + " " +
         t.substr(11, 5);
}

std::string shaDataDiRantai(const std::string& dir, const std::string& kepala) {
  std::string text;
  if (kepala.empty() || !readFile(joinPath(joinPath(dir, "audit"), "rantai.log"), text)) return "";
  for (const std::string& l : pisahBaris(text)) {
    BarisRantai b;
    if (sha256Hex(l) == kepala && baca(l, b)) return b.sha256;
  }
  return "";
}

void Rantai::buka(const std::string& dir, bool durable) {
  std::string folder = joinPath(dir, "audit");
  if (std::string e = makeDirs(folder); !e.empty()) konsol("Folder audit tidak bisa dibuat: " + e);
  path_ = joinPath(folder, "rantai.log");
  niatPath_ = joinPath(folder, "rantai.niat");
  durable_ = durable;
  std::string text;
  if (readFile(path_, text)) dibaca_ = pisahBaris(text, &ukuran_);
  text.clear();
  if (readFile(niatPath_, text)) niat_ = pisahBaris(text);
  menunggu_ = true;
}

std::string Rantai::periksa(const std::string& sha, int64_t rev) {
  menunggu_ = false;
  std::vector<std::string>& c = dibaca_;
  std::vector<BarisRantai> b(c.size());
  std::vector<bool> sah(c.size());
  std::set<std::string> dicatat;  // breaks that earlier findings recorded
  for (size_t i = 0; i < c.size(); i++) {
    sah[i] = baca(c[i], b[i]);
    if (sah[i] && b[i].jenis == "temuan" && !b[i].putus.empty())
      for (size_t at = 0; at <= b[i].putus.size();) {
        size_t koma = std::min(b[i].putus.find(',', at), b[i].putus.size());
        dicatat.insert(b[i].putus.substr(at, koma - at));
        at = koma + 1;
      }
  }
  // Every line must be whole and name the one before it.
  std::vector<std::string> putus;
  size_t putusPertama = c.size();
  std::string hashSebelum;
  for (size_t i = 0; i < c.size(); i++) {
    bool ok = sah[i] && b[i].sebelum == hashSebelum;
    hashSebelum = sha256Hex(c[i]);
    if (ok) continue;
    std::string tanda = tandaPutus(c, i);
    if (dicatat.count(tanda)) continue;
    putus.push_back(tanda);
    putusPertama = std::min(putusPertama, i);
  }

  // The intent of the last batch of lines (see the header).
  bool niatPutus = false;
  std::string niatSetelah;
  std::vector<BarisRantai> ni(niat_.size());
  bool niatSah = !niat_.empty();
  for (size_t i = 0; i < niat_.size(); i++) niatSah = niatSah && baca(niat_[i], ni[i]);
  if (niatSah && !c.empty() && std::find(c.rbegin(), c.rend(), niat_.back()) == c.rend()) {
    const size_t m = niat_.size();
    long k = -1;  // how many of the intent's first lines end the chain
    for (size_t kk = std::min(m - 1, c.size()); kk >= 1 && k < 0; kk--)
      if (std::equal(niat_.begin(), niat_.begin() + static_cast<long>(kk),
                     c.end() - static_cast<long>(kk)))
        k = static_cast<long>(kk);
    if (k < 0 && ni[0].sebelum == sha256Hex(c.back())) k = 0;
    if (k >= 0) {
      // The save happened when data.json is what one of the missing lines names.
      long j = -1;
      for (long jj = static_cast<long>(m) - 1; jj >= k && j < 0; jj--)
        if (ni[static_cast<size_t>(jj)].sha256 == sha) j = jj;
      for (long t = k; t <= j; t++) {
        c.push_back(niat_[static_cast<size_t>(t)]);
        b.push_back(ni[static_cast<size_t>(t)]);
        sah.push_back(true);
        tertunda_.push_back(niat_[static_cast<size_t>(t)]);
      }
    } else {
      niatPutus = true;
      niatSetelah = b.back().waktu;
      for (size_t i = c.size(); i-- > 0;)
        if (sha256Hex(c[i]) == ni[0].sebelum) {
          niatSetelah = b[i].waktu;
          break;
        }
    }
  }
  niat_.clear();

  if (c.empty()) {
    // A folder from before the chain, or from another program: the chain starts here.
    dibaca_.clear();
    tambah(BarisRantai{rev, rfc3339(now()), "mulai", sha, "", "", "", ""});
    tulisNiat();
    tulis();
    return "";
  }
  kepala_ = c.back();
  shaData_ = sah.back() ? b.back().sha256 : "";
  for (size_t i = 0; i < c.size(); i++) {
    if (!sah[i]) continue;
    if (b[i].jenis == "temuan") temuan_.push_back({b[i].pesan, b[i].waktu});
    if (b[i].jenis == "terima") temuan_.clear();
  }
  if (!tertunda_.empty()) tulis();  // the lines of a save cut short

  std::string pesan;
  if (!putus.empty() || niatPutus) {
    std::string setelah = niatPutus ? niatSetelah : "";
    // A broken link from line i to i-1 means either may be the edited one; line i-2 is
    // the last that a later line still vouches for.
    if (!putus.empty())
      setelah = putusPertama >= 2 && sah[putusPertama - 2] ? b[putusPertama - 2].waktu : "";
    pesan = setelah.empty()
                ? "data.json diubah di luar aplikasi (catatan rantai simpanan tidak utuh)"
                : "data.json diubah di luar aplikasi setelah " + waktuBaca(setelah);
  } else if (sha == shaData_) {
  } else {
    // (A missing file is no older version, even of a chain begun before the first set-up.)
    size_t lama = c.size();
    for (size_t i = c.size(); i-- > 0 && !sha.empty();)
      if (sah[i] && b[i].sha256 == sha) {
        lama = i;
        break;
      }
    if (lama < c.size())
      pesan = "data.json dikembalikan ke versi lama (rev " + std::to_string(b[lama].rev) + ", " +
              waktuBaca(b[lama].waktu) + ") di luar aplikasi";
    else
      pesan = "data.json diubah di luar aplikasi setelah " + waktuBaca(b.back().waktu);
  }
  dibaca_.clear();
  dibaca_.shrink_to_fit();

  for (const Temuan& t : temuan_)
    konsol("PERINGATAN: " + t.pesan + " (ditemukan " + waktuBaca(t.waktu) +
           ", belum diterima admin)");
  if (pesan.empty()) return "";
  const std::string waktu = rfc3339(now());
  BarisRantai t{rev, waktu, "temuan", sha, "", pesan, "", ""};
  for (const auto& p : putus) t.putus += (t.putus.empty() ? "" : ",") + p;
  tambah(std::move(t));
  tulisNiat();
  tulis();
  temuan_.push_back({pesan, waktu});
  konsol("PERINGATAN: " + pesan +
         ". Admin melihatnya di aplikasi sampai menandai \"Saya sudah memeriksa\".");
  return pesan;
}

void Rantai::tambah(BarisRantai b) {
  b.sebelum = kepala_.empty() ? "" : sha256Hex(kepala_);
  std::string text = encodeJson(b);
  kepala_ = text;
  shaData_ = b.sha256;
  baru_.push_back(std::move(text));
}

void Rantai::tulisNiat() {
  // Not synced on its own: the sync of data.json that follows (its temporary file,
  // then its folder) commits this earlier rename with it, so the intent is on disk
  // before data.json is replaced there. One sync fewer for every save.
  std::string e = atomicWrite(niatPath_, gabung(tertunda_, baru_), false);
  if (e.empty()) return;
  // An old intent left in place could disagree with the chain at the next start.
  removeFile(niatPath_);
  konsol("rantai.niat tidak bisa ditulis: " + e);
}

void Rantai::siapkan(int64_t rev, const std::string& waktu, const std::string& jenis,
                     const std::string& sha, const std::string& terimaOleh) {
  if (!terbuka() || menunggu_) return;
  kepalaLama_ = kepala_;
  shaLama_ = shaData_;
  baru_.clear();
  tambah(BarisRantai{rev, waktu, jenis, sha, "", "", "", ""});
  adaTerima_ = !terimaOleh.empty();
  if (adaTerima_) tambah(BarisRantai{rev, waktu, "terima", sha, "", "", terimaOleh, ""});
  tulisNiat();
}

void Rantai::batal() {
  if (baru_.empty()) return;
  kepala_ = kepalaLama_;
  shaData_ = shaLama_;
  baru_.clear();
  adaTerima_ = false;
}

void Rantai::tulis() {
  if (adaTerima_) temuan_.clear();
  adaTerima_ = false;
  if (!terbuka() || (tertunda_.empty() && baru_.empty())) return;
  std::string text = gabung(tertunda_, baru_);
  std::string e = appendFile(path_, text, durable_, ukuran_);
  if (e.empty()) {
    ukuran_ += static_cast<long long>(text.size());
    tertunda_.clear();
  } else {
    tertunda_.insert(tertunda_.end(), baru_.begin(), baru_.end());
    konsol("rantai.log tidak bisa ditambah (dicoba lagi pada penyimpanan berikutnya): " + e);
  }
  baru_.clear();
}

Integritas Rantai::integritas() const {
  Integritas g;
  if (temuan_.empty()) return g;
  g.ok = false;
  for (const Temuan& t : temuan_) g.pesan += (g.pesan.empty() ? "" : "; ") + t.pesan;
  g.sejak = temuan_.front().waktu;
  return g;
}

std::string Rantai::kepala() const { return kepala_.empty() ? "" : sha256Hex(kepala_); }

}  // namespace pundira
