/*
 * Keeps each cashier's end-of-day drawer count as a numbered closing record set beside the cash
 * their own receipts say they took that day. bacaHitungan checks and normalises the count, and
 * tunaiHarian sums the valid cash receipts of the current school year per (cashier, date).
 * hSetoran joins the two into a stored difference. A cashier may hold only one uncancelled closing
 * per date, and hSetoranVoid cancels one with a reason so that day can be closed again.
 */
#include "fees/setoran.h"

#include <optional>
#include <set>

#include "base/clock.h"
#include "base/money.h"
#include "base/text.h"
#include "fees/accounting.h"

namespace pundira {

namespace {

// A linear scan over the ten denominations of kPecahan; any other value is refused.
bool pecahanDikenal(int64_t v) {
  for (int64_t p : kPecahan)
    if (p == v) return true;
  return false;
}

// Checks a count and writes it in its stored form (the denominations counted, as
// plain decimal text) with the money it comes to; nullopt, or the refusal.
Status bacaHitungan(const Map<int64_t>& hitungan, Map<int64_t>& out, int64_t& jumlah) {
  out.clear();
  out.nil = false;
  jumlah = 0;
  // Map keys are already distinct text, so this only catches two different texts that parse to the
  // same denomination.
  std::set<int64_t> dilihat;
  for (const auto& [k, n] : hitungan) {
    int64_t v = 0;
    if (!parseInt64(k, v) || !pecahanDikenal(v))
      return bad(strf("Pecahan \"%s\" tidak dikenal. Yang bisa dihitung: Rp100.000 sampai Rp100.",
                      k.c_str()));
    if (n < 0) return bad(strf("Jumlah lembar/keping %s tidak boleh negatif", rupiah(v).c_str()));
    if (n > kKepingMaks)
      return bad(strf("Jumlah lembar/keping %s terlalu banyak", rupiah(v).c_str()));
    if (!dilihat.insert(v).second)
      return bad(strf("Pecahan %s tertulis dua kali", rupiah(v).c_str()));
    jumlah += v * n;  // at most 10 * 100 000 * 10^6: far inside 64 bits
    // Only what was counted is kept: a denomination of no pieces says nothing.
    if (n > 0) out.emplace(std::to_string(v), n);
  }
  // Accepted: out keeps only the denominations with pieces, and jumlah is their total in rupiah.
  return std::nullopt;
}

}  // namespace

bool kuitansiTunai(const Payment& p) {
  std::string m = trim(p.metode);
  // An empty method counts as cash, just as hPayment stores an empty method as "Tunai".
  return m.empty() || equalFold(m, "tunai");
}

TunaiHarian tunaiHarian(const Store& s) {
  TunaiHarian out;
  for (const Payment& p : s.payments) {
    // Cancelled receipts, other school years and non-cash methods add nothing to a day's cash.
    if (p.batal || p.ta != s.settings.ta || !kuitansiTunai(p)) continue;
    int64_t& t = out[{p.userId, p.tgl}];
    t = plusClamped(t, p.total);
  }
  return out;
}

Reply hSetoran(Ctx& c, SetoranReq& in) {
  Store& s = c.s;
  if (!isTanggal(in.tgl)) return bad("Tanggal setoran belum benar");
  const TimePoint t = now();
  const std::string hariIni = tanggal(t);
  if (in.tgl > hariIni)
    return bad(strf("Tanggal setoran (%s) ada di masa depan. Hari ini %s.", in.tgl.c_str(),
                    hariIni.c_str()));
  if (in.modalAwal < 0) return bad("Modal awal (uang kembalian) tidak boleh negatif");
  if (in.modalAwal > kModalMaks) return bad("Modal awal terlalu besar");
  Map<int64_t> hitungan;
  int64_t dihitung = 0;
  if (Status e = bacaHitungan(in.hitungan, hitungan, dihitung)) return *e;
  // Only an uncancelled closing blocks this; once it is cancelled, the same cashier and date may
  // be counted again.
  for (const Setoran& x : s.setoran)
    if (x.userId == c.user->id && x.tgl == in.tgl && !x.batal)
      return bad(strf("Setoran %s untuk tanggal %s sudah ditutup (%s). Minta admin membatalkannya "
                      "dulu bila perlu dihitung ulang.",
                      c.user->nama.c_str(), in.tgl.c_str(), x.no.c_str()));

  const TunaiHarian kas = tunaiHarian(s);
  auto f = kas.find({c.user->id, in.tgl});
  const int64_t tunai = f == kas.end() ? 0 : f->second;

  Setoran st;
  st.ta = s.settings.ta;
  // This counter is keyed "st" plus the year, apart from the receipt counter keyed by the year
  // alone.
  std::optional<int64_t> nomor = s.nomor("st" + st.ta);
  if (!nomor) return internal("Nomor setoran tahun ini sudah habis");
  st.id = s.id();
  st.no = strf("ST-%s-%05lld", kodeTA(st.ta).c_str(), static_cast<long long>(*nomor));
  st.tgl = in.tgl;
  st.userId = c.user->id;
  st.userNama = c.user->nama;
  st.modalAwal = in.modalAwal;
  st.hitungan = std::move(hitungan);
  st.tunai = tunai;
  // Example: counted 1 250 000, float 200 000, cash receipts 1 000 000 gives 50 000, so a positive
  // value means more in the drawer than the receipts account for.
  st.selisih = minusClamped(minusClamped(dihitung, in.modalAwal), tunai);
  st.catatan = trim(in.catatan);
  st.waktu = waktuStempel(t);
  s.setoran.push_back(std::move(st));
  const Setoran& baru = s.setoran.back();
  c.db.audit(*c.user, strf("Setoran %s tanggal %s: dihitung %s, modal %s, tunai %s, selisih %s",
                           baru.no.c_str(), baru.tgl.c_str(), rupiah(dihitung).c_str(),
                           rupiah(baru.modalAwal).c_str(), rupiah(baru.tunai).c_str(),
                           rupiah(baru.selisih).c_str()));
  return json(baru);
}

Reply hSetoranVoid(Ctx& c, BatalReq& in) {
  const std::string alasan = trim(in.alasan);
  if (alasan.empty()) return bad("Alasan pembatalan wajib diisi");
  Setoran* st = nullptr;
  for (Setoran& x : c.s.setoran)
    if (x.id == in.id) {
      st = &x;
      break;
    }
  if (!st) return bad("Setoran tidak ditemukan");
  if (st->batal) return bad("Setoran ini sudah dibatalkan");
  // The closing stays in the list, marked with who cancelled it, when, and why.
  st->batal = Void{c.user->nama, waktuStempel(now()), alasan};
  c.db.audit(*c.user, strf("Batalkan setoran %s (%s, %s): %s", st->no.c_str(),
                           st->userNama.c_str(), st->tgl.c_str(), alasan.c_str()));
  return ok();
}

}  // namespace pundira
