// Field tables that tie a record type to its JSON form, and the generic encoder and
// decoder that walk them. A record type T declares, right beside itself,
//
//   template <> struct Codec<T> {
//     static constexpr auto fields = std::make_tuple(field("id", &T::id), ...);
//   };
//
// listing its JSON keys in the order they are written. Decoding follows the data
// file's rules: a key matches a field exactly, else without regard to ASCII letter
// case; unknown keys are ignored; the last of duplicate keys wins; null leaves a field
// as it is (a list or map becomes absent); a value of the wrong JSON type is an error
// (decoding goes on with the other fields, so lenient callers can keep what did parse).
//
// A field may carry a limit for request bodies: at most so many entries (a list or a
// map) or characters (a text), with the words that name it in the refusal:
//
//   field("items", &T::items).limit(500, "Item pembayaran")
//
// Limits hold where a request body is decoded (decodeRequest) and where a backup is
// decoded for a restore (decodeBackup); data.json is read without them, so that a
// school is never kept from its counter by an oddity in its own file (limitsOf finds
// them there afterwards, for a warning).
//
// A record kept in the store's lists may also name itself and check itself on its
// own, beside its field table:
//
//   static constexpr std::string_view jenis = "kuitansi";
//   static std::string periksa(const T&);  // "" or what is wrong: "nomor kosong"
//
// A backup being restored is decoded with these checks: each record is checked as
// soon as it is decoded, and the first that fails (or passes a limit) stops the
// decoding, named by its place: "kuitansi ke-3 (id 7): nomor kosong". A file of
// millions of empty records is refused at its first one, before memory fills.
#pragma once
#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/json.h"
#include "base/text.h"

namespace pundira {

// A list that remembers whether it is absent (written as null) rather than empty.
template <class T>
struct List : std::vector<T> {
  using std::vector<T>::vector;
  bool nil = true;  // only meaningful while empty
};

// A map with text keys, written in ascending byte order of its keys.
template <class V>
struct Map : std::map<std::string, V, std::less<>> {
  bool nil = true;
};

// A map keyed by record id, written with the id in decimal as the key text.
template <class V>
struct IdMap : std::map<int64_t, V> {
  bool nil = true;
};

template <class T, class M>
struct Field {
  std::string_view name;
  M T::*ptr;
  bool omit;  // left out when empty
  // In a request body: at most `max` entries or characters (0: no limit); `label`
  // names the field in the refusal.
  size_t max = 0;
  std::string_view label = {};

