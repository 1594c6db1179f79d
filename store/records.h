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

// Text limits, in characters: names and other short texts (classes, categories,
// methods, numbers, codes), and notes, reasons and descriptions. A text of a record
// that comes in through a request or a restore longer than its limit is refused
// with the field's name ("Keterangan terlalu panjang (maksimal 1000 huruf).").
inline constexpr size_t kTeksPendek = 200;
inline constexpr size_t kTeksPanjang = 1000;
// A picture's data URL (the logo and the photo), in characters.
inline constexpr size_t kGambarMaks = 900000;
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
  // The pictures are held to kGambarMaks by the settings route, with its own message.
  static constexpr auto fields = std::make_tuple(
      field("nama", &T::nama).limit(kTeksPendek, "Nama sekolah"),
      field("npsn", &T::npsn, true).limit(kTeksPendek, "NPSN"),
      field("alamat", &T::alamat).limit(kTeksPanjang, "Alamat"),
      field("kota", &T::kota).limit(kTeksPendek, "Kota"),
      field("telp", &T::telp).limit(kTeksPendek, "Telepon"),
      field("ta", &T::ta).limit(kTeksPendek, "Tahun ajaran"),
      field("taStart", &T::taStart).limit(kTeksPendek, "Bulan awal tahun ajaran"),
      field("bendahara", &T::bendahara).limit(kTeksPendek, "Nama bendahara"),
      field("rekening", &T::rekening).limit(kTeksPanjang, "Rekening"),
      field("tema", &T::tema).limit(kTeksPendek, "Tema"), field("logo", &T::logo, true),
      field("foto", &T::foto, true), field("imgV", &T::imgV),
      field("kertas", &T::kertas, true).limit(kTeksPendek, "Kertas"), field("kasAwal", &T::kasAwal),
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
      std::make_tuple(field("id", &T::id), field("nama", &T::nama).limit(kTeksPendek, "Nama kelas"),
                      field("spp", &T::spp));
  static constexpr std::string_view jenis = "kelas";
  static std::string periksa(const T& v);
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
      field("id", &T::id), field("nama", &T::nama).limit(kTeksPendek, "Nama jenis pembayaran"),
      field("tarif", &T::tarif), field("kelas", &T::kelas).limit(500, "Kelas jenis pembayaran"),
      field("jatuhTempo", &T::jatuhTempo, true));
  static constexpr std::string_view jenis = "jenis pembayaran";
  static std::string periksa(const T& v);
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
      field("id", &T::id), field("nis", &T::nis).limit(kTeksPendek, "NIS"),
      field("nama", &T::nama).limit(kTeksPendek, "Nama siswa"), field("kelasId", &T::kelasId),
      field("wali", &T::wali).limit(kTeksPendek, "Nama wali"),
      field("wa", &T::wa).limit(kTeksPendek, "Nomor WA"),
      field("status", &T::status).limit(kTeksPendek, "Status siswa"), field("mulai", &T::mulai),
      field("potongan", &T::potongan),
      field("ketPotongan", &T::ketPotongan).limit(kTeksPanjang, "Keterangan potongan"),
      field("tunggakanLama", &T::tunggakanLama),
      field("catatan", &T::catatan).limit(kTeksPanjang, "Catatan siswa"),
      field("override", &T::override, true).limit(300, "Tagihan khusus siswa"),
      field("tundaSampai", &T::tundaSampai, true).limit(kTeksPendek, "Tunda sampai"));
  static constexpr std::string_view jenis = "siswa";
  static std::string periksa(const T& v);
};

struct Item {
  std::string jenis;  // "spp", "fee" or "lama"
  int64_t feeId = 0, bulan = 0, jumlah = 0;
};
template <>
struct Codec<Item> {
  using T = Item;
  static constexpr auto fields = std::make_tuple(
      field("jenis", &T::jenis).limit(kTeksPendek, "Jenis item"), field("feeId", &T::feeId, true),
      field("bulan", &T::bulan, true), field("jumlah", &T::jumlah));
};

