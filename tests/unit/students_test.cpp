// The student register called in-process against a store in a temp folder: the
// validation rule, adding and changing, removing, and the all-or-nothing import.
#include "fees/students.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fees/fees.h"
#include "support/handlerkit.h"

using namespace pundira;
using pundira::testkit::field;
using pundira::testkit::HandlerKit;

namespace {

// Reads the saved data.json byte for byte, so a test can compare the file before and after a call
// and show that a refusal wrote nothing.
std::string dataJson(const HandlerKit& k) {
  std::ifstream f(k.dir() + "/data.json", std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Builds a plain student in the given class, active from month 1, with every other field left at
// its default.
Student murid(int64_t id, std::string nis, std::string nama, int64_t kelasId) {
  Student st;
  st.id = id;
  st.nis = std::move(nis);
  st.nama = std::move(nama);
  st.kelasId = kelasId;
  st.status = "aktif";
  st.mulai = 1;
  return st;
}

// Classes 1A (id 3, SPP 100 000) and "Kelas 2B" (id 4, SPP 150 000); students Adi
// (id 5, NIS 001) and Budi (id 6, NIS 002), both in 1A.
class StudentsTest : public ::testing::Test {
 protected:
  HandlerKit k;
  // The kit's constructor already used ids 1 and 2 for its users, so the two classes take 3 and 4
  // and the students 5 and 6. The literal 3 passed as Adi's class depends on that order. Saving at
  // the end makes the file match the store, which the refusal tests compare against.
  void SetUp() override {
    Store& s = k.s();
    s.classes = {{s.id(), "1A", 100000}, {s.id(), "Kelas 2B", 150000}};
    Student adi = murid(s.id(), "001", "Adi", 3);
    adi.wali = "Pak Ahmad";
    adi.wa = "0811";
    adi.potongan = 20000;
    adi.ketPotongan = "yatim";
    adi.tunggakanLama = 50000;
    adi.catatan = "pindahan";
    adi.status = "keluar";
    adi.mulai = 4;
    adi.override[9] = 0;  // a fee type since removed
    s.students = {adi, murid(s.id(), "002", "Budi", 3)};
    k.simpan();
  }
  // Matches the NIS exactly. The pointer aims into the students vector, so fetch it again after
  // any call that can add or remove students.
  const Student* cari(const std::string& nis) {
    for (const Student& st : k.s().students)
      if (st.nis == nis) return &st;
    return nullptr;
  }
};

TEST_F(StudentsTest, ValidationTable) {
  struct Case {
    const char* nama;
    Student in;
    const char* err;  // "" when accepted
  };
  // Copies the student, applies the change to the copy and returns it, so every case starts from
  // the same untouched base.
  auto with = [](Student st, auto f) {
    f(st);
    return st;
  };
  // Id 0 makes this a new student. The spaces around NIS and name check that validation trims them
  // to "007" and "Citra".
  const Student base = murid(0, " 007 ", "  Citra ", 3);
  const Case cases[] = {
      {"accepted and trimmed", base, ""},
      {"empty NIS", with(base, [](Student& s) { s.nis = "  "; }), "NIS dan nama wajib diisi"},
      {"empty name before unknown class",
       with(base,
            [](Student& s) {
              // An empty name together with an unknown class gives the name error, so the NIS and
              // name check runs before the class lookup.
              s.nama = "";
              s.kelasId = 99;
            }),
       "NIS dan nama wajib diisi"},
      {"unknown class names the student",
       with(base,
            [](Student& s) {
              // Both the class and the status are bad and the class error wins. The message names
              // the student by the trimmed name.
              s.kelasId = 99;
              s.status = "x";
            }),
       "Kelas untuk Citra belum dipilih atau tidak ada"},
      {"no class", with(base, [](Student& s) { s.kelasId = 0; }),
       "Kelas untuk Citra belum dipilih atau tidak ada"},
      {"status compared exactly", with(base, [](Student& s) { s.status = "Aktif"; }),
       "Status tidak dikenal"},
      {"status before money",
       with(base,
            [](Student& s) {
              // Here the status error comes before the negative discount's, so status is checked
              // before the amounts.
              s.status = "pindah";
              s.potongan = -1;
            }),
       "Status tidak dikenal"},
      {"negative discount", with(base, [](Student& s) { s.potongan = -1; }),
       "Potongan dan tunggakan tidak boleh negatif"},
      {"negative arrears", with(base, [](Student& s) { s.tunggakanLama = -5; }),
       "Potongan dan tunggakan tidak boleh negatif"},
      {"discount equal to SPP", with(base, [](Student& s) { s.potongan = 100000; }), ""},
      {"discount above SPP", with(base, [](Student& s) { s.potongan = 100001; }),
       "Potongan Rp100.001 melebihi tarif SPP kelas 1A (Rp100.000). Potongan paling banyak "
       "sebesar tarifnya."},
      {"NIS of another student", with(base, [](Student& s) { s.nis = " 002"; }),
       "NIS 002 sudah dipakai Budi"},
      {"own NIS kept",
       with(base,
            [](Student& s) {
              // Id 6 is Budi, so NIS 002 is his own and the duplicate check passes over him.
              s.nis = "002";
              s.id = 6;
            }),
       ""},
      {"NIS compared case-sensitively", with(base, [](Student& s) { s.nis = "A1"; }), ""},
  };
  for (const Case& c : cases) {
    // validStudent trims and normalises the student it is given, so each case works on a copy.
    Student st = c.in;
    Status e = validStudent(st, k.s());
    // A non-null Status is a refusal. An accepted case yields "" and is compared with the empty
    // expected text.
    EXPECT_EQ(e ? e->msg : "", c.err) << c.nama;
    if (e) {
      EXPECT_EQ(e->code, 400) << c.nama;
    }
  }

  // Normalisation of accepted students: an empty status becomes aktif. A start month outside 1 to
  // 12, such as 13 or -3, falls back to 1, while 12 and 1 stay.
  const struct {
    const char* status;
    int64_t mulai;
    const char* wantStatus;
    int64_t wantMulai;
  } normal[] = {{"", 0, "aktif", 1},
                {"keluar", 13, "keluar", 1},
                {"lulus", -3, "lulus", 1},
                {"aktif", 12, "aktif", 12},
                {"aktif", 1, "aktif", 1}};
  for (const auto& n : normal) {
    Student st = base;
    st.status = n.status;
    st.mulai = n.mulai;
    st.wali = " Bu Sari ";
    st.wa = " 0812 ";
    // ASSERT ends the loop on a refusal, since the checks after it read the normalised fields.
    ASSERT_FALSE(validStudent(st, k.s()));
    EXPECT_EQ(st.status, n.wantStatus);
    EXPECT_EQ(st.mulai, n.wantMulai);
    EXPECT_EQ(st.nis, "007");
    EXPECT_EQ(st.nama, "Citra");
    EXPECT_EQ(st.wali, "Bu Sari");
    EXPECT_EQ(st.wa, "0812");
  }
}

TEST_F(StudentsTest, AddGivesTheNextIdAndAudits) {
  // Ids 1 to 6 are taken, so the fee is 7. The student added next gets 8 and leaves nextId at 9.
  k.s().fees = {{k.s().id(), "Buku", 300000, {}}};  // id 7
  k.simpan();
  // Called as user 2, so the audit names Pak Petugas. The object key "7" is read as fee id 7, and
  // the empty status and month 0 are normalised.
  auto a = k.call("/api/student", R"({"nis":" 010 ","nama":"Eko","kelasId":4,"status":"","mulai":0,
      "override":{"7":25000}})",
                  2);
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(a.text, R"({"id":8})");
  const Student* st = cari("010");
  ASSERT_TRUE(st);
  EXPECT_EQ(st->status, "aktif");
  EXPECT_EQ(st->mulai, 1);
  EXPECT_EQ(st->override.at(7), 25000);
  EXPECT_EQ(k.s().nextId, 9);
  // The audit names the class and lists each fee override by fee name and amount.
  EXPECT_EQ(k.s().audit.back().aksi, "Tambah siswa 010 Eko: kelas Kelas 2B, tagihan Buku Rp25.000");
  EXPECT_EQ(k.s().audit.back().oleh, "Pak Petugas");
}

TEST_F(StudentsTest, ChangeReplacesTheWholeRecord) {
  // Only id, NIS, name and class are sent for Adi, whose fixture set guardian, discount, arrears,
  // status, month and an override.
  auto a = k.call("/api/student", R"({"id":5,"nis":"001","nama":"Adi Saputra","kelasId":4})");
  ASSERT_EQ(a.status, 200) << a.text;
  const Student* st = cari("001");
  ASSERT_TRUE(st);
  EXPECT_EQ(st->nama, "Adi Saputra");
  EXPECT_EQ(st->kelasId, 4);
  EXPECT_EQ(st->wali, "");         // fields left out become empty
  EXPECT_EQ(st->status, "aktif");  // and are normalised
  EXPECT_TRUE(st->override.empty());
  // An empty override map leaves no override key at all in the saved file, and Budi has none
  // either. In the audit below, the school year starts in July (2025-07 in the kit), so month 4 is
  // Oktober and month 1 is Juli. Fee 9 no longer exists, so it is named by its id.
  EXPECT_EQ(dataJson(k).find("\"override\""), std::string::npos);
  // Every field that decides what Adi owes, old and new.
  EXPECT_EQ(k.s().audit.back().aksi,
            "Ubah siswa 001 Adi Saputra: kelas 1A \u2192 Kelas 2B, status keluar \u2192 aktif, "
            "mulai Oktober \u2192 Juli, potongan Rp20.000 \u2192 Rp0, tunggakan lama Rp50.000 "
            "\u2192 Rp0, tagihan id 9 Rp0 \u2192 tarif biasa");
  // The change replaced Adi's record in place rather than adding one.
  EXPECT_EQ(k.s().students.size(), 2u);
}

TEST_F(StudentsTest, RefusalsLeaveTheStoreAsSaved) {
  // Both the saved file and nextId are recorded, so every refusal can be shown to leave neither
  // changed.
  const std::string before = dataJson(k);
  const int64_t nextId = k.s().nextId;
  // The fourth case has an unknown id and a taken NIS and gets the NIS error, so the duplicate
  // check runs before the lookup by id. The last case is a new student whose discount is one
  // rupiah over class 4's SPP of 150 000.
  const struct {
    const char* body;
    const char* err;
  } cases[] = {
      {"{\"nis\":", "Data siswa tidak terbaca"},
      {R"({"id":99,"nis":"099","nama":"Hantu","kelasId":3})", "Siswa tidak ditemukan"},
      {R"({"id":6,"nis":"001","nama":"Budi","kelasId":3})", "NIS 001 sudah dipakai Adi"},
      {R"({"id":99,"nis":"001","nama":"Hantu","kelasId":3})", "NIS 001 sudah dipakai Adi"},
      {R"({"nis":"003","nama":"Cici","kelasId":4,"potongan":150001})",
       "Potongan Rp150.001 melebihi tarif SPP kelas Kelas 2B (Rp150.000). Potongan paling banyak "
       "sebesar tarifnya."},
  };
  for (const auto& c : cases) {
    auto a = k.call("/api/student", c.body);
    EXPECT_EQ(a.status, 400) << c.body;
    EXPECT_EQ(a.text, c.err) << c.body;
  }
  // No refusal wrote data.json, and a refused add did not use up an id.
  EXPECT_EQ(dataJson(k), before);
  EXPECT_EQ(k.s().nextId, nextId);
  // The store in memory was rolled back as well, not only the file.
  EXPECT_EQ(cari("001")->nama, "Adi");
}

TEST_F(StudentsTest, DeleteOnlyWithoutMoneyHistory) {
  // Fixture ids run to 6, so this payment is 7, the savings entry 8 and the two new students 9 and
  // 10.
  Payment p;
  p.id = k.s().id();
  p.studentId = 5;
  p.ta = "2019/2020";  // another year, and voided: still history
  p.batal = Void{"Bu Admin", "2020-01-01 10:00:00", "salah"};
  k.s().payments.push_back(p);
  Tab t;
  t.id = k.s().id();
  t.studentId = 6;
  t.batal = Void{"Bu Admin", "2020-01-01 10:00:00", "salah"};
  // A voided savings entry still counts as history and blocks Budi's removal.
  k.s().tabungan.push_back(t);
  k.s().students.push_back(murid(k.s().id(), "003", "Cici", 3));  // id 9
  k.s().students.push_back(murid(k.s().id(), "004", "Dodi", 3));  // id 10
  k.simpan();

  // A body that is not an object, such as "[", gets the same not-found answer as an unknown id.
  const struct {
    const char* body;
    const char* err;
  } cases[] = {
      {R"({"id":5})",
       "Siswa ini sudah punya riwayat pembayaran. Ubah statusnya menjadi 'keluar' saja."},
      {R"({"id":6})", "Siswa ini punya riwayat tabungan. Ubah statusnya menjadi 'keluar' saja."},
      {R"({"id":99})", "Siswa tidak ditemukan"},
      {"[", "Siswa tidak ditemukan"},
  };
  for (const auto& c : cases) {
    auto a = k.call("/api/student/delete", c.body);
    EXPECT_EQ(a.status, 400) << c.body;
    EXPECT_EQ(a.text, c.err) << c.body;
  }
  // Cici has no history, so she is removed. Dodi after her shows that the remaining students keep
  // their order.
  auto a = k.call("/api/student/delete", R"({"id":9})");
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(a.text, R"({"ok":true})");
  std::vector<std::string> left;
  for (const Student& st : k.s().students) left.push_back(st.nis);
  EXPECT_EQ(left, (std::vector<std::string>{"001", "002", "004"}));
  EXPECT_EQ(k.s().audit.back().aksi, "Hapus siswa 003 Cici");
}

TEST_F(StudentsTest, ImportMergesWithExistingStudents) {
  // Rows are matched to students by trimmed NIS, and to classes by name regardless of case or
  // surrounding spaces, so "  kelas 2b " finds Kelas 2B and "1a" finds 1A. A blank, missing or
  // null field keeps the stored value, while 0 is set. lama is the old arrears.
  auto a = k.call("/api/students/import", R"({"rows":[
      {"nis":" 001 ","nama":"Adi Baru","kelas":"  kelas 2b ","wali":"   ","potongan":0},
      {"nis":"002","nama":"Budi","kelas":"1a","wali":"Bu Rini","wa":null,"lama":null},
      {"nis":"010","nama":"Eko","kelas":"1A","wali":" Pak Eko ","wa":"0813","potongan":5000,"lama":7000},
      {"nis":"010","nama":"Eko Prasetyo","kelas":"1A"}]})");
  ASSERT_EQ(a.status, 200) << a.text;
  // The first 010 row creates Eko and the second updates him. That gives one new student and three
  // updates: Adi, Budi and Eko again.
  EXPECT_EQ(a.text, R"({"baru":1,"diperbarui":3})");

  const Student* adi = cari("001");
  ASSERT_TRUE(adi);
  EXPECT_EQ(adi->id, 5);
  EXPECT_EQ(adi->nama, "Adi Baru");
  EXPECT_EQ(adi->kelasId, 4);
  EXPECT_EQ(adi->wali, "Pak Ahmad");  // only spaces: kept
  EXPECT_EQ(adi->wa, "0811");         // not given: kept
  EXPECT_EQ(adi->potongan, 0);        // given as 0: set
  EXPECT_EQ(adi->tunggakanLama, 50000);
  // Status, start month, note, discount reason and overrides are not import fields, so Adi keeps
  // them all.
  EXPECT_EQ(adi->status, "keluar");
  EXPECT_EQ(adi->mulai, 4);
  EXPECT_EQ(adi->catatan, "pindahan");
  EXPECT_EQ(adi->ketPotongan, "yatim");
  EXPECT_EQ(adi->override.at(9), 0);

  EXPECT_EQ(cari("002")->wali, "Bu Rini");

  const Student* eko = cari("010");
  ASSERT_TRUE(eko);
  // Fixture ids stop at 6, so Eko gets 7 and nextId ends at 8.
  EXPECT_EQ(eko->id, 7);
  EXPECT_EQ(eko->nama, "Eko Prasetyo");  // the second row updated the student the first made
  EXPECT_EQ(eko->wali, "Pak Eko");
  EXPECT_EQ(eko->potongan, 5000);
  EXPECT_EQ(eko->tunggakanLama, 7000);
  // A student created by an import starts as aktif.
  EXPECT_EQ(eko->status, "aktif");
  EXPECT_EQ(k.s().students.size(), 3u);
  EXPECT_EQ(k.s().nextId, 8);
  EXPECT_EQ(k.s().audit.back().aksi, "Impor siswa: 1 baru, 3 diperbarui");
}

