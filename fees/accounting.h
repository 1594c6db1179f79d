// Fee accounting: what the current school year bills each student and what has been
// paid against it (monthly SPP, the other fee types, arrears of earlier years), and
// the small helpers the fee desk shares (due months, month names, line labels, the
// school-year code of document numbers). Money text (`rupiah`) is in base/money.h.
//
// Everything here is a pure read of a Store. Callers hold the global store lock
// (Db::mu) for as long as they use the store; nothing here locks.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/clock.h"
#include "base/codec.h"
#include "base/money.h"
#include "store/records.h"

namespace pundira {

// Paid SPP per school-year month: slot m (1..12); slot 0 stays 0. Written as an
// array of 13 numbers.
struct PerBulan : std::array<int64_t, 13> {};
void encode(JsonWriter& w, const PerBulan& v);
inline bool isEmpty(const PerBulan&) { return false; }

// One fee type within a student's account.
struct FeeSum {
  int64_t feeId = 0;
  int64_t tagihan = 0;  // billed this year (0 for a student who is not billed)
  int64_t dibayar = 0;  // paid on counted receipts
  int64_t sisa = 0;     // tagihan - dibayar, floored at 0
};
template <>
struct Codec<FeeSum> {
  using T = FeeSum;
  static constexpr auto fields =
      std::make_tuple(field("feeId", &T::feeId), field("tagihan", &T::tagihan),
                      field("dibayar", &T::dibayar), field("sisa", &T::sisa));
};

// One student's account, computed on demand and never stored.
struct Summary {
  int64_t tarif = 0;           // class SPP minus discount, floored at 0
  PerBulan paid{};             // SPP paid per school-year month
  int64_t sisaSpp = 0;         // SPP still owed for the due months
  List<int64_t> bulanTunggak;  // due months with SPP owed, ascending
  List<FeeSum> fees;           // one per fee type, in the store's order
  int64_t lamaDibayar = 0;     // paid against tunggakanLama
  int64_t lamaSisa = 0;        // tunggakanLama still owed
  int64_t total = 0;           // sisaSpp + the sisa of every fee due + lamaSisa
};
template <>
struct Codec<Summary> {
  using T = Summary;
  static constexpr auto fields =
      std::make_tuple(field("tarif", &T::tarif), field("paid", &T::paid),
                      field("sisaSpp", &T::sisaSpp), field("bulanTunggak", &T::bulanTunggak),
                      field("fees", &T::fees), field("lamaDibayar", &T::lamaDibayar),
                      field("lamaSisa", &T::lamaSisa), field("total", &T::total));
};

// Whether fee f is owed when months 1..end of the school year are due: from its
// `jatuhTempo` month on (0: from the start). Once the year is over (end 12) every fee
// is, whatever its month, so the year closing carries all of it. Before that, a fee
// not yet due can be paid but is no arrears.
bool sudahJatuhTempo(const Fee& f, int end);

// Student id -> account. Every student of the store has an entry.
using Summaries = std::unordered_map<int64_t, Summary>;

// The accounts of every student, counting months 1..end (0..12) as due: the state
// snapshot passes dueIndex(taStart, now), the payment check and the year closing 12.
// A fee not yet due (sudahJatuhTempo) keeps its line in full (billed, paid, still
// to pay) but stays out of the total.
// Only receipts of the current school year (ta equal to the settings' ta) that are
// not voided and whose student exists count. One pass over the receipts. Sums that
// would not fit in 64 bits stop at the limit instead of wrapping. Only active
// students are billed SPP and fee types; arrears of earlier years (tunggakanLama)
// stay owed whatever the status, so a graduate or a leaver can still pay them.
// With onlyStudent set, only that student's account is worked out (the map holds
// that one entry).
Summaries summaries(const Store& s, int end, int64_t onlyStudent = 0);

// Writes the summaries as a JSON object keyed by student id (decimal text).
void encode(JsonWriter& w, const Summaries& m);
inline bool isEmpty(const Summaries&) { return false; }

// The number of school-year months due at time t: 0 before the year begins, 12 from
// its last month on; 0 when taStart is not exactly YYYY-MM.
int dueIndex(std::string_view taStart, TimePoint t);

// The Indonesian name of school-year month i ("Agustus"), or "bulan ke-i" when
// taStart does not read or i is outside 1..12.
std::string bulanTA(const Settings& st, int64_t i);

// The label of one receipt line: the fee's name, "SPP <month>" or
// "Tunggakan tahun lalu".
std::string labelItem(const Store& s, const Item& it);

// What is still owed on one receipt line (may be 0 or negative) and whether the
// question applies at all (old arrears for any student; SPP and fee types for an
// active student, a known fee, a month from `mulai` on).
// The summary must be computed with end = 12. Either pointer may be null.
struct SisaItem {
  int64_t sisa = 0;
  bool berlaku = false;
};
SisaItem sisaItemBayar(const Student* st, const Summary* sum, const Item& it);

// Adds one savings transaction to a student's balance: a deposit ("setor") raises
// it, any other kind lowers it, a cancelled one leaves it. Balances run over every
// transaction ever made, of every school year.
void tambahSaldo(MoneySum& saldo, const Tab& t);

// The school-year code of document numbers: every "/" and every "20" removed
// ("2025/2026" -> "2526", "2020/2021" -> "21").
std::string kodeTA(std::string_view ta);

}  // namespace pundira
