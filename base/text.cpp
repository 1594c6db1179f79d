#include "base/text.h"

#include <cstdarg>
#include <cstdio>

namespace pundira {

namespace {
// Length of the white-space character at s[i], or 0.
size_t spaceAt(std::string_view s, size_t i) {
  unsigned char c = s[i];
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c == 0xC2 && i + 1 < s.size() &&
      (static_cast<unsigned char>(s[i + 1]) == 0x85 || static_cast<unsigned char>(s[i + 1]) == 0xA0))
    return 2;
  if (i + 2 < s.size()) {
    unsigned char c1 = s[i + 1], c2 = s[i + 2];
    if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;  // U+1680
    if (c == 0xE2 && c1 == 0x80 && (c2 <= 0x8A || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF)) return 3;
    if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;  // U+205F
    if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;  // U+3000
  }
  return 0;
}
// Length of a white-space character that ends at s[end-1], or 0.
size_t spaceBefore(std::string_view s, size_t end) {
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
  std::string r(s);
  for (auto& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    // Latin-1 capitals (U+00C0..U+00DE except U+00D7) share their lead byte 0xC3.
    if (i > 0 && static_cast<unsigned char>(a[i - 1]) == 0xC3 && x >= 0x80 && x <= 0x9E && x != 0x97) x += 32;
    if (i > 0 && static_cast<unsigned char>(b[i - 1]) == 0xC3 && y >= 0x80 && y <= 0x9E && y != 0x97) y += 32;
    if (x != y) return false;
  }
  return true;
}

size_t charCount(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) n++;
  return n;
}

std::string digitsGrouped(int64_t v) {
  std::string d = std::to_string(v);
  bool neg = !d.empty() && d[0] == '-';
  std::string body = neg ? d.substr(1) : d;
  std::string out;
  for (size_t i = 0; i < body.size(); i++) {
    if (i > 0 && (body.size() - i) % 3 == 0) out.push_back('.');
    out.push_back(body[i]);
  }
  return neg ? "-" + out : out;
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
  va_copy(ap2, ap);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  std::string s;
  if (n < static_cast<int>(sizeof buf)) {
    s.assign(buf, n > 0 ? n : 0);
  } else {
    s.resize(n + 1);
    std::vsnprintf(s.data(), s.size(), fmt, ap2);
    s.resize(n);
  }
  va_end(ap2);
  return s;
}

}  // namespace pundira
