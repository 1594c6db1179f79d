/*
 * Turns text into quoted JSON strings and lays out the structure of JsonWriter documents.
 * escapeInto skips eight plain bytes at a time, copies each run of plain bytes with a single put,
 * and writes an escape only for the bytes that need one. JsonWriter keeps one element count per
 * open container in counts_ to place commas and indentation, and afterKey_ so that a value right
 * after its key gets no separator. Every begin needs its matching end, and key/plainKey must come
 * right before the value it names.
 */
#include "base/json.h"

#include <charconv>
#include <cstring>

namespace pundira {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is invalid.
size_t utf8Len(std::string_view s, size_t i) {
  unsigned char c = s[i];
  // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4; a
  // stray continuation byte or 0xF8 and above gives 0.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; k++)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  // Rejects overlong forms (C0/C1 leads, E0 below A0, F0 below 90) and anything above U+10FFFF (F4
  // 90 and up, or a lead above F4).
  if (n == 2 && c < 0xC2) return 0;
  unsigned char c1 = s[i + 1];
  if (n == 3) {
    if (c == 0xE0 && c1 < 0xA0) return 0;
    if (c == 0xED && c1 >= 0xA0) return 0;  // surrogates
  }
  if (n == 4) {
    if (c == 0xF0 && c1 < 0x90) return 0;
    if (c > 0xF4 || (c == 0xF4 && c1 >= 0x90)) return 0;
  }
  return n;
}

}  // namespace

namespace {

// Bytes that are written as they are: printable ASCII other than " \\ < > &.
struct PlainTable {
  bool t[256] = {};
  constexpr PlainTable() {
    for (int c = 0x20; c < 0x80; c++)
      t[c] = c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
  }
};
// Built at compile time, so the per-byte test in escapeInto is a single array lookup.
constexpr PlainTable kPlain;

// True when any of the 8 bytes of w needs a closer look. The data file is mostly
// plain text, so skipping 8 bytes at a time is where encoding spends its time.
inline bool special8(uint64_t w) {
  constexpr uint64_t ones = 0x0101010101010101ULL, high = 0x8080808080808080ULL;
  // Nonzero when some byte of x is zero; w is XORed with a repeated byte so that a match becomes a
  // zero byte.
  auto has = [&](uint64_t x) { return (x - ones) & ~x & high; };
  uint64_t ctl = (w - ones * 0x20) & ~w & high;  // a byte below 0x20 (or above 0x7f, caught next)
  // A false positive only sends the loop to the byte-by-byte scan, which checks each byte with
  // kPlain, so exactness is not needed for correct output.
  return ((w & high) | ctl | has(w ^ (ones * '"')) | has(w ^ (ones * '\\')) |
          has(w ^ (ones * '<')) | has(w ^ (ones * '>')) | has(w ^ (ones * '&'))) != 0;
}

template <class Out>
void escapeInto(Out& out, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  out.put('"');
  size_t start = 0;
  auto flush = [&](size_t i) { out.put(s.substr(start, i - start)); };
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    while (i + 8 <= n) {
      uint64_t w;
      // memcpy avoids an unaligned 8-byte read.
      std::memcpy(&w, s.data() + i, 8);
      if (special8(w)) break;
      i += 8;
    }
    while (i < n && kPlain.t[static_cast<unsigned char>(s[i])]) i++;
    if (i >= n) break;
    unsigned char c = s[i];
    if (c < 0x80) {
      flush(i);
      std::string_view e;
      switch (c) {
        case '"':
          e = "\\\"";
          break;
        case '\\':
          e = "\\\\";
          break;
        case '\n':
          e = "\\n";
          break;
        case '\r':
          e = "\\r";
          break;
        case '\t':
          e = "\\t";
          break;
        case '\b':
          e = "\\b";
          break;
        case '\f':
          e = "\\f";
          break;
      }
      if (!e.empty()) {
        out.put(e);
      } else {
        char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
        out.put(std::string_view(u, 6));
      }
      start = ++i;
      continue;
    }
    size_t len = utf8Len(s, i);
    if (len == 0) {
      flush(i);
      out.put(std::string_view("\\ufffd"));
      start = ++i;
      continue;
    }
    // E2 80 A8 and E2 80 A9 are U+2028 and U+2029; bit 0 of the last byte picks which. Other valid
    // multi-byte sequences stay in the current plain run and are copied by a later flush.
    if (len == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
      flush(i);
      out.put(std::string_view((s[i + 2] & 1) ? "\\u2029" : "\\u2028"));
      start = i + 3;
    }
    i += len;
  }
  flush(n);
  out.put('"');
}

// Adapter that gives a plain std::string the put interface escapeInto writes through; JsonWriter
// has the same interface and is passed directly.
struct StringOut {
  std::string& s;
  void put(char c) { s.push_back(c); }
  void put(std::string_view v) { s.append(v); }
};

}  // namespace

void appendJsonString(std::string& out, std::string_view s) {
  StringOut o{out};
  escapeInto(o, s);
}

void JsonWriter::newline() {
  size_t depth = counts_.size();
  // One newline plus one space per open container.
  char* p = room(depth + 1);
  *p = '\n';
  std::memset(p + 1, ' ', depth);
}

void JsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (counts_.empty()) return;
  // The count is incremented after it is read, so the first element gets no comma and each later
  // one does.
  if (counts_.back()++ > 0) put(',');
  if (indent_) newline();
}

void JsonWriter::open(char c) {
  beforeValue();
  put(c);
  counts_.push_back(0);
}

void JsonWriter::close(char c) {
  int n = counts_.back();
  counts_.pop_back();
  // An empty container gets no newline before its closing bracket, so it stays [] or {}.
  if (indent_ && n > 0) newline();
  put(c);
}

void JsonWriter::key(std::string_view k) {
  beforeValue();
  escapeInto(*this, k);
  put(indent_ ? std::string_view(": ") : std::string_view(":"));
  afterKey_ = true;
}

void JsonWriter::plainKey(std::string_view k) {
  beforeValue();
  // Quotes, colon and optional space are written together with the key in one reserved block; k is
  // copied without escaping, so it must need none.
  char* p = room(k.size() + (indent_ ? 4 : 3));
  *p++ = '"';
  std::memcpy(p, k.data(), k.size());
  p += k.size();
  *p++ = '"';
  *p++ = ':';
  if (indent_) *p = ' ';
  afterKey_ = true;
}

void JsonWriter::string(std::string_view s) {
  beforeValue();
  escapeInto(*this, s);
}

void JsonWriter::integer(int64_t v) {
  beforeValue();
  // 24 bytes cover the longest int64 text, the 20 characters of the most negative value.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  put(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

void JsonWriter::boolean(bool v) {
  beforeValue();
  put(v ? std::string_view("true") : std::string_view("false"));
}

void JsonWriter::null() {
  beforeValue();
  put("null");
}

void JsonWriter::raw(std::string_view json) {
  beforeValue();
  // Written unchecked; a malformed json corrupts the document.
  put(json);
}

}  // namespace pundira
