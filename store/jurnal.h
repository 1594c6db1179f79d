// The journal: which records changed at each revision of the store during this run,
// so a device holding an older revision can be sent only those (GET /api/state?sejak).
//
// It keeps nothing on disk and never more than kBatas record changes: a revision it
// cannot speak for (before the program started, older than the journal, of another
// data set, or after a restore or a year closing, which end it) is answered "cannot
// tell", and the device gets the whole snapshot. Changes are found by comparing a
// fingerprint of every record with the one it had at the last save, so no handler has
// to report what it touched, and a list added to the store takes part once it is
// named in setiapDaftar.
//
// Thread rules: the journal belongs to Db and is guarded by the global store lock
// (Db::mu) like the store itself; nothing here locks.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/records.h"

namespace pundira {

// Every list of the store that the snapshot shows, under the snapshot's key, in the
// snapshot's order: f(name, list). A list is a List<T> of records with an `id`, or the
// attendance map keyed by date. The one place a new list is added.
template <class S, class F>
void setiapDaftar(S& s, F&& f) {
  f("classes", s.classes);
  f("fees", s.fees);
  f("students", s.students);
  f("payments", s.payments);
  f("kas", s.kas);
  f("tabungan", s.tabungan);
  f("absensi", s.absensi);
  f("guru", s.guru);
  f("ppdb", s.ppdb);
  f("setoran", s.setoran);
  f("pengingat", s.pengingat);
  f("users", s.users);
}

// What changed between a revision and the store's own: the keys (record id in
// decimal, or the date of an attendance day) per list name, whether the settings
// changed, and how many audit entries were added.
struct Perubahan {
  std::map<std::string, std::set<std::string>, std::less<>> kunci;
  bool settings = false;
  int64_t audit = 0;

  const std::set<std::string>* dari(std::string_view daftar) const {
    auto it = kunci.find(daftar);
    return it == kunci.end() ? nullptr : &it->second;
  }
};

class Jurnal {
 public:
  static constexpr size_t kBatas = 10000;  // record changes kept

  // Takes the store as it stands as the base: every earlier revision is unknown.
  void mulai(const Store& s);
  // After a save succeeded: notes which records changed since the last look, under
  // the store's new revision. A store that is not the next revision of the data set
  // the journal follows, or whose school year moved (a year closing), starts it
  // afresh, as does putus() before.
  void catat(const Store& s, int64_t auditBaru);
  // The next catat() starts afresh (a restored store is being installed).
  void putus() { putus_ = true; }
  // Whether the journal speaks for exactly this data set and revision (true after a
  // roll-back reloaded what was saved last).
  bool ikut(const DataMeta& m) const { return m.id == id_ && m.rev == rev_ && !putus_; }
  // What changed since revision `rev` (as revisi() writes it) up to the store's, or
  // nullopt when the journal cannot tell.
  std::optional<Perubahan> sejak(std::string_view rev) const;

 private:
  struct Entri {
    int64_t rev = 0;
    std::vector<std::pair<std::string_view, std::string>> kunci;  // list name, key
    bool settings = false;
    int64_t audit = 0;
  };
  std::string id_;
  int64_t awal_ = -1, rev_ = -1;  // the revisions it can answer for: awal_..rev_
  bool putus_ = false;
  std::string ta_, taStart_;
  uint64_t sidikSettings_ = 0;
  std::map<std::string_view, std::unordered_map<std::string, uint64_t>> sidik_;
  std::deque<Entri> entri_;  // revisions awal_+1 .. rev_
  size_t jumlah_ = 0;        // keys held in entri_
};

// The revision text of a store: meta.id + "." + meta.rev.
std::string revisi(const DataMeta& m);

}  // namespace pundira
