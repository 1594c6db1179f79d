// The Drive backup's pure parts: the backup package, the readings of listed files,
// the newest-backup and pruning rules, and the escapers.
#include "gdrive/gdrive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "base/clock.h"
#include "base/text.h"

namespace pundira {
namespace {

const std::string kData =
    R"({"settings":{"nama":"SD","ta":"2025/2026"},"students":[{"status":"aktif"},)"
    R"({"status":"lulus"},{"status":"aktif"}],"users":[{"id":1}],)"
    R"("meta":{"id":"1a2b3c4d","rev":7,"diubah":"2025-08-17T10:00:00+07:00","pc":"TU"}})";

// Reads two bytes as a little-endian number; each byte goes through uint8_t first so a char above
// 127 is not sign-extended into the high bits. For example, the bytes 0x50 0x4b give 0x4b50.
uint16_t le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
// Builds the 32-bit value from two 16-bit halves, low half first, so 50 4b 05 06 reads as
// 0x06054b50.
uint32_t le32(const std::string& b, size_t at) {
  return le16(b, at) | static_cast<uint32_t>(le16(b, at + 2)) << 16;
}

// buatZip reports success with an empty string. The counts come from kData's meta block and its
// students list.
TEST(Paket, PacksTheBytesWithZeroTimesAndReadsThemBack) {
  Paket p;
  ASSERT_EQ(buatZip(kData, now(), p), "");
  EXPECT_EQ(p.lokal.id, "1a2b3c4d");
  EXPECT_EQ(p.lokal.rev, 7);
  EXPECT_EQ(p.lokal.pc, "TU");
  EXPECT_EQ(p.lokal.n, 2);
  EXPECT_EQ(p.hash.size(), 64u);

  // Every local and central header: Deflate, zero time and date.
  const std::string& z = p.zip;
  // With no zip comment, the end-of-central-directory record is the last 22 bytes, and its
  // signature is checked before any offset in it is trusted.
  size_t eocd = z.size() - 22;
  ASSERT_EQ(le32(z, eocd), 0x06054b50u);
  // Offset 10 holds the total number of entries: the data file and the readme.
  ASSERT_EQ(le16(z, eocd + 10), 2);
  // Offset 16 holds where the central directory starts, counted from the start of the archive.
  size_t cd = le32(z, eocd + 16);
  std::vector<std::string> names;
  for (int i = 0; i < 2; i++) {
    ASSERT_EQ(le32(z, cd), 0x02014b50u);
    // In a central header, offset 10 is the method (8 is Deflate), 12 is time and date together,
    // 42 is the local header's offset and 46 is where the name starts.
    EXPECT_EQ(le16(z, cd + 10), 8) << "Deflate";
    EXPECT_EQ(le32(z, cd + 12), 0u) << "central time and date";
    size_t local = le32(z, cd + 42);
    EXPECT_EQ(le32(z, local + 10), 0u) << "local time and date";
    names.push_back(z.substr(cd + 46, le16(z, cd + 28)));
    // Steps to the next central header: 46 fixed bytes plus the name, extra and comment lengths
    // stored at 28, 30 and 32.
    cd += 46 + le16(z, cd + 28) + le16(z, cd + 30) + le16(z, cd + 32);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"data.json", "BACA.txt"}));

  std::string isi;
  // A 1 MiB limit is far above kData, so the read must give back the exact bytes.
  ASSERT_EQ(bacaZip(z, 1 << 20, isi), "");
  EXPECT_EQ(isi, kData);
  // A limit equal to the data size still succeeds, so only a larger size is refused.
  EXPECT_EQ(bacaZip(z, kData.size(), isi), "") << "exactly at the limit";
}

// A zip written by hand, as a hostile package would be: the headers may declare
// anything, and names may repeat.
struct EntriZip {
  std::string name, data;  // data is deflated
  uint32_t declared;       // the uncompressed size the headers claim
};
// A windowBits of -15 makes a raw Deflate stream with no zlib header, the form a zip entry holds.
// One Z_FINISH call is enough because the output is sized by deflateBound.
std::string deflateRaw(const std::string& in) {
  z_stream zs{};
  deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, in.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}
