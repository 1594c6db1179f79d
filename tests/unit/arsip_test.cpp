// Backup copies, the audit log and the archives of closed years, on real files.
#include "store/arsip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "base/clock.h"
#include "base/files.h"
#include "store/store.h"
#include "support/sandbox.h"

namespace pundira {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;

// Tests backups, the audit log and the archives of closed years against real files in a Sandbox
// folder. Each test lays out files, calls Db::backup, Db::audit with Db::save, bacaAudit,
// tulisArsip, bacaArsip or daftarArsip, and then checks the folder listing or the decoded content.
// Tests whose file names carry a timestamp pin the clock with setTestNow, so those names are known
// in advance. ClockGuard resets the test clock when it goes out of scope, so a pinned time cannot
// leak into later tests, even when an ASSERT ends a test early.
struct ClockGuard {
  ~ClockGuard() { setTestNow({}); }
};

// Builds a TimePoint from local calendar fields through mktime. tm_isdst = -1 lets mktime decide
// whether daylight saving applies, so (2025, 8, 17, 10, 0, 5) is 10:00:05 local time in any zone,
// which is what the backup name's timestamp is read from.
TimePoint localTime(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// Returns bare file names sorted, so counts and lookups do not depend on the order
// directory_iterator yields. This overload throws if dir does not exist, so callers must make the
// folder first.
std::vector<std::string> names(const std::string& dir) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Sixty copies exist before the call. One more copy would make 61, so the oldest by name is
// dropped even though its tag is sebelum-tutup-tahun. catatan.txt is not a copy and stays, which
// gives 61 entries in all.
TEST(Backup, KeepsTheNewestSixtyWhateverTheirReason) {
  ClockGuard g;
  Sandbox box;
  box.write("data.json", "{\"isi\":1}");
  fs::create_directory(box.path("backups"));
  // 60 older copies; the oldest is a year-closing copy.
  box.write("backups/data-20240101-000000-sebelum-tutup-tahun.json", "x");
  // Seconds run from 01 to 59; the zero pad for i < 10 keeps every name the same width, so name
  // order matches time order (data-20240102-000001 … -000059).
  for (int i = 1; i < 60; i++)
    box.write("backups/data-20240102-0000" + std::string(i < 10 ? "0" : "") + std::to_string(i) +
                  "-harian.json",
              "x");
  box.write("backups/catatan.txt", "bukan salinan");
  Db db(box.dir());
  // The pinned time becomes the new copy's name: 2025-08-17 10:00:05 gives
  // data-20250817-100005-harian.json, whose content must equal data.json.
  setTestNow(localTime(2025, 8, 17, 10, 0, 5));
  db.backup("harian");

  auto all = names(box.path("backups"));
  EXPECT_EQ(all.size(), 61u);  // 60 copies and the unrelated file
  EXPECT_EQ(std::count(all.begin(), all.end(), "data-20240101-000000-sebelum-tutup-tahun.json"), 0);
  EXPECT_EQ(std::count(all.begin(), all.end(), "catatan.txt"), 1);
  EXPECT_EQ(box.read("backups/data-20250817-100005-harian.json"), "{\"isi\":1}");
  struct stat st {};
  // stat must succeed before its mode is read; ASSERT stops the test rather than reading an
  // unfilled struct.
  ASSERT_EQ(stat(box.path("backups/data-20250817-100005-harian.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// With no data.json yet there is nothing to copy, and the backups folder is not even created.
TEST(Backup, NothingBeforeTheFirstSave) {
  Sandbox box;
  Db db(box.dir());
  db.backup("mulai");
  EXPECT_FALSE(fs::exists(box.path("backups")));
}

User admin() {
  User u;
  u.id = 1;
  u.nama = "Bu Admin";
  return u;
}

// After 310 audit calls the store keeps only the last 300, so its first entry is aksi 11. The
// month file receives all 310 lines on save, and bacaAudit returns them newest first.
TEST(Audit, StoreKeepsThreeHundredTheMonthFileKeepsAll) {
  ClockGuard g;
  Sandbox box;
  Db db(box.dir());
  setTestNow(localTime(2025, 8, 17, 10, 0, 0));
  for (int i = 1; i <= 310; i++) db.audit(admin(), "aksi " + std::to_string(i));
  ASSERT_EQ(db.s.audit.size(), 300u);
  EXPECT_EQ(db.s.audit.front().aksi, "aksi 11");
  EXPECT_EQ(db.s.audit.back().aksi, "aksi 310");

  // The month file gets its lines only once the change is saved.
  EXPECT_EQ(box.read("audit/2025-08.log"), "");
  // save returns "" on success. Only then are the pending audit lines written to
  // audit/2025-08.log, the month taken from the pinned clock.
  ASSERT_EQ(db.save(), "");
  std::string log = box.read("audit/2025-08.log");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 310);
  // Each line is compact JSON with keys waktu, oleh and aksi in that order. The first line is the
  // oldest entry.
  EXPECT_EQ(log.substr(0, log.find('\n')),
            R"({"waktu":"2025-08-17 10:00:00","oleh":"Bu Admin","aksi":"aksi 1"})");

  // A limit of 0 returns every line, with file order reversed so that aksi 310 comes first.
  auto all = bacaAudit(box.dir(), "2025-08", 0);
  ASSERT_EQ(all.size(), 310u);
  EXPECT_EQ(all.front().aksi, "aksi 310");
  EXPECT_EQ(all.back().aksi, "aksi 1");
  auto few = bacaAudit(box.dir(), "2025-08", 5);
  ASSERT_EQ(few.size(), 5u);
  // A limit of 5 returns the newest five, aksi 310 down to 306, so the fifth is aksi 306. A limit
  // of 400, above the count, returns all 310.
  EXPECT_EQ(few[4].aksi, "aksi 306");
  EXPECT_EQ(bacaAudit(box.dir(), "2025-08", 400).size(), 310u);
}

// Four lines are skipped: one that is not JSON, one that is blank, one whose waktu is a number
// rather than a string, and one that is an array. A trailing \r is accepted, and the last line
// needs no newline. The three that decode come back newest first.
TEST(Audit, ReadingSkipsWhatDoesNotDecode) {
  Sandbox box;
  fs::create_directory(box.path("audit"));
  box.write("audit/2025-07.log",
            "{\"waktu\":\"1\",\"oleh\":\"a\",\"aksi\":\"satu\"}\n"
            "bukan json\n"
            "   \n"
            "{\"waktu\":5,\"oleh\":\"a\",\"aksi\":\"tipe salah\"}\n"
            "[1,2]\n"
            "{\"waktu\":\"2\",\"oleh\":\"a\",\"aksi\":\"dua\"}\r\n"
            "{\"waktu\":\"3\",\"oleh\":\"a\",\"aksi\":\"tiga\"}");
  auto got = bacaAudit(box.dir(), "2025-07", 0);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].aksi, "tiga");
  EXPECT_EQ(got[1].aksi, "dua");
  EXPECT_EQ(got[2].aksi, "satu");

  // A log placed in the data folder itself must not be reachable. Every month string that is not
  // exactly four digits, a dash and two digits (including "../2025-07") gives an empty result.
  box.write("2025-07.log", "{\"aksi\":\"di luar folder\"}\n");
  for (const char* month : {"", "2025-7", "2025/07", "../2025-07", "abcd-ef", "2025-07x", "bulan"})
    EXPECT_TRUE(bacaAudit(box.dir(), month, 0).empty()) << month;
  // A well-formed month with no file also gives an empty result, not an error.
  EXPECT_TRUE(bacaAudit(box.dir(), "2025-06", 0).empty());
}

// Builds a sample archive with `receipts` payments and `entries` kas records, kasAwal 1000 and the
// given kasAkhir. Settings carry picture data so the tests can check that reading drops it.
BerkasArsip arsipContoh(const std::string& ta, int receipts, int entries, int64_t kasAkhir) {
  BerkasArsip a;
  a.ta = ta;
  a.settings.nama = "SD Contoh";
  a.settings.ta = ta;
  a.settings.logo = "data:image/png;base64,AAAA";
  a.settings.foto = "data:image/png;base64,BBBB";
  for (int i = 0; i < receipts; i++) {
    Payment p;
    p.id = i + 1;
    p.no = "KW-2425-0000" + std::to_string(i + 1);
    p.ta = ta;
    a.payments.push_back(p);
  }
  for (int i = 0; i < entries; i++) {
    Kas k;
    k.id = 100 + i;
    k.ta = ta;
    a.kas.push_back(k);
  }
  a.kasAwal = 1000;
  a.kasAkhir = kasAkhir;
  a.guru.nil = false;
  return a;
}

TEST(Archive, WrittenWithKeysInAscendingOrderAndReadBack) {
  Sandbox box;
  // tulisArsip returns "" on success and names the file after the year, with the slash replaced:
  // 2024/2025 becomes arsip/kuitansi-2024-2025.json.
  ASSERT_EQ(tulisArsip(box.dir(), arsipContoh("2024/2025", 2, 1, 5000)), "");
  std::string text = box.read("arsip/kuitansi-2024-2025.json");
  std::vector<size_t> at;
  // Each top-level key is searched as a newline plus one space plus the quoted key. All must be
  // found, and their positions must rise in this order, which is ascending by key.
  for (const char* k : {"\"absensi\"", "\"classes\"", "\"fees\"", "\"guru\"", "\"kas\"",
                        "\"kasAkhir\"", "\"kasAwal\"", "\"payments\"", "\"settings\"", "\"ta\""})
    at.push_back(text.find(std::string("\n ") + k));
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
  EXPECT_EQ(std::count(at.begin(), at.end(), std::string::npos), 0);

  Arsip a;
  ASSERT_EQ(bacaArsip(box.dir(), "2024/2025", a), "");
  EXPECT_EQ(a.ta, "2024/2025");
  EXPECT_EQ(a.payments.size(), 2u);
  EXPECT_EQ(a.kas.size(), 1u);
  EXPECT_EQ(a.kasAwal, 1000);
  EXPECT_EQ(a.kasAkhir, 5000);
  EXPECT_EQ(a.settings.nama, "SD Contoh");
  // The payments, kas and money fields read back as written, but logo and foto come back empty.
  EXPECT_EQ(a.settings.logo, "");  // pictures never travel with an archive
  EXPECT_EQ(a.settings.foto, "");
  std::string answer = encodeJson(a);
  EXPECT_EQ(answer.find("base64"), std::string::npos);
  // rfind at position 0 tests for a prefix: the JSON of an Arsip starts with ta and then settings.
  EXPECT_EQ(answer.rfind("{\"ta\":\"2024/2025\",\"settings\":", 0), 0u) << answer;
}

TEST(Archive, ReadingRules) {
  Sandbox box;
  fs::create_directory(box.path("arsip"));
  // This file has no ta. It is read for both 2023/2024 and 2023-2024, and each time a.ta becomes
  // the year that was asked for.
  box.write("arsip/kuitansi-2023-2024.json", "{\"kasAkhir\":7}");  // no ta in the file
  box.write("arsip/kuitansi-2022-2023.json", "{rusak");
  box.write("2021-2022.json", "{}");
  // err holds "" when the read must succeed, "*" when any error will do, and otherwise text that
  // the error must contain.
  struct {
    std::string ta, err;  // err: "" (no error), "*" (any error) or a part of its text
  } cases[] = {
      {"", "tahun ajaran belum dipilih"},
      {"2025/2026a", "tahun ajaran tidak dikenal"},
      {"../../2021-2022", "tahun ajaran tidak dikenal"},
      {"2025 2026", "tahun ajaran tidak dikenal"},
      {"2025/2026", "No such file or directory"},
      {"2022/2023", "*"},
      {"2023/2024", ""},
      {"2023-2024", ""},
  };
  // A missing file reports the system's "No such file or directory" text. A ta with letters,
  // spaces or a path gives "tahun ajaran tidak dikenal" before any file is opened.
  for (const auto& c : cases) {
    Arsip a;
    std::string err = bacaArsip(box.dir(), c.ta, a);
    if (c.err.empty()) {
      EXPECT_EQ(err, "") << c.ta;
      EXPECT_EQ(a.ta, c.ta) << "the year asked for stands in for a missing one";
      EXPECT_EQ(a.kasAkhir, 7);
      // A file without payments still gives an empty list, encoded as [] rather than null.
      EXPECT_EQ(encodeJson(a.payments), "[]");
    } else if (c.err == "*") {
      EXPECT_NE(err, "") << c.ta;
    } else {
      EXPECT_NE(err.find(c.err), std::string::npos) << c.ta << ": " << err;
    }
  }
}

TEST(Archive, ListKeepsOnlyYearFilesLatestFirst) {
  Sandbox box;
  EXPECT_TRUE(daftarArsip(box.dir()).empty()) << "no arsip folder yet";
  ASSERT_EQ(tulisArsip(box.dir(), arsipContoh("2024/2025", 2, 1, 5000)), "");
  ASSERT_EQ(tulisArsip(box.dir(), arsipContoh("2025/2026", 0, 3, -20)), "");
  box.write("arsip/kuitansi-2022-2023.json", "{rusak");
  box.write("arsip/kuitansi-2024-2025-sebelum-20250701-080000.json", "{}");
  box.write("arsip/kuitansi-2020.txt", "{}");
  box.write("arsip/catatan.json", "{}");
  fs::create_directory(box.path("arsip/kuitansi-folder.json"));
  // The file's own ta wins over the name; one that is not digits is listed anyway.
  box.write("arsip/kuitansi-lama.json", "{\"ta\":\"2019/2020 lama\",\"kasAkhir\":9}");

  auto rows = daftarArsip(box.dir());
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].ta, "2025/2026");
  EXPECT_EQ(rows[0].berkas, "kuitansi-2025-2026.json");
  EXPECT_EQ(rows[0].kuitansi, 0);
  EXPECT_EQ(rows[0].kas, 3);
  EXPECT_EQ(rows[0].kasAkhir, -20);
  // ukuran is the file's size in bytes, compared with the length of its content.
  EXPECT_EQ(rows[0].ukuran, static_cast<int64_t>(box.read("arsip/kuitansi-2025-2026.json").size()));
  EXPECT_EQ(rows[1].ta, "2024/2025");
  EXPECT_EQ(rows[1].kuitansi, 2);
  EXPECT_EQ(rows[1].kas, 1);
  EXPECT_EQ(rows[1].kasAkhir, 5000);
  EXPECT_EQ(rows[2].ta, "2022/2023");
  EXPECT_EQ(rows[2].kuitansi, 0);
  // A file that does not decode is still listed, with ta taken from its name, zero counts and its
  // size: "{rusak" is 6 bytes.
  EXPECT_EQ(rows[2].ukuran, 6);
  EXPECT_EQ(rows[3].ta, "2019/2020 lama");
  EXPECT_EQ(rows[3].berkas, "kuitansi-lama.json");
  EXPECT_EQ(rows[3].kasAkhir, 9);
  Arsip a;
  // Listing accepts any ta found in a file, but bacaArsip refuses a ta that is not a year, so this
  // row cannot be opened.
  EXPECT_NE(bacaArsip(box.dir(), rows[3].ta, a), "") << "listed but cannot be opened";
}

}  // namespace
}  // namespace pundira
