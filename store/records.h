// Every record of the data file, each beside the table of its JSON keys (written in
// this order) and the limits a request body must keep (see base/codec.h). Records
// are plain values; the one Store is guarded by the global store lock of the request
// frame, and nothing here locks.
#pragma once
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/codec.h"

namespace pundira {

// The reminder texts of the three steps (placeholders such as {nama} are filled by
// the client) and the days that must pass between two reminders to one student.
struct SetelanPengingat {
  List<std::string> teks;
  int64_t jedaHari = 0;
};
template <>
struct Codec<SetelanPengingat> {
  using T = SetelanPengingat;
  static constexpr auto fields = std::make_tuple(
      field("teks", &T::teks).limit(3, "Teks pengingat"), field("jedaHari", &T::jedaHari));
};

struct Settings {
  std::string nama, npsn, alamat, kota, telp, ta, taStart, bendahara, rekening, tema, logo, foto;
  int64_t imgV = 0;
  std::string kertas;
  int64_t kasAwal = 0;
  List<std::string> kasKat;
  int64_t ppdbBiaya = 0;
  std::string kepsek, nipKepsek;  // the head of school who signs "Mengetahui"
  std::optional<SetelanPengingat> pengingat;  // absent until an admin saves texts
};
template <>
struct Codec<Settings> {
  using T = Settings;
  static constexpr auto fields = std::make_tuple(
      field("nama", &T::nama), field("npsn", &T::npsn, true), field("alamat", &T::alamat),
      field("kota", &T::kota), field("telp", &T::telp), field("ta", &T::ta),
      field("taStart", &T::taStart), field("bendahara", &T::bendahara),
      field("rekening", &T::rekening), field("tema", &T::tema), field("logo", &T::logo, true),
      field("foto", &T::foto, true), field("imgV", &T::imgV), field("kertas", &T::kertas, true),
      field("kasAwal", &T::kasAwal),
      field("kasKat", &T::kasKat, true).limit(100, "Kategori kas"),
      field("ppdbBiaya", &T::ppdbBiaya), field("pengingat", &T::pengingat, true),
      field("kepsek", &T::kepsek, true).limit(200, "Nama kepala sekolah"),
      field("nipKepsek", &T::nipKepsek, true).limit(40, "NIP kepala sekolah"));
};

struct Class {
  int64_t id = 0;
  std::string nama;
  int64_t spp = 0;
};
template <>
struct Codec<Class> {
  using T = Class;
  static constexpr auto fields =
      std::make_tuple(field("id", &T::id), field("nama", &T::nama), field("spp", &T::spp));
};

// A fee type billed once per school year.
struct Fee {
  int64_t id = 0;
  std::string nama;
  int64_t tarif = 0;
  List<int64_t> kelas;  // empty: every class
  // The school-year month (1..12) from which the fee is owed; 0: from the start.
  int64_t jatuhTempo = 0;
};
template <>
struct Codec<Fee> {
  using T = Fee;
  static constexpr auto fields = std::make_tuple(
      field("id", &T::id), field("nama", &T::nama), field("tarif", &T::tarif),
      field("kelas", &T::kelas).limit(500, "Kelas jenis pembayaran"),
      field("jatuhTempo", &T::jatuhTempo, true));
};

struct Student {
  int64_t id = 0;
  std::string nis, nama;
  int64_t kelasId = 0;
  std::string wali, wa, status;
  int64_t mulai = 0, potongan = 0;
  std::string ketPotongan;
  int64_t tunggakanLama = 0;
  std::string catatan;
  IdMap<int64_t> override;  // fee id -> amount billed this year in place of the tarif
  std::string tundaSampai;  // reminders wait until this date (YYYY-MM-DD) has passed
};
template <>
struct Codec<Student> {
  using T = Student;
  static constexpr auto fields = std::make_tuple(
      field("id", &T::id), field("nis", &T::nis), field("nama", &T::nama),
      field("kelasId", &T::kelasId), field("wali", &T::wali), field("wa", &T::wa),
      field("status", &T::status), field("mulai", &T::mulai), field("potongan", &T::potongan),
      field("ketPotongan", &T::ketPotongan), field("tunggakanLama", &T::tunggakanLama),
      field("catatan", &T::catatan),
      field("override", &T::override, true).limit(300, "Tagihan khusus siswa"),
      field("tundaSampai", &T::tundaSampai, true));
};

struct Item {
  std::string jenis;  // "spp", "fee" or "lama"
  int64_t feeId = 0, bulan = 0, jumlah = 0;
};
template <>
struct Codec<Item> {
  using T = Item;
  static constexpr auto fields =
      std::make_tuple(field("jenis", &T::jenis), field("feeId", &T::feeId, true),
                      field("bulan", &T::bulan, true), field("jumlah", &T::jumlah));
};

// The stamp on a cancelled receipt, cash-book entry or savings transaction.
struct Void {
  std::string oleh, waktu, alasan;
};
template <>
struct Codec<Void> {
  using T = Void;
  static constexpr auto fields = std::make_tuple(field("oleh", &T::oleh),
                                                 field("waktu", &T::waktu), field("alasan", &T::alasan));
};

struct Payment {
  int64_t id = 0;
  std::string no, tgl, waktu;
  int64_t studentId = 0;
  List<Item> items;
  int64_t total = 0;
  std::string metode, catatan;
  int64_t userId = 0;
  std::string userNama, ta;
  std::optional<Void> batal;
  std::string idem;
  bool lebih = false;
  int64_t cetak = 0;
  // What the student still owed right after this payment (the months due that day,
  // fee types and old arrears), as printed on the receipt; absent on receipts made
  // before it was kept.
  std::optional<int64_t> sisaSetelah;
};
template <>
struct Codec<Payment> {
  using T = Payment;
  static constexpr auto fields = std::make_tuple(
      field("id", &T::id), field("no", &T::no), field("tgl", &T::tgl), field("waktu", &T::waktu),
      field("studentId", &T::studentId), field("items", &T::items).limit(500, "Item pembayaran"),
      field("total", &T::total),
      field("metode", &T::metode), field("catatan", &T::catatan), field("userId", &T::userId),
      field("userNama", &T::userNama), field("ta", &T::ta), field("batal", &T::batal, true),
      field("idem", &T::idem, true), field("lebih", &T::lebih, true),
      field("cetak", &T::cetak, true), field("sisaSetelah", &T::sisaSetelah, true));
};

struct Kas {
  int64_t id = 0;
  std::string no, tgl, jenis, kategori, ket;
  int64_t jumlah = 0, userId = 0;
  std::string userNama, waktu, ta;
  std::optional<Void> batal;
};
template <>
struct Codec<Kas> {
  using T = Kas;
  static constexpr auto fields = std::make_tuple(
      field("id", &T::id), field("no", &T::no), field("tgl", &T::tgl), field("jenis", &T::jenis),
      field("kategori", &T::kategori), field("ket", &T::ket), field("jumlah", &T::jumlah),
      field("userId", &T::userId), field("userNama", &T::userNama), field("waktu", &T::waktu),
      field("ta", &T::ta), field("batal", &T::batal, true));
};

struct Tab {
  int64_t id = 0;
  std::string no, tgl;
  int64_t studentId = 0;
  std::string jenis;  // "setor" or "tarik"
  int64_t jumlah = 0;
  std::string ket;
  int64_t userId = 0;
  std::string userNama, waktu;
  std::optional<Void> batal;
};
template <>
struct Codec<Tab> {
  using T = Tab;
  static constexpr auto fields = std::make_tuple(
      field("id", &T::id), field("no", &T::no), field("tgl", &T::tgl),
      field("studentId", &T::studentId), field("jenis", &T::jenis), field("jumlah", &T::jumlah),
      field("ket", &T::ket), field("userId", &T::userId), field("userNama", &T::userNama),
      field("waktu", &T::waktu), field("batal", &T::batal, true));
};

// A cashier's closing of one day: the change float, the notes and coins counted,
// the cash the server's own receipts say that cashier took that day, and the
// difference. One per cashier and day, unless an administrator cancelled it.
struct Setoran {
  int64_t id = 0;
  std::string no, tgl;
  int64_t userId = 0;
  std::string userNama;
  int64_t modalAwal = 0;
  Map<int64_t> hitungan;  // denomination (decimal text) -> pieces counted
  int64_t tunai = 0;      // the cashier's valid cash receipts dated tgl, when closed
  int64_t selisih = 0;    // counted - modalAwal - tunai
  std::string catatan, waktu, ta;
  std::optional<Void> batal;
};
template <>
struct Codec<Setoran> {
  using T = Setoran;
  static constexpr auto fields = std::make_tuple(
      field("id", &T::id), field("no", &T::no), field("tgl", &T::tgl),
      field("userId", &T::userId), field("userNama", &T::userNama),
      field("modalAwal", &T::modalAwal),
      field("hitungan", &T::hitungan).limit(20, "Pecahan uang"), field("tunai", &T::tunai),
      field("selisih", &T::selisih), field("catatan", &T::catatan).limit(1000, "Catatan"),
      field("waktu", &T::waktu), field("ta", &T::ta), field("batal", &T::batal, true));
};

struct Guru {
  int64_t id = 0;
  std::string nama, mapel;
  bool aktif = false;
};
template <>
struct Codec<Guru> {
  using T = Guru;
  static constexpr auto fields = std::make_tuple(field("id", &T::id), field("nama", &T::nama),
                                                 field("mapel", &T::mapel), field("aktif", &T::aktif));
};

// The attendance of one day.
struct AbsenHari {
  List<int64_t> kelas;       // classes whose attendance was taken, ascending
  IdMap<std::string> s;      // student id -> "S", "I" or "A"
  bool guruIsi = false;
  IdMap<std::string> g;      // teacher id -> code
  std::string oleh;
};
template <>
struct Codec<AbsenHari> {
  using T = AbsenHari;
  static constexpr auto fields =
      std::make_tuple(field("kelas", &T::kelas), field("s", &T::s), field("guruIsi", &T::guruIsi),
                      field("g", &T::g), field("oleh", &T::oleh, true));
};

struct Pendaftar {
  int64_t id = 0;
  std::string no, tgl, nama, jk, asal, wali, wa;
  int64_t kelasId = 0;
  std::string status;
  int64_t bayar = 0;
  std::string catatan;
  int64_t studentId = 0;
  std::string userNama;
};
template <>
struct Codec<Pendaftar> {
  using T = Pendaftar;
  static constexpr auto fields = std::make_tuple(
      field("id", &T::id), field("no", &T::no), field("tgl", &T::tgl), field("nama", &T::nama),
      field("jk", &T::jk), field("asal", &T::asal), field("wali", &T::wali), field("wa", &T::wa),
      field("kelasId", &T::kelasId), field("status", &T::status), field("bayar", &T::bayar),
      field("catatan", &T::catatan), field("studentId", &T::studentId, true),
      field("userNama", &T::userNama));
};

struct User {
  int64_t id = 0;
  std::string nama, username, role;
  bool aktif = false;
  std::string salt, hash;
};
template <>
struct Codec<User> {
  using T = User;
  static constexpr auto fields = std::make_tuple(
      field("id", &T::id), field("nama", &T::nama), field("username", &T::username),
      field("role", &T::role), field("aktif", &T::aktif), field("salt", &T::salt, true),
      field("hash", &T::hash, true));
};

struct Audit {
  std::string waktu, oleh, aksi;
};
template <>
struct Codec<Audit> {
  using T = Audit;
  static constexpr auto fields = std::make_tuple(field("waktu", &T::waktu),
                                                 field("oleh", &T::oleh), field("aksi", &T::aksi));
};

// One reminder of a student's arrears, sent by WhatsApp ("wa") or as a printed letter
// ("surat"), with the arrears as the server counted them at that moment.
struct Pengingat {
  int64_t id = 0, studentId = 0;
  std::string tgl, waktu;
  int64_t tahap = 0;  // 1, 2 or 3: how firm the text was
  std::string via;
  int64_t total = 0, userId = 0;
  std::string userNama;
};
template <>
struct Codec<Pengingat> {
  using T = Pengingat;
  static constexpr auto fields = std::make_tuple(
      field("id", &T::id), field("studentId", &T::studentId), field("tgl", &T::tgl),
      field("waktu", &T::waktu), field("tahap", &T::tahap), field("via", &T::via),
      field("total", &T::total), field("userId", &T::userId), field("userNama", &T::userNama));
};

// The identity and revision of the data set.
struct DataMeta {
  std::string id;
  int64_t rev = 0;
  std::string diubah, pc;
};
template <>
struct Codec<DataMeta> {
  using T = DataMeta;
  static constexpr auto fields = std::make_tuple(field("id", &T::id), field("rev", &T::rev),
                                                 field("diubah", &T::diubah), field("pc", &T::pc));
};

// The whole data file. Only ever touched under the global store lock.
struct Store {
  Settings settings;
  List<Class> classes;
  List<Fee> fees;
  List<Student> students;
  List<Payment> payments;  // receipts of the current school year
  List<Kas> kas;
  List<Tab> tabungan;
  List<Guru> guru;
  Map<AbsenHari> absensi;  // by date
  List<Pendaftar> ppdb;
  List<Pengingat> pengingat;  // this school year's reminders, newest last
  List<User> users;
  List<Setoran> setoran;  // daily closings of the current school year
  Map<int64_t> seq;  // last number issued per numbering series
  int64_t nextId = 1;
  List<Audit> audit;  // newest 300, oldest first
  int64_t version = 0;
  DataMeta meta;

  // Issues a record id: the one counter shared by every kind of record. A counter at
  // its limit (only a hand-edited file gets there) throws rather than wrap; the
  // request frame answers 500 and rolls back.
  int64_t id() {
    if (nextId == std::numeric_limits<int64_t>::max()) throw std::overflow_error("nomor id habis");
    return nextId++;
  }
  // Absent top-level lists and maps become empty; nothing else changes.
  void rapikan();
};
template <>
struct Codec<Store> {
  using T = Store;
  static constexpr auto fields = std::make_tuple(
      field("settings", &T::settings), field("classes", &T::classes), field("fees", &T::fees),
      field("students", &T::students), field("payments", &T::payments), field("kas", &T::kas),
      field("tabungan", &T::tabungan), field("guru", &T::guru), field("absensi", &T::absensi),
      field("ppdb", &T::ppdb), field("pengingat", &T::pengingat, true),
      field("users", &T::users), field("setoran", &T::setoran, true), field("seq", &T::seq),
      field("nextId", &T::nextId), field("audit", &T::audit), field("version", &T::version),
      field("meta", &T::meta));
};

}  // namespace pundira
