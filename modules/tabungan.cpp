// Student savings: numbered deposits and withdrawals, a balance that never goes below
// zero, and cancellations that cannot take back money already paid out.
#include "api/accounts.h"
#include "base/clock.h"
#include "base/text.h"
#include "fees/accounting.h"
#include "modules/kas.h"
#include "modules/modules.h"

namespace pundira {

namespace {

// A student's balance, exact even for a store restored from elsewhere.
MoneySum saldo(const Store& s, int64_t studentId) {
  // Adds each of the student's records through tambahSaldo, which decides what each one counts
  // for; the whole list is scanned again on every call.
  MoneySum n;
  for (const Tab& t : s.tabungan)
    if (t.studentId == studentId) tambahSaldo(n, t);
  return n;
}

}  // namespace

// Every check comes before nomor is called, so a refused request never reaches it. The record is
// then numbered, stamped with the time and user, stored and audited, and the reply carries it with
// the new balance.
Reply hTabungan(Ctx& c, Tab& t) {
  const Student* siswa = nullptr;
  for (const Student& st : c.s.students)
    if (st.id == t.studentId) {
      siswa = &st;
      break;
    }
  if (!siswa) return bad("Siswa belum dipilih");
  if (t.jenis != "setor" && t.jenis != "tarik") return bad("Jenis harus setor atau tarik");
  if (!isTanggal(t.tgl) || t.tgl > tanggal(now())) return bad("Tanggal belum benar");
  if (t.jumlah < 1) return bad("Jumlah harus lebih dari 0");
  if (t.jenis == "tarik") {
    // A withdrawal is compared with the clamped balance: with 50 000 saved, a request for 60 000
    // is refused with a message naming the student and the 50 000.
    int64_t ada = saldo(c.s, t.studentId).clamped();
    if (ada < t.jumlah)
      return bad(strf("Saldo %s hanya %s, tidak cukup untuk penarikan ini", siswa->nama.c_str(),
                      rupiah(ada).c_str()));
  } else if (!saldo(c.s, t.studentId).roomFor(t.jumlah)) {
    return bad("Jumlah terlalu besar");
  }
  t.ket = trim(t.ket);
  std::optional<int64_t> n = c.s.nomor("tab");
  if (!n) return internal("Nomor tabungan sudah habis");
  t.id = c.s.id();
  t.no = strf("TB-%06lld", static_cast<long long>(*n));
  t.waktu = waktuStempel(now());
  t.userId = c.user->id;
  t.userNama = c.user->nama;
  // Whatever batal the client sent is dropped, so a new record never arrives already cancelled.
  t.batal.reset();
  c.s.tabungan.push_back(std::move(t));
  // t was moved from, so the audit and the reply read the stored copy d.
  const Tab& d = c.s.tabungan.back();
  c.db.audit(*c.user, strf("Tabungan %s %s %s %s", d.jenis.c_str(), d.no.c_str(),
                           siswa->nama.c_str(), rupiah(d.jumlah).c_str()));
  JsonWriter w;
  w.beginObject();
  w.key("transaksi");
  encode(w, d);
  w.key("saldo");
  // Computed after push_back, so the balance includes this record.
  w.integer(saldo(c.s, d.studentId).clamped());
  w.endObject();
  return Json{w.take()};
}

Reply hTabunganVoid(Ctx& c, BatalReq& in) {
  std::string alasan = trim(in.alasan);
  if (alasan.empty()) return bad("Alasan pembatalan wajib diisi");
  Tab* t = nullptr;
  for (Tab& x : c.s.tabungan)
    if (x.id == in.id) {
      t = &x;
      break;
    }
  if (!t) return bad("Transaksi tidak ditemukan");
  if (t->batal) return bad("Transaksi ini sudah dibatalkan");
  if (!bolehBatal(*c.user, t->userId, t->waktu))
    return apiErr{403,
                  "Petugas hanya bisa membatalkan transaksi buatannya sendiri di hari yang sama. "
                  "Minta admin untuk yang lain."};
  // Cancelling a deposit takes its amount back out: with a balance of 70 000, a deposit of 100 000
  // cannot be cancelled.
  if (t->jenis == "setor" && !saldo(c.s, t->studentId).atLeast(t->jumlah))
    return bad("Setoran ini tidak bisa dibatalkan karena sebagian uangnya sudah ditarik");
  // Cancelling a withdrawal puts its amount back, so the balance needs room for it.
  if (t->jenis != "setor" && !saldo(c.s, t->studentId).roomFor(t->jumlah))
    return bad("Jumlah terlalu besar");
  t->batal = Void{c.user->nama, waktuStempel(now()), alasan};
  c.db.audit(*c.user, strf("Batalkan tabungan %s: %s", t->no.c_str(), in.alasan.c_str()));
  return ok();
}

}  // namespace pundira
