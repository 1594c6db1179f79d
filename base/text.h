// Text helpers for trimming, letter case and counting characters in UTF-8.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pundira {

// Removes surrounding white space (ASCII and the Unicode space characters).
std::string trim(std::string_view s);
// Every letter to lower case by Unicode's simple case mapping (one code point to one,
// so "ÁDI" -> "ádi", "KELAS ÜNGGUL" -> "kelas ünggul"). Bytes that are not valid
// UTF-8 are kept as they are. This is the one lower-casing of names in the system.
std::string lower(std::string_view s);
// Equal without regard to letter case: equal after lower().
bool equalFold(std::string_view a, std::string_view b);
// Number of Unicode characters (code points) in valid UTF-8.
size_t charCount(std::string_view s);
// Cuts a UTF-8 text after `max` characters (counted as charCount does), never inside
// one; a shorter text stays as it is.
void cutChars(std::string& s, size_t max);
bool startsWith(std::string_view s, std::string_view p);
bool endsWith(std::string_view s, std::string_view p);
// printf-style formatting into a std::string.
std::string strf(const char* fmt, ...) __attribute__((format(gnu_printf, 1, 2)));

}  // namespace pundira
