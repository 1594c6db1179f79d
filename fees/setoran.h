// The daily closing ("Setoran Harian"): a cashier counts the drawer at the end of a
// day, and the count is kept as a numbered record beside the cash the server's own
// receipts say that cashier took that day. An administrator may cancel a closing
// with a reason, after which the cashier may close that day again. Receipts of a
// closed day can still be cancelled; the snapshot then shows what the day's cash
// is now beside what it was when it was closed.
//
// Everything here reads or changes the Store and runs inside the request frame,
// under the global store lock (Db::mu); nothing here locks.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "api/frame.h"

namespace pundira {

// The notes and coins a drawer is counted in, largest first.
inline constexpr int64_t kPecahan[] = {100000, 50000, 20000, 10000, 5000,
                                       2000,   1000,  500,   200,   100};
// More pieces of one denomination than any drawer holds; keeps every sum of a count
// far inside 64 bits.
inline constexpr int64_t kKepingMaks = 1000000;
// The largest change float taken (a billion rupiah, far above any drawer).
inline constexpr int64_t kModalMaks = 1000000000;

// /api/setoran: one day's count by the signed-in cashier.
struct SetoranReq {
  std::string tgl;
  int64_t modalAwal = 0;
  Map<int64_t> hitungan;  // denomination (decimal text) -> pieces
  std::string catatan;
};
template <>
struct Codec<SetoranReq> {
  using T = SetoranReq;
  static constexpr auto fields = std::make_tuple(
      field("tgl", &T::tgl).limit(kTeksPendek, "Tanggal setoran"),
      field("modalAwal", &T::modalAwal),
      field("hitungan", &T::hitungan).limit(20, "Pecahan uang"),
      field("catatan", &T::catatan).limit(kTeksPanjang, "Catatan"));
};

// Whether a receipt was paid in cash: its method is "Tunai" (in any letter case,
// spaces around it ignored) or was left empty.
bool kuitansiTunai(const Payment& p);

// The cash each cashier took on each day: (user id, date) -> the sum of their valid
// cash receipts of the current school year dated that day. One pass over the receipts.
using TunaiHarian = std::map<std::pair<int64_t, std::string>, int64_t>;
TunaiHarian tunaiHarian(const Store& s);

Reply hSetoran(Ctx& c, SetoranReq& in);      // /api/setoran
Reply hSetoranVoid(Ctx& c, BatalReq& in);    // /api/setoran/void (administrators)

}  // namespace pundira
