/*
 * Helpers for UTF-8 text. Trimming recognises ASCII and Unicode white space by its byte patterns,
 * case folding maps each code point through utf8proc, and the counting and cutting functions rely
 * only on which bytes start a character. strf formats printf-style into a std::string, trying a
 * stack buffer before allocating.
 */
#include "base/text.h"

#include <utf8proc.h>

#include <cstdarg>
#include <cstdio>

namespace pundira {

namespace {
// Length of the white-space character at s[i], or 0.
size_t spaceAt(std::string_view s, size_t i) {
  unsigned char c = s[i];
  // Covers tab, newline, vertical tab, form feed and carriage return.
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c == 0xC2 && i + 1 < s.size() &&
      (static_cast<unsigned char>(s[i + 1]) == 0x85 ||
       static_cast<unsigned char>(s[i + 1]) == 0xA0))
    return 2;
  if (i + 2 < s.size()) {
    unsigned char c1 = s[i + 1], c2 = s[i + 2];
    if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;  // U+1680
    // E2 80 80–8A are U+2000–U+200A, A8/A9 are U+2028/U+2029, and AF is U+202F.
    if (c == 0xE2 && c1 == 0x80 && (c2 <= 0x8A || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF)) return 3;
    if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;  // U+205F
    if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;  // U+3000
  }
  return 0;
}
// Length of a white-space character that ends at s[end-1], or 0.
size_t spaceBefore(std::string_view s, size_t end) {
  // Tries lengths 1 to 3 and accepts one only when the character starting there is exactly that
  // long. For "a" followed by C2 A0, length 1 finds A0 alone (0), and length 2 finds C2 A0 (2), so
  // e drops by 2.
  for (size_t n = 1; n <= 3 && n <= end; n++)
    if (spaceAt(s, end - n) == n) return n;
  return 0;
}
}  // namespace

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e) {
    size_t n = spaceAt(s, b);
    if (!n) break;
    b += n;
  }
  while (e > b) {
    size_t n = spaceBefore(s, e);
    if (!n) break;
    e -= n;
  }
  return std::string(s.substr(b, e - b));
}

std::string lower(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
  while (left > 0) {
    // Plain ASCII needs no table.
    if (*p < 0x80) {
      r.push_back(static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p));
      p++;
      left--;
      continue;
    }
    utf8proc_int32_t cp;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    // An invalid sequence keeps its first byte and moves on by one byte, so the rest is read
    // again.
    if (n <= 0) {
      r.push_back(static_cast<char>(*p));
      p++;
      left--;
      continue;
    }
    utf8proc_uint8_t buf[4];
    utf8proc_ssize_t m = utf8proc_encode_char(utf8proc_tolower(cp), buf);
    r.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(m));
    p += n;
    left -= n;
  }
  return r;
}

// Identical inputs return before lower() builds two new strings.
bool equalFold(std::string_view a, std::string_view b) { return a == b || lower(a) == lower(b); }

size_t charCount(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) n++;
  return n;
}

void cutChars(std::string& s, size_t max) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i++)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && n++ == max) return s.resize(i);
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool endsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

std::string strf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char buf[512];
  va_list ap2;
  // vsnprintf consumes ap, so the second call needs a fresh copy.
  va_copy(ap2, ap);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  std::string s;
  if (n < static_cast<int>(sizeof buf)) {
    // A negative n, from a format error, gives an empty string.
    s.assign(buf, n > 0 ? n : 0);
  } else {
    // One more byte for the terminating NUL that vsnprintf writes, dropped by the resize after it.
    s.resize(n + 1);
    std::vsnprintf(s.data(), s.size(), fmt, ap2);
    s.resize(n);
  }
  va_end(ap2);
  return s;
}

}  // namespace pundira
