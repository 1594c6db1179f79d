// The JSON writer's escaping, checked against a plain byte-by-byte reference over
// random text, since the fast path skips eight bytes at a time.
#include "base/json.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <random>

namespace pundira {
namespace {

// Escaping written the obvious way, one character at a time.
std::string reference(std::string_view s) {
  // Output opens with a quote; the index advances by one byte for escapes, control bytes and
  // ASCII, or by the whole sequence length for accepted UTF-8.
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    const char* esc = nullptr;
    switch (c) {
      case '"':
        esc = "\\\"";
        break;
      case '\\':
        esc = "\\\\";
        break;
      case '\n':
        esc = "\\n";
        break;
      case '\r':
        esc = "\\r";
        break;
      case '\t':
        esc = "\\t";
        break;
      case '\b':
        esc = "\\b";
        break;
      case '\f':
        esc = "\\f";
        break;
      case '<':
        esc = "\\u003c";
        break;
      case '>':
        esc = "\\u003e";
        break;
      case '&':
        esc = "\\u0026";
        break;
    }
    if (esc) {
      out += esc;
      i++;
      continue;
    }
    if (c < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      out += b;
      i++;
      continue;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      i++;
      continue;
    }
    // Let simdjson judge the UTF-8 of this one sequence.
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (i + len <= s.size() && len > 1 && simdjson::validate_utf8(s.data() + i, len)) {
      std::string_view seq = s.substr(i, len);
      // These two sequences are valid UTF-8 yet are still written as escapes rather than copied.
      if (seq == "\xE2\x80\xA8")
        out += "\\u2028";
      else if (seq == "\xE2\x80\xA9")
        out += "\\u2029";
      else
        out += seq;
      i += len;
    } else {
      out += "\\ufffd";
      i++;
    }
  }
  return out + "\"";
}

TEST(JsonString, Table) {
  struct {
    std::string in, want;
  } cases[] = {
      {"", "\"\""},
      {"Rp1.250.000", "\"Rp1.250.000\""},
      {"<img src=x onerror=alert(1)>", "\"\\u003cimg src=x onerror=alert(1)\\u003e\""},
      {"a&b\"c\\d", "\"a\\u0026b\\\"c\\\\d\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
      {"baris\nbaru\ttab", "\"baris\\nbaru\\ttab\""},
      {"Ña é 日本 😀", "\"Ña é 日本 😀\""},
      {"\xE2\x80\xA8\xE2\x80\xA9", "\"\\u2028\\u2029\""},
      {"\xff\xc3", "\"\\ufffd\\ufffd\""},
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a surrogate is not UTF-8
      {std::string("abcdefg\0", 8), "\"abcdefg\\u0000\""},
  };
  for (const auto& c : cases) {
    std::string out;
    appendJsonString(out, c.in);
    EXPECT_EQ(out, c.want) << c.in;
  }
}

// The fixed seed makes any failing string reproducible. About two picks in three are the filler
// "x". The alphabet's partial sequences ("\xc3", "\xe2\x80") can join neighbours into valid or
// broken sequences at varying offsets.
TEST(JsonString, AgreesWithTheReferenceOnRandomText) {
  std::mt19937_64 rng(7);
  const std::string alphabet[] = {"a",    "Z",    " ",       "<", ">",  "&", "\"",
                                  "\\",   "\n",   "\x01",    "é", "日", "😀", "\xE2\x80\xA8",
                                  "\xff", "\xc3", "\xe2\x80"};
  for (int round = 0; round < 20000; round++) {
    std::string s;
    int len = static_cast<int>(rng() % 40);
    for (int i = 0; i < len; i++) s += rng() % 3 ? "x" : alphabet[rng() % std::size(alphabet)];
    std::string out;
    appendJsonString(out, s);
    // ASSERT stops at the first mismatch instead of reporting thousands.
    ASSERT_EQ(out, reference(s)) << s;
  }
}

TEST(JsonWriter, IndentedAndCompactLayouts) {
  for (bool indent : {false, true}) {
    JsonWriter w(indent);
    w.beginObject();
    w.key("a");
    w.beginArray();
    w.integer(-1);
    w.beginObject();
    w.endObject();
    w.beginArray();
    w.endArray();
    w.endArray();
    w.key("b");
    w.null();
    w.endObject();
    // Indented output uses one space per depth level and a space after each colon. Empty
    // containers stay as {} and [] with nothing between.
    EXPECT_EQ(w.out(), indent ? "{\n \"a\": [\n  -1,\n  {},\n  []\n ],\n \"b\": null\n}"
                              : "{\"a\":[-1,{},[]],\"b\":null}");
  }
}

}  // namespace
}  // namespace pundira
