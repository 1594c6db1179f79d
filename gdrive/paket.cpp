// The backup package: a zip in memory with data.json and a short BACA.txt, and the
// reading of a downloaded package.
#include <zip.h>

#include <cstring>

#include "base/crypto.h"
#include "base/text.h"
#include "gdrive/gdrive.h"

namespace pundira {

namespace {

// Only the parts of the data file that a backup needs to know.
struct Kosong {};
struct KerangkaSettings {
  // buatZip cancels the backup when this is blank after trimming.
  std::string ta;
};
struct KerangkaSiswa {
  // Only students whose status is exactly "aktif" are counted in the package summary.
  std::string status;
};
// Decoding into these few fields lets buatZip check the data and fill the package summary. users
// decodes into empty items because only its emptiness is tested.
struct Kerangka {
  DataMeta meta;
  KerangkaSettings settings;
  List<Kosong> users;
  List<KerangkaSiswa> students;
};

// Little-endian read at offset at; the caller keeps at+3 inside b. The last byte is widened to
// uint32_t before the shift by 24, because a byte of 128 or more shifted as int would overflow.
uint32_t le32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
         static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
// Zeroes n bytes from at; the caller keeps at+n within b.
void nol(std::string& b, size_t at, size_t n) { std::memset(b.data() + at, 0, n); }

// libzip always stamps a DOS date even when told zero, so the date and time fields of
// every local and central header are cleared after the archive is written.
bool nolkanWaktu(std::string& b) {
  // 22 bytes is the end-of-central-directory record with no comment, the smallest possible zip.
  if (b.size() < 22) return false;
  // The search starts at the last place the record can begin and walks back. An archive comment is
  // at most 65535 bytes, so giving up beyond 22 + 65535 bytes from the end rejects anything else.
  size_t eocd = b.size() - 22;
  for (;; eocd--) {
    if (le32(b, eocd) == 0x06054b50) break;
    if (eocd == 0 || b.size() - eocd > 22 + 65535) return false;
  }
  // Offset 10 of the record holds the total entry count, and offset 16 holds the start of the
  // central directory.
  size_t count = le16(b, eocd + 10);
  size_t cd = le32(b, eocd + 16);
  for (size_t i = 0; i < count; i++) {
    // Every central header is checked for its signature, and for room for its 46 fixed bytes,
    // before any field is read.
    if (cd + 46 > b.size() || le32(b, cd) != 0x02014b50) return false;
    // Offset 12 of a central header, like offset 10 of a local header, holds the two-byte time
    // followed by the two-byte date. The CRC covers only file data, so zeroing them leaves the
    // archive readable.
    nol(b, cd + 12, 4);
    size_t local = le32(b, cd + 42);
    if (local + 30 > b.size() || le32(b, local) != 0x04034b50) return false;
    nol(b, local + 10, 4);
    // The next central header follows the 46 fixed bytes plus the name, extra-field and comment
    // lengths stored at offsets 28, 30 and 32.
    cd += 46 + le16(b, cd + 28) + le16(b, cd + 30) + le16(b, cd + 32);
  }
  return true;
}

std::string zipErr(zip_error_t* e) {
  std::string s = zip_error_strerror(e);
  return s;
}

}  // namespace

template <>
struct Codec<Kosong> {
  // No fields: each users item decodes to an empty value.
  static constexpr auto fields = std::make_tuple();
};
template <>
struct Codec<KerangkaSettings> {
  static constexpr auto fields = std::make_tuple(field("ta", &KerangkaSettings::ta));
};
template <>
struct Codec<KerangkaSiswa> {
  static constexpr auto fields = std::make_tuple(field("status", &KerangkaSiswa::status));
};
template <>
struct Codec<Kerangka> {
  using T = Kerangka;
  static constexpr auto fields =
      std::make_tuple(field("meta", &T::meta), field("settings", &T::settings),
                      field("users", &T::users), field("students", &T::students));
};

// Validates data and fills out, then builds a two-entry deflated zip in memory, clears its
// timestamps, and reopens it to compare data.json with the input. Any failure returns a message,
// possibly with out partly filled.
std::string buatZip(std::string_view data, TimePoint t, Paket& out, std::string_view kepala) {
  Kerangka k;
  // Strict decode: data that cannot be read cancels the backup.
  if (std::string e = decodeJson(data, k); !e.empty())
    return "data.json tidak bisa dibaca (" + e +
           ") — cadangan DIBATALKAN supaya cadangan baik yang lama tidak tergeser";
  if (k.users.empty() || trim(k.settings.ta).empty())
    return "data.json tidak lengkap (tidak ada pengguna atau tahun ajaran) — cadangan DIBATALKAN";
  // n starts at 0 and is counted from the students below.
  out.lokal = {k.meta.id, k.meta.rev, k.meta.diubah, k.meta.pc, 0};
  for (const auto& s : k.students)
    if (s.status == "aktif") out.lokal.n++;
  // The hash is of the exact bytes given; BACA.txt repeats it.
  out.hash = sha256Hex(data);
  out.data = std::string(data);
  out.kepala = std::string(kepala);

  // BACA.txt uses CRLF line ends and writes "-" when there is no chain head.
  std::string baca = "Cadangan Aplikasi Pundira, dibuat " + formatLocal(t, "%d-%m-%Y %H:%M") +
                     ".\r\n"
                     "Cara memulihkan: di aplikasi buka Pengaturan > Cadangan Google Drive > "
                     "Riwayat & pulihkan.\r\n"
                     "Atau ekstrak file ini, lalu Pengaturan > Backup data > Pulihkan dari file "
                     "backup > pilih data.json.\r\n"
                     "\r\n"
                     "SHA-256 data.json: " +
                     out.hash +
                     "\r\n"
                     "Kepala rantai simpanan (SHA-256 baris terakhir audit/rantai.log): " +
                     (kepala.empty() ? std::string("-") : out.kepala) + "\r\n";
  zip_error_t ze;
  zip_error_init(&ze);
  // An empty, growable memory source; opening it with ZIP_TRUNCATE starts a new archive inside it.
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &ze);
  if (!src) return "gagal membuat paket cadangan: " + zipErr(&ze);
  zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &ze);
  if (!za) {
    zip_source_free(src);
    return "gagal membuat paket cadangan: " + zipErr(&ze);
  }
  // keep adds a reference so src survives zip_close and the written bytes can be read back. From
  // here this function frees src on every path.
  zip_source_keep(src);
  bool ok = true;
  const std::pair<const char*, std::string_view> entries[] = {{"data.json", out.data},
                                                              {"BACA.txt", baca}};
  for (const auto& [name, bytes] : entries) {
    // With freep 0 libzip never frees these bytes. out.data and baca must live until zip_close
    // below, which they do.
    zip_source_t* s = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
    zip_int64_t i = s ? zip_file_add(za, name, s, ZIP_FL_ENC_UTF_8) : -1;
    if (i < 0) {
      // A source that was not added still belongs to the caller and is freed here.
      if (s) zip_source_free(s);
      ok = false;
      break;
    }
    // Level 0 asks for libzip's default deflate level.
    zip_set_file_compression(za, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 0);
  }
  std::string err;
  if (!ok || zip_close(za) != 0) {
    // The message is taken before zip_discard frees za.
    err = std::string("gagal membuat paket cadangan: ") + zip_strerror(za);
    zip_discard(za);
    zip_source_free(src);
    return err;
  }
  zip_stat_t st;
  // Copies the finished archive out of the memory source; a short read fails the backup.
  if (zip_source_stat(src, &st) == 0 && zip_source_open(src) == 0) {
    out.zip.resize(st.size);
    zip_int64_t n = zip_source_read(src, out.zip.data(), st.size);
    zip_source_close(src);
    if (n != static_cast<zip_int64_t>(st.size)) err = "gagal membuat paket cadangan: baca ulang";
  } else {
    err = "gagal membuat paket cadangan: baca ulang";
  }
  zip_source_free(src);
  if (!err.empty()) return err;
  if (!nolkanWaktu(out.zip)) return "gagal membuat paket cadangan: susunan zip tidak dikenal";

  // Opened once more before it leaves this computer: a package whose data.json is not
  // the very bytes that were read must never become the newest backup.
  std::string isi;
  // Reading back with the data size as the limit also rejects an entry larger than the input, and
  // the byte comparison catches any change.
  if (!bacaZip(out.zip, out.data.size(), isi).empty() || isi != out.data)
    return "paket cadangan tidak cocok dengan data.json saat diperiksa ulang — cadangan "
           "DIBATALKAN";
  return "";
}

