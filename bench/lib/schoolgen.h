// A deterministic generator of a whole school's data, written in the real data file
// format, for the benchmarks. The same seed and the same "today" give the same bytes.
#pragma once
#include <cstdint>
#include <string>

#include "base/clock.h"
#include "store/records.h"

namespace pundira::bench {

struct SchoolSize {
  int students, classes, fees, receipts, kas, tabungan, days, ppdb, users, audit, guru;
  int logoBytes;
};
inline constexpr SchoolSize kLarge{2000, 60,  8,  24000, 3000, 8000,
                                   180,  400, 10, 300,   60,   300 * 1024};
inline constexpr SchoolSize kSmall{200, 12, 8, 2000, 300, 800, 180, 40, 10, 300, 15, 60 * 1024};

// Every user's password in generated data.
inline constexpr const char* kPassword = "rahasia123";

// The school year that contains `today` begins in July.
Store makeSchool(const SchoolSize& size, TimePoint today, uint64_t seed = 20251);

}  // namespace pundira::bench
