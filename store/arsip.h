// Reading the data folder's own history: the monthly audit log files and the
// archives of closed school years (arsip/kuitansi-<year>.json). Archives are written
// by the year closing through tulisArsip; everything else here only reads.
//
// Thread rules: nothing here touches the Store or takes a lock; the endpoints call
// these under Db::mu like every API request.
#pragma once
#include <string>
#include <string_view>

#include "store/records.h"

namespace pundira {

// An archive as it is read back and answered (the file's absensi and guru are not
// read); logo and foto are always emptied.
struct Arsip {
  std::string ta;
  Settings settings;
  List<Class> classes;
  List<Fee> fees;
  List<Payment> payments;
  List<Kas> kas;
  int64_t kasAwal = 0;
  int64_t kasAkhir = 0;
  List<Setoran> setoran;
};
template <>
struct Codec<Arsip> {
  using T = Arsip;
  static constexpr auto fields = std::make_tuple(
      field("ta", &T::ta), field("settings", &T::settings), field("classes", &T::classes),
      field("fees", &T::fees), field("payments", &T::payments), field("kas", &T::kas),
      field("kasAwal", &T::kasAwal), field("kasAkhir", &T::kasAkhir),
      field("setoran", &T::setoran));
};

// One row of the archive list.
struct ArsipTahun {
  std::string ta, berkas;
  int64_t kuitansi = 0, kas = 0, kasAkhir = 0, ukuran = 0;
};
template <>
struct Codec<ArsipTahun> {
  using T = ArsipTahun;
  static constexpr auto fields = std::make_tuple(
      field("ta", &T::ta), field("berkas", &T::berkas), field("kuitansi", &T::kuitansi),
      field("kas", &T::kas), field("kasAkhir", &T::kasAkhir), field("ukuran", &T::ukuran));
};

// The archive file as the year closing writes it; keys in ascending order.
struct BerkasArsip {
  Map<AbsenHari> absensi;  // the closed year's attendance
  List<Class> classes;
  List<Fee> fees;
  List<Guru> guru;
  List<Kas> kas;  // entries of the closed year, cancelled ones included
  int64_t kasAkhir = 0;
  int64_t kasAwal = 0;
  List<Payment> payments;  // receipts of the closed year, cancelled ones included
  List<Pengingat> pengingat;  // the closed year's reminders (left out when none)
  List<Setoran> setoran;   // daily closings of the closed year; left out when none
  Settings settings;
  std::string ta;
};
template <>
struct Codec<BerkasArsip> {
  using T = BerkasArsip;
  static constexpr auto fields = std::make_tuple(
      field("absensi", &T::absensi), field("classes", &T::classes), field("fees", &T::fees),
      field("guru", &T::guru), field("kas", &T::kas), field("kasAkhir", &T::kasAkhir),
      field("kasAwal", &T::kasAwal), field("payments", &T::payments),
      field("pengingat", &T::pengingat, true), field("setoran", &T::setoran, true),
      field("settings", &T::settings), field("ta", &T::ta));
};

// "kuitansi-2025-2026.json" for "2025/2026"; "" for any text that is not a school
// year YYYY/YYYY (isTahunAjaran), which never names a file: on Windows "\" and ":"
// would lead outside arsip\ or into a stream of another file.
std::string namaBerkasArsip(std::string_view ta);
// Writes arsip/<namaBerkasArsip(a.ta)> (one space of indent) through a temporary file
// (atomicWrite, synced), creating the folder if needed. Returns "" or the message of
// the step that failed: "tahun ajaran ... tidak bisa menjadi nama arsip", "gagal
// membuat folder arsip: ...", "gagal menulis arsip: ..." or "gagal menyimpan arsip:
// ..." (the rename). Does not set an older archive of the same year aside; the caller
// does that first.
std::string tulisArsip(const std::string& dataDir, const BerkasArsip& a);

// The entries of audit/<bulan>.log, newest first, at most `limit` when limit > 0.
// A month text that is not YYYY-MM, a missing file or undecodable lines give fewer
// entries, never an error.
List<Audit> bacaAudit(const std::string& dataDir, std::string_view bulan, int64_t limit);
// The archive list, latest school year first; empty when there is no arsip folder.
List<ArsipTahun> daftarArsip(const std::string& dataDir);
// Reads the archive of a school year into out. Returns "" or the error text.
std::string bacaArsip(const std::string& dataDir, std::string_view ta, Arsip& out);

}  // namespace pundira
