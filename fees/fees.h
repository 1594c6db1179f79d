// Handlers of the fee office: the state snapshot, students, payments, settings,
// closing the school year and reminders of arrears, with the bodies they take. Accounting itself is in
// fees/accounting.h.
#pragma once
#include "api/frame.h"

namespace pundira {

// The Drive backup's freshness as the snapshot carries it ("cadangan").
struct RingkasCadangan {
  bool aktif = false;
  bool basi = false;
  int64_t hari = 0;
  std::string lastOK;
};
template <>
struct Codec<RingkasCadangan> {
  using T = RingkasCadangan;
  static constexpr auto fields =
      std::make_tuple(field("aktif", &T::aktif), field("basi", &T::basi), field("hari", &T::hari),
                      field("lastOK", &T::lastOK, true));
};
// Where the snapshot gets that summary: given once at start-up, before serving, by
// whatever runs the backup. Without one the backup is not connected. Called with or
// without Db::mu held.
using SumberCadangan = std::function<RingkasCadangan()>;
void pasangSumberCadangan(SumberCadangan sumber);

// /api/settings: the school's particulars and both lists, replaced in one step.
struct SettingsReq {
  Settings settings;
  List<Class> classes;
  List<Fee> fees;
};
template <>
struct Codec<SettingsReq> {
  using T = SettingsReq;
  static constexpr auto fields = std::make_tuple(
      field("settings", &T::settings), field("classes", &T::classes).limit(500, "Daftar kelas"),
      field("fees", &T::fees).limit(300, "Daftar jenis pembayaran"));
};

// /api/closeyear: the new school year and where each class moves up to.
struct TutupReq {
  std::string ta, taStart;
  Map<int64_t> naik;  // class id (decimal text) -> class id to move to, 0 = graduate
};
template <>
struct Codec<TutupReq> {
  using T = TutupReq;
  static constexpr auto fields =
      std::make_tuple(field("ta", &T::ta).limit(kTeksPendek, "Tahun ajaran"),
                      field("taStart", &T::taStart).limit(kTeksPendek, "Bulan awal tahun ajaran"),
                      field("naik", &T::naik).limit(500, "Daftar naik kelas"));
};

// One row of a student import. The optional keys count as not given when absent or
// null. `baris` is the row's number in the spreadsheet it came from, which refusals
// name (0: the row's place in the list, from 1).
struct BarisImpor {
  std::string nis, nama, kelas;
  std::optional<std::string> wali, wa;
  std::optional<int64_t> potongan, lama;
  int64_t baris = 0;
};
template <>
struct Codec<BarisImpor> {
  using T = BarisImpor;
  static constexpr auto fields =
      std::make_tuple(field("nis", &T::nis).limit(kTeksPendek, "NIS"),
                      field("nama", &T::nama).limit(kTeksPendek, "Nama siswa"),
                      field("kelas", &T::kelas).limit(kTeksPendek, "Kelas"),
                      field("wali", &T::wali).limit(kTeksPendek, "Nama wali"),
                      field("wa", &T::wa).limit(kTeksPendek, "Nomor WA"),
                      field("potongan", &T::potongan), field("lama", &T::lama),
                      field("baris", &T::baris));
};
struct ImporReq {
  List<BarisImpor> rows;
};
template <>
struct Codec<ImporReq> {
  static constexpr auto fields =
      std::make_tuple(field("rows", &ImporReq::rows).limit(20000, "Baris impor"));
};

// /api/pengingat: one reminder sent to a student's guardian.
struct PengingatReq {
  int64_t studentId = 0, tahap = 0;
  std::string via;  // "wa" or "surat"
};
template <>
struct Codec<PengingatReq> {
  using T = PengingatReq;
  static constexpr auto fields = std::make_tuple(
      field("studentId", &T::studentId), field("tahap", &T::tahap),
      field("via", &T::via).limit(10, "Cara kirim pengingat"));
};

// /api/pengingat/tunda: reminders to a student wait until a date ("" ends the wait).
struct TundaReq {
  int64_t studentId = 0;
  std::string sampai;
};
template <>
struct Codec<TundaReq> {
  using T = TundaReq;
  static constexpr auto fields =
      std::make_tuple(field("studentId", &T::studentId),
                      field("sampai", &T::sampai).limit(20, "Tanggal tunda"));
};

// The school's reminder settings, or the defaults while none were saved.
SetelanPengingat setelanPengingat(const Settings& st);
// What the settings request may hold: 3 texts of at most kTeksPengingatMaks
// characters, and a pause of 1 to kJedaMaks days.
inline constexpr size_t kTeksPengingatMaks = 2000;
inline constexpr int64_t kJedaMaks = 90;
// The furthest a reminder can be put off: so many days after today.
inline constexpr int64_t kTundaMaks = 90;

Reply hState(Ctx& c);  // /api/state
// What /api/state's answer depends on, for its ETag: the store's version, the user,
// the query, the day and the backup summary.
std::string tagState(const TagFacts& f);
Reply hStudent(Ctx& c, Student& st);           // /api/student
Reply hStudentDelete(Ctx& c, IdReq& r);        // /api/student/delete
Reply hStudentsImport(Ctx& c, ImporReq& req);  // /api/students/import
Reply hPayment(Ctx& c, Payment& p);            // /api/payment
Reply hPaymentCetak(Ctx& c, IdReq& r);         // /api/payment/cetak
Reply hPaymentVoid(Ctx& c, BatalReq& r);       // /api/payment/void
Reply hSettings(Ctx& c, SettingsReq& in);      // /api/settings
Reply hCloseYear(Ctx& c, TutupReq& in);        // /api/closeyear
// /api/closeyear/pratinjau: what closing the year now would carry into the next, per
// class and in all, worked out as the closing works it out (every month of the year
// counted), and how much of it is SPP not yet due today.
Reply hCloseYearPratinjau(Ctx& c);
Reply hPengingat(Ctx& c, PengingatReq& r);     // /api/pengingat
Reply hPengingatTunda(Ctx& c, TundaReq& r);    // /api/pengingat/tunda

}  // namespace pundira
