// The data file's byte format and the store's load/save/restore rules.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/clock.h"
#include "store/store.h"
#include "support/sandbox.h"

namespace pundira {
namespace {

using testing::fixture;
using testing::Sandbox;

// Replaces only the first occurrence. A missing target records a test failure but returns the text
// unchanged, so the test goes on running.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
  auto p = s.find(from);
  EXPECT_NE(p, std::string::npos) << from;
  if (p != std::string::npos) s.replace(p, from.size(), to);
  return s;
}

// Decodes into a fresh Store and encodes the result even when decoding fails. The error comes back
// only through err, so callers that care about failure must pass it.
std::string roundTrip(const std::string& text, std::string* err = nullptr) {
  simdjson::dom::parser p;
  Store s;
  std::string e = decodeStore(p, text, s);
  if (err) *err = e;
  return encodeStore(s);
}

// The canonical fixture must be a fixed point: decoding then encoding gives the same bytes with no
// error.
TEST(DataFormat, CanonicalFileSurvivesLoadAndSaveByteForByte) {
  std::string canon = fixture("canonical.json");
  std::string err;
  EXPECT_EQ(roundTrip(canon, &err), canon);
  EXPECT_EQ(err, "");
}

// The keys added for the daily closing, the receipt's remaining debt and the head of
// school are written where they stand when they hold something, and round-trip byte
// for byte; a file without them (the canonical one) is left as it is.
TEST(DataFormat, NewKeysRoundTripAndStayOutWhenEmpty) {
  std::string canon = fixture("canonical.json");
  // Each insertion adds a comma to the line before it, because the new keys follow what used to be
  // the last key of that object.
  std::string full = replaced(canon, "  \"ppdbBiaya\": 250000\n",
                              "  \"ppdbBiaya\": 250000,\n  \"kepsek\": \"Drs. Harun\",\n"
                              "  \"nipKepsek\": \"196501011990031001\"\n");
  full = replaced(full, "   \"cetak\": 2\n", "   \"cetak\": 2,\n   \"sisaSetelah\": 0\n");
  full = replaced(full, " ],\n \"seq\": {",
                  " ],\n \"setoran\": [\n  {\n   \"id\": 30,\n   \"no\": \"ST-2526-00001\",\n"
                  "   \"tgl\": \"2025-08-17\",\n   \"userId\": 21,\n   \"userNama\": \"Kasir\",\n"
                  "   \"modalAwal\": 50000,\n   \"hitungan\": {\n    \"100000\": 2,\n    \"500\": 3\n"
                  "   },\n   \"tunai\": 200000,\n   \"selisih\": 1500,\n   \"catatan\": \"\",\n"
                  "   \"waktu\": \"2025-08-17 16:00:00\",\n   \"ta\": \"2025/2026\",\n"
                  "   \"batal\": {\n    \"oleh\": \"Admin\",\n    \"waktu\": \"2025-08-17 17:00:00\",\n"
                  "    \"alasan\": \"hitung ulang\"\n   }\n  }\n ],\n \"seq\": {");
  std::string err;
  EXPECT_EQ(roundTrip(full, &err), full);
  EXPECT_EQ(err, "");
  simdjson::dom::parser p;
  Store s;
  ASSERT_EQ(decodeStore(p, full, s), "");
  ASSERT_EQ(s.setoran.size(), 1u);
  EXPECT_EQ(s.setoran[0].hitungan.at("500"), 3);
  EXPECT_EQ(s.settings.kepsek, "Drs. Harun");
  // Emptied, they leave the file as it was.
  s.setoran.clear();
  s.settings.kepsek.clear();
  s.settings.nipKepsek.clear();
  for (auto& x : s.payments) x.sisaSetelah.reset();
  EXPECT_EQ(encodeStore(s), canon);
}

TEST(DataFormat, ReadingIsForgivingAboutKeysButWritesTheCanonicalForm) {
  std::string canon = fixture("canonical.json");
  struct {
    const char* what;
    std::string input;
  } cases[] = {
      {"key in other letter case", replaced(canon, "\"nextId\": 22", "\"NEXTID\": 22")},
      {"unknown keys ignored",
       replaced(canon, "\"nextId\": 22", "\"nextId\": 22, \"lain\": {\"x\": [1, null, \"<\"]}")},
      {"escaped non-ASCII and markup", replaced(canon, "Ibu Siti Ña", "Ibu Siti \\u00d1a")},
      {"raw markup is escaped on writing",
       replaced(canon, "\\u003cBangsa\\u003e \\u0026 Co", "<Bangsa> & Co")},
      {"last of duplicate keys wins",
       replaced(canon, "\"nextId\": 22", "\"nextId\": 1, \"nextId\": 22")},
      {"record fields in another order", replaced(canon, "\"id\": 12,\n   \"nama\": \"Pak Guru\"",
                                                  "\"nama\": \"Pak Guru\", \"id\": 12")},
  };
  for (const auto& c : cases) {
    std::string err;
    EXPECT_EQ(roundTrip(c.input, &err), canon) << c.what;
    EXPECT_EQ(err, "") << c.what;
  }
}

// In a store never passed through rapikan, empty fields are omitted and lists still marked nil are
// written as null. students.nil is cleared so that list is written out, and the output has no
// trailing newline.
TEST(DataFormat, EmptyFieldsAreLeftOutAndAbsentListsWrittenAsNull) {
  Store s;  // a store that was never normalised
  Student st;
  st.id = 1;
  s.students.push_back(st);
  s.students.nil = false;
  std::string out = encodeStore(s);
  EXPECT_EQ(out.find("\"override\""), std::string::npos);
  EXPECT_EQ(out.find("\"npsn\""), std::string::npos);
  EXPECT_NE(out.find("\"classes\": null"), std::string::npos);
  EXPECT_NE(out.find("\"seq\": null"), std::string::npos);
  EXPECT_NE(out.find("\"students\": [\n  {\n   \"id\": 1,"), std::string::npos);
  EXPECT_NE(out.back(), '\n');
  // After rapikan, null lists become [] and maps become {}.
  s.rapikan();
  out = encodeStore(s);
  EXPECT_NE(out.find("\"classes\": []"), std::string::npos);
  EXPECT_NE(out.find("\"absensi\": {}"), std::string::npos);
}

// Each case puts a wrong type where the format expects another. Examples are a string, a fraction
// or an out-of-range value for an integer, a number for a bool or a string, an object for a list,
// a non-numeric key in a numeric map, and a non-object settings. Any one of them must yield an
// error.
TEST(DataFormat, WrongTypesMakeTheFileUnreadable) {
  std::string canon = fixture("canonical.json");
  struct {
    const char* from;
    const char* to;
  } cases[] = {
      {"\"nextId\": 22", "\"nextId\": \"22\""},
      {"\"nextId\": 22", "\"nextId\": 22.0"},
      {"\"nextId\": 22", "\"nextId\": 9223372036854775808"},
      {"\"spp\": 150000", "\"spp\": 1.5"},
      {"\"spp\": 150000", "\"spp\": 1e3"},
      {"\"aktif\": true", "\"aktif\": 1"},
      {"\"nama\": \"Ani\"", "\"nama\": 5"},
      {"\"kelas\": [\n    1\n   ]", "\"kelas\": {}"},
      {"\"2\": 250000", "\"x\": 250000"},
      {"\"version\": 41", "\"version\": [41]"},
      {"\"settings\": {", "\"settings\": 7, \"x\": {"},
  };
  for (const auto& c : cases) {
    std::string err;
    roundTrip(replaced(canon, c.from, c.to), &err);
    EXPECT_NE(err, "") << c.to;
  }
  // Whole-file failures: a top-level array, truncated JSON, empty input, a leading UTF-8
  // byte-order mark, and a byte that is never valid UTF-8.
  for (const char* bad : {"[]", "{", "", "\xEF\xBB\xBF{}", "{\"nama\":\"\xff\"}"}) {
    std::string err;
    roundTrip(bad, &err);
    EXPECT_NE(err, "") << bad;
  }
}

// A null value is read as "not set". nextId null is written as 1, and a null classes list stays
// null in the output.
TEST(DataFormat, NullLeavesAFieldEmpty) {
  std::string err;
  std::string out = roundTrip(
      "{\"settings\": null, \"nextId\": null, \"classes\": null, \"meta\": {\"id\": null}}", &err);
  EXPECT_EQ(err, "");
  EXPECT_NE(out.find("\"nextId\": 1"), std::string::npos);
  EXPECT_NE(out.find("\"classes\": null"), std::string::npos);
}

class DbTest : public ::testing::Test {
 protected:
  // Resets the test clock so a time set in one test does not carry over to the next.
  void TearDown() override { setTestNow({}); }
  Sandbox box;
  Db db{box.dir()};
};

// A missing data.json is not an error. It gives the empty store with nextId 1, and loading does
// not create the file.
TEST_F(DbTest, MissingFileLoadsAsTheEmptyStore) {
  EXPECT_EQ(db.load(), "");
  EXPECT_EQ(db.s.nextId, 1);
  EXPECT_EQ(db.s.id(), 1);  // the first admin gets id 1
  EXPECT_FALSE(std::filesystem::exists(box.path("data.json")));
}

// Loading raises nextId 0 to 1 and turns absent lists into empty ones. The first save writes
// version 1 and rev 1 with owner-only permissions 0600, and leaves no data.json.tmp behind.
TEST_F(DbTest, LoadNormalisesAndSaveWritesTheFile) {
  box.write("data.json", "{\"settings\":{\"nama\":\"SD\"},\"nextId\":0,\"users\":[]}");
  ASSERT_EQ(db.load(), "");
  EXPECT_EQ(db.s.nextId, 1);
  EXPECT_TRUE(db.s.classes.empty());
  EXPECT_FALSE(std::filesystem::exists(box.path("backups")));  // no users: not saved
  ASSERT_EQ(db.save(), "");
  std::string saved = box.read("data.json");
  EXPECT_NE(saved.find("\"classes\": []"), std::string::npos);
  EXPECT_NE(saved.find("\"version\": 1"), std::string::npos);
  EXPECT_NE(saved.find("\"rev\": 1"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(box.path("data.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  EXPECT_FALSE(std::filesystem::exists(box.path("data.json.tmp")));
}

// A file with users but no store identity gets an 8-character hex id on load and is saved at once,
// recording PUNDIRA_PC as the pc. The variable is unset right after so other tests do not see it.
TEST_F(DbTest, LoadingUsersWithoutIdentityGivesOneAndSavesAtOnce) {
  box.write("data.json", "{\"users\":[{\"id\":1,\"username\":\"a\"}],\"nextId\":2}");
  setenv("PUNDIRA_PC", "TU-Depan", 1);
  ASSERT_EQ(db.load(), "");
  unsetenv("PUNDIRA_PC");
  EXPECT_EQ(db.s.meta.id.size(), 8u);
  EXPECT_EQ(db.s.meta.id.find_first_not_of("0123456789abcdef"), std::string::npos);
  std::string saved = box.read("data.json");
  EXPECT_NE(saved.find("\"id\": \"" + db.s.meta.id + "\""), std::string::npos);
  EXPECT_NE(saved.find("\"pc\": \"TU-Depan\""), std::string::npos);
}

// A file that fails to decode returns an error starting "data.json rusak: " and leaves the store
// in memory untouched.
TEST_F(DbTest, DamagedFileIsRefusedAndTheStoreKept) {
  db.s.settings.nama = "tetap";
  box.write("data.json", "{\"nextId\":\"x\"}");
  std::string err = db.load();
  EXPECT_EQ(err.rfind("data.json rusak: ", 0), 0u) << err;
  EXPECT_EQ(db.s.settings.nama, "tetap");
}

TEST_F(DbTest, FailedSaveLeavesTheFileByteForByte) {
  db.s.settings.nama = "awal";
  ASSERT_EQ(db.save(), "");
  std::string before = box.read("data.json");
  // A directory in the place of data.json.tmp makes the save fail, and data.json must keep its
  // earlier bytes.
  std::filesystem::create_directory(box.path("data.json.tmp"));  // the obstacle
  db.s.settings.nama = "baru";
  EXPECT_NE(db.save(), "");
  EXPECT_EQ(box.read("data.json"), before);
}

// Two saves on the 17th leave one daily copy, and midnight on the 18th starts a new day and adds a
// second.
TEST_F(DbTest, OneDailyCopyPerDay) {
  auto day = [](int d, int h) { return pundira::testing::waktuLokal(2025, 8, d, h); };
  auto copies = [&] {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator(box.path("backups")))
      n += e.path().string().find("-harian.json") != std::string::npos;
    return n;
  };
  setTestNow(day(17, 9));
  ASSERT_EQ(db.save(), "");
  setTestNow(day(17, 15));
  ASSERT_EQ(db.save(), "");
  EXPECT_EQ(copies(), 1);
  setTestNow(day(18, 0));
  ASSERT_EQ(db.save(), "");
  EXPECT_EQ(copies(), 2);
}

// Reads the trailing digits as a number. A non-digit ending, empty text, or a value over INT64_MAX
// gives 0, and exactly INT64_MAX and leading zeros are accepted.
TEST(NomorAkhir, TrailingDigits) {
  struct {
    const char* no;
    int64_t want;
  } cases[] = {
      {"BK-2526-00107", 107},
      {"PSB-2025-0003", 3},
      {"TB-000017", 17},
      {"KW-2526-0000A", 0},
      {"", 0},
      {"99999999999999999999", 0},
      {"X9223372036854775807", INT64_MAX},
      {"007", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(nomorAkhir(c.no), c.want) << c.no;
}

// Restoring raises each counter to the highest of the current counter, the restored counter and
// the trailing number of restored records. Example: 55, 40 and receipt 00060 give 60, and
// PSB-2025-0004 gives ppdb 4. The restored data has no store id, so the current nextId, id, rev
// and version stay. Absent users arrive as an empty, non-nil list.
TEST_F(DbTest, RestoreNeverTakesNumbersOrIdsBackwards) {
  db.s.seq["2025/2026"] = 55;
  db.s.seq["tab"] = 9;
  db.s.nextId = 500;
  db.s.meta = {"cafe0001", 80, "", ""};
  db.s.version = 12;

  Store in;
  in.seq["2025/2026"] = 40;
  in.seq["kas2025/2026"] = 50;
  Payment p;
  p.no = "KW-2526-00060";
  p.ta = "2025/2026";
  in.payments.push_back(p);
  Kas k;
  k.no = "BK-2526-00070";
  k.ta = "2025/2026";
  in.kas.push_back(k);
  Pendaftar a;
  a.no = "PSB-2025-0004";
  in.ppdb.push_back(a);
  in.nextId = 0;
  in.meta.rev = 3;
  db.pasangData(in);

  EXPECT_EQ(db.s.seq["2025/2026"], 60);
  EXPECT_EQ(db.s.seq["kas2025/2026"], 70);
  EXPECT_EQ(db.s.seq["tab"], 9);
  EXPECT_EQ(db.s.seq["ppdb"], 4);
  EXPECT_EQ(db.s.nextId, 500);
  EXPECT_EQ(db.s.meta.id, "cafe0001");
  EXPECT_EQ(db.s.meta.rev, 80);
  EXPECT_EQ(db.s.version, 12);
  EXPECT_TRUE(db.s.users.empty());
  EXPECT_FALSE(db.s.users.nil);

  Store other;
  other.meta = {"beef0002", 90, "", ""};
  other.nextId = 900;
  // This restored store has its own id, so its id, rev and nextId are taken over.
  db.pasangData(other);
  EXPECT_EQ(db.s.meta.id, "beef0002");
  EXPECT_EQ(db.s.meta.rev, 90);
  EXPECT_EQ(db.s.nextId, 900);
}

}  // namespace
}  // namespace pundira
