// New-student admission: the applicant register with its numbers and selection
// statuses, admission fee payments (each also an income voucher of the cash book),
// turning an accepted applicant into a student, and the admission fee itself.
#include "base/clock.h"
#include "base/money.h"
#include "base/text.h"
#include "fees/accounting.h"
#include "fees/students.h"
#include "modules/kas.h"
#include "modules/modules.h"

namespace pundira {

namespace {

// A linear search by id; the pointer is into s.ppdb and serves until that list changes.
Pendaftar* cari(Store& s, int64_t id) {
  for (Pendaftar& p : s.ppdb)
    if (p.id == id) return &p;
  return nullptr;
}

}  // namespace

Reply hPpdb(Ctx& c, Pendaftar& in) {
  in.nama = trim(in.nama);
  in.asal = trim(in.asal);
  in.wali = trim(in.wali);
  in.wa = trim(in.wa);
  in.catatan = trim(in.catatan);
  if (in.nama.empty()) return bad("Nama pendaftar wajib diisi");
  if (in.jk != "L" && in.jk != "P") return bad("Jenis kelamin belum dipilih");
  // "jadi" is set only by turning the applicant into a student.
  if (in.status != "daftar" && in.status != "diterima" && in.status != "cadangan" &&
      in.status != "ditolak")
    return bad("Status tidak dikenal");
  if (in.kelasId != 0) {
    bool ada = false;
    for (const Class& k : c.s.classes) ada = ada || k.id == in.kelasId;
    if (!ada) return bad("Kelas tujuan tidak ditemukan");
  }
  // One handler both creates and edits: an id that matches no applicant, such as 0, registers a
  // new one.
  Pendaftar* p = cari(c.s, in.id);
  if (!p) {
    // The fields the server owns are overwritten, so a client cannot register someone as already
    // paid or already linked to a student.
    in.id = c.s.id();
    in.bayar = 0;
    in.studentId = 0;
    in.userNama = c.user->nama;
    TimePoint t = now();
    in.tgl = tanggal(t);
    std::optional<int64_t> n = c.s.nomor("ppdb");
    if (!n) return internal("Nomor pendaftaran sudah habis");
    // The "ppdb" counter key has no year in it, so the sequence carries on across years while the
    // year part of the number changes: counter 12 gives "PSB-<year>-0012".
    in.no = strf("PSB-%s-%04lld", formatLocal(t, "%Y").c_str(), static_cast<long long>(*n));
    c.s.ppdb.push_back(std::move(in));
    const Pendaftar& d = c.s.ppdb.back();
    c.db.audit(*c.user, "Pendaftar baru " + d.no + " " + d.nama);
    return json(d);
  }
  // Once an applicant is a student, their data is changed through the student record.
  if (p->status == "jadi")
    return bad("Pendaftar ini sudah menjadi siswa. Ubah datanya di menu Data Siswa.");
  // An edit leaves the number, registration date, paid total and student link untouched.
  p->nama = in.nama;
  p->jk = in.jk;
  p->asal = in.asal;
  p->wali = in.wali;
  p->wa = in.wa;
  p->kelasId = in.kelasId;
  // The status decides who may be made a student: a change of it is traceable.
  if (p->status != in.status)
    c.db.audit(*c.user, "Ubah status pendaftar " + p->no + " " + p->nama + ": " + p->status +
                            " \u2192 " + in.status);
  p->status = in.status;
  p->catatan = in.catatan;
  return json(*p);
}

Reply hPpdbBayar(Ctx& c, PpdbBayarReq& in) {
  Pendaftar* p = cari(c.s, in.id);
  if (!p) return bad("Pendaftar tidak ditemukan");
  if (in.jumlah < 1) return bad("Jumlah harus lebih dari 0");
  // The running total is checked for overflow and updated in place before the voucher is written;
  // if the voucher then fails, the 500 answer lets the frame roll the total back.
  if (!addMoney(p->bayar, in.jumlah, p->bayar)) return bad("Jumlah terlalu besar");
  Kas k;
  k.jenis = "masuk";
  k.kategori = "Pendaftaran siswa baru";
  k.ket = "Biaya pendaftaran " + p->no + " " + p->nama;
  k.jumlah = in.jumlah;
  // The voucher is dated the day of payment, whatever the applicant's registration date.
  k.tgl = tanggal(now());
  if (!catatKas(c.s, *c.user, std::move(k))) return internal(kNomorKasHabis);
  c.db.audit(*c.user, strf("Biaya pendaftaran %s %s %s", p->no.c_str(), p->nama.c_str(),
                           rupiah(in.jumlah).c_str()));
  // The reply carries the updated applicant, and keKas tells the client an income voucher was
  // written.
  JsonWriter w;
  w.beginObject();
  w.key("pendaftar");
  encode(w, *p);
  w.key("keKas");
  w.boolean(true);
  w.endObject();
  return Json{w.take()};
}

Reply hPpdbJadi(Ctx& c, PpdbJadiReq& in) {
  Pendaftar* p = cari(c.s, in.id);
  if (!p) return bad("Pendaftar tidak ditemukan");
  if (p->status != "diterima")
    return bad("Hanya pendaftar berstatus diterima yang bisa dijadikan siswa");
  Student st;
  st.status = "aktif";
  st.mulai = 1;
  st.nis = in.nis;
  st.kelasId = in.kelasId;
  st.nama = p->nama;
  st.wali = p->wali;
  st.wa = p->wa;
  st.catatan = "Dari pendaftaran " + p->no;
  // Nothing is changed when validation fails, and the id is drawn only afterwards, so a refused
  // attempt uses no id.
  if (auto e = validStudent(st, c.s)) return *e;
  st.id = c.s.id();
  c.s.students.push_back(st);
  // Status "jadi" blocks later edits in hPpdb, and it is the only status under which a paying
  // applicant can be deleted.
  p->status = "jadi";
  p->studentId = st.id;
  p->kelasId = in.kelasId;
  c.db.audit(*c.user, "Pendaftar " + p->no + " " + p->nama + " menjadi siswa NIS " + st.nis);
  return json(st);
}

Reply hPpdbDelete(Ctx& c, IdReq& in) {
  Pendaftar* p = cari(c.s, in.id);
  if (!p) return bad("Pendaftar tidak ditemukan");
  // Deleting a paid applicant would leave an income voucher with no register entry, so the user is
  // pointed to the "ditolak" status instead.
  if (p->bayar >= 1 && p->status != "jadi")
    return bad(
        "Pendaftar ini sudah membayar biaya pendaftaran. Ubah statusnya menjadi ditolak saja agar "
        "uangnya tetap tercatat.");
  // The audit line is written before the erase because it reads p's number and name.
  c.db.audit(*c.user, "Hapus pendaftar " + p->no + " " + p->nama);
  // The index is taken from the pointer's offset in the list's storage.
  c.s.ppdb.erase(c.s.ppdb.begin() + (p - c.s.ppdb.data()));
  return ok();
}

Reply hPpdbAtur(Ctx& c, PpdbAturReq& in) {
  // Zero is allowed; only a change of amount is audited.
  if (in.biaya < 0) return bad("Biaya tidak boleh negatif");
  if (in.biaya != c.s.settings.ppdbBiaya)
    c.db.audit(*c.user, ubahRupiah("Ubah biaya pendaftaran", c.s.settings.ppdbBiaya, in.biaya));
  c.s.settings.ppdbBiaya = in.biaya;
  return ok();
}

}  // namespace pundira
