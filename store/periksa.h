// What a whole store must be before it may be installed: the check every restore
// runs on the incoming file (the uploaded one and the one from Drive), and that also
// runs on data.json at start-up, where it only warns: a school must never be kept
// from its counter by an oddity in its own file.
//
// Pure reads and edits of a Store value; nothing here locks. A store being decoded
// for a restore is nobody's yet and needs no lock; the store in use needs Db::mu.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/records.h"

namespace pundira {

// The largest data file a restore takes (the upload, and the data.json inflated from
// a Drive package). The large school of the benchmark writes about 15 MB.
inline constexpr size_t kPulihanMaks = 64u << 20;

// The first problem that makes the store unfit to be installed, as words for the
// administrator ("kuitansi ke-3 (id 7): siswa id 99 tidak ada"), or "" when there is
// none. Checked, in this order: the limits of the field tables (how many records of
// each kind a school can have, how long each text may be; store/records.h); the
// texts the tables do not reach (the pictures); the settings (the school year as YYYY/YYYY);
// each record's own check (required fields, no amount below 0, its number within
// kNomorMaks; Codec<T>::periksa); ids (above 0, at most kIdMaks, no two records
// sharing one); references (a student's class, a receipt's student and fee types, a
// savings transaction's student); user names (folded, unique) and at least one
// active admin with a salt and a password hash; the number series and the counters
// within kNomorMaks.
std::string masalahData(const Store& s);

// The largest record id of the store; 0 when it has no records.
int64_t idTerbesar(const Store& s);
// Whether a record of any kind holds the id.
bool idDipakai(const Store& s, int64_t id);

// A restore file read and checked, before anything of the store in use is touched:
// a restore decodes and checks without the store lock, and takes the lock only to
// install (Db::pasangPulihan).
struct Pulihan {
  Store s;                 // the store to install, normalised; empty unless sah()
  bool bukanData = false;  // not a data file at all: not a store, or no users or school year
  std::string masalah;     // else the first problem (masalahData) that refuses it
  bool sah() const { return !bukanData && masalah.empty(); }
};
// Decodes a data file with decodeBackup (the data file's rules, the field tables'
// limits and each record's own check, stopping at the first problem) and checks it.
Pulihan bacaPulihan(std::string_view text);
// The same for a store already decoded: normalised (rapikan), its user names folded,
// then checked.
Pulihan periksaPulihan(Store s);
// The administrator's message for a refused restore, naming the problem.
std::string pesanTolakPulihan(std::string masalah);

// The user name as it is stored and compared: trimmed, in lower case (base/text.h's
// lower). Sign-in and user administration fold what is typed the same way.
std::string lipatNama(std::string_view username);
// Folds every stored user name. A file written by hand or by an older program may
// hold "ADMIN" or "Ádi"; stored folded, they sign in whatever case is typed. Applied
// when data.json is loaded and when a restore is decoded.
void lipatNamaPengguna(Store& s);

}  // namespace pundira
