/*
 * Checks whether a whole Store may be installed and reports the first problem as a sentence for
 * the administrator, or "" when there is none. masalahData runs a fixed series of whole-store
 * checks, each returning "" or a message, and stops at the first message. tiapId walks the
 * id-bearing lists in one fixed order, and the id check, idTerbesar and idDipakai all share that
 * walk. bacaPulihan decodes backup text, then periksaPulihan normalises the store and folds its
 * user names before checking it, so the uniqueness check compares folded names. No state is kept
 * between calls.
 */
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

// Blank as trim() sees it; most texts start with a plain letter, and then nothing is
// copied (a large school has hundreds of thousands of texts to look at).
bool kosong(const std::string& s) {
  // Fast path: an ASCII first byte above space means trim() cannot empty the text, so nothing is
  // copied ("Budi" returns at 'B'). A leading blank, a non-ASCII byte or an empty string goes on
  // to trim(), and "" counts as blank.
  if (!s.empty()) {
    unsigned char c = static_cast<unsigned char>(s[0]);
    if (c < 0x80 && c > ' ') return false;
  }
  return trim(s).empty();
}

// Exactly n characters, each a digit or a lowercase a–f; uppercase hex is refused.
bool hex(const std::string& s, size_t n) {
  if (s.size() != n) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The amount is shown through rupiah(), e.g. "SPP <amount> di bawah 0".
std::string diBawahNol(const char* apa, int64_t v) {
  return std::string(apa) + " " + rupiah(v) + " di bawah 0";
}

// A counter kept in the file (a number series, the revision, the picture version):
// beyond kNomorMaks it would soon run into the 64-bit limit.
bool pencacahSah(int64_t v) { return v >= 0 && v <= kNomorMaks; }

// What a record number says of its series: a number past kNomorMaks would raise the
// series past it at the install.
std::string nomorRekaman(const std::string& no) {
  if (kosong(no)) return "nomor kosong";
  // nomorAkhir reads only the trailing digits ("KW-0012" gives 12) and gives 0 when there are none
  // or they do not parse, so such numbers pass here.
  if (nomorAkhir(no) > kNomorMaks) return "nomor " + no + " terlalu besar";
  return "";
}

// Each record of a list on its own, named by its place.
template <class T>
std::string tiapRekaman(const List<T>& list) {
  // Reports only the first failing record, named by its kind, its place in the list and its id.
  for (size_t i = 0; i < list.size(); i++)
    if (std::string m = Codec<T>::periksa(list[i]); !m.empty())
      return recordName(Codec<T>::jenis, i, list[i].id) + ": " + m;
  return "";
}

std::string rekaman(const Store& s) {
  // All ten messages are built before the loop looks at any, so every list is checked; the first
  // non-empty one in this order is reported.
  for (auto m : {tiapRekaman(s.classes), tiapRekaman(s.fees), tiapRekaman(s.students),
                 tiapRekaman(s.payments), tiapRekaman(s.kas), tiapRekaman(s.tabungan),
                 tiapRekaman(s.guru), tiapRekaman(s.ppdb), tiapRekaman(s.users),
                 tiapRekaman(s.setoran)})
    if (!m.empty()) return m;
  return "";
}

// Every record that carries an id, with what it is and where it stands.
template <class F>
void tiapId(const Store& s, F f) {
  // The element type of each list picks its Codec, which supplies the kind name passed to f.
  auto semua = [&](const auto& list) {
    using T = typename std::decay_t<decltype(list)>::value_type;
    for (size_t i = 0; i < list.size(); i++) f(Codec<T>::jenis, i, list[i].id);
  };
  semua(s.classes);
  semua(s.fees);
  semua(s.students);
  semua(s.payments);
  semua(s.kas);
  semua(s.tabungan);
  semua(s.guru);
  semua(s.ppdb);
  semua(s.pengingat);
  semua(s.users);
  semua(s.setoran);
}

// Texts the field tables cannot reach: the pictures, the names of map entries and the
// spending categories.
std::string teksLain(const Store& s) {
  if (charCount(s.settings.logo) > kGambarMaks) return "logo sekolah terlalu besar";
  if (charCount(s.settings.foto) > kGambarMaks) return "foto sekolah terlalu besar";
  for (const std::string& k : s.settings.kasKat)
    if (charCount(k) > kTeksPendek) return "kategori kas terlalu panjang";
  for (const auto& [seri, n] : s.seq)
    if (charCount(seri) > kTeksPendek) return "nama nomor seri terlalu panjang";
  for (const auto& [tgl, h] : s.absensi) {
    if (charCount(tgl) > kTeksPendek) return "tanggal absensi terlalu panjang";
    // Student and teacher attendance maps (s and g) are held to the same length limit.
    for (const auto* m : {&h.s, &h.g})
      for (const auto& [id, kode] : *m)
        if (charCount(kode) > kTeksPendek) return "absensi " + tgl + ": kode terlalu panjang";
  }
  for (size_t i = 0; i < s.setoran.size(); i++)
    for (const auto& [pecahan, n] : s.setoran[i].hitungan)
      if (charCount(pecahan) > kTeksPendek)
        return recordName("setoran", i, s.setoran[i].id) + ": pecahan terlalu panjang";
  return "";
}

std::string pengaturan(const Store& s) {
  const Settings& st = s.settings;
  if (kosong(st.nama)) return "nama sekolah kosong";
  if (!isTahunAjaran(st.ta)) return "tahun ajaran \"" + st.ta + "\" tidak berbentuk YYYY/YYYY";
  if (!isBulan(st.taStart)) return "bulan awal tahun ajaran \"" + st.taStart + "\" tidak sah";
  if (st.ppdbBiaya < 0) return "pengaturan: " + diBawahNol("biaya pendaftaran", st.ppdbBiaya);
  if (!pencacahSah(st.imgV)) return "versi gambar di pengaturan tidak sah";
  return "";
}

// Every id above 0 and at most kIdMaks, and no two records with the same one.
std::string ids(const Store& s) {
  std::string masalah;
  std::vector<int64_t> semua;
  // After the first bad id, the callback returns at once, so only that problem is kept; the ids
  // vector matters only when every id is in range.
  tiapId(s, [&](std::string_view jenis, size_t i, int64_t id) {
    if (!masalah.empty()) return;
    if (id < 1 || id > kIdMaks)
      masalah = recordName(jenis, i, 0) + strf(": id %lld tidak sah", static_cast<long long>(id));
    semua.push_back(id);
  });
  if (!masalah.empty()) return masalah;
  // Sorting puts equal ids side by side, so adjacent_find reports the smallest duplicated id; {7,
  // 3, 7} sorts to {3, 7, 7} and gives 7.
  std::sort(semua.begin(), semua.end());
  auto kembar = std::adjacent_find(semua.begin(), semua.end());
  if (kembar == semua.end()) return "";
  const int64_t id = *kembar;
  // Frees the sorted copy before the second walk, which only needs the duplicated value.
  semua = {};
  std::vector<std::string> pemilik;
  // The second walk names the first two records holding the id, in walk order; two always exist
  // because the id was found twice.
  tiapId(s, [&](std::string_view jenis, size_t i, int64_t x) {
    if (x == id && pemilik.size() < 2) pemilik.push_back(recordName(jenis, i, 0));
  });
  return strf("id %lld dipakai dua kali (", static_cast<long long>(id)) + pemilik[0] + " dan " +
         pemilik[1] + ")";
}

// urut must be sorted ascending, as urutId returns it.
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

std::string tidakAda(const char* apa, int64_t id) {
  return strf("%s id %lld tidak ada", apa, static_cast<long long>(id));
}

// What the records name must exist: a student's class, a receipt's student and fee
// types, a savings transaction's student. (Other references, such as an applicant's
// class or an attendance entry's student, may outlive what they name.)
std::string rujukan(const Store& s) {
  // Sorted id lists let each reference be checked by binary search instead of scanning the
  // records.
  const std::vector<int64_t> kelas = urutId(s.classes), fee = urutId(s.fees),
                             siswa = urutId(s.students);
  for (size_t i = 0; i < s.students.size(); i++)
    if (!ada(kelas, s.students[i].kelasId))
      return recordName("siswa", i, s.students[i].id) + ": " +
             tidakAda("kelas", s.students[i].kelasId);
  for (size_t i = 0; i < s.payments.size(); i++) {
    const Payment& p = s.payments[i];
    if (!ada(siswa, p.studentId))
      return recordName("kuitansi", i, p.id) + ": " + tidakAda("siswa", p.studentId);
    // Only items whose jenis is "fee" name a fee type; other items carry no fee reference checked
    // here.
    for (const Item& it : p.items)
      if (it.jenis == "fee" && !ada(fee, it.feeId))
        return recordName("kuitansi", i, p.id) + ": " + tidakAda("jenis pembayaran", it.feeId);
  }
  for (size_t i = 0; i < s.tabungan.size(); i++)
    if (!ada(siswa, s.tabungan[i].studentId))
      return recordName("transaksi tabungan", i, s.tabungan[i].id) + ": " +
             tidakAda("siswa", s.tabungan[i].studentId);
  return "";
}

std::string pengguna(const Store& s) {
  std::set<std::string> nama;
  bool admin = false;
  for (const User& u : s.users) {
    // Names are compared folded, so "Admin" and " admin " clash and the folded form is reported.
    if (!nama.insert(lipatNama(u.username)).second)
      return "nama pengguna \"" + lipatNama(u.username) + "\" dipakai dua kali";
    // An admin counts only when active and holding a non-empty salt and a hash of 64 lowercase hex
    // characters; one such user is enough.
    admin |= u.aktif && u.role == "admin" && !u.salt.empty() && hex(u.hash, 64);
  }
  if (!admin) return "tidak ada admin aktif yang punya kata sandi";
  return "";
}

// The fields' limits (counts and text lengths), as a restore's decoding holds them.
std::string batas(const Store& s) { return limitsOf(s); }

std::string pencacah(const Store& s) {
  for (const auto& [seri, n] : s.seq)
    if (!pencacahSah(n)) return "nomor seri \"" + seri + "\" tidak sah (" + std::to_string(n) + ")";
  // nextId may be 0 here even though record ids must be at least 1.
  if (s.nextId < 0 || s.nextId > kIdMaks) return "penghitung id (nextId) tidak sah";
  if (!pencacahSah(s.version)) return "versi data tidak sah";
  if (!pencacahSah(s.meta.rev)) return "revisi data tidak sah";
  return "";
}

}  // namespace

