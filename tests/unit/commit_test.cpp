// Saving and rolling back with the disk failing on demand (the fault-injecting file
// layer of base/files.h): a save either replaces data.json or leaves it as it was,
// audit lines reach the log only with a saved change, and a roll-back that cannot
// read data.json back says so until it can.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "base/clock.h"
#include "base/files.h"
#include "store/store.h"
#include "support/sandbox.h"

using namespace pundira;
using pundira::testing::Sandbox;

namespace {

class CommitTest : public ::testing::Test {
 protected:
  Sandbox box;
  Db db{box.dir()};
  User admin{1, "Bu Admin", "admin", "admin"};

  void SetUp() override {
    setTestNow(pundira::testing::waktuLokal(2025, 8, 17, 10));
    db.s.settings.nama = "SD Contoh";
    db.s.users.push_back(admin);
    ASSERT_EQ(db.save(), "");
  }
  void TearDown() override {
    clearFaults();
    setTestNow({});
  }
  // A change with its audit entry, as a handler makes it.
  void change(const std::string& nama) {
    db.s.settings.nama = nama;
    db.audit(admin, "Ubah pengaturan " + nama);
  }
  std::string log() { return box.read("audit/2025-08.log"); }
  // Whether the store in memory is exactly what data.json holds.
  bool memoryIsTheFile() { return encodeStore(db.s) == box.read("data.json"); }
};

TEST_F(CommitTest, FailedSaveLeavesTheFileAndWritesNoAuditLine) {
  struct {
    FileOp op;
    const char* suffix;
    const char* prefix;  // of the error text
  } cases[] = {
      {FileOp::write, "data.json.tmp", "write "},
      {FileOp::sync, "data.json.tmp", "sync "},
      {FileOp::rename, "data.json", "rename "},
  };
  for (const auto& c : cases) {
    const std::string before = box.read("data.json");
    injectFault(c.op, c.suffix, ENOSPC);
    change("Gagal");
    std::string err = db.save();
    EXPECT_EQ(err.rfind(c.prefix, 0), 0u) << c.prefix << ": " << err;
    EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
    EXPECT_EQ(box.read("data.json"), before) << c.prefix;
    EXPECT_FALSE(std::ifstream(box.path("data.json.tmp")).good()) << c.prefix;
    EXPECT_EQ(log(), "") << c.prefix;

    EXPECT_EQ(db.rollBack(), "");
    EXPECT_FALSE(db.stale());
    EXPECT_EQ(db.s.settings.nama, "SD Contoh");
    EXPECT_TRUE(memoryIsTheFile()) << c.prefix;
    // A later save that works writes only its own line.
    change("Berhasil");
    ASSERT_EQ(db.save(), "");
    EXPECT_EQ(log().find("Gagal"), std::string::npos);
    EXPECT_NE(log().find("Ubah pengaturan Berhasil"), std::string::npos);
    ASSERT_EQ(std::remove(box.path("audit/2025-08.log").c_str()), 0);
    db.s.settings.nama = "SD Contoh";
    ASSERT_EQ(db.save(), "");
  }
}

TEST_F(CommitTest, FolderSyncFailureAfterTheRenameIsASavedChange) {
  injectFault(FileOp::syncDir, box.dir(), EIO);
  change("Baru");
  ::testing::internal::CaptureStderr();
  std::string err = db.save();
  std::string console = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "");
  EXPECT_TRUE(memoryIsTheFile());
  EXPECT_NE(box.read("data.json").find("\"nama\": \"Baru\""), std::string::npos);
  EXPECT_NE(log().find("Ubah pengaturan Baru"), std::string::npos);
  EXPECT_NE(console.find("folder belum tersinkron ke disk"), std::string::npos) << console;
  EXPECT_NE(console.find("Input/output error"), std::string::npos) << console;
}

TEST_F(CommitTest, RollBackThatCannotReadTheFileStaysStaleUntilItCan) {
  injectFault(FileOp::rename, "data.json");
  injectFault(FileOp::read, "data.json", EIO, -1);
  change("Gagal");
  EXPECT_NE(db.save(), "");
  std::string err = db.rollBack();
  EXPECT_NE(err.find("Input/output error"), std::string::npos) << err;
  EXPECT_TRUE(db.stale());
  // The failed store is gone, and what memory holds meanwhile is never saved.
  EXPECT_NE(db.s.settings.nama, "Gagal");
  const std::string before = box.read("data.json");
  EXPECT_NE(db.save(), "");
  EXPECT_EQ(box.read("data.json"), before);
  EXPECT_EQ(db.rollBack(), err) << "still failing";
  EXPECT_TRUE(db.stale());

  clearFaults();
  EXPECT_EQ(db.rollBack(), "");
  EXPECT_FALSE(db.stale());
  EXPECT_EQ(db.s.settings.nama, "SD Contoh");
  EXPECT_TRUE(memoryIsTheFile());
  // The line of the change that was thrown away never reaches the log.
  ASSERT_EQ(db.save(), "");
  EXPECT_EQ(log(), "");
}

TEST_F(CommitTest, RollBackBeforeTheFirstSaveGivesTheEmptyStore) {
  Sandbox fresh;
  Db d(fresh.dir());
  d.s.settings.nama = "Belum tersimpan";
  d.audit(admin, "Menyiapkan aplikasi");
  EXPECT_EQ(d.rollBack(), "");
  EXPECT_EQ(d.s.settings.nama, "");
  EXPECT_TRUE(d.s.users.empty());
  EXPECT_FALSE(d.stale());
  EXPECT_EQ(fresh.read("audit/2025-08.log"), "");
}

}  // namespace