// Returns "" and sets dataJson only when the archive holds exactly one entry named data.json. Its
// declared size must be at most maxEntry and its inflated bytes must match that size. On any error
// dataJson is untouched.
std::string bacaZip(const std::string& zip, size_t maxEntry, std::string& dataJson) {
  constexpr const char* kBukanZip = "File cadangan rusak (bukan zip).";
  constexpr const char* kTidakAda = "Isi cadangan tidak valid (data.json tidak ditemukan / rusak).";
  if (zip.size() < 22) return kBukanZip;  // not even an end record: libzip would call it empty
  zip_error_t ze;
  zip_error_init(&ze);
  // freep 0: the buffer stays the caller's string, which outlives za here.
  zip_source_t* src = zip_source_buffer_create(zip.data(), zip.size(), 0, &ze);
  if (!src) return kBukanZip;
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &ze);
  if (!za) {
    zip_source_free(src);
    return kBukanZip;
  }
  // Everything is decided from the central directory before a byte is inflated: a
  // small package can declare many large entries.
  zip_int64_t count = zip_get_num_entries(za, 0);
  zip_int64_t at = -1;
  std::string err;
  for (zip_int64_t i = 0; i < count && err.empty(); i++) {
    // Raw names are compared byte for byte, so a name such as dir/data.json does not count.
    const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!name || std::strcmp(name, "data.json") != 0) continue;
    // Two entries named data.json refuse the package instead of picking one.
    if (at >= 0) err = "File cadangan berisi lebih dari satu data.json; tidak dipulihkan.";
    at = i;
  }
  zip_stat_t st;
  zip_stat_init(&st);
  if (err.empty() && at < 0) err = kTidakAda;
  if (err.empty() && (zip_stat_index(za, static_cast<zip_uint64_t>(at), 0, &st) != 0 ||
                      !(st.valid & ZIP_STAT_SIZE)))
    err = kTidakAda;
  // The size is refused before anything is inflated. The message rounds down to whole MB, so
  // 6200000 bytes >> 20 shows as 5.
  if (err.empty() && st.size > maxEntry)
    err = strf("data.json di dalam cadangan terlalu besar (%llu MB, paling besar %zu MB).",
               static_cast<unsigned long long>(st.size >> 20), maxEntry >> 20);
  zip_file_t* f = err.empty() ? zip_fopen_index(za, static_cast<zip_uint64_t>(at), 0) : nullptr;
  if (err.empty() && !f) err = kTidakAda;
  if (f) {
    // The declared size is the budget: an entry that inflates to more is damaged or
    // hostile, and reading stops one byte past it.
    const size_t budget = static_cast<size_t>(st.size);
    std::string bytes;
    bytes.reserve(budget);
    char buf[1 << 16];
    for (;;) {
      // At most budget + 1 bytes are ever requested. With budget 100 and 100 bytes already read,
      // want is 1, and any byte that arrives proves the entry is longer than declared.
      size_t want = std::min(sizeof buf, budget + 1 - bytes.size());
      zip_int64_t n = zip_fread(f, buf, want);
      if (n < 0) err = kTidakAda;
      if (n <= 0) break;
      bytes.append(buf, static_cast<size_t>(n));
      if (bytes.size() > budget) {
        err = kTidakAda;
        break;
      }
    }
    zip_fclose(f);
    // An entry shorter than declared fails too.
    if (err.empty() && bytes.size() != budget) err = kTidakAda;
    if (err.empty()) dataJson = std::move(bytes);
  }
  zip_close(za);  // read-only: nothing is written
  return err;
}

}  // namespace pundira
