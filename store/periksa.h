// What a whole store must be before it may be installed: the check every restore
// runs on the incoming file (the uploaded one and the one from Drive), and that also
// runs on data.json at start-up, where it only warns: a school must never be kept
// from its counter by an oddity in its own file.
//
// Pure reads and edits of a Store value; nothing here locks. A store being decoded
// for a restore is nobody's yet and needs no lock; the store in use needs Db::mu.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "store/records.h"

namespace pundira {

// Records one school can have. A file with more is no school's data file.
inline constexpr size_t kSiswaMaks = 100000;
inline constexpr size_t kKuitansiMaks = 5000000;  // also cash-book entries and savings
inline constexpr size_t kPendaftarMaks = 100000;
inline constexpr size_t kKelasMaks = 1000;  // also fee types and users
inline constexpr size_t kGuruMaks = 300;
inline constexpr size_t kAuditMaks = 300;
inline constexpr size_t kHariAbsenMaks = 10000;
inline constexpr size_t kSeriMaks = 1000;  // keys of seq
inline constexpr size_t kItemMaks = 1000;  // lines of one receipt

// The largest data file a restore takes (the upload, and the data.json inflated from
// a Drive package). The large school of the benchmark writes about 15 MB.
inline constexpr size_t kPulihanMaks = 64u << 20;

// The first problem that makes the store unfit to be installed, as words for the
// administrator ("kuitansi ke-3 (id 7): siswa id 99 tidak ada"), or "" when there is
// none. Checked, in this order: the number of records of each kind; each record's
// required fields, amounts (none below 0) and counters; ids (above 0, at most
// kIdMaks, no two records sharing one); references (a receipt's student and fee
// types, a savings transaction's student, a student's class); user names (folded,
// unique) and at least one active admin with a salt and a password hash; the school
// year as YYYY/YYYY; the number series and the counters at most kNomorMaks.
std::string masalahData(const Store& s);

// The largest record id of the store; 0 when it has no records.
int64_t idTerbesar(const Store& s);

// A restore file read and checked, before anything of the store in use is touched:
// a restore decodes and checks without the store lock, and takes the lock only to
// install (Db::pasangPulihan).
struct Pulihan {
  Store s;                 // the store to install, normalised; empty unless sah()
  bool bukanData = false;  // not a data file at all: not a store, or no users or school year
  std::string masalah;     // else the first problem (masalahData) that refuses it
  bool sah() const { return !bukanData && masalah.empty(); }
};
// Decodes a data file (strictly, as data.json is read) and checks it.
Pulihan bacaPulihan(std::string_view text);
// The same for a store already decoded: normalised (rapikan), its user names folded,
// then checked.
Pulihan periksaPulihan(Store s);
// The administrator's message for a refused restore, naming the problem.
std::string pesanTolakPulihan(const std::string& masalah);

// The user name as it is stored and compared: trimmed, in lower case (base/text.h's
// lower). Sign-in and user administration fold what is typed the same way.
std::string lipatNama(std::string_view username);
// Folds every stored user name. A file written by hand or by an older program may
// hold "ADMIN" or "Ádi"; stored folded, they sign in whatever case is typed. Applied
// when data.json is loaded and when a restore is decoded.
void lipatNamaPengguna(Store& s);

}  // namespace pundira
