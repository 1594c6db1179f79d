// The student register: add or change one student, remove one without a money
// history, and import many at once. An import applies its rows one by one and
// fails as a whole: any refused row makes the frame reload data.json, so nothing of
// the import (nor the ids it took) survives.
#include "fees/students.h"

#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "base/text.h"
#include "fees/accounting.h"
#include "fees/fees.h"

namespace pundira {

Status validStudent(Student& st, const Store& s) {
  st.nis = trim(st.nis);
  st.nama = trim(st.nama);
  st.wali = trim(st.wali);
  st.wa = trim(st.wa);
  if (st.nis.empty() || st.nama.empty()) return bad("NIS dan nama wajib diisi");
  const Class* kelas = nullptr;
  for (const Class& k : s.classes)
    if (k.id == st.kelasId) {
      kelas = &k;
      break;
    }
  if (!kelas) return bad(strf("Kelas untuk %s belum dipilih atau tidak ada", st.nama.c_str()));
  if (st.status.empty()) st.status = "aktif";
  if (st.status != "aktif" && st.status != "keluar" && st.status != "lulus")
    return bad("Status tidak dikenal");
  if (st.mulai < 1 || st.mulai > 12) st.mulai = 1;
  if (st.potongan < 0 || st.tunggakanLama < 0)
    return bad("Potongan dan tunggakan tidak boleh negatif");
  if (kelas->spp < st.potongan)
    return bad(strf(
        "Potongan %s melebihi tarif SPP kelas %s (%s). Potongan paling banyak sebesar tarifnya.",
        rupiah(st.potongan).c_str(), kelas->nama.c_str(), rupiah(kelas->spp).c_str()));
  for (const Student& o : s.students)
    if (o.nis == st.nis && o.id != st.id)
      return bad(strf("NIS %s sudah dipakai %s", st.nis.c_str(), o.nama.c_str()));
  return std::nullopt;
}

namespace {

std::string namaKelas(const Store& s, int64_t id) {
  for (const Class& k : s.classes)
    if (k.id == id) return k.nama;
  return strf("id %lld", static_cast<long long>(id));
}

std::string namaFee(const Store& s, int64_t id) {
  for (const Fee& f : s.fees)
    if (f.id == id) return f.nama;
  return strf("id %lld", static_cast<long long>(id));
}

std::string tagihan(const IdMap<int64_t>& ov, int64_t feeId) {
  auto it = ov.find(feeId);
  return it == ov.end() ? "tarif biasa" : rupiah(it->second);
}

// What changed in the fields that decide what a student owes, each with its old and
// new value ("potongan Rp0 → Rp100.000"); "" when none did. Without `lama` (a new
// student) the values that differ from a plain new student.
std::string ubahTagihan(const Store& s, const Student* lama, const Student& baru) {
  Student polos;  // a plain new student: active, billed from the first month
  polos.mulai = 1;
  const Student& l = lama ? *lama : polos;
  std::vector<std::string> ubah;
  auto teks = [&](const char* apa, const std::string& a, const std::string& b) {
    if (a != b) ubah.push_back(std::string(apa) + " " + (lama ? a + " \u2192 " : "") + b);
  };
  auto uang = [&](const char* apa, int64_t a, int64_t b) {
    if (a != b) ubah.push_back(lama ? ubahRupiah(apa, a, b) : std::string(apa) + " " + rupiah(b));
  };
  if (l.kelasId != baru.kelasId)
    teks("kelas", lama ? namaKelas(s, l.kelasId) : "", namaKelas(s, baru.kelasId));
  teks("status", l.status.empty() ? "aktif" : l.status, baru.status);
  if (l.mulai != baru.mulai)
    teks("mulai", bulanTA(s.settings, l.mulai), bulanTA(s.settings, baru.mulai));
  uang("potongan", l.potongan, baru.potongan);
  uang("tunggakan lama", l.tunggakanLama, baru.tunggakanLama);
  std::set<int64_t> fees;
  for (const auto* ov : {&l.override, &baru.override})
    for (const auto& [id, v] : *ov) fees.insert(id);
  for (int64_t id : fees)
    teks(("tagihan " + namaFee(s, id)).c_str(), tagihan(l.override, id),
         tagihan(baru.override, id));
  std::string out;
  for (const std::string& u : ubah) out += (out.empty() ? ": " : ", ") + u;
  return out;
}

}  // namespace

Reply hStudent(Ctx& c, Student& st) {
  // The fee types the form offers; a key of any other id would bill nothing and only
  // weigh on every save.
  for (const auto& [feeId, v] : st.override) {
    bool ada = false;
    for (const Fee& f : c.s.fees) ada = ada || f.id == feeId;
    if (!ada)
      return bad(strf("Jenis pembayaran untuk tagihan khusus tidak ditemukan (id %lld)",
                      static_cast<long long>(feeId)));
    if (v < 0) return bad("Tagihan khusus tidak boleh negatif");
  }
  if (Status e = validStudent(st, c.s)) return *e;
  if (st.id == 0) {
    st.id = c.s.id();
    st.tundaSampai.clear();  // set only by putting reminders off
    c.s.students.push_back(st);
    c.db.audit(*c.user, "Tambah siswa " + st.nis + " " + st.nama + ubahTagihan(c.s, nullptr, st));
  } else {
    Student* ada = nullptr;
    for (Student& o : c.s.students)
      if (o.id == st.id) {
        ada = &o;
        break;
      }
    if (!ada) return bad("Siswa tidak ditemukan");
    std::string ubah = ubahTagihan(c.s, ada, st);
    st.tundaSampai = ada->tundaSampai;
    *ada = st;
    c.db.audit(*c.user, "Ubah siswa " + st.nis + " " + st.nama + ubah);
  }
  JsonWriter w;
  w.beginObject();
  w.key("id");
  w.integer(st.id);
  w.endObject();
  return Json{w.take()};
}

Reply hStudentDelete(Ctx& c, IdReq& r) {
  for (const Payment& p : c.s.payments)
    if (p.studentId == r.id)
      return bad("Siswa ini sudah punya riwayat pembayaran. Ubah statusnya menjadi 'keluar' saja.");
  for (const Tab& t : c.s.tabungan)
    if (t.studentId == r.id)
      return bad("Siswa ini punya riwayat tabungan. Ubah statusnya menjadi 'keluar' saja.");
  for (const Pengingat& p : c.s.pengingat)
    if (p.studentId == r.id)
      return bad("Siswa ini punya riwayat pengingat. Ubah statusnya menjadi 'keluar' saja.");
  auto& list = c.s.students;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->id == r.id) {
      c.db.audit(*c.user, "Hapus siswa " + it->nis + " " + it->nama);
      list.erase(it);
      return ok();
    }
  return bad("Siswa tidak ditemukan");
}

