// JsonWriter: the one JSON encoder of the system, shared by the data file, API
// answers and audit log lines, so that all of them escape alike: <, > and & as
// \u003c \u003e \u0026, U+2028/U+2029 escaped, invalid UTF-8 replaced by U+FFFD.
//
// Indented output uses one space per level, a space after each colon, and writes
// empty containers as [] and {}; compact output has no white space at all.
// Not thread-safe; one writer per document.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace pundira {

class JsonWriter {
 public:
  explicit JsonWriter(bool indent = false) : indent_(indent) {}

  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }
  void key(std::string_view k);
  // A key that needs no escaping: the field names of the record tables.
  void plainKey(std::string_view k);
  void string(std::string_view s);
  void integer(int64_t v);
  void boolean(bool v);
  void null();
  // An already encoded value (trusted to be valid compact JSON).
  void raw(std::string_view json);

  // Appends bytes as they are (no escaping, no separators).
  void put(char c) { *room(1) = c; }
  void put(std::string_view s) { std::memcpy(room(s.size()), s.data(), s.size()); }

  // The text so far (also to reserve room before writing a large document).
  std::string& out() {
    out_.resize(len_);
    return out_;
  }
  std::string take() {
    out_.resize(len_);
    len_ = 0;
    return std::move(out_);
  }
  // The text so far without copying, and starting over in the same buffer (after a
  // complete value): for writing many small values one after another.
  std::string_view view() const { return {out_.data(), len_}; }
  void clear() {
    len_ = 0;
    afterKey_ = false;
    counts_.clear();
  }

 private:
  void open(char c);
  void close(char c);
  void beforeValue();
  void newline();

  // Writes go straight into out_'s bytes; len_ is the part in use. Far fewer checks
  // than appending piece by piece, which matters for a data file of many megabytes.
  char* room(size_t n) {
    if (len_ + n > out_.size())
      out_.resize(std::max(out_.size() * 2, std::max(len_ + n, out_.capacity())));
    char* p = out_.data() + len_;
    len_ += n;
    return p;
  }

  bool indent_;
  bool afterKey_ = false;
  std::string out_;
  size_t len_ = 0;
  std::vector<int> counts_;  // elements written in each open container
};

// Appends s to out as a quoted JSON string with the system's escaping.
void appendJsonString(std::string& out, std::string_view s);

}  // namespace pundira
