// The Drive backup's pure parts: the backup package, the readings of listed files,
// the newest-backup and pruning rules, and the escapers.
#include "gdrive/gdrive.h"

#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/text.h"

namespace pundira {
namespace {

const std::string kData =
    R"({"settings":{"nama":"SD","ta":"2025/2026"},"students":[{"status":"aktif"},)"
    R"({"status":"lulus"},{"status":"aktif"}],"users":[{"id":1}],)"
    R"("meta":{"id":"1a2b3c4d","rev":7,"diubah":"2025-08-17T10:00:00+07:00","pc":"TU"}})";

uint16_t le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
uint32_t le32(const std::string& b, size_t at) {
  return le16(b, at) | static_cast<uint32_t>(le16(b, at + 2)) << 16;
}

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
  size_t eocd = z.size() - 22;
  ASSERT_EQ(le32(z, eocd), 0x06054b50u);
  ASSERT_EQ(le16(z, eocd + 10), 2);
  size_t cd = le32(z, eocd + 16);
  std::vector<std::string> names;
  for (int i = 0; i < 2; i++) {
    ASSERT_EQ(le32(z, cd), 0x02014b50u);
    EXPECT_EQ(le16(z, cd + 10), 8) << "Deflate";
    EXPECT_EQ(le32(z, cd + 12), 0u) << "central time and date";
    size_t local = le32(z, cd + 42);
    EXPECT_EQ(le32(z, local + 10), 0u) << "local time and date";
    names.push_back(z.substr(cd + 46, le16(z, cd + 28)));
    cd += 46 + le16(z, cd + 28) + le16(z, cd + 30) + le16(z, cd + 32);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"data.json", "BACA.txt"}));

  std::vector<std::string> isi;
  ASSERT_TRUE(bacaZip(z, 1 << 20, isi));
  ASSERT_EQ(isi.size(), 1u);
  EXPECT_EQ(isi[0], kData);
  // The read stops at the limit.
  isi.clear();
  ASSERT_TRUE(bacaZip(z, 10, isi));
  EXPECT_EQ(isi[0], kData.substr(0, 10));
  EXPECT_FALSE(bacaZip("PK\x03\x04 not a zip", 100, isi));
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
    EXPECT_EQ(e.rfind(c.starts, 0), 0u) << c.data << " -> " << e;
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
  ASSERT_NE(terbaru(fs), nullptr);
  EXPECT_EQ(terbaru(fs)->id, "first");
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
  EXPECT_EQ(pilihPangkas(fs, baru, true), (std::vector<std::string>{"f1", "o1"}));
  // Replacing an existing file adds no entry: 30 stay.
  EXPECT_EQ(pilihPangkas(fs, fs[29], false), (std::vector<std::string>{"o1"}));
  // The file just written is never trashed, even when its name sorts last.
  gFile alt = file("", "Pundira-cadangan-2024-12-31-d-i.zip", {{"id", "d"}, {"inst", "i"}});
  EXPECT_EQ(pilihPangkas(fs, alt, true), (std::vector<std::string>{"o1"}));
}

TEST(Berkas, EscapersAndShortErrors) {
  EXPECT_EQ(qEsc(R"(a'b\c)"), R"(a\'b\\c)");
  EXPECT_EQ(escHTML(R"(<a href="x">&amp;</a>)"), "&lt;a href=&quot;x&quot;&gt;&amp;amp;&lt;/a&gt;");
  EXPECT_EQ(ringkasErr(R"({"error":{"code":429,"message":"Rate limit"}})"), "Rate limit");
  EXPECT_EQ(ringkasErr(R"( {"error":{"message":""}} )"), R"({"error":{"message":""}})");
  EXPECT_EQ(ringkasErr(std::string(300, 'x')), std::string(200, 'x'));
  EXPECT_EQ(segmenEsc("a b/c"), "a%20b%2Fc");
}

TEST(Berkas, ReadsRfc3339Times) {
  TimePoint a, b;
  ASSERT_TRUE(bacaRFC3339("2025-08-17T10:00:00+07:00", a));
  ASSERT_TRUE(bacaRFC3339("2025-08-17T03:00:00.5Z", b));
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(a - b).count(), 0);
  EXPECT_FALSE(bacaRFC3339("2025-08-17 10:00:00", a));
  EXPECT_FALSE(bacaRFC3339("", a));
}

}  // namespace
}  // namespace pundira