namespace {

// A class name as an import matches it: letter case, surrounding spaces and a leading
// word "Kelas" do not count ("Kelas 2A" is 2A).
std::string kunciKelas(std::string_view nama) {
  std::string t = lower(trim(nama));
  if (startsWith(t, "kelas") && t.size() > 5 && (t[5] == ' ' || t[5] == '\t'))
    t = trim(std::string_view(t).substr(5));
  return t;
}

// The most refused rows one answer lists; the rest are counted.
constexpr size_t kBarisTolakMaks = 30;

}  // namespace

Reply hStudentsImport(Ctx& c, ImporReq& req) {
  Store& s = c.s;

  std::unordered_map<std::string, int64_t> kelasNama;  // the class's key -> id; later wins
  for (const Class& k : s.classes) kelasNama[kunciKelas(k.nama)] = k.id;
  // The last student holding each number, kept up to date as rows are applied.
  std::unordered_map<std::string, size_t> posNis;
  posNis.reserve(s.students.size() + req.rows.size());
  for (size_t i = 0; i < s.students.size(); i++) posNis[s.students[i].nis] = i;

  // Every refused row is named, each by its own number in the spreadsheet, so that the
  // file can be put right in one go; nothing is imported while any row is refused.
  int64_t baru = 0, diperbarui = 0;
  std::vector<std::string> tolak;
  size_t nTolak = 0;
  auto tolakBaris = [&](int64_t baris, const std::string& kalimat) {
    if (++nTolak <= kBarisTolakMaks) tolak.push_back(strf("Baris %lld: %s", (long long)baris, kalimat.c_str()));
  };
  for (size_t i = 0; i < req.rows.size(); i++) {
    const BarisImpor& b = req.rows[i];
    const int64_t baris = b.baris > 0 ? b.baris : static_cast<int64_t>(i + 1);
    auto k = kelasNama.find(kunciKelas(b.kelas));
    if (k == kelasNama.end()) {
      tolakBaris(baris, strf("kelas '%s' belum ada di Pengaturan.", b.kelas.c_str()));
      continue;
    }
    Student st;
    st.status = "aktif";
    st.mulai = 1;
    st.nis = b.nis;
    st.nama = b.nama;
    st.kelasId = k->second;
    if (b.wali) st.wali = *b.wali;
    if (b.wa) st.wa = *b.wa;
    if (b.potongan) st.potongan = *b.potongan;
    if (b.lama) st.tunggakanLama = *b.lama;

    auto ada = posNis.find(trim(b.nis));
    if (ada != posNis.end()) {
      const Student& lama = s.students[ada->second];
      st.id = lama.id;
      st.status = lama.status;
      st.mulai = lama.mulai;
      st.catatan = lama.catatan;
      st.override = lama.override;
      st.ketPotongan = lama.ketPotongan;
      st.tundaSampai = lama.tundaSampai;
      if (!b.potongan) st.potongan = lama.potongan;
      if (!b.lama) st.tunggakanLama = lama.tunggakanLama;
      if (!b.wali || trim(*b.wali).empty()) st.wali = lama.wali;
      if (!b.wa || trim(*b.wa).empty()) st.wa = lama.wa;
    }
    if (Status e = validStudent(st, s)) {
      // Some of the checks' messages already end their sentence.
      std::string kalimat = e->msg;
      if (!endsWith(kalimat, ".")) kalimat += '.';
      tolakBaris(baris, kalimat);
      continue;
    }
    if (ada == posNis.end()) {
      st.id = s.id();
      posNis[st.nis] = s.students.size();
      s.students.push_back(std::move(st));
      baru++;
    } else {
      // A changed amount of a student already there is traceable line by line.
      if (std::string ubah = ubahTagihan(s, &s.students[ada->second], st); !ubah.empty())
        c.db.audit(*c.user, "Impor mengubah siswa " + st.nis + " " + st.nama + ubah);
      s.students[ada->second] = std::move(st);
      diperbarui++;
    }
  }
  if (nTolak) {
    std::string pesan;
    for (const std::string& t : tolak) pesan += t + "\n";
    if (nTolak > tolak.size())
      pesan += strf("… dan %zu baris lain yang juga salah.\n", nTolak - tolak.size());
    return bad(pesan + "Tidak ada data yang diimpor.");
  }
  c.db.audit(*c.user, strf("Impor siswa: %lld baru, %lld diperbarui", (long long)baru,
                           (long long)diperbarui));
  JsonWriter w;
  w.beginObject();
  w.key("baru");
  w.integer(baru);
  w.key("diperbarui");
  w.integer(diperbarui);
  w.endObject();
  return Json{w.take()};
}

}  // namespace pundira