std::string Codec<Class>::periksa(const Class& k) {
  if (kosong(k.nama)) return "nama kosong";
  if (k.spp < 0) return diBawahNol("SPP", k.spp);
  return "";
}

std::string Codec<Fee>::periksa(const Fee& f) {
  if (kosong(f.nama)) return "nama kosong";
  if (f.tarif < 0) return diBawahNol("tarif", f.tarif);
  return "";
}

std::string Codec<Student>::periksa(const Student& st) {
  if (kosong(st.nama)) return "nama kosong";
  if (kosong(st.nis)) return "NIS kosong";
  if (st.potongan < 0) return diBawahNol("potongan", st.potongan);
  if (st.tunggakanLama < 0) return diBawahNol("tunggakan lama", st.tunggakanLama);
  for (const auto& [feeId, v] : st.override)
    if (v < 0) return diBawahNol("tagihan khusus", v);
  return "";
}

std::string Codec<Payment>::periksa(const Payment& p) {
  if (std::string m = nomorRekaman(p.no); !m.empty()) return m;
  if (!isTanggal(p.tgl)) return "tanggal kosong atau tidak sah";
  // Only an unset student (0) is refused here; a student id that names no record is caught later
  // by rujukan.
  if (p.studentId == 0) return "siswa kosong";
  if (kosong(p.ta)) return "tahun ajaran kosong";
  if (p.items.empty()) return "tidak ada yang dibayar";
  for (const Item& it : p.items)
    if (it.jumlah < 0) return diBawahNol("jumlah", it.jumlah);
  if (p.total < 0) return diBawahNol("total", p.total);
  // The print count is a counter and is held to the same range as the number series.
  if (!pencacahSah(p.cetak)) return "hitungan cetak tidak sah";
  return "";
}

