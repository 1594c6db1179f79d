// Handlers of the optional modules: cash book, savings, attendance, admission, with
// the bodies they take.
#pragma once
#include "api/frame.h"

namespace pundira {

// /api/kas/atur: the opening balance and the spending categories.
struct KasAturReq {
  int64_t awal = 0;
  List<std::string> kat;
};
template <>
struct Codec<KasAturReq> {
  using T = KasAturReq;
  static constexpr auto fields =
      std::make_tuple(field("awal", &T::awal), field("kat", &T::kat).limit(100, "Kategori kas"));
};

// /api/absensi and /api/absensi/guru: one day's absences.
struct AbsensiReq {
  std::string tgl;
  int64_t kelasId = 0;
  Map<std::string> status;  // student or teacher id (decimal text) -> code
};
template <>
struct Codec<AbsensiReq> {
  using T = AbsensiReq;
  static constexpr auto fields = std::make_tuple(
      field("tgl", &T::tgl).limit(kTeksPendek, "Tanggal"), field("kelasId", &T::kelasId),
      field("status", &T::status).limit(5000, "Daftar kehadiran"));
};

// /api/guru: the whole teacher list.
struct GuruReq {
  List<Guru> guru;
};
template <>
struct Codec<GuruReq> {
  using T = GuruReq;
  static constexpr auto fields =
      std::make_tuple(field("guru", &T::guru).limit(1000, "Daftar guru"));
};

// /api/ppdb/bayar: an admission fee payment.
struct PpdbBayarReq {
  int64_t id = 0, jumlah = 0;
};
template <>
struct Codec<PpdbBayarReq> {
  using T = PpdbBayarReq;
  static constexpr auto fields = std::make_tuple(field("id", &T::id), field("jumlah", &T::jumlah));
};

// /api/ppdb/atur: the admission fee.
struct PpdbAturReq {
  int64_t biaya = 0;
};
template <>
struct Codec<PpdbAturReq> {
  using T = PpdbAturReq;
  static constexpr auto fields = std::make_tuple(field("biaya", &T::biaya));
};

// /api/ppdb/jadi: an accepted applicant becomes a student.
struct PpdbJadiReq {
  int64_t id = 0;
  std::string nis;
  int64_t kelasId = 0;
};
template <>
struct Codec<PpdbJadiReq> {
  using T = PpdbJadiReq;
  static constexpr auto fields =
      std::make_tuple(field("id", &T::id), field("nis", &T::nis).limit(kTeksPendek, "NIS"),
                      field("kelasId", &T::kelasId));
};

Reply hKas(Ctx& c, Kas& k);                  // /api/kas
Reply hKasVoid(Ctx& c, BatalReq& in);        // /api/kas/void
Reply hKasAtur(Ctx& c, KasAturReq& in);      // /api/kas/atur
Reply hTabungan(Ctx& c, Tab& t);             // /api/tabungan
Reply hTabunganVoid(Ctx& c, BatalReq& in);   // /api/tabungan/void
Reply hAbsensi(Ctx& c, AbsensiReq& in);      // /api/absensi
Reply hAbsensiGuru(Ctx& c, AbsensiReq& in);  // /api/absensi/guru
Reply hGuru(Ctx& c, GuruReq& in);            // /api/guru
Reply hPpdb(Ctx& c, Pendaftar& in);          // /api/ppdb
Reply hPpdbBayar(Ctx& c, PpdbBayarReq& in);  // /api/ppdb/bayar
Reply hPpdbJadi(Ctx& c, PpdbJadiReq& in);    // /api/ppdb/jadi
Reply hPpdbDelete(Ctx& c, IdReq& in);        // /api/ppdb/delete
Reply hPpdbAtur(Ctx& c, PpdbAturReq& in);    // /api/ppdb/atur

}  // namespace pundira