// The stamp on a cancelled receipt, cash-book entry or savings transaction.
struct Void {
  std::string oleh, waktu, alasan;
};
template <>
struct Codec<Void> {
  using T = Void;
  static constexpr auto fields =
      std::make_tuple(field("oleh", &T::oleh).limit(kTeksPendek, "Nama pembatal"),
                      field("waktu", &T::waktu).limit(kTeksPendek, "Waktu pembatalan"),
                      field("alasan", &T::alasan).limit(kTeksPanjang, "Alasan pembatalan"));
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
      field("id", &T::id), field("no", &T::no).limit(kTeksPendek, "Nomor kuitansi"),
      field("tgl", &T::tgl).limit(kTeksPendek, "Tanggal"),
      field("waktu", &T::waktu).limit(kTeksPendek, "Waktu"), field("studentId", &T::studentId),
      field("items", &T::items).limit(500, "Item pembayaran"), field("total", &T::total),
      field("metode", &T::metode).limit(kTeksPendek, "Cara bayar"),
      field("catatan", &T::catatan).limit(kTeksPanjang, "Catatan pembayaran"),
      field("userId", &T::userId),
      field("userNama", &T::userNama).limit(kTeksPendek, "Nama petugas"),
      field("ta", &T::ta).limit(kTeksPendek, "Tahun ajaran"), field("batal", &T::batal, true),
      field("idem", &T::idem, true).limit(kTeksPendek, "Kunci kiriman"),
      field("lebih", &T::lebih, true), field("cetak", &T::cetak, true),
      field("sisaSetelah", &T::sisaSetelah, true));
  static constexpr std::string_view jenis = "kuitansi";
  static std::string periksa(const T& v);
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
      field("id", &T::id), field("no", &T::no).limit(kTeksPendek, "Nomor kas"),
      field("tgl", &T::tgl).limit(kTeksPendek, "Tanggal"),
      field("jenis", &T::jenis).limit(kTeksPendek, "Jenis kas"),
      field("kategori", &T::kategori).limit(kTeksPendek, "Kategori"),
      field("ket", &T::ket).limit(kTeksPanjang, "Keterangan"), field("jumlah", &T::jumlah),
      field("userId", &T::userId),
      field("userNama", &T::userNama).limit(kTeksPendek, "Nama petugas"),
      field("waktu", &T::waktu).limit(kTeksPendek, "Waktu"),
      field("ta", &T::ta).limit(kTeksPendek, "Tahun ajaran"), field("batal", &T::batal, true));
  static constexpr std::string_view jenis = "catatan kas";
  static std::string periksa(const T& v);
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
      field("id", &T::id), field("no", &T::no).limit(kTeksPendek, "Nomor tabungan"),
      field("tgl", &T::tgl).limit(kTeksPendek, "Tanggal"), field("studentId", &T::studentId),
      field("jenis", &T::jenis).limit(kTeksPendek, "Jenis tabungan"), field("jumlah", &T::jumlah),
      field("ket", &T::ket).limit(kTeksPanjang, "Keterangan"), field("userId", &T::userId),
      field("userNama", &T::userNama).limit(kTeksPendek, "Nama petugas"),
      field("waktu", &T::waktu).limit(kTeksPendek, "Waktu"), field("batal", &T::batal, true));
  static constexpr std::string_view jenis = "transaksi tabungan";
  static std::string periksa(const T& v);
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
      field("id", &T::id), field("no", &T::no).limit(kTeksPendek, "Nomor setoran"),
      field("tgl", &T::tgl).limit(kTeksPendek, "Tanggal"), field("userId", &T::userId),
      field("userNama", &T::userNama).limit(kTeksPendek, "Nama petugas"),
      field("modalAwal", &T::modalAwal),
      field("hitungan", &T::hitungan).limit(20, "Pecahan uang"), field("tunai", &T::tunai),
      field("selisih", &T::selisih),
      field("catatan", &T::catatan).limit(kTeksPanjang, "Catatan setoran"),
      field("waktu", &T::waktu).limit(kTeksPendek, "Waktu"),
      field("ta", &T::ta).limit(kTeksPendek, "Tahun ajaran"), field("batal", &T::batal, true));
  static constexpr std::string_view jenis = "setoran";
  static std::string periksa(const T& v);
};

struct Guru {
  int64_t id = 0;
  std::string nama, mapel;
  bool aktif = false;
};
template <>
struct Codec<Guru> {
  using T = Guru;
  static constexpr auto fields = std::make_tuple(
      field("id", &T::id), field("nama", &T::nama).limit(kTeksPendek, "Nama guru"),
      field("mapel", &T::mapel).limit(kTeksPendek, "Mata pelajaran"), field("aktif", &T::aktif));
  static constexpr std::string_view jenis = "guru";
  static std::string periksa(const T& v);
};

// The attendance of one day.
struct AbsenHari {
  List<int64_t> kelas;   // classes whose attendance was taken, ascending
  IdMap<std::string> s;  // student id -> "S", "I" or "A"
  bool guruIsi = false;
  IdMap<std::string> g;  // teacher id -> code
  std::string oleh;
};
template <>
struct Codec<AbsenHari> {
  using T = AbsenHari;
  static constexpr auto fields =
      std::make_tuple(field("kelas", &T::kelas).limit(500, "Kelas absensi"),
                      field("s", &T::s).limit(100000, "Absensi siswa"),
                      field("guruIsi", &T::guruIsi), field("g", &T::g).limit(300, "Absensi guru"),
                      field("oleh", &T::oleh, true).limit(kTeksPendek, "Nama petugas"));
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
      field("id", &T::id), field("no", &T::no).limit(kTeksPendek, "Nomor pendaftaran"),
      field("tgl", &T::tgl).limit(kTeksPendek, "Tanggal"),
      field("nama", &T::nama).limit(kTeksPendek, "Nama pendaftar"),
      field("jk", &T::jk).limit(kTeksPendek, "Jenis kelamin"),
      field("asal", &T::asal).limit(kTeksPendek, "Asal sekolah"),
      field("wali", &T::wali).limit(kTeksPendek, "Nama wali"),
      field("wa", &T::wa).limit(kTeksPendek, "Nomor WA"), field("kelasId", &T::kelasId),
      field("status", &T::status).limit(kTeksPendek, "Status pendaftar"), field("bayar", &T::bayar),
      field("catatan", &T::catatan).limit(kTeksPanjang, "Catatan pendaftar"),
      field("studentId", &T::studentId, true),
      field("userNama", &T::userNama).limit(kTeksPendek, "Nama petugas"));
  static constexpr std::string_view jenis = "pendaftar";
  static std::string periksa(const T& v);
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
      field("id", &T::id), field("nama", &T::nama).limit(kTeksPendek, "Nama"),
      field("username", &T::username).limit(kTeksPendek, "Nama pengguna"),
      field("role", &T::role).limit(kTeksPendek, "Peran"), field("aktif", &T::aktif),
      field("salt", &T::salt, true).limit(kTeksPendek, "Garam sandi"),
      field("hash", &T::hash, true).limit(kTeksPendek, "Sandi tersimpan"));
  static constexpr std::string_view jenis = "pengguna";
  static std::string periksa(const T& v);
};

