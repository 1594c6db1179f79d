// Text helpers for trimming, letter case and counting characters in UTF-8.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pundira {

// Removes surrounding white space (ASCII and the Unicode space characters).
std::string trim(std::string_view s);
// ASCII letters to lower case; other bytes unchanged.
std::string lower(std::string_view s);
// Equal without regard to letter case (ASCII letters and the common Latin-1 ones).
bool equalFold(std::string_view a, std::string_view b);
// Number of Unicode characters (code points) in valid UTF-8.
size_t charCount(std::string_view s);
// Plain decimal digits of an amount, e.g. 1250000 -> "1250000"; with thousands
// separators "." for rupiah, e.g. "1.250.000".
std::string digitsGrouped(int64_t v);
bool startsWith(std::string_view s, std::string_view p);
bool endsWith(std::string_view s, std::string_view p);
// printf-style formatting into a std::string.
std::string strf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Overflow-checked money arithmetic; false when the result does not fit in 64 bits.
inline bool addMoney(int64_t a, int64_t b, int64_t& out) { return !__builtin_add_overflow(a, b, &out); }
inline bool mulMoney(int64_t a, int64_t b, int64_t& out) { return !__builtin_mul_overflow(a, b, &out); }

}  // namespace pundira