  constexpr Field limit(size_t n, std::string_view what) const {
    Field f = *this;
    f.max = n;
    f.label = what;
    return f;
  }
};

template <class T, class M>
constexpr Field<T, M> field(std::string_view name, M T::*ptr, bool omitEmpty = false) {
  return {name, ptr, omitEmpty};
}

template <class T>
struct Codec;

template <class T>
concept Record = requires {
  Codec<T>::fields;
};
template <class T>
concept Named = Record<T> && requires {
  Codec<T>::jenis;
};
template <class T>
concept Checked = Named<T> && requires(const T& v) {
  { Codec<T>::periksa(v) } -> std::convertible_to<std::string>;
};

// "kuitansi ke-3 (id 7)": where a record stands in its list (counted from 1) and the
// id other records know it by (left out when 0).
std::string recordName(std::string_view jenis, size_t index, int64_t id);
template <class T>
int64_t idOf(const T& v) {
  if constexpr (requires { v.id; })
    return v.id;
  else
    return 0;
}

// ---- emptiness (for fields left out when empty) ----
inline bool isEmpty(int64_t v) { return v == 0; }
inline bool isEmpty(bool v) { return !v; }
inline bool isEmpty(const std::string& v) { return v.empty(); }
template <class T>
bool isEmpty(const List<T>& v) {
  return v.empty();
}
template <class V>
bool isEmpty(const Map<V>& v) {
  return v.empty();
}
template <class V>
bool isEmpty(const IdMap<V>& v) {
  return v.empty();
}
template <class T>
bool isEmpty(const std::optional<T>& v) {
  return !v.has_value();
}
template <Record T>
bool isEmpty(const T&) {
  return false;
}

// ---- encoding ----
inline void encode(JsonWriter& w, int64_t v) { w.integer(v); }
inline void encode(JsonWriter& w, bool v) { w.boolean(v); }
inline void encode(JsonWriter& w, const std::string& v) { w.string(v); }
template <Record T>
void encode(JsonWriter& w, const T& v);
template <class T>
void encode(JsonWriter& w, const std::optional<T>& v) {
  if (v)
    encode(w, *v);
  else
    w.null();
}
template <class T>
void encode(JsonWriter& w, const List<T>& v) {
  if (v.empty() && v.nil) return w.null();
  w.beginArray();
  for (const auto& x : v) encode(w, x);
  w.endArray();
}
template <class V>
void encode(JsonWriter& w, const Map<V>& v) {
  if (v.empty() && v.nil) return w.null();
  w.beginObject();
  for (const auto& [k, x] : v) {
    w.key(k);
    encode(w, x);
  }
  w.endObject();
}
template <class V>
void encode(JsonWriter& w, const IdMap<V>& v) {
  if (v.empty() && v.nil) return w.null();
  // Keys are ordered by their text, as every map of the file is ("10" before "9").
  std::vector<std::pair<std::string, const V*>> keys;
  keys.reserve(v.size());
  for (const auto& [k, x] : v) keys.emplace_back(std::to_string(k), &x);
  std::sort(keys.begin(), keys.end(), [](auto& a, auto& b) { return a.first < b.first; });
  w.beginObject();
  for (const auto& [k, x] : keys) {
    w.key(k);
    encode(w, *x);
  }
  w.endObject();
}
template <Record T>
void encode(JsonWriter& w, const T& v) {
  w.beginObject();
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              const auto& m = v.*(f.ptr);
              if (f.omit && isEmpty(m)) return;
              w.plainKey(f.name);
              encode(w, m);
            }(),
            ...);
      },
      Codec<T>::fields);
  w.endObject();
}

template <class T>
std::string encodeJson(const T& v, bool indent = false) {
  JsonWriter w(indent);
  encode(w, v);
  return w.take();
}

// ---- decoding ----
struct Decoder {
  std::string err;      // the first type error met, empty if none
  bool limits = false;  // a request body: the fields' limits hold
  // A backup being restored: the limits hold, each record of a list is checked as it
  // is decoded, and decoding stops at the first type error too.
  bool records = false;
  // The refusal for the first limit passed or record that failed its check (a message
  // for the user); decoding stops.
  std::string over;
  bool placed = false;  // `over` already names the record it is about
  void fail(std::string_view where, std::string_view what) {
    if (err.empty()) err = "nilai \"" + std::string(where) + "\" bukan " + std::string(what);
  }
  bool stopped() const { return !over.empty() || (records && !err.empty()); }
};

// The refusal texts of a limit: "Item pembayaran terlalu banyak (maksimal 500)." and
// "Keterangan terlalu panjang (maksimal 1000 huruf).".
std::string tooMany(std::string_view label, size_t max);
std::string tooLong(std::string_view label, size_t max);

using simdjson::dom::element;
using simdjson::dom::element_type;

bool asciiEqualFold(std::string_view a, std::string_view b);

