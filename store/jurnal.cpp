/*
 * Finds which records changed between saves by fingerprinting each one: the tambah overloads lay
 * its fields' bytes into a buffer, and std::hash hashes it. mulai stores a fingerprint for every
 * record key of every list and for the settings. After each save, catat compares them, recording
 * changed, new and removed keys as one entry per revision. sejak joins the entries after a given
 * revision. mulai sets the base, catat follows each save, and sejak only reads.
 */
#include "store/jurnal.h"

#include <functional>
#include <unordered_set>

namespace pundira {

namespace {

// A record's fingerprint: its fields' bytes one after another (with the sizes that
// keep them apart) under one hash. Nothing is formatted, so a look at every record of
// a large school costs far less than writing them out.
void tambah(std::string& b, int64_t v) { b.append(reinterpret_cast<const char*>(&v), sizeof v); }
void tambah(std::string& b, bool v) { b.push_back(v ? '\1' : '\0'); }
void tambah(std::string& b, const std::string& v) {
  tambah(b, static_cast<int64_t>(v.size()));
  b.append(v);
}
// Declared first so containers of records and records holding containers find each other whatever
// the definition order.
template <class T>
void tambah(std::string& b, const std::optional<T>& v);
template <class T>
void tambah(std::string& b, const List<T>& v);
template <class V>
void tambah(std::string& b, const Map<V>& v);
template <class V>
void tambah(std::string& b, const IdMap<V>& v);
template <Record T>
void tambah(std::string& b, const T& v);

template <class T>
void tambah(std::string& b, const std::optional<T>& v) {
  tambah(b, v.has_value());
  if (v) tambah(b, *v);
}
template <class T>
void tambah(std::string& b, const List<T>& v) {
  // Size and nil flag both go in, so an empty nil list and an empty non-nil list give different
  // bytes.
  tambah(b, static_cast<int64_t>(v.size()));
  tambah(b, v.nil);
  for (const T& x : v) tambah(b, x);
}
template <class V>
void tambah(std::string& b, const Map<V>& v) {
  tambah(b, static_cast<int64_t>(v.size()));
  tambah(b, v.nil);
  for (const auto& [k, x] : v) {
    tambah(b, k);
    tambah(b, x);
  }
}
template <class V>
void tambah(std::string& b, const IdMap<V>& v) {
  tambah(b, static_cast<int64_t>(v.size()));
  tambah(b, v.nil);
  for (const auto& [k, x] : v) {
    tambah(b, k);
    tambah(b, x);
  }
}
template <Record T>
void tambah(std::string& b, const T& v) {
  // Appends every field listed in the record's Codec, in that order.
  std::apply([&](const auto&... f) { (tambah(b, v.*(f.ptr)), ...); }, Codec<T>::fields);
}

uint64_t sidikRekaman(std::string& b, const auto& rekaman) {
  // The buffer is reused for every record; only its bytes for this record are hashed.
  b.clear();
  tambah(b, rekaman);
  return std::hash<std::string_view>{}(b);
}

// Calls f(key, record) for every record of a list.
template <class T, class F>
void setiapRekaman(const List<T>& v, F&& f) {
  // A list record's key is its id in decimal.
  for (const T& x : v) f(std::to_string(x.id), x);
}
template <class F>
void setiapRekaman(const Map<AbsenHari>& v, F&& f) {
  for (const auto& [tgl, hari] : v) f(tgl, hari);
}

}  // namespace

std::string revisi(const DataMeta& m) { return m.id + "." + std::to_string(m.rev); }

void Jurnal::mulai(const Store& s) {
  id_ = s.meta.id;
  awal_ = rev_ = s.meta.rev;
  putus_ = false;
  ta_ = s.settings.ta;
  taStart_ = s.settings.taStart;
  entri_.clear();
  jumlah_ = 0;
  sidik_.clear();
  std::string w;
  sidikSettings_ = sidikRekaman(w, s.settings);
  setiapDaftar(s, [&](std::string_view nama, const auto& daftar) {
    auto& peta = sidik_[nama];
    setiapRekaman(daftar,
                  [&](std::string k, const auto& x) { peta[std::move(k)] = sidikRekaman(w, x); });
  });
}

void Jurnal::catat(const Store& s, int64_t auditBaru) {
  // A gap in revisions, another data set, a moved school year or putus() all start afresh, leaving
  // no entry for this revision.
  if (putus_ || s.meta.id != id_ || s.meta.rev != rev_ + 1 || s.settings.ta != ta_ ||
      s.settings.taStart != taStart_) {
    mulai(s);
    return;
  }
  Entri e;
  e.rev = s.meta.rev;
  e.audit = auditBaru;
  std::string w;
  uint64_t h = sidikRekaman(w, s.settings);
  e.settings = h != sidikSettings_;
  sidikSettings_ = h;
  setiapDaftar(s, [&](std::string_view nama, const auto& daftar) {
    auto& peta = sidik_[nama];
    size_t ada = 0;
    setiapRekaman(daftar, [&](std::string k, const auto& x) {
      ada++;
      uint64_t hx = sidikRekaman(w, x);
      // A new key is inserted and noted; an existing key with the same fingerprint is skipped.
      auto [it, baru] = peta.try_emplace(k, hx);
      if (!baru && it->second == hx) return;
      it->second = hx;
      e.kunci.emplace_back(nama, std::move(k));
    });
    // When the map holds as many keys as were just seen, none went away; a repeated id makes the
    // counts differ and forces the scan.
    if (peta.size() == ada) return;
    // Records went away (or a hand-edited file repeats an id): find which.
    std::unordered_set<std::string> kini;
    setiapRekaman(daftar, [&](std::string k, const auto&) { kini.insert(std::move(k)); });
    for (auto it = peta.begin(); it != peta.end();) {
      if (kini.count(it->first)) {
        ++it;
        continue;
      }
      e.kunci.emplace_back(nama, it->first);
      it = peta.erase(it);
    }
  });
  rev_ = e.rev;
  jumlah_ += e.kunci.size();
  entri_.push_back(std::move(e));
  // The oldest entries go first; awal_ takes the dropped entry's revision because every later
  // entry is still held. Dropping rev 5 leaves 6..9, which answer "since 5".
  while (jumlah_ > kBatas && !entri_.empty()) {
    jumlah_ -= entri_.front().kunci.size();
    awal_ = entri_.front().rev;
    entri_.pop_front();
  }
}

std::optional<Perubahan> Jurnal::sejak(std::string_view rev) const {
  size_t titik = rev.rfind('.');
  // "abc.12" splits at the last dot into id "abc" and revision 12.
  if (titik == std::string_view::npos || putus_ || rev.substr(0, titik) != id_) return std::nullopt;
  int64_t n = 0;
  // n equal to rev_ gives an empty change set.
  if (!parseInt64(rev.substr(titik + 1), n) || n < awal_ || n > rev_) return std::nullopt;
  Perubahan p;
  for (const Entri& e : entri_) {
    // Entries at or below n are already known to the asker.
    if (e.rev <= n) continue;
    for (const auto& [nama, k] : e.kunci) p.kunci[std::string(nama)].insert(k);
    p.settings = p.settings || e.settings;
    p.audit += e.audit;
  }
  return p;
}

}  // namespace pundira
