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

namespace {

bool space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Past the string that starts at text[i] (its opening quote); npos when it does not
// end. `escaped` tells whether it holds a backslash.
size_t pastString(std::string_view t, size_t i, bool& escaped) {
  escaped = false;
  for (i++; i < t.size(); i++) {
    if (t[i] == '"') return i + 1;
    if (t[i] == '\\') {
      escaped = true;
      i++;
    }
  }
  return std::string_view::npos;
}

}  // namespace

bool countTopLevel(std::string_view t, const std::function<bool(std::string_view, size_t)>& f) {
  size_t i = 0;
  auto skipSpace = [&] {
    while (i < t.size() && space(t[i])) i++;
  };
  skipSpace();
  if (i >= t.size() || t[i] != '{') return false;
  i++;
  for (;;) {
    skipSpace();
    if (i >= t.size()) return false;
    if (t[i] == '}') return true;
    if (t[i] == ',') {
      i++;
      continue;
    }
    if (t[i] != '"') return false;
    bool escaped = false;
    size_t end = pastString(t, i, escaped);
    if (end == std::string_view::npos) return false;
    std::string_view key = t.substr(i + 1, end - i - 2);
    i = end;
    skipSpace();
    if (i >= t.size() || t[i] != ':') return false;
    i++;
    skipSpace();
    if (i >= t.size()) return false;
    // One value: a scalar ends at the next comma or brace of this level; a list or a
    // map is followed to its close, its own entries counted by the commas between them.
    const bool container = t[i] == '[' || t[i] == '{';
    size_t depth = 0, commas = 0;
    bool empty = true;
    for (; i < t.size(); i++) {
      char c = t[i];
      if (c == '"') {
        bool e;
        i = pastString(t, i, e);
        if (i == std::string_view::npos) return false;
        i--;
        if (depth == 1) empty = false;
        continue;
      }
      if (c == '[' || c == '{') {
        if (depth == 1) empty = false;
        depth++;
        continue;
      }
      if (c == ']' || c == '}') {
        if (depth == 0) break;  // the end of the top-level object
        if (--depth == 0) {
          i++;
          break;
        }
        continue;
      }
      if (depth == 0) {
        if (c == ',') break;
        continue;
      }
      if (depth == 1) {
        if (c == ',')
          commas++;
        else if (!space(c))
          empty = false;
      }
    }
    if (!container) continue;
    if (depth != 0) return false;
    if (!escaped && !f(key, empty ? 0 : commas + 1)) return true;
  }
}

}  // namespace pundira
