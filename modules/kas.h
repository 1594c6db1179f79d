// Shared pieces of the optional modules: the cash-book voucher series (also used by
// the admission fee).
// Callers hold the global store lock (Db::mu).
#pragma once
#include <string>

#include "store/records.h"

namespace pundira {

// Gives a new cash-book entry its id, school year, time and next voucher number
// ("BK-<code>-00001" on the counter "kas"+ta), stamps the operator and appends it.
// Returns the stored entry, or null when the year's voucher numbers are used up
// (kNomorMaks): the caller answers kNomorKasHabis with 500, and the frame rolls back.
const Kas* catatKas(Store& s, const User& by, Kas k);
inline constexpr const char* kNomorKasHabis = "Nomor kas tahun ini sudah habis";

}  // namespace pundira
