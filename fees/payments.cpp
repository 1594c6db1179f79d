// The fee desk: taking a payment as a numbered receipt, counting its prints and
// voiding it. A payment is checked line by line against the student's account as it
// stood before the payment; refusals leave the store to the frame's roll-back.
#include <set>
#include <tuple>

#include "api/accounts.h"
#include "base/clock.h"
#include "base/money.h"
#include "base/text.h"
#include "fees/accounting.h"
#include "fees/fees.h"

namespace pundira {

namespace {

constexpr const char* kCentang =
    " Bila memang menerima kelebihan bayar, centang \"Terima kelebihan bayar\".";

}  // namespace

Reply hPayment(Ctx& c, Payment& p) {
  Store& s = c.s;

  const Student* st = nullptr;
  for (const Student& x : s.students)
    if (x.id == p.studentId) {
      st = &x;
      break;
    }
  if (!st) return bad("Siswa belum dipilih");
  if (!isTanggal(p.tgl)) return bad("Tanggal belum benar");

  // A repeated submission of the same form gets the receipt it already made.
  if (!p.idem.empty())
    for (const Payment& x : s.payments)
      if (x.idem == p.idem) return json(x);

  const TimePoint t = now();
  const std::string hariIni = tanggal(t);
  if (p.tgl > hariIni)
    return bad(strf("Tanggal kuitansi (%s) ada di masa depan. Hari ini %s.", p.tgl.c_str(),
                    hariIni.c_str()));
  // Before the school year begins, receipts dated in the previous year are still taken.
  const std::string& taStart = s.settings.taStart;
  const std::string awalTA = taStart + "-01";
  if (taStart.size() == 7 && awalTA <= hariIni && p.tgl < awalTA)
    return bad(
        strf("Tanggal kuitansi (%s) sebelum tahun ajaran ini dimulai (%s). Periksa lagi tahunnya.",
             p.tgl.c_str(), awalTA.c_str()));
  if (p.items.empty()) return bad("Belum ada yang dibayar");

  const Summaries semua = summaries(s, 12, st->id);
  auto f = semua.find(st->id);
  const Summary* sum = f == semua.end() ? nullptr : &f->second;

  int64_t total = 0;
  std::set<std::tuple<std::string, int64_t, int64_t>> sudah;
  for (const Item& it : p.items) {
    if (it.jumlah < 1) return bad("Jumlah harus lebih dari 0");
    if (!p.lebih) {
      SisaItem r = sisaItemBayar(st, sum, it);
      if (r.berlaku && r.sisa < it.jumlah) {
        if (r.sisa > 0)
          return bad(strf("%s untuk %s sisanya %s, tetapi yang diketik %s. Periksa lagi jumlahnya.",
                          labelItem(s, it).c_str(), st->nama.c_str(), rupiah(r.sisa).c_str(),
                          rupiah(it.jumlah).c_str()) +
                     kCentang);
        return bad(strf("%s untuk %s sudah lunas.", labelItem(s, it).c_str(), st->nama.c_str()) +
                   kCentang);
      }
    }
    if (!sudah.emplace(it.jenis, it.feeId, it.bulan).second)
      return bad("Ada item yang sama dua kali dalam satu kuitansi");
    if (it.jenis == "fee") {
      bool ada = false;
      for (const Fee& fee : s.fees)
        if (fee.id == it.feeId) {
          ada = true;
          break;
        }
      if (!ada) return bad("Jenis pembayaran tidak ditemukan");
    } else if (it.jenis == "spp") {
      if (it.bulan < 1 || it.bulan > 12) return bad("Bulan SPP belum dipilih");
    } else if (it.jenis != "lama") {
      return bad("Jenis pembayaran tidak dikenal");
    }
    // Only reachable with over-payment accepted: amounts whose sum has no 64-bit value.
    if (!addMoney(total, it.jumlah, total)) return bad("Jumlah pembayaran terlalu besar");
  }

  if (p.metode.empty()) p.metode = "Tunai";
  p.total = total;
  p.id = s.id();
  p.ta = s.settings.ta;
  std::optional<int64_t> nomor = s.nomor(p.ta);
  if (!nomor) return internal("Nomor kuitansi tahun ini sudah habis");
  p.no = strf("KW-%s-%05lld", kodeTA(p.ta).c_str(), static_cast<long long>(*nomor));
  p.waktu = waktuStempel(t);
  p.userId = c.user->id;
  p.userNama = c.user->nama;
  p.batal.reset();
  p.cetak = 0;  // the first print is the receipt itself, whatever the form carried
  p.items.nil = false;
  p.sisaSetelah.reset();
  const int64_t sid = st->id;
  s.payments.push_back(std::move(p));
  Payment& baru = s.payments.back();
  {
    // Counted as the snapshot counts it: the months due today.
    Summaries sesudah = summaries(s, dueIndex(s.settings.taStart, t), sid);
    auto g = sesudah.find(sid);
    baru.sisaSetelah = g == sesudah.end() ? 0 : g->second.total;
  }
  c.db.audit(*c.user,
             "Pembayaran " + baru.no + " " + st->nama + " " + rupiah(baru.total));
  return json(baru);
}

Reply hPaymentCetak(Ctx& c, IdReq& r) {
  for (Payment& p : c.s.payments) {
    if (p.id != r.id) continue;
    p.cetak++;
    // The first print is the receipt itself; only copies are worth a trace.
    if (p.cetak > 1)
      c.db.audit(*c.user,
                 strf("Cetak ulang kuitansi %s (ke-%lld)", p.no.c_str(), (long long)p.cetak));
    return Json{"{\"cetak\":" + std::to_string(p.cetak) + "}"};
  }
  return bad("Kuitansi tidak ditemukan");
}

Reply hPaymentVoid(Ctx& c, BatalReq& r) {
  const std::string alasan = trim(r.alasan);
  if (alasan.empty()) return bad("Alasan pembatalan wajib diisi");
  Payment* p = nullptr;
  for (Payment& x : c.s.payments)
    if (x.id == r.id) {
      p = &x;
      break;
    }
  if (!p) return bad("Kuitansi tidak ditemukan");
  if (p->batal) return bad("Kuitansi ini sudah dibatalkan");
  if (!bolehBatal(*c.user, p->userId, p->waktu))
    return apiErr{403,
                  "Petugas hanya bisa membatalkan kuitansi buatannya sendiri di hari yang sama. "
                  "Minta admin untuk yang lain."};
  p->batal = Void{c.user->nama, waktuStempel(now()), alasan};
  c.db.audit(*c.user, "Batalkan " + p->no + ": " + r.alasan);
  return ok();
}

}  // namespace pundira