// Writes each entry's local header and data into out and its central header into cd in one pass
// over both buffers. Only "made by" and the trailing central fields differ between the two. CRCs
// are passed separately, so a case can pair any checksum with any data.
std::string zipTangan(const std::vector<EntriZip>& entries, const std::vector<uint32_t>& crcs) {
  auto put16 = [](std::string& b, uint32_t v) {
    b.push_back(char(v & 255)), b.push_back(char(v >> 8 & 255));
  };
  auto put32 = [&](std::string& b, uint32_t v) { put16(b, v & 0xffff), put16(b, v >> 16); };
  std::string out, cd;
  for (size_t i = 0; i < entries.size(); i++) {
    const EntriZip& e = entries[i];
    // The local header's offset is taken before anything is written, and the central entry points
    // back to it.
    uint32_t at = static_cast<uint32_t>(out.size());
    for (std::string* b : {&out, &cd}) {
      put32(*b, b == &out ? 0x04034b50 : 0x02014b50);
      if (b == &cd) put16(*b, 20);  // made by
      put16(*b, 20);                // needed
      put16(*b, 0);                 // flags
      put16(*b, 8);                 // deflate
      put32(*b, 0);                 // time and date
      put32(*b, crcs[i]);
      // The compressed size is always the real one, while the uncompressed size is whatever the
      // case declares, which lets a case lie in either direction.
      put32(*b, static_cast<uint32_t>(e.data.size()));
      put32(*b, e.declared);
      put16(*b, static_cast<uint32_t>(e.name.size()));
      put16(*b, 0);  // extra
      if (b == &cd) {
        put16(*b, 0), put16(*b, 0), put16(*b, 0);  // comment, disk, internal attributes
        put32(*b, 0), put32(*b, at);               // external attributes, offset
      }
      *b += e.name;
      if (b == &out) out += e.data;
    }
  }
  // The central directory sits right after the last entry's data, and the end record gives this
  // offset.
  uint32_t cdAt = static_cast<uint32_t>(out.size());
  out += cd;
  put32(out, 0x06054b50);
  put16(out, 0), put16(out, 0);
  put16(out, static_cast<uint32_t>(entries.size())),
      put16(out, static_cast<uint32_t>(entries.size()));
  put32(out, static_cast<uint32_t>(cd.size())), put32(out, cdAt);
  // Comment length zero keeps the end record at exactly 22 bytes.
  put16(out, 0);
  return out;
}
uint32_t crcOf(const std::string& s) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

TEST(Paket, ReadsOnlyOnePlainDataFileAndInflatesNoMoreThanItDeclares) {
  // Zeros compress very well, so bom is small on disk but inflates to 4 MiB.
  const std::string nol(4 << 20, '\0');  // 4 MiB that pack into a few KiB
  const std::string bom = deflateRaw(nol), data = deflateRaw(kData);
  const uint32_t crcNol = crcOf(nol), crcData = crcOf(kData);
  const uint32_t size = static_cast<uint32_t>(kData.size());
  const std::string kTidakAda = "Isi cadangan tidak valid (data.json tidak ditemukan / rusak).";
  struct {
    const char* what;
    std::string zip;
    std::string want;  // "" when the data file is read
  } cases[] = {
      {"one data file", zipTangan({{"data.json", data, size}}, {crcData}), ""},
      {"beside other entries",
       zipTangan({{"BACA.txt", bom, 4 << 20}, {"data.json", data, size}}, {crcNol, crcData}), ""},
      {"two data files",
       zipTangan({{"data.json", data, size}, {"data.json", bom, 4 << 20}}, {crcData, crcNol}),
       "File cadangan berisi lebih dari satu data.json; tidak dipulihkan."},
      {"ten large ones",
       zipTangan(std::vector<EntriZip>(10, EntriZip{"data.json", bom, 4u << 20}),
                 std::vector<uint32_t>(10, crcNol)),
       "File cadangan berisi lebih dari satu data.json; tidak dipulihkan."},
      {"declared larger than the limit", zipTangan({{"data.json", bom, 4 << 20}}, {crcNol}),
       "data.json di dalam cadangan terlalu besar (4 MB, paling besar 1 MB)."},
      {"inflates to more than declared", zipTangan({{"data.json", bom, 1000}}, {crcNol}),
       kTidakAda},
      {"inflates to less than declared", zipTangan({{"data.json", data, size + 10}}, {crcData}),
       kTidakAda},
      {"only in a folder", zipTangan({{"x/data.json", data, size}}, {crcData}), kTidakAda},
      {"not a zip", "PK\x03\x04 not a zip", "File cadangan rusak (bukan zip)."},
      {"empty", "", "File cadangan rusak (bukan zip)."},
  };
  // isi starts empty in each round, so the second check shows that a refused package writes
  // nothing into it. The cases show that a second data.json is refused whatever its size. A size
  // declared over the limit is refused before inflating. Inflating to more or fewer bytes than
  // declared is refused. A data.json inside a folder is not found.
  for (const auto& c : cases) {
    std::string isi;
    EXPECT_EQ(bacaZip(c.zip, 1 << 20, isi), c.want) << c.what;
    EXPECT_EQ(isi, c.want.empty() ? kData : "") << c.what;
  }
}

