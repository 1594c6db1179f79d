// The chain of saves across crashes and disk failures (the fault-injecting file
// layer): each case leaves the data folder as a crash at one moment of a save would,
// and the next start must find nothing; edits made by hand must be found.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>

#include "base/clock.h"
#include "base/crypto.h"
#include "base/files.h"
#include "store/store.h"
#include "support/sandbox.h"

using namespace pundira;
using pundira::testing::Sandbox;

namespace {

// Splits on newline and keeps only lines that end with one, so a trailing piece without a newline
// is dropped: the text a, newline, b gives only a.
std::vector<std::string> baris(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
    out.push_back(text.substr(at, nl - at));
  return out;
}

class RantaiTest : public ::testing::Test {
 protected:
  Sandbox box;
  std::unique_ptr<Db> db;
  User admin{1, "Bu Admin", "admin", "admin"};

  void SetUp() override {
    // The clock is pinned to 17 Aug 2025 10:00 local time, so the times inside integrity messages
    // are fixed. After SetUp's save the chain holds two lines: the start and that save.
    setTestNow(pundira::testing::waktuLokal(2025, 8, 17, 10));
    mulai();
    db->s.settings.nama = "SD Contoh";
    db->s.users.push_back(admin);
    ASSERT_EQ(db->save(), "");
  }
  void TearDown() override {
    // Faults and the pinned clock are cleared so neither reaches the next test.
    clearFaults();
    setTestNow({});
  }
  // A start of the program on the folder: a new Db, the chain, the load.
  void mulai() {
    db = std::make_unique<Db>(box.dir());
    db->bukaRantai();
    ASSERT_EQ(db->load(), "");
  }
  std::string ubah(const std::string& nama) {
    db->s.settings.nama = nama;
    return db->save();
  }
  // Only complete lines of the chain log are returned, through baris.
  std::vector<std::string> rantai() { return baris(box.read("audit/rantai.log")); }
  // The chain is whole and its last line describes data.json.
  void utuh() {
    // Each line must decode as a BarisRantai and carry in sebelum the SHA-256 hex of the line
    // before it, empty for the first line. The last line's sha256 must match data.json as it is on
    // disk.
    auto r = rantai();
    ASSERT_FALSE(r.empty());
    std::string sebelum;
    for (const auto& l : r) {
      BarisRantai b;
      ASSERT_EQ(decodeJson(l, b), "") << l;
      EXPECT_EQ(b.sebelum, sebelum) << l;
      sebelum = sha256Hex(l);
    }
    BarisRantai last;
    decodeJson(r.back(), last);
    EXPECT_EQ(last.sha256, sha256Hex(box.read("data.json")));
  }
};

TEST_F(RantaiTest, StartsQuietlyAndEverySaveAddsALine) {
  auto r = rantai();
  ASSERT_EQ(r.size(), 2u);
  // The first start writes a mulai line with empty sha256 and sebelum, and SetUp's save adds a
  // simpan line.
  EXPECT_NE(r[0].find("\"jenis\":\"mulai\",\"sha256\":\"\",\"sebelum\":\"\""), std::string::npos)
      << r[0];
  EXPECT_NE(r[1].find("\"jenis\":\"simpan\""), std::string::npos);
  // jenisSimpan labels only the next save: B is written as tutup-tahun, and C falls back to
  // simpan.
  db->jenisSimpan("tutup-tahun");
  ASSERT_EQ(ubah("B"), "");
  ASSERT_EQ(ubah("C"), "");
  r = rantai();
  EXPECT_NE(r[2].find("\"jenis\":\"tutup-tahun\""), std::string::npos);
  EXPECT_NE(r[3].find("\"jenis\":\"simpan\""), std::string::npos);
  utuh();
  // A start that finds the chain in order reports integrity ok and writes no line.
  mulai();
  EXPECT_TRUE(db->integritas().ok);
  EXPECT_EQ(rantai().size(), 4u) << "a quiet start adds nothing";
}

// Each moment a save can be cut short, as the folder is left by it, with the next
// start finding nothing: the intent tells a save whose line was never written.
TEST_F(RantaiTest, ASaveCutShortAtAnyMomentIsNoAlarm) {
  // fileReplaced says whether the save reports success and data.json changes. Only a failed rename
  // leaves the old file and an error; a failed intent write, line append or sync still lets the
  // save succeed.
  struct {
    const char* moment;
    FileOp op;
    const char* suffix;
    bool fileReplaced;
  } cases[] = {
      {"intent not written", FileOp::write, "rantai.niat.tmp", true},
      {"data.json not replaced", FileOp::rename, "data.json", false},
      {"data.json replaced, line not appended", FileOp::write, "rantai.log", true},
      {"line appended but not synced", FileOp::sync, "rantai.log", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moment);
    const std::string before = box.read("data.json");
    // The fault hits the given operation on the file matched by suffix and is cleared before the
    // restart, so only the save is affected.
    injectFault(c.op, c.suffix, ENOSPC, -1);
    std::string e = ubah(c.moment);
    clearFaults();
    EXPECT_EQ(e.empty(), c.fileReplaced) << e;
    EXPECT_EQ(box.read("data.json") != before, c.fileReplaced);
    mulai();  // the crash: the next start on what is on disk
    // Whatever the moment, the next start must report integrity ok and find the chain whole, and a
    // further save must keep it whole.
    EXPECT_TRUE(db->integritas().ok) << db->integritas().pesan;
    utuh();
    ASSERT_EQ(ubah("sesudah"), "");
    utuh();
  }
}

TEST_F(RantaiTest, FailedAppendsAreRetriedInOrderWithTheNextSave) {
  // With writes to the chain log failing, B and C still save, and their lines are held back.
  injectFault(FileOp::write, "rantai.log", ENOSPC, 2);
  ASSERT_EQ(ubah("B"), "");
  ASSERT_EQ(ubah("C"), "");
  size_t n = rantai().size();
  ASSERT_EQ(ubah("D"), "");
  // D's save writes the held-back lines for B and C and then its own, n + 3 in all, and utuh shows
  // they went in order.
  EXPECT_EQ(rantai().size(), n + 3);
  utuh();
  mulai();
  EXPECT_TRUE(db->integritas().ok);
}

TEST_F(RantaiTest, APieceOfALineLeftByAPowerCutIsCutOff) {
  std::string log = box.read("audit/rantai.log");
  // A half line with no newline, as a power cut mid-append would leave. If it were kept, the next
  // line would be glued to it and fail to decode in utuh.
  box.write("audit/rantai.log", log + "{\"rev\":9,\"wak");
  mulai();
  EXPECT_TRUE(db->integritas().ok) << db->integritas().pesan;
  ASSERT_EQ(ubah("B"), "");
  utuh();
}

TEST_F(RantaiTest, EditsByHandAreFoundAndAcceptanceEndsThem) {
  // lama is data.json before B, at rev 1, and is used to put an older file back.
  const std::string lama = box.read("data.json");
  ASSERT_EQ(ubah("B"), "");
  struct {
    const char* what;
    std::function<void()> edit;
    const char* pesan;
  } cases[] = {
      {"data.json edited", [&] { box.write("data.json", box.read("data.json") + " "); },
       "data.json diubah di luar aplikasi setelah 17 Agu 2025 10:00"},
      {"older data.json put back", [&] { box.write("data.json", lama); },
       "data.json dikembalikan ke versi lama (rev 1, 17 Agu 2025 10:00) di luar aplikasi"},
      {"data.json removed", [&] { std::remove(box.path("data.json").c_str()); },
       "data.json diubah di luar aplikasi setelah 17 Agu 2025 10:00"},
      {"a middle line edited",
       [&] {
         auto r = rantai();
         // Replacing "rev": with "rev":1 puts a 1 in front of the number, so rev 2 becomes 12, and
         // the line no longer matches the hash the next line holds in sebelum.
         r[1].replace(r[1].find("\"rev\":"), 6, "\"rev\":1");
         std::string t;
         for (auto& l : r) t += l + "\n";
         box.write("audit/rantai.log", t);
       },
       "data.json diubah di luar aplikasi setelah 17 Agu 2025 10:00"},
      {"the last line edited",
       [&] {
         auto r = rantai();
         // No later line holds a hash of the last line, yet changing it is still reported.
         r.back().replace(r.back().find("\"rev\":"), 6, "\"rev\":1");
         std::string t;
         for (auto& l : r) t += l + "\n";
         box.write("audit/rantai.log", t);
       },
       "data.json diubah di luar aplikasi setelah 17 Agu 2025 10:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each edit must be found on the next start and shown the same in glance. On the start after
    // that it must still be in force rather than found a second time.
    c.edit();
    mulai();
    Integritas g = db->integritas();
    EXPECT_FALSE(g.ok);
    EXPECT_EQ(g.pesan, c.pesan);
    EXPECT_EQ(db->glance()->integritas.pesan, c.pesan);
    mulai();
    EXPECT_EQ(db->integritas().pesan, c.pesan) << "in force, and not found twice";
    // terimaTemuan returns empty when there is something to accept. The acceptance takes effect
    // with the save after it, which writes a terima line naming the accepting user.
    EXPECT_EQ(db->terimaTemuan("Bu Admin"), "");
    db->audit(admin, "diterima");
    ASSERT_EQ(db->save(), "");
    EXPECT_TRUE(db->integritas().ok);
    EXPECT_TRUE(db->glance()->integritas.ok);
    EXPECT_NE(rantai().back().find("\"jenis\":\"terima\""), std::string::npos);
    EXPECT_NE(rantai().back().find("\"oleh\":\"Bu Admin\""), std::string::npos);
    mulai();
    EXPECT_TRUE(db->integritas().ok) << db->integritas().pesan;
    // Removing data.json leaves a store with no users, so the admin is added back before the next
    // case.
    if (db->s.users.empty()) {  // data.json was removed: set up again
      db->s.users.push_back(admin);
      ASSERT_EQ(db->save(), "");
    }
  }
  // With every finding accepted there is nothing left to accept, and the message says so.
  EXPECT_EQ(db->terimaTemuan("Bu Admin"), "Tidak ada temuan integritas data yang perlu diterima.");
}

TEST_F(RantaiTest, AnAcceptanceThatIsNotSavedIsNotMade) {
  box.write("data.json", box.read("data.json") + " ");
  mulai();
  ASSERT_FALSE(db->integritas().ok);
  EXPECT_EQ(db->terimaTemuan("Bu Admin"), "");
  // The save carrying the acceptance fails at the rename, and rollBack drops the acceptance along
  // with it.
  injectFault(FileOp::rename, "data.json", ENOSPC);
  EXPECT_NE(db->save(), "");
  db->rollBack();
  EXPECT_FALSE(db->integritas().ok);
  // The next save succeeds, but the finding stays and no terima line is written.
  ASSERT_EQ(db->save(), "");
  EXPECT_FALSE(db->integritas().ok) << "the acceptance went with the failed save";
  EXPECT_EQ(rantai().back().find("terima"), std::string::npos);
}

TEST(WaktuBaca, Forms) {
  // The clock time is shown as written in the text for both +07:00 and Z, with seconds dropped and
  // no leading zero on the day. Text that does not read as a valid time, such as month 13, comes
  // back unchanged.
  EXPECT_EQ(waktuBaca("2026-12-01T08:05:09+07:00"), "1 Des 2026 08:05");
  EXPECT_EQ(waktuBaca("2025-08-17T10:00:00Z"), "17 Agu 2025 10:00");
  EXPECT_EQ(waktuBaca("kemarin"), "kemarin");
  EXPECT_EQ(waktuBaca("2025-13-01T10:00:00Z"), "2025-13-01T10:00:00Z");
}

}  // namespace