std::string Codec<Kas>::periksa(const Kas& k) {
  if (std::string m = nomorRekaman(k.no); !m.empty()) return m;
  if (kosong(k.jenis)) return "jenis kosong";
  if (kosong(k.ta)) return "tahun ajaran kosong";
  if (k.jumlah < 0) return diBawahNol("jumlah", k.jumlah);
  return "";
}

std::string Codec<Tab>::periksa(const Tab& t) {
  if (std::string m = nomorRekaman(t.no); !m.empty()) return m;
  if (t.studentId == 0) return "siswa kosong";
  if (kosong(t.jenis)) return "jenis kosong";
  if (t.jumlah < 0) return diBawahNol("jumlah", t.jumlah);
  return "";
}

std::string Codec<Guru>::periksa(const Guru& g) { return kosong(g.nama) ? "nama kosong" : ""; }

std::string Codec<Pendaftar>::periksa(const Pendaftar& a) {
  if (std::string m = nomorRekaman(a.no); !m.empty()) return m;
  if (kosong(a.nama)) return "nama kosong";
  if (a.bayar < 0) return diBawahNol("biaya yang dibayar", a.bayar);
  return "";
}

std::string Codec<Setoran>::periksa(const Setoran& st) {
  if (std::string m = nomorRekaman(st.no); !m.empty()) return m;
  if (!isTanggal(st.tgl)) return "tanggal kosong atau tidak sah";
  if (kosong(st.ta)) return "tahun ajaran kosong";
  if (st.modalAwal < 0) return diBawahNol("modal awal", st.modalAwal);
  if (st.tunai < 0) return diBawahNol("tunai", st.tunai);
  for (const auto& [pecahan, n] : st.hitungan)
    if (n < 0) return "jumlah pecahan " + pecahan + " di bawah 0";
  // The difference is signed: a drawer may hold less than it should.
  return "";
}