TEST(Paket, RefusesADataFileThatMustNotReachDrive) {
  static const struct {
    const char* data;
    const char* starts;
  } cases[] = {
      {"{", "data.json tidak bisa dibaca ("},
      {R"({"users":"x","settings":{"ta":"1"}})", "data.json tidak bisa dibaca ("},
      {R"({"users":[],"settings":{"ta":"2025/2026"}})", "data.json tidak lengkap"},
      {R"({"users":[{}],"settings":{"ta":"  "}})", "data.json tidak lengkap"},
  };
  for (const auto& c : cases) {
    Paket p;
    std::string e = buatZip(c.data, now(), p);
    // rfind with position 0 matches only at the start, so this is a prefix test on the error text.
    EXPECT_EQ(e.rfind(c.starts, 0), 0u) << c.data << " -> " << e;
    // A refused data file leaves the package's zip empty, so nothing is there to upload.
    EXPECT_TRUE(p.zip.empty()) << c.data;
  }
}

gFile file(std::string id, std::string name, std::map<std::string, std::string> props,
           std::string modified = "2025-01-01T00:00:00Z") {
  gFile f;
  f.id = std::move(id);
  f.name = std::move(name);
  f.modifiedTime = std::move(modified);
  for (auto& [k, v] : props) f.appProperties[k] = v;
  return f;
}

// kunci joins the raw id, inst, rev and diubah properties with colons, so a file with none of them
// gives ":::". It does not fall back to modifiedTime, unlike waktu.
TEST(Berkas, ReadingsOfAListedFile) {
  gFile bare = file("a", "x", {}, "2025-03-01T00:00:00.000Z");
  EXPECT_EQ(bare.rev(), 0);
  EXPECT_EQ(bare.n(), 0);
  EXPECT_EQ(bare.waktu(), "2025-03-01T00:00:00.000Z");
  EXPECT_EQ(bare.kunci(), ":::");
  gFile full = file("b", "y",
                    {{"id", "d1"},
                     {"inst", "i1"},
                     {"rev", "12"},
                     {"n", "x9"},
                     {"diubah", "2025-03-02T08:00:00+07:00"}});
  EXPECT_EQ(full.rev(), 12);
  // "x9" is not a number, so n reads as 0, the same as when the property is missing.
  EXPECT_EQ(full.n(), 0) << "not a number";
  EXPECT_EQ(full.waktu(), "2025-03-02T08:00:00+07:00");
  EXPECT_EQ(full.kunci(), "d1:i1:12:2025-03-02T08:00:00+07:00");
}

