// Money is whole rupiah in a signed 64-bit integer, and a signed overflow is
// undefined behaviour in C++, so every sum of amounts goes through here.
//
// Two kinds of sum, chosen by where the amounts come from:
// - an amount from a request that would take a result beyond 64 bits is refused:
//   addMoney/subMoney say whether the result fits, and the caller answers 400;
// - sums over a data file are shown, never refused (a hand-edited or restored file
//   may hold anything): plusClamped/minusClamped stop at the 64-bit limit, and
//   MoneySum adds a whole series exactly and clamps only the result, so a large
//   deposit followed by a large withdrawal still gives the right balance.
#pragma once
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace pundira {

// a + b into out; false (out unspecified) when the sum does not fit in 64 bits.
inline bool addMoney(int64_t a, int64_t b, int64_t& out) {
  return !__builtin_add_overflow(a, b, &out);
}
// a - b into out; false (out unspecified) when the difference does not fit.
inline bool subMoney(int64_t a, int64_t b, int64_t& out) {
  return !__builtin_sub_overflow(a, b, &out);
}

inline int64_t plusClamped(int64_t a, int64_t b) {
  int64_t r;
  if (addMoney(a, b, r)) return r;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}
inline int64_t minusClamped(int64_t a, int64_t b) {
  int64_t r;
  if (subMoney(a, b, r)) return r;
  return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// An exact running total of 64-bit amounts. 128 bits hold the sum of 2^63 of them,
// far more records than any data file has.
class MoneySum {
 public:
  void add(int64_t v) { n_ += v; }
  void sub(int64_t v) { n_ -= v; }
  // The total, stopped at the 64-bit limit.
  int64_t clamped() const {
    if (n_ > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
    if (n_ < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(n_);
  }
  // Whether total + v is still a 64-bit amount.
  bool roomFor(int64_t v) const { return fits(n_ + v); }
  // Whether the total is at least v.
  bool atLeast(int64_t v) const { return n_ >= v; }

 private:
  static bool fits(__int128 x) {
    return x >= std::numeric_limits<int64_t>::min() && x <= std::numeric_limits<int64_t>::max();
  }
  __int128 n_ = 0;
};

// Money text: 1250000 -> "Rp1.250.000", -2500 -> "Rp-2.500".
std::string rupiah(int64_t n);
// A change of an amount as the audit log words it: "potongan Rp0 → Rp100.000".
std::string ubahRupiah(std::string_view apa, int64_t lama, int64_t baru);

}  // namespace pundira