struct Audit {
  std::string waktu, oleh, aksi;
};
// What one audit entry says at most, in characters; Db::audit cuts a longer text.
inline constexpr size_t kAksiMaks = 2000;
template <>
struct Codec<Audit> {
  using T = Audit;
  static constexpr auto fields =
      std::make_tuple(field("waktu", &T::waktu).limit(kTeksPendek, "Waktu audit"),
                      field("oleh", &T::oleh).limit(kTeksPendek, "Nama di audit"),
                      field("aksi", &T::aksi).limit(kAksiMaks, "Catatan audit"));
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
      field("id", &T::id), field("studentId", &T::studentId),
      field("tgl", &T::tgl).limit(kTeksPendek, "Tanggal"),
      field("waktu", &T::waktu).limit(kTeksPendek, "Waktu"), field("tahap", &T::tahap),
      field("via", &T::via).limit(kTeksPendek, "Cara pengingat"), field("total", &T::total),
      field("userId", &T::userId), field("userNama", &T::userNama).limit(kTeksPendek, "Nama petugas"));
  static constexpr std::string_view jenis = "pengingat";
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
  static constexpr auto fields =
      std::make_tuple(field("id", &T::id).limit(kTeksPendek, "Kode data"), field("rev", &T::rev),
                      field("diubah", &T::diubah).limit(kTeksPendek, "Waktu ubah"),
                      field("pc", &T::pc).limit(kTeksPendek, "Nama komputer"));
};

// Ids stay below this so that they are exact in the browser, whose numbers are
// doubles, and so that the counter can always go one past the largest.
inline constexpr int64_t kIdMaks = (int64_t{1} << 53) - 1;
// The last number any numbering series issues. No school comes near it; a counter
// beyond it only comes from a hand-edited file, and must not run into the 64-bit limit.
inline constexpr int64_t kNomorMaks = 1000000000000;  // 10^12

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
  // Issues the next number of a numbering series: raises seq[seri] by one and returns
  // it. nullopt, changing nothing that matters, when the series is below 0 or has
  // reached kNomorMaks: the caller answers 500 "Nomor ... sudah habis" and the frame
  // rolls back. Every series (receipts, cash book, savings, admission) goes through
  // here, so none of them can wrap.
  std::optional<int64_t> nomor(const std::string& seri) {
    int64_t& n = seq[seri];
    if (n < 0 || n >= kNomorMaks) return std::nullopt;
    return ++n;
  }
};
template <>
struct Codec<Store> {
  using T = Store;
  // The counts: more than this is no school's data file. Only a restore decodes a
  // Store with limits in force.
  static constexpr auto fields = std::make_tuple(
      field("settings", &T::settings), field("classes", &T::classes).limit(500, "Kelas"),
      field("fees", &T::fees).limit(300, "Jenis pembayaran"),
      field("students", &T::students).limit(100000, "Siswa"),
      field("payments", &T::payments).limit(5000000, "Kuitansi"),
      field("kas", &T::kas).limit(5000000, "Catatan kas"),
      field("tabungan", &T::tabungan).limit(5000000, "Transaksi tabungan"),
      field("guru", &T::guru).limit(300, "Guru"),
      field("absensi", &T::absensi).limit(10000, "Hari absensi"),
      field("ppdb", &T::ppdb).limit(100000, "Pendaftar"),
      field("pengingat", &T::pengingat, true).limit(5000000, "Pengingat"),
      field("users", &T::users).limit(1000, "Pengguna"),
      field("setoran", &T::setoran, true).limit(1000000, "Setoran harian"),
      field("seq", &T::seq).limit(1000, "Nomor seri"), field("nextId", &T::nextId),
      field("audit", &T::audit).limit(300, "Catatan audit"), field("version", &T::version),
      field("meta", &T::meta));
};

}  // namespace pundira