inline void decode(element e, int64_t& v, Decoder& d, std::string_view where) {
  switch (e.type()) {
    case element_type::INT64:
      v = e.get_int64().value_unsafe();
      break;
    case element_type::NULL_VALUE:
      break;
    case element_type::UINT64:
      d.fail(where, "angka 64-bit");
      break;
    default:
      d.fail(where, "bilangan bulat");
  }
}
inline void decode(element e, bool& v, Decoder& d, std::string_view where) {
  if (e.type() == element_type::BOOL)
    v = e.get_bool().value_unsafe();
  else if (e.type() != element_type::NULL_VALUE)
    d.fail(where, "true/false");
}
inline void decode(element e, std::string& v, Decoder& d, std::string_view where) {
  if (e.type() == element_type::STRING)
    v = std::string(e.get_string().value_unsafe());
  else if (e.type() != element_type::NULL_VALUE)
    d.fail(where, "teks");
}
template <Record T>
void decode(element e, T& v, Decoder& d, std::string_view where);
template <class T>
void decode(element e, std::optional<T>& v, Decoder& d, std::string_view where) {
  if (e.type() == element_type::NULL_VALUE) {
    v.reset();
    return;
  }
  if (!v) v.emplace();
  decode(e, *v, d, where);
}
// After a record of a list is decoded in a backup: the refusal names the record, or
// the record's own check is made.
template <class T>
void checkDecoded(const T& v, size_t index, Decoder& d) {
  if constexpr (Named<T>) {
    if (!d.records || d.placed || !d.err.empty()) return;
    std::string problem;
    if (!d.over.empty())
      problem = std::move(d.over);
    else if constexpr (Checked<T>)
      problem = Codec<T>::periksa(v);
    if (problem.empty()) return;
    d.over = recordName(Codec<T>::jenis, index, idOf(v)) + ": " + problem;
    d.placed = true;
  }
}
template <class T>
void decode(element e, List<T>& v, Decoder& d, std::string_view where) {
  if (e.type() == element_type::NULL_VALUE) {
    v.clear();
    v.nil = true;
    return;
  }
  if (e.type() != element_type::ARRAY) return d.fail(where, "daftar");
  simdjson::dom::array a = e.get_array().value_unsafe();
  v.clear();
  v.nil = false;
  v.reserve(a.size());
  for (element x : a) {
    if (d.stopped()) return;
    v.emplace_back();
    decode(x, v.back(), d, where);
    checkDecoded(v.back(), v.size() - 1, d);
  }
}
template <class V>
void decode(element e, Map<V>& v, Decoder& d, std::string_view where) {
  if (e.type() == element_type::NULL_VALUE) {
    v.clear();
    v.nil = true;
    return;
  }
  if (e.type() != element_type::OBJECT) return d.fail(where, "objek");
  v.nil = false;
  simdjson::dom::object o = e.get_object().value_unsafe();
  for (auto [k, x] : o) {
    if (d.stopped()) return;
    V val{};
    decode(x, val, d, where);
    v.insert_or_assign(std::string(k), std::move(val));
  }
}
bool parseInt64(std::string_view s, int64_t& out);
template <class V>
void decode(element e, IdMap<V>& v, Decoder& d, std::string_view where) {
  if (e.type() == element_type::NULL_VALUE) {
    v.clear();
    v.nil = true;
    return;
  }
  if (e.type() != element_type::OBJECT) return d.fail(where, "objek");
  v.nil = false;
  simdjson::dom::object o = e.get_object().value_unsafe();
  for (auto [k, x] : o) {
    if (d.stopped()) return;
    int64_t id;
    if (!parseInt64(k, id)) {
      d.fail(where, "objek dengan kunci angka");
      continue;
    }
    V val{};
    decode(x, val, d, where);
    v.insert_or_assign(id, std::move(val));
  }
}
// Whether a value stays within its field's limit; otherwise the refusal is noted.
// Counted before anything is decoded, so a long list costs nothing to refuse.
template <class F>
bool withinLimit(element x, const F& f, Decoder& d) {
  if (!d.limits || f.max == 0) return true;
  size_t n = 0;
  bool text = false;
  switch (x.type()) {
    case element_type::ARRAY:
      n = x.get_array().value_unsafe().size();  // saturates far above any limit
      break;
    case element_type::OBJECT:
      n = x.get_object().value_unsafe().size();
      break;
    case element_type::STRING:
      n = charCount(x.get_string().value_unsafe());
      text = true;
      break;
    default:
      return true;
  }
  if (n <= f.max) return true;
  if (!d.stopped()) d.over = text ? tooLong(f.label, f.max) : tooMany(f.label, f.max);
  return false;
}

template <class F, class T>
void decodeField(element x, const F& f, T& v, Decoder& d) {
  if (withinLimit(x, f, d)) decode(x, v.*(f.ptr), d, f.name);
}

