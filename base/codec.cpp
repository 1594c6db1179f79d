#include "base/codec.h"

#include <charconv>

namespace pundira {

bool asciiEqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

std::string recordName(std::string_view jenis, size_t index, int64_t id) {
  std::string s = std::string(jenis) + " ke-" + std::to_string(index + 1);
  if (id != 0) s += " (id " + std::to_string(id) + ")";
  return s;
}

std::string tooMany(std::string_view label, size_t max) {
  return std::string(label) + " terlalu banyak (maksimal " + std::to_string(max) + ").";
}

std::string tooLong(std::string_view label, size_t max) {
  return std::string(label) + " terlalu panjang (maksimal " + std::to_string(max) + " huruf).";
}

bool parseInt64(std::string_view s, int64_t& out) {
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace pundira