TEST(Berkas, NewestBackupIgnoresFilesWithoutIdAndKeepsTheFirstOnATie) {
  std::vector<gFile> fs = {
      file("noid", "a", {{"diubah", "2026-01-01T00:00:00+07:00"}}),
      file("first", "b", {{"id", "d"}, {"diubah", "2025-05-01T00:00:00+07:00"}}),
      file("tie", "c", {{"id", "d"}, {"diubah", "2025-05-01T00:00:00+07:00"}}),
      file("older", "d", {{"id", "e"}, {"diubah", "2025-04-01T00:00:00+07:00"}}),
  };
  // "noid" is the newest but has no id, so it is skipped. "first" and "tie" share a time, and the
  // earlier one in the list wins.
  ASSERT_NE(terbaru(fs), nullptr);
  EXPECT_EQ(terbaru(fs)->id, "first");
  // A list whose only file has no id yields nullptr.
  EXPECT_EQ(terbaru({fs[0]}), nullptr);
}

TEST(Berkas, PruningKeepsThirtyPerDataSetAndInstallation) {
  std::vector<gFile> fs;
  for (int d = 1; d <= 30; d++)
    fs.push_back(file("f" + std::to_string(d), strf("Pundira-cadangan-2025-01-%02d-d-i.zip", d),
                      {{"id", "d"}, {"inst", "i"}}));
  // Another installation's 31 files are pruned by the same rule.
  for (int d = 1; d <= 31; d++)
    fs.push_back(file("o" + std::to_string(d), strf("Pundira-cadangan-2025-02-%02d-d-o.zip", d),
                      {{"id", "d"}, {"inst", "o"}}));
  gFile baru = file("", "Pundira-cadangan-2025-03-01-d-i.zip", {{"id", "d"}, {"inst", "i"}});
  // Group d/i holds 30 files plus the new one, 31 in all, so the oldest by name (f1) goes. Group
  // d/o holds 31, so o1 goes as well.
  EXPECT_EQ(pilihPangkas(fs, baru, true), (std::vector<std::string>{"f1", "o1"}));
  // Replacing an existing file adds no entry: 30 stay.
  EXPECT_EQ(pilihPangkas(fs, fs[29], false), (std::vector<std::string>{"o1"}));
  // The file just written is never trashed, even when its name sorts last.
  gFile alt = file("", "Pundira-cadangan-2024-12-31-d-i.zip", {{"id", "d"}, {"inst", "i"}});
  // alt's name sorts before f1, yet the result holds only o1: neither alt nor f1 is trashed.
  EXPECT_EQ(pilihPangkas(fs, alt, true), (std::vector<std::string>{"o1"}));
}

TEST(Berkas, EscapersAndShortErrors) {
  // The single quote and the backslash each get a backslash in front.
  EXPECT_EQ(qEsc(R"(a'b\c)"), R"(a\'b\\c)");
  // An existing entity is escaped again: &amp; becomes &amp;amp;.
  EXPECT_EQ(escHTML(R"(<a href="x">&amp;</a>)"), "&lt;a href=&quot;x&quot;&gt;&amp;amp;&lt;/a&gt;");
  EXPECT_EQ(ringkasErr(R"({"error":{"code":429,"message":"Rate limit"}})"), "Rate limit");
  // An empty message falls back to the whole text with surrounding spaces trimmed.
  EXPECT_EQ(ringkasErr(R"( {"error":{"message":""}} )"), R"({"error":{"message":""}})");
  // A long text is cut to its first 200 characters.
  EXPECT_EQ(ringkasErr(std::string(300, 'x')), std::string(200, 'x'));
  EXPECT_EQ(segmenEsc("a b/c"), "a%20b%2Fc");
}

TEST(Berkas, ReadsRfc3339Times) {
  TimePoint a, b;
  ASSERT_TRUE(bacaRFC3339("2025-08-17T10:00:00+07:00", a));
  ASSERT_TRUE(bacaRFC3339("2025-08-17T03:00:00.5Z", b));
  // 10:00 at +07:00 is 03:00Z. The half second makes a - b equal -0.5 s, which duration_cast
  // truncates to 0.
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(a - b).count(), 0);
  // A space in place of the T is refused.
  EXPECT_FALSE(bacaRFC3339("2025-08-17 10:00:00", a));
  EXPECT_FALSE(bacaRFC3339("", a));
}

}  // namespace
}  // namespace pundira