template <Record T>
void decode(element e, T& v, Decoder& d, std::string_view where) {
  if (e.type() == element_type::NULL_VALUE) return;
  if (e.type() != element_type::OBJECT) return d.fail(where, "objek");
  simdjson::dom::object o = e.get_object().value_unsafe();
  for (auto [k, x] : o) {
    if (d.stopped()) return;
    bool done = std::apply(
        [&](const auto&... f) {
          return ((f.name == k ? (decodeField(x, f, v, d), true) : false) || ...);
        },
        Codec<T>::fields);
    if (!done)
      std::apply(
          [&](const auto&... f) {
            return ((asciiEqualFold(f.name, k) ? (decodeField(x, f, v, d), true) : false) || ...);
          },
          Codec<T>::fields);
  }
}

// ---- the limits of a value already in memory ----
// The refusal for the first limit that a value passes, worded as decoding with the
// limits in force words it (records of a list named by their place); "" when none.
// For a data file read without them: data.json at start-up.
inline size_t amountOf(const std::string& v) { return charCount(v); }
template <class T>
size_t amountOf(const List<T>& v) {
  return v.size();
}
template <class V>
size_t amountOf(const Map<V>& v) {
  return v.size();
}
template <class V>
size_t amountOf(const IdMap<V>& v) {
  return v.size();
}
// Any other value (a number, a flag, a nested record) has no amount; declared before
// the optional's overload so an optional number finds it.
template <class T>
size_t amountOf(const T&) {
  return 0;
}
template <class T>
size_t amountOf(const std::optional<T>& v) {
  return v ? amountOf(*v) : 0;
}
template <class M>
inline constexpr bool kTextField =
    std::is_same_v<M, std::string> || std::is_same_v<M, std::optional<std::string>>;

template <class T>
std::string limitsOf(const T&) {
  return "";
}
template <Record T>
std::string limitsOf(const T& v);
template <class T>
std::string limitsOf(const std::optional<T>& v) {
  return v ? limitsOf(*v) : std::string();
}
template <class T>
std::string limitsOf(const List<T>& v) {
  for (size_t i = 0; i < v.size(); i++) {
    std::string m = limitsOf(v[i]);
    if (m.empty()) continue;
    if constexpr (Named<T>) return recordName(Codec<T>::jenis, i, idOf(v[i])) + ": " + m;
    return m;
  }
  return "";
}
template <class V>
std::string limitsOf(const Map<V>& v) {
  for (const auto& [k, x] : v)
    if (std::string m = limitsOf(x); !m.empty()) return m;
  return "";
}
template <class V>
std::string limitsOf(const IdMap<V>& v) {
  for (const auto& [k, x] : v)
    if (std::string m = limitsOf(x); !m.empty()) return m;
  return "";
}
template <Record T>
std::string limitsOf(const T& v) {
  std::string out;
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              if (!out.empty()) return;
              const auto& m = v.*(f.ptr);
              if (f.max != 0 && amountOf(m) > f.max) {
                out = kTextField<std::decay_t<decltype(m)>> ? tooLong(f.label, f.max)
                                                            : tooMany(f.label, f.max);
                return;
              }
              out = limitsOf(m);
            }(),
            ...);
      },
      Codec<T>::fields);
  return out;
}

// An empty body's view may hold a null pointer, which the parser hands to memcpy:
// undefined even for zero bytes, and a sanitized build stops on it.
inline const char* nonNull(std::string_view text) { return text.data() ? text.data() : ""; }

// Parses text and decodes it into v. Returns the parser's or decoder's message, or
// "" on success. With lenient set, type errors are not reported (the fields that did
// parse are kept), as request bodies are read; syntax errors always are.
template <class T>
std::string decodeJson(simdjson::dom::parser& p, std::string_view text, T& v,
                       bool lenient = false) {
  element root;
  auto r = p.parse(nonNull(text), text.size(), true);
  if (r.error()) return simdjson::error_message(r.error());
  root = r.value_unsafe();
  Decoder d;
  decode(root, v, d, "");
  return lenient ? std::string() : d.err;
}