TEST_F(StudentsTest, ImportMatchesClassesWithOrWithoutTheWordKelas) {
  // "Kelas 1A" finds the class stored as 1A, and "2b" finds the one stored as Kelas 2B. The word
  // kelas is therefore ignored on either side, and the doubled space in "KELAS  2B" still matches.
  auto a = k.call("/api/students/import", R"({"rows":[
      {"nis":"040","nama":"Ana","kelas":"Kelas 1A"},{"nis":"041","nama":"Ben","kelas":"2b"},
      {"nis":"042","nama":"Cat","kelas":"KELAS  2B"}]})");
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(cari("040")->kelasId, k.s().classes[0].id);
  EXPECT_EQ(cari("041")->kelasId, k.s().classes[1].id);
  EXPECT_EQ(cari("042")->kelasId, k.s().classes[1].id);
}

TEST_F(StudentsTest, ImportIsAllOrNothing) {
  // The file and the audit length are captured here and compared after each refused import.
  const std::string before = dataJson(k);
  const size_t audits = k.s().audit.size();
  // Two valid rows, one new and one existing, come before each bad row, so a refusal must undo
  // them too.
  const std::string good =
      R"({"nis":"020","nama":"Fajar","kelas":"1A"},{"nis":"001","nama":"Adi","kelas":"1A"})";
  // Without a baris field, rows are numbered by position from 1, so the bad row after the two good
  // ones is Baris 3. The class is quoted as given, spaces and all, and the empty row {} is
  // reported for its class. Errors are listed one row per line, followed by the no-import
  // sentence.
  const struct {
    std::string body;
    const char* err;
  } cases[] = {
      {"{\"rows\":[", "Data impor tidak terbaca"},
      {R"({"rows":[)" + good + R"(,{"nis":"021","nama":"Gita","kelas":"3C"}]})",
       "Baris 3: kelas '3C' belum ada di Pengaturan.\nTidak ada data yang diimpor."},
      {R"({"rows":[)" + good + R"(,{"nis":"021","nama":"Gita","kelas":" 3c "},{}]})",
       "Baris 3: kelas ' 3c ' belum ada di Pengaturan.\nBaris 4: kelas '' belum ada di "
       "Pengaturan.\nTidak ada data yang diimpor."},
      {R"({"rows":[)" + good +
           R"(,{"nis":"021","nama":"Gita","kelas":"1A"},{"nis":"022","kelas":"1A"}]})",
       "Baris 4: NIS dan nama wajib diisi.\nTidak ada data yang diimpor."},
      {R"({"rows":[)" + good + R"(,{"nis":"002","nama":"Budi","kelas":"1A","potongan":-1}]})",
       "Baris 3: Potongan dan tunggakan tidak boleh negatif.\nTidak ada data yang diimpor."},
      {R"({"rows":[)" + good + R"(,{"nis":"002","nama":"Budi","kelas":"1A","potongan":100001}]})",
       "Baris 3: Potongan Rp100.001 melebihi tarif SPP kelas 1A (Rp100.000). Potongan paling "
       "banyak sebesar tarifnya.\nTidak ada data yang diimpor."},
      // Every bad row, each by its number in the spreadsheet (the row under the titles
      // is 2), not only the first.
      {R"({"rows":[{"nis":"030","nama":"A","kelas":"9Z","baris":2},)"
       R"({"nis":"031","nama":"B","kelas":"1A","baris":4},{"nis":"","nama":"C","kelas":"1A","baris":44},)"
       R"({"nis":"033","nama":"D","kelas":"1A","potongan":-5,"baris":45}]})",
       "Baris 2: kelas '9Z' belum ada di Pengaturan.\nBaris 44: NIS dan nama wajib diisi.\n"
       "Baris 45: Potongan dan tunggakan tidak boleh negatif.\nTidak ada data yang diimpor."},
  };
  for (const auto& c : cases) {
    auto a = k.call("/api/students/import", c.body);
    EXPECT_EQ(a.status, 400) << c.body;
    EXPECT_EQ(a.text, c.err) << c.body;
    EXPECT_EQ(dataJson(k), before) << c.body;
    EXPECT_EQ(k.s().students.size(), 2u);
    // Ids 1 to 6 are in use, so 7 shows that the refused rows took no ids.
    EXPECT_EQ(k.s().nextId, 7);
    EXPECT_EQ(k.s().audit.size(), audits);
  }
  // A long list of bad rows names the first 30 and counts the rest.
  std::string rows;
  // Builds 35 rows with NIS 900 to 934, the unknown class ? and baris 2 to 36. The first 30 errors
  // name Baris 2 to 31, and the remaining 5 are only counted.
  for (int i = 0; i < 35; i++) rows += strf(R"(%s{"nis":"9%02d","nama":"X","kelas":"?","baris":%d})", i ? "," : "", i, i + 2);
  auto banyak = k.call("/api/students/import", R"({"rows":[)" + rows + "]}");
  EXPECT_EQ(banyak.status, 400);
  // 44 characters is exactly the first error line, newline included.
  EXPECT_EQ(banyak.text.substr(0, 44), "Baris 2: kelas '?' belum ada di Pengaturan.\n");
  EXPECT_NE(banyak.text.find("Baris 31: kelas '?'"), std::string::npos) << banyak.text;
  EXPECT_EQ(banyak.text.find("Baris 32:"), std::string::npos) << banyak.text;
  EXPECT_NE(banyak.text.find("… dan 5 baris lain yang juga salah.\nTidak ada data yang diimpor."),
            std::string::npos);
  EXPECT_EQ(dataJson(k), before);

  // The id the refused imports would have used is the next one handed out.
  auto a = k.call("/api/student", R"({"nis":"020","nama":"Fajar","kelasId":3})");
  EXPECT_EQ(a.text, R"({"id":7})");
}

}  // namespace
