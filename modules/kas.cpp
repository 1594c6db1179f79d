// The general cash book: numbered income and spending vouchers beside the fee desk,
// their cancellation, the opening balance and the spending categories.
#include "modules/kas.h"

#include "api/accounts.h"
#include "base/clock.h"
#include "base/text.h"
#include "fees/accounting.h"
#include "modules/modules.h"

namespace pundira {

namespace {

constexpr size_t kMaxKategori = 30;
constexpr size_t kMaxPanjangKategori = 40;  // bytes

}  // namespace

// The school year comes from the settings, not from the entry's date, and the counter key includes
// it, so each year's vouchers are numbered from their own series.
const Kas* catatKas(Store& s, const User& by, Kas k) {
  k.ta = s.settings.ta;
  std::optional<int64_t> n = s.nomor("kas" + k.ta);
  if (!n) return nullptr;
  k.id = s.id();
  // The counter value is padded to five digits: a value of 7 gives "BK-<code>-00007", where <code>
  // is whatever kodeTA makes of the year.
  k.no = strf("BK-%s-%05lld", kodeTA(k.ta).c_str(), static_cast<long long>(*n));
  k.waktu = waktuStempel(now());
  k.userId = by.id;
  k.userNama = by.nama;
  // Cleared so that an entry passed in can never arrive already cancelled.
  k.batal.reset();
  s.kas.push_back(std::move(k));
  return &s.kas.back();
}

Reply hKas(Ctx& c, Kas& k) {
  // Trimming comes before the empty checks, so a category or description of only spaces is
  // refused.
  k.kategori = trim(k.kategori);
  k.ket = trim(k.ket);
  if (k.jenis != "masuk" && k.jenis != "keluar")
    return bad("Jenis harus pemasukan atau pengeluaran");
  if (!isTanggal(k.tgl)) return bad("Tanggal belum benar");
  if (k.tgl > tanggal(now())) return bad("Tanggal tidak boleh setelah hari ini");
  if (k.jumlah < 1) return bad("Jumlah harus lebih dari 0");
  if (k.kategori.empty() || k.ket.empty()) return bad("Kategori dan keterangan wajib diisi");
  // The request body is moved in, so from here on the handler reads the stored copy through d.
  const Kas* d = catatKas(c.s, *c.user, std::move(k));
  if (!d) return internal(kNomorKasHabis);
  c.db.audit(*c.user, strf("Kas %s %s %s %s: %s", d->jenis.c_str(), d->no.c_str(),
                           d->kategori.c_str(), rupiah(d->jumlah).c_str(), d->ket.c_str()));
  return json(*d);
}

Reply hKasVoid(Ctx& c, BatalReq& in) {
  std::string alasan = trim(in.alasan);
  if (alasan.empty()) return bad("Alasan pembatalan wajib diisi");
  Kas* k = nullptr;
  for (Kas& x : c.s.kas)
    if (x.id == in.id) {
      k = &x;
      break;
    }
  if (!k) return bad("Catatan kas tidak ditemukan");
  // A cancellation only marks the voucher, which keeps its number and place in the book, and it
  // can happen once.
  if (k->batal) return bad("Catatan ini sudah dibatalkan");
  // bolehBatal decides from the voucher's author and timestamp; the 403 text tells staff why they
  // were refused.
  if (!bolehBatal(*c.user, k->userId, k->waktu))
    return apiErr{403,
                  "Petugas hanya bisa membatalkan catatan buatannya sendiri di hari yang sama. "
                  "Minta admin untuk yang lain."};
  k->batal = Void{c.user->nama, waktuStempel(now()), alasan};
  c.db.audit(*c.user, strf("Batalkan kas %s: %s", k->no.c_str(), in.alasan.c_str()));
  return ok();
}

Reply hKasAtur(Ctx& c, KasAturReq& in) {
  List<std::string> kat;
  kat.nil = false;
  for (const std::string& raw : in.kat) {
    std::string t = trim(raw);
    // Over-long names are dropped silently rather than refused; only the final count is checked.
    if (t.empty() || t.size() > kMaxPanjangKategori) continue;
    bool ada = false;
    // Duplicates are compared without regard to case and the first spelling wins: ["Listrik", "
    // listrik ", "ATK"] keeps "Listrik" and "ATK".
    for (const std::string& k : kat) ada = ada || equalFold(k, t);
    if (!ada) kat.push_back(std::move(t));
  }
  // The whole category list is replaced, so a list that filters down to nothing is refused instead
  // of leaving no categories.
  if (kat.empty() || kat.size() > kMaxKategori) return bad("Isi 1 sampai 30 kategori");
  Settings& st = c.s.settings;
  // Only a change of the opening balance is audited; a new category list leaves no audit line.
  if (in.awal != st.kasAwal)
    c.db.audit(*c.user, ubahRupiah("Ubah saldo awal kas", st.kasAwal, in.awal));
  st.kasAwal = in.awal;
  st.kasKat = std::move(kat);
  return ok();
}

}  // namespace pundira