std::string Codec<User>::periksa(const User& u) {
  if (kosong(u.username)) return "nama pengguna kosong";
  // Only the two roles "admin" and "petugas" are known; any other text, including case variants,
  // is refused.
  if (u.role != "admin" && u.role != "petugas") return "peran \"" + u.role + "\" tidak dikenal";
  return "";
}

std::string masalahData(const Store& s) {
  using Periksa = std::string (*)(const Store&);
  // The field-table limits run first, so the later checks only see data within its lengths and
  // counts; the first message wins.
  for (Periksa periksa : {batas, teksLain, pengaturan, rekaman, ids, rujukan, pengguna, pencacah})
    if (std::string m = periksa(s); !m.empty()) return m;
  return "";
}

int64_t idTerbesar(const Store& s) {
  int64_t m = 0;
  // Starts at 0, so a store with no records, or only ids below 1, gives 0.
  tiapId(s, [&](std::string_view, size_t, int64_t id) { m = std::max(m, id); });
  return m;
}

bool idDipakai(const Store& s, int64_t id) {
  bool dipakai = false;
  // Walks every record even after a match; the result is only whether any id equals the one given.
  tiapId(s, [&](std::string_view, size_t, int64_t x) { dipakai = dipakai || x == id; });
  return dipakai;
}

Pulihan periksaPulihan(Store s) {
  Pulihan p;
  // A file with no users or a blank school year is judged not to be a data file at all, before any
  // normalising, rather than a store with a problem.
  if (s.users.empty() || trim(s.settings.ta).empty()) {
    p.bukanData = true;
    return p;
  }
  // Normalise and fold the names first, so masalahData sees the store as it would be installed.
  s.rapikan();
  lipatNamaPengguna(s);
  p.masalah = masalahData(s);
  // The store is handed over only when it passes; otherwise p.s stays an empty default.
  if (p.masalah.empty()) p.s = std::move(s);
  return p;
}

Pulihan bacaPulihan(std::string_view text) {
  Store s;
  BodyCheck c = decodeBackup(text, s);
  Pulihan p;
  // A parse or type error means not a data file; a broken field limit is reported as the problem;
  // only a fully decoded store goes on to the whole-store checks.
  if (!c.parsed || !c.typeErr.empty()) {
    p.bukanData = true;
  } else if (!c.over.empty()) {
    p.masalah = std::move(c.over);
  } else {
    return periksaPulihan(std::move(s));
  }
  return p;
}

std::string pesanTolakPulihan(std::string masalah) {
  // A limit's refusal is a sentence of its own.
  while (!masalah.empty() && masalah.back() == '.') masalah.pop_back();
  return "Backup ini tidak dipulihkan karena isinya tidak sah: " + masalah +
         ". Data sekarang tidak diubah.";
}

// Trims first, then lowercases, so " ADMIN " and "admin" fold to the same name.
std::string lipatNama(std::string_view username) { return lower(trim(username)); }

void lipatNamaPengguna(Store& s) {
  for (User& u : s.users) u.username = lipatNama(u.username);
}

}  // namespace pundira
