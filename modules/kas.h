// Shared pieces of the optional modules: the cash-book voucher series (also used by
// the admission fee) and the rule for who may cancel a recorded transaction.
// Callers hold the global store lock (Db::mu).
#pragma once
#include <string>

#include "store/records.h"

namespace pundira {

// The body of a cancellation request, for cash-book entries and savings transactions alike.
struct BatalReq {
  int64_t id = 0;
  std::string alasan;
};
template <>
struct Codec<BatalReq> {
  using T = BatalReq;
  static constexpr auto fields = std::make_tuple(field("id", &T::id), field("alasan", &T::alasan));
};

// Gives a new cash-book entry its id, school year, time and next voucher number
// ("BK-<code>-00001" on the counter "kas"+ta), stamps the operator and appends it.
// Returns the stored entry.
const Kas& catatKas(Store& s, const User& by, Kas k);

// An administrator may cancel anything; anyone else only what they recorded
// themselves (userId) on the current local day (the date part of waktu).
bool bolehBatal(const User& by, int64_t userId, const std::string& waktu);

}  // namespace pundira