// Decodes an already parsed document; "" or the first type error.
template <class T>
std::string decodeParsed(element root, T& v) {
  Decoder d;
  decode(root, v, d, "");
  return d.err;
}

// What decoding a request body found: whether it parsed at all, the first value of a
// wrong type, and the refusal of the first limit passed.
struct BodyCheck {
  bool parsed = false;
  std::string typeErr;
  std::string over;
};

// A parser keeps the capacity of the largest document it has read.
inline constexpr size_t kKeptParserBytes = 256u << 10;

// Runs fn with a parser of the calling thread; a document larger than
// kKeptParserBytes gets a parser of its own, let go at once, so one large upload does
// not keep its memory for the life of the thread.
template <class F>
decltype(auto) withParser(size_t bytes, F&& fn) {
  if (bytes > kKeptParserBytes) {
    simdjson::dom::parser once;
    return fn(once);
  }
  thread_local simdjson::dom::parser p;
  return fn(p);
}

// decodeJson with the parser chosen as above.
template <class T>
std::string decodeJson(std::string_view text, T& v, bool lenient = false) {
  return withParser(text.size(), [&](simdjson::dom::parser& p) { return decodeJson(p, text, v, lenient); });
}

// ---- counting before parsing ----
// The entries of each list or map at the top of a JSON object, counted straight off
// the text: f(key as written, entries) for every such value, until f returns false.
// Keys with escapes are skipped. Returns false when the text is not an object it can
// follow to the end of the last value counted; the parser then has the last word.
// One pass over the bytes and no memory: a document of twenty million empty records
// would take the parser a gigabyte to build before its count could be looked at.
bool countTopLevel(std::string_view text, const std::function<bool(std::string_view, size_t)>& f);

// The refusal of the first top-level list or map of T found past its field's limit by
// counting (countTopLevel), worded as decoding words it; "" when none is.
template <Record T>
std::string countsOver(std::string_view text) {
  std::string over;
  countTopLevel(text, [&](std::string_view key, size_t n) {
    auto check = [&](const auto& f) {
      using M = std::decay_t<decltype(std::declval<T&>().*(f.ptr))>;
      if constexpr (!kTextField<M>)
        if (f.max != 0 && n > f.max) over = tooMany(f.label, f.max);
    };
    bool exact = std::apply([&](const auto&... f) { return ((f.name == key ? (check(f), true) : false) || ...); },
                            Codec<T>::fields);
    if (!exact)
      std::apply([&](const auto&... f) { return ((asciiEqualFold(f.name, key) ? (check(f), true) : false) || ...); },
                 Codec<T>::fields);
    return over.empty();
  });
  return over;
}

// Decodes with the fields' limits in force, and with records also each record's own
// check; fields decoded before a type error or a limit are kept. A top-level list past
// its limit is refused on its count, before the parser builds anything.
template <class T>
BodyCheck decodeChecked(std::string_view text, T& v, bool records) {
  if constexpr (Record<T>) {
    if (std::string over = countsOver<T>(text); !over.empty()) {
      BodyCheck out;
      out.parsed = true;
      out.over = std::move(over);
      return out;
    }
  }
  return withParser(text.size(), [&](simdjson::dom::parser& p) {
    BodyCheck out;
    auto r = p.parse(nonNull(text), text.size(), true);
    if (r.error()) return out;
    out.parsed = true;
    Decoder d;
    d.limits = true;
    d.records = records;
    decode(r.value_unsafe(), v, d, "");
    out.typeErr = std::move(d.err);
    out.over = std::move(d.over);
    return out;
  });
}

// Decodes a request body with the fields' limits in force.
template <class T>
BodyCheck decodeRequest(std::string_view text, T& v) {
  return decodeChecked(text, v, false);
}

// Decodes a backup being restored: the data file's rules, with the fields' limits and
// each record's own check in force, stopping at the first type error, limit or
// failed record (see the opening comment).
template <class T>
BodyCheck decodeBackup(std::string_view text, T& v) {
  return decodeChecked(text, v, true);
}

}  // namespace pundira
