#include "store/periksa.h"

#include <algorithm>
#include <set>
#include <vector>

#include "base/clock.h"
#include "base/money.h"
#include "base/text.h"
#include "store/store.h"

namespace pundira {

namespace {

// "kuitansi ke-3 (id 7)": the position is what a person finds in the file, the id
// what other records name.
std::string rek(const char* jenis, size_t i, int64_t id) {
  std::string s = strf("%s ke-%zu", jenis, i + 1);
  if (id != 0) s += strf(" (id %lld)", static_cast<long long>(id));
  return s;
}

// Blank as trim() sees it; most texts start with a plain letter, and then nothing is
// copied (a large school has hundreds of thousands of texts to look at).
bool kosong(const std::string& s) {
  if (!s.empty()) {
    unsigned char c = static_cast<unsigned char>(s[0]);
    if (c < 0x80 && c > ' ') return false;
  }
  return trim(s).empty();
}

bool hex(const std::string& s, size_t n) {
  if (s.size() != n) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string terlaluBanyak(const char* apa, size_t n, size_t maks) {
  return strf("terlalu banyak %s (%zu, paling banyak %zu)", apa, n, maks);
}

std::string diBawahNol(const std::string& r, const char* apa, int64_t v) {
  return r + ": " + apa + " " + rupiah(v) + " di bawah 0";
}

// A counter kept in the file (a number series, the revision, the picture version):
// beyond kNomorMaks it would soon run into the 64-bit limit.
bool pencacahSah(int64_t v) { return v >= 0 && v <= kNomorMaks; }

std::string nomorTerlaluBesar(const std::string& r, const std::string& no) {
  return r + ": nomor " + no + " terlalu besar";
}

// Every record that carries an id, with what it is and where it stands.
template <class F>
void tiapId(const Store& s, F f) {
  for (size_t i = 0; i < s.classes.size(); i++) f("kelas", i, s.classes[i].id);
  for (size_t i = 0; i < s.fees.size(); i++) f("jenis pembayaran", i, s.fees[i].id);
  for (size_t i = 0; i < s.students.size(); i++) f("siswa", i, s.students[i].id);
  for (size_t i = 0; i < s.payments.size(); i++) f("kuitansi", i, s.payments[i].id);
  for (size_t i = 0; i < s.kas.size(); i++) f("catatan kas", i, s.kas[i].id);
  for (size_t i = 0; i < s.tabungan.size(); i++) f("transaksi tabungan", i, s.tabungan[i].id);
  for (size_t i = 0; i < s.guru.size(); i++) f("guru", i, s.guru[i].id);
  for (size_t i = 0; i < s.ppdb.size(); i++) f("pendaftar", i, s.ppdb[i].id);
  for (size_t i = 0; i < s.users.size(); i++) f("pengguna", i, s.users[i].id);
}

std::string jumlahRekaman(const Store& s) {
  struct {
    const char* apa;
    size_t n, maks;
  } daftar[] = {
      {"kelas", s.classes.size(), kKelasMaks},
      {"jenis pembayaran", s.fees.size(), kKelasMaks},
      {"siswa", s.students.size(), kSiswaMaks},
      {"kuitansi", s.payments.size(), kKuitansiMaks},
      {"catatan kas", s.kas.size(), kKuitansiMaks},
      {"transaksi tabungan", s.tabungan.size(), kKuitansiMaks},
      {"guru", s.guru.size(), kGuruMaks},
      {"hari absensi", s.absensi.size(), kHariAbsenMaks},
      {"pendaftar", s.ppdb.size(), kPendaftarMaks},
      {"pengguna", s.users.size(), kKelasMaks},
      {"nomor seri", s.seq.size(), kSeriMaks},
      {"catatan audit", s.audit.size(), kAuditMaks},
      {"kategori kas", s.settings.kasKat.size(), 30},
  };
  for (const auto& d : daftar)
    if (d.n > d.maks) return terlaluBanyak(d.apa, d.n, d.maks);
  for (const auto& [tgl, h] : s.absensi)
    if (h.s.size() > kSiswaMaks || h.g.size() > kGuruMaks || h.kelas.size() > kKelasMaks)
      return "absensi " + tgl + ": terlalu banyak isian";
  return "";
}

std::string pengaturan(const Store& s) {
  const Settings& st = s.settings;
  if (kosong(st.nama)) return "nama sekolah kosong";
  if (!isTahunAjaran(st.ta)) return "tahun ajaran \"" + st.ta + "\" tidak berbentuk YYYY/YYYY";
  if (!isBulan(st.taStart)) return "bulan awal tahun ajaran \"" + st.taStart + "\" tidak sah";
  if (st.ppdbBiaya < 0) return diBawahNol("pengaturan", "biaya pendaftaran", st.ppdbBiaya);
  if (!pencacahSah(st.imgV)) return "versi gambar di pengaturan tidak sah";
  return "";
}

// Each record on its own: what it must hold, and no amount below 0.
std::string rekaman(const Store& s) {
  for (size_t i = 0; i < s.classes.size(); i++) {
    const Class& k = s.classes[i];
    std::string r = rek("kelas", i, k.id);
    if (kosong(k.nama)) return r + ": nama kosong";
    if (k.spp < 0) return diBawahNol(r, "SPP", k.spp);
  }
  for (size_t i = 0; i < s.fees.size(); i++) {
    const Fee& f = s.fees[i];
    std::string r = rek("jenis pembayaran", i, f.id);
    if (kosong(f.nama)) return r + ": nama kosong";
    if (f.tarif < 0) return diBawahNol(r, "tarif", f.tarif);
    if (f.kelas.size() > kKelasMaks) return r + ": terlalu banyak kelas";
  }
  for (size_t i = 0; i < s.students.size(); i++) {
    const Student& st = s.students[i];
    std::string r = rek("siswa", i, st.id);
    if (kosong(st.nama)) return r + ": nama kosong";
    if (kosong(st.nis)) return r + ": NIS kosong";
    if (st.potongan < 0) return diBawahNol(r, "potongan", st.potongan);
    if (st.tunggakanLama < 0) return diBawahNol(r, "tunggakan lama", st.tunggakanLama);
    if (st.override.size() > kKelasMaks) return r + ": terlalu banyak tagihan khusus";
    for (const auto& [feeId, v] : st.override)
      if (v < 0) return diBawahNol(r, "tagihan khusus", v);
  }
  for (size_t i = 0; i < s.payments.size(); i++) {
    const Payment& p = s.payments[i];
    std::string r = rek("kuitansi", i, p.id);
    if (kosong(p.no)) return r + ": nomor kosong";
    if (!isTanggal(p.tgl)) return r + ": tanggal kosong atau tidak sah";
    if (p.studentId == 0) return r + ": siswa kosong";
    if (kosong(p.ta)) return r + ": tahun ajaran kosong";
    if (p.items.empty()) return r + ": tidak ada yang dibayar";
    if (p.items.size() > kItemMaks) return r + ": terlalu banyak baris";
    for (const Item& it : p.items)
      if (it.jumlah < 0) return diBawahNol(r, "jumlah", it.jumlah);
    if (p.total < 0) return diBawahNol(r, "total", p.total);
    if (!pencacahSah(p.cetak)) return r + ": hitungan cetak tidak sah";
    if (nomorAkhir(p.no) > kNomorMaks) return nomorTerlaluBesar(r, p.no);
  }
  for (size_t i = 0; i < s.kas.size(); i++) {
    const Kas& k = s.kas[i];
    std::string r = rek("catatan kas", i, k.id);
    if (kosong(k.no)) return r + ": nomor kosong";
    if (kosong(k.jenis)) return r + ": jenis kosong";
    if (kosong(k.ta)) return r + ": tahun ajaran kosong";
    if (k.jumlah < 0) return diBawahNol(r, "jumlah", k.jumlah);
    if (nomorAkhir(k.no) > kNomorMaks) return nomorTerlaluBesar(r, k.no);
  }
  for (size_t i = 0; i < s.tabungan.size(); i++) {
    const Tab& t = s.tabungan[i];
    std::string r = rek("transaksi tabungan", i, t.id);
    if (kosong(t.no)) return r + ": nomor kosong";
    if (t.studentId == 0) return r + ": siswa kosong";
    if (kosong(t.jenis)) return r + ": jenis kosong";
    if (t.jumlah < 0) return diBawahNol(r, "jumlah", t.jumlah);
    if (nomorAkhir(t.no) > kNomorMaks) return nomorTerlaluBesar(r, t.no);
  }
  for (size_t i = 0; i < s.guru.size(); i++)
    if (kosong(s.guru[i].nama)) return rek("guru", i, s.guru[i].id) + ": nama kosong";
  for (size_t i = 0; i < s.ppdb.size(); i++) {
    const Pendaftar& a = s.ppdb[i];
    std::string r = rek("pendaftar", i, a.id);
    if (kosong(a.no)) return r + ": nomor kosong";
    if (kosong(a.nama)) return r + ": nama kosong";
    if (a.bayar < 0) return diBawahNol(r, "biaya yang dibayar", a.bayar);
    if (nomorAkhir(a.no) > kNomorMaks) return nomorTerlaluBesar(r, a.no);
  }
  for (size_t i = 0; i < s.users.size(); i++) {
    const User& u = s.users[i];
    std::string r = rek("pengguna", i, u.id);
    if (kosong(u.username)) return r + ": nama pengguna kosong";
    if (u.role != "admin" && u.role != "petugas")
      return r + ": peran \"" + u.role + "\" tidak dikenal";
  }
  return "";
}

// Every id above 0 and at most kIdMaks, and no two records with the same one.
std::string ids(const Store& s) {
  std::string masalah;
  std::vector<int64_t> semua;
  tiapId(s, [&](const char* jenis, size_t i, int64_t id) {
    if (!masalah.empty()) return;
    if (id < 1 || id > kIdMaks)
      masalah = rek(jenis, i, 0) + strf(": id %lld tidak sah", static_cast<long long>(id));
    semua.push_back(id);
  });
  if (!masalah.empty()) return masalah;
  std::sort(semua.begin(), semua.end());
  auto kembar = std::adjacent_find(semua.begin(), semua.end());
  if (kembar == semua.end()) return "";
  const int64_t id = *kembar;
  semua = {};
  std::vector<std::string> pemilik;
  tiapId(s, [&](const char* jenis, size_t i, int64_t x) {
    if (x == id && pemilik.size() < 2) pemilik.push_back(rek(jenis, i, 0));
  });
  return strf("id %lld dipakai dua kali (", static_cast<long long>(id)) + pemilik[0] + " dan " +
         pemilik[1] + ")";
}

bool ada(const std::vector<int64_t>& urut, int64_t id) {
  return std::binary_search(urut.begin(), urut.end(), id);
}

template <class T>
std::vector<int64_t> urutId(const List<T>& list) {
  std::vector<int64_t> v;
  v.reserve(list.size());
  for (const T& x : list) v.push_back(x.id);
  std::sort(v.begin(), v.end());
  return v;
}

std::string rujukan(const Store& s) {
  const std::vector<int64_t> kelas = urutId(s.classes), fee = urutId(s.fees),
                             siswa = urutId(s.students);
  for (size_t i = 0; i < s.students.size(); i++)
    if (!ada(kelas, s.students[i].kelasId))
      return rek("siswa", i, s.students[i].id) +
             strf(": kelas id %lld tidak ada", static_cast<long long>(s.students[i].kelasId));
  for (size_t i = 0; i < s.payments.size(); i++) {
    const Payment& p = s.payments[i];
    if (!ada(siswa, p.studentId))
      return rek("kuitansi", i, p.id) +
             strf(": siswa id %lld tidak ada", static_cast<long long>(p.studentId));
    for (const Item& it : p.items)
      if (it.jenis == "fee" && !ada(fee, it.feeId))
        return rek("kuitansi", i, p.id) +
               strf(": jenis pembayaran id %lld tidak ada", static_cast<long long>(it.feeId));
  }
  for (size_t i = 0; i < s.tabungan.size(); i++)
    if (!ada(siswa, s.tabungan[i].studentId))
      return rek("transaksi tabungan", i, s.tabungan[i].id) +
             strf(": siswa id %lld tidak ada", static_cast<long long>(s.tabungan[i].studentId));
  return "";
}

std::string pengguna(const Store& s) {
  std::set<std::string> nama;
  bool admin = false;
  for (const User& u : s.users) {
    if (!nama.insert(lipatNama(u.username)).second)
      return "nama pengguna \"" + lipatNama(u.username) + "\" dipakai dua kali";
    admin |= u.aktif && u.role == "admin" && !u.salt.empty() && hex(u.hash, 64);
  }
  if (!admin) return "tidak ada admin aktif yang punya kata sandi";
  return "";
}

std::string pencacah(const Store& s) {
  for (const auto& [seri, n] : s.seq)
    if (!pencacahSah(n)) return "nomor seri \"" + seri + "\" tidak sah (" + std::to_string(n) + ")";
  if (s.nextId < 0 || s.nextId > kIdMaks) return "penghitung id (nextId) tidak sah";
  if (!pencacahSah(s.version)) return "versi data tidak sah";
  if (!pencacahSah(s.meta.rev)) return "revisi data tidak sah";
  return "";
}

}  // namespace

std::string masalahData(const Store& s) {
  for (auto periksa : {jumlahRekaman, pengaturan, rekaman, ids, rujukan, pengguna, pencacah})
    if (std::string m = periksa(s); !m.empty()) return m;
  return "";
}

int64_t idTerbesar(const Store& s) {
  int64_t m = 0;
  tiapId(s, [&](const char*, size_t, int64_t id) { m = std::max(m, id); });
  return m;
}

Pulihan periksaPulihan(Store s) {
  Pulihan p;
  if (s.users.empty() || trim(s.settings.ta).empty()) {
    p.bukanData = true;
    return p;
  }
  s.rapikan();
  lipatNamaPengguna(s);
  p.masalah = masalahData(s);
  if (p.masalah.empty()) p.s = std::move(s);
  return p;
}

Pulihan bacaPulihan(std::string_view text) {
  Store s;
  if (!decodeJson(text, s).empty()) {
    Pulihan p;
    p.bukanData = true;
    return p;
  }
  return periksaPulihan(std::move(s));
}

std::string pesanTolakPulihan(const std::string& masalah) {
  return "Backup ini tidak dipulihkan karena isinya tidak sah: " + masalah +
         ". Data sekarang tidak diubah.";
}

std::string lipatNama(std::string_view username) { return lower(trim(username)); }

void lipatNamaPengguna(Store& s) {
  for (User& u : s.users) u.username = lipatNama(u.username);
}

}  // namespace pundira
