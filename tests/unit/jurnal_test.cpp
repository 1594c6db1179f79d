// The journal of changed records: what it names, how far back it reaches, and when it
// must say it cannot tell.
#include "store/jurnal.h"

#include <gtest/gtest.h>

namespace pundira {
namespace {

// Revision strings are the store id, a dot, then rev, so this store starts at "abcd.5".
Store awal() {
  Store s;
  s.meta.id = "abcd";
  s.meta.rev = 5;
  s.settings.ta = "2025/2026";
  s.settings.taStart = "2025-07";
  s.students.push_back(Student{.id = 1, .nama = "Adi"});
  s.students.push_back(Student{.id = 2, .nama = "Budi"});
  s.absensi["2025-08-01"] = AbsenHari{};
  return s;
}

// One saved revision: the change, then the revision raised as a save raises it.
template <class F>
void simpan(Jurnal& j, Store& s, F ubah, int64_t audit = 0) {
  ubah(s);
  s.meta.rev++;
  // catat runs after rev is raised, so each change is filed under the revision it produced. The
  // audit counts are summed per query: from rev 5 the calls passed 0, 1 and 2, giving 3.
  j.catat(s, audit);
}

TEST(Jurnal, NamesTheRecordsChangedAddedAndRemovedSinceARevision) {
  Jurnal j;
  Store s = awal();
  j.mulai(s);
  simpan(j, s, [](Store& s) { s.students[0].nama = "Adi S"; });
  simpan(
      j, s, [](Store& s) { s.payments.push_back(Payment{.id = 9, .studentId = 2}); }, 1);
  simpan(
      j, s,
      [](Store& s) {
        s.students.erase(s.students.begin() + 1);
        s.absensi["2025-08-02"] = AbsenHari{};
        s.settings.nama = "SD Baru";
      },
      2);

  // Since rev 5 covers revs 6 to 8. Student 1 was renamed, student 2 removed, payment 9 added, a
  // day added and settings changed. Records are keyed by id as text, attendance days by date.
  auto p = j.sejak("abcd.5");
  ASSERT_TRUE(p);
  EXPECT_EQ(*p->dari("students"), (std::set<std::string>{"1", "2"}));
  EXPECT_EQ(*p->dari("payments"), (std::set<std::string>{"9"}));
  EXPECT_EQ(*p->dari("absensi"), (std::set<std::string>{"2025-08-02"}));
  // A collection with no changes yields nullptr, not an empty set.
  EXPECT_EQ(p->dari("classes"), nullptr);
  EXPECT_TRUE(p->settings);
  EXPECT_EQ(p->audit, 3);

  // From rev 7 only rev 8's removal of student 2 is named, with its audit count of 2.
  p = j.sejak("abcd.7");
  ASSERT_TRUE(p);
  EXPECT_EQ(*p->dari("students"), (std::set<std::string>{"2"}));
  EXPECT_EQ(p->dari("payments"), nullptr);
  EXPECT_EQ(p->audit, 2);

  p = j.sejak("abcd.8");  // the store's own: nothing
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->kunci.empty());
  EXPECT_FALSE(p->settings);
}

TEST(Jurnal, CannotTellForRevisionsOutsideWhatItSaw) {
  Jurnal j;
  Store s = awal();
  // Before mulai the journal has seen nothing, so even the current revision is unanswerable.
  EXPECT_FALSE(j.sejak("abcd.5")) << "before it started";
  j.mulai(s);
  simpan(j, s, [](Store& s) { s.students[0].nama = "x"; });
  // The cases are older than the start (4), newer than the store (7 while at 6), another store id,
  // and malformed strings: no rev, empty rev, trailing junk, empty, no id, and a negative rev.
  for (const char* rev :
       {"abcd.4", "abcd.7", "beda.6", "abcd", "abcd.", "abcd.6x", "", ".5", "abcd.-1"})
    EXPECT_FALSE(j.sejak(rev)) << rev;
  EXPECT_TRUE(j.sejak("abcd.5"));
  EXPECT_TRUE(j.sejak("abcd.6"));
}

TEST(Jurnal, KeepsAtMostItsLimitOfRecordChanges) {
  Jurnal j;
  Store s = awal();
  j.mulai(s);
  const int64_t mulai = s.meta.rev;
  // Each revision changes 1 000 receipts' worth of records (new ones).
  for (int r = 0; r < 12; r++)
    simpan(j, s, [&](Store& s) {
      for (int i = 0; i < 1000; i++) s.payments.push_back(Payment{.id = 100 + r * 1000 + i});
    });
  // Twelve revisions of 1 000 new payments each. From mulai+2 the last ten revisions give exactly
  // 10 000 names, while mulai+1 would need 11 000 and is refused, so the journal holds at most 10
  // 000 record changes.
  EXPECT_FALSE(j.sejak("abcd." + std::to_string(mulai))) << "older than the journal";
  EXPECT_FALSE(j.sejak("abcd." + std::to_string(mulai + 1)));
  auto p = j.sejak("abcd." + std::to_string(mulai + 2));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->dari("payments")->size(), 10000u);

  // One change larger than the whole journal leaves only the store's own revision.
  simpan(j, s, [](Store& s) {
    // 10 001 new teachers exceed the limit in one revision, so every earlier revision becomes
    // unanswerable.
    for (int i = 0; i < 10001; i++) s.guru.push_back(Guru{.id = 900000 + i});
  });
  EXPECT_FALSE(j.sejak("abcd." + std::to_string(s.meta.rev - 1)));
  EXPECT_TRUE(j.sejak("abcd." + std::to_string(s.meta.rev)));
}

// Each case breaks continuity in a different way: an explicit putus, a changed school year, a
// changed start month, a changed store id, or a jump of two revisions.
TEST(Jurnal, RestoreYearClosingAndSkippedRevisionsStartItAfresh) {
  struct {
    const char* nama;
    void (*ubah)(Jurnal&, Store&);
  } cases[] = {
      {"restore",
       [](Jurnal& j, Store& s) {
         j.putus();
         s.meta.rev++;
       }},
      {"year closing",
       [](Jurnal&, Store& s) {
         s.settings.ta = "2026/2027";
         s.meta.rev++;
       }},
      {"new school-year start",
       [](Jurnal&, Store& s) {
         s.settings.taStart = "2025-08";
         s.meta.rev++;
       }},
      {"another data set",
       [](Jurnal&, Store& s) {
         s.meta.id = "beda";
         s.meta.rev++;
       }},
      {"a revision it missed", [](Jurnal&, Store& s) { s.meta.rev += 2; }},
  };
  for (const auto& c : cases) {
    Jurnal j;
    Store s = awal();
    j.mulai(s);
    simpan(j, s, [](Store& s) { s.students[0].nama = "x"; });
    const std::string sebelum = revisi(s.meta);
    c.ubah(j, s);
    // A real change is made so catat has something to record, yet the journal still restarts and
    // reports nothing for the current revision.
    s.students[1].nama = "y";
    j.catat(s, 0);
    EXPECT_FALSE(j.sejak(sebelum)) << c.nama;
    auto p = j.sejak(revisi(s.meta));
    ASSERT_TRUE(p) << c.nama;
    EXPECT_TRUE(p->kunci.empty()) << c.nama;
  }
}

}  // namespace
}  // namespace pundira
