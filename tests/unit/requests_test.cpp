// What a client sends, called in-process: bodies with a value of the wrong type,
// names in any letter case (beyond A-Z), the print counter of a new receipt and ids
// the client picks.
#include <gtest/gtest.h>

#include "api/accounts.h"
#include "base/clock.h"
#include "base/files.h"
#include "base/text.h"
#include "fees/fees.h"
#include "modules/modules.h"
#include "support/handlerkit.h"
#include "support/sandbox.h"

using namespace pundira;
using pundira::testkit::field;
using pundira::testkit::HandlerKit;

namespace {

std::string fileText(const std::string& path) {
  std::string s;
  readFile(path, s);
  return s;
}

// Class "kelas ünggul" (id 3, SPP 100 000) and student Adi (id 4, NIS 001) in it.
class RequestsTest : public ::testing::Test {
 protected:
  HandlerKit k;
  void SetUp() override {
    setTestNow(pundira::testing::waktuLokal(2025, 8, 17, 10));
    Store& s = k.s();
    s.classes = {{s.id(), "kelas ünggul", 100000}};
    Student adi;
    adi.id = s.id();
    adi.nis = "001";
    adi.nama = "Adi";
    adi.kelasId = 3;
    adi.status = "aktif";
    adi.mulai = 1;
    s.students = {adi};
    k.simpan();
  }
  void TearDown() override { setTestNow({}); }
  std::string dataJson() { return fileText(k.dir() + "/data.json"); }
};

TEST_F(RequestsTest, WrongTypedBodiesAreRefusedAndChangeNothing) {
  const std::string siswa = "Data siswa tidak terbaca", impor = "Data impor tidak terbaca",
                    bayar = "Data pembayaran tidak terbaca", kas = "Data kas tidak terbaca",
                    tab = "Data tabungan tidak terbaca", ppdb = "Data pendaftar tidak terbaca";
  struct {
    Handler h;
    std::string body, msg;
  } cases[] = {
      {hStudent, R"({"nis":"009","nama":"Ani","kelasId":"3"})", siswa},
      {hStudent, R"({"nis":"009","nama":"Ani","kelasId":3,"potongan":1.5})", siswa},
      {hStudent, R"({"nis":9,"nama":"Ani","kelasId":3})", siswa},
      {hStudent, R"([{"nis":"009","nama":"Ani","kelasId":3}])", siswa},
      {hStudentsImport, R"({"rows":"x"})", impor},
      {hStudentsImport, R"({"rows":["x"]})", impor},
      {hStudentsImport,
       R"({"rows":[{"nis":"009","nama":"Ani","kelas":"kelas ünggul","potongan":"5"}]})", impor},
      {hPayment,
       R"({"studentId":"4","tgl":"2025-08-17","items":[{"jenis":"spp","bulan":2,"jumlah":100000}]})",
       bayar},
      {hPayment,
       R"({"studentId":4,"tgl":"2025-08-17","items":[{"jenis":"spp","bulan":"2","jumlah":100000}]})",
       bayar},
      {hPayment, R"({"studentId":4,"tgl":"2025-08-17","items":{"jenis":"spp"}})", bayar},
      {hPayment,
       R"({"studentId":4,"tgl":"2025-08-17","lebih":"ya","items":[{"jenis":"spp","bulan":2,"jumlah":100000}]})",
       bayar},
      {hKas, R"({"jenis":"masuk","tgl":"2025-08-17","jumlah":"5000","kategori":"Lain","ket":"x"})",
       kas},
      {hKas, R"({"jenis":"masuk","tgl":"2025-08-17","jumlah":5000,"kategori":["Lain"],"ket":"x"})",
       kas},
      {hTabungan, R"({"studentId":4,"jenis":"setor","tgl":"2025-08-17","jumlah":1e3})", tab},
      {hTabungan,
       R"({"studentId":4,"jenis":"setor","tgl":"2025-08-17","jumlah":18446744073709551615})", tab},
      {hPpdb, R"({"nama":"Ani","jk":"P","status":"daftar","kelasId":"x"})", ppdb},
      {hPpdb, R"({"nama":"Ani","jk":"P","status":"daftar","kelasId":3,"wali":false})", ppdb},
  };
  const std::string before = dataJson();
  for (const auto& c : cases) {
    auto a = k.call(c.h, c.body);
    EXPECT_EQ(a.status, 400) << c.body;
    EXPECT_EQ(a.text, c.msg) << c.body;
  }
  EXPECT_EQ(dataJson(), before);
  EXPECT_EQ(fileText(k.dir() + "/audit/2025-08.log"), "");

  // The same bodies with the types right go through.
  EXPECT_EQ(k.call(hStudent, R"({"nis":"009","nama":"Ani","kelasId":3})").status, 200);
  EXPECT_EQ(k.call(hPpdb, R"({"nama":"Ani","jk":"P","status":"daftar","kelasId":3})").status, 200);
}

TEST_F(RequestsTest, RoutesWhereAnUnreadableBodyCountsAsEmptyKeepThatRule) {
  // A wrong-typed id counts as 0, and the other fields still read.
  struct {
    Handler h;
    std::string body, msg;
  } cases[] = {
      {hPaymentCetak, R"({"id":"x"})", "Kuitansi tidak ditemukan"},
      {hPaymentVoid, R"({"id":"x","alasan":"salah ketik"})", "Kuitansi tidak ditemukan"},
      {hKasVoid, R"({"id":"x","alasan":"salah ketik"})", "Catatan kas tidak ditemukan"},
      {hStudentDelete, R"({"id":"x"})", "Siswa tidak ditemukan"},
      {hPpdbBayar, R"({"id":"x","jumlah":5})", "Pendaftar tidak ditemukan"},
  };
  for (const auto& c : cases) {
    auto a = k.call(c.h, c.body);
    EXPECT_EQ(a.status, 400) << c.body;
    EXPECT_EQ(a.text, c.msg) << c.body;
  }
}

TEST_F(RequestsTest, NewReceiptStartsItsPrintCountAtZero) {
  for (const char* cetak : {"-1000", "7"}) {
    auto a = k.call(hPayment, std::string(R"({"studentId":4,"tgl":"2025-08-17","cetak":)") + cetak +
                                  R"(,"items":[{"jenis":"spp","bulan":)" +
                                  (cetak[0] == '-' ? "1" : "2") + R"(,"jumlah":100000}]})");
    ASSERT_EQ(a.status, 200) << a.text;
    EXPECT_EQ(field(a.text, "cetak"), "") << cetak;  // 0 is left out
    int64_t id = k.s().payments.back().id;
    EXPECT_EQ(k.s().payments.back().cetak, 0);
    auto c = k.call(hPaymentCetak, "{\"id\":" + std::to_string(id) + "}");
    EXPECT_EQ(c.text, "{\"cetak\":1}") << cetak;
  }
  // The first print of each is the receipt itself: no reprint in the audit.
  for (const Audit& a : k.s().audit) EXPECT_EQ(a.aksi.find("Cetak ulang"), std::string::npos);
}

TEST(LetterCase, LowerFollowsUnicodeSimpleCaseMapping) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"KELAS ÜNGGUL", "kelas ünggul"},
      {"ÁDI", "ádi"},
      {"ΑΘΗΝΑ", "αθηνα"},      // Greek
      {"ДМИТРИЙ", "дмитрий"},  // Cyrillic
      {"ĐỨC ANH", "đức anh"},  // Vietnamese, letters beyond Latin-1
      {"İ", "i"},              // one code point to one (U+0130 -> U+0069)
      {"Straße", "straße"},    // ß has no simple upper/lower pair to change
      {"abc 123 _-", "abc 123 _-"},
      {"\xff\xfe"
       "ABC",
       "\xff\xfe"
       "abc"},  // invalid UTF-8 kept byte for byte
  };
  for (const auto& c : cases) EXPECT_EQ(lower(c.in), c.out) << c.in;
  EXPECT_TRUE(equalFold("KELAS ÜNGGUL", "kelas ünggul"));
  EXPECT_TRUE(equalFold("Ådi", "åDI"));
  EXPECT_FALSE(equalFold("Adi", "Ádi"));
}

TEST_F(RequestsTest, NamesMatchInAnyLetterCase) {
  // The import finds the class whatever the case of its letters.
  auto a =
      k.call(hStudentsImport, R"({"rows":[{"nis":"010","nama":"Ani","kelas":"  KELAS ÜNGGUL "}]})");
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(k.s().students.back().kelasId, 3);

  // Two classes whose names differ only in case are one name twice.
  a = k.call(
      hSettings,
      R"({"settings":{"nama":"SD"},"classes":[{"id":3,"nama":"kelas ünggul"},{"nama":"KELAS ÜNGGUL"}],"fees":[]})");
  EXPECT_EQ(a.text, "Nama kelas kosong/kembar atau tarif negatif");

  // Cash-book categories: the later one in other case is dropped.
  a = k.call(hKasAtur, R"({"awal":0,"kat":["Ósmosis","ÓSMOSIS","ósmosis","Lain"]})");
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(k.s().settings.kasKat, (List<std::string>{"Ósmosis", "Lain"}));

  // A user name is stored lower-cased, and a password equal to it in other case is refused.
  a = k.call(
      hUser,
      R"({"id":0,"nama":"Adi","username":" ÁDI ","password":"rahasia123","role":"petugas","aktif":true})");
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(k.s().users.back().username, "ádi");
  a = k.call(
      hUser,
      R"({"id":0,"nama":"Édi","username":"édi.kasir","password":"ÉDI.KASIR","role":"petugas","aktif":true})");
  EXPECT_EQ(a.text, "Kata sandi tidak boleh sama dengan nama pengguna.");
  a = k.call(
      hUser,
      R"({"id":0,"nama":"Adi 2","username":"Ádi","password":"rahasia123","role":"petugas","aktif":true})");
  EXPECT_EQ(a.status, 400) << "the same name in other case is taken";
}

TEST_F(RequestsTest, ClientIdsStayWithinWhatTheCounterCanPass) {
  auto settings = [&](const std::string& classes, const std::string& fees) {
    return k.call(hSettings,
                  R"({"settings":{"nama":"SD"},"classes":)" + classes + R"(,"fees":)" + fees + "}");
  };
  const std::string kelas = R"({"id":3,"nama":"kelas ünggul","spp":100000})";
  const std::string before = dataJson();
  struct {
    std::string classes, fees, msg;
  } cases[] = {
      {"[" + kelas + R"(,{"id":9223372036854775807,"nama":"7A"}])", "[]",
       "Id kelas 7A tidak dikenal"},
      {"[" + kelas + R"(,{"id":9007199254740992,"nama":"7A"}])", "[]", "Id kelas 7A tidak dikenal"},
      {"[" + kelas + "]", R"([{"id":9223372036854775807,"nama":"Buku"}])",
       "Id jenis pembayaran Buku tidak dikenal"},
  };
  for (const auto& c : cases) {
    auto a = settings(c.classes, c.fees);
    EXPECT_EQ(a.status, 400) << c.classes << c.fees;
    EXPECT_EQ(a.text, c.msg);
  }
  EXPECT_EQ(dataJson(), before);
  // The largest id a browser holds exactly is taken, and the counter goes past it.
  auto a = settings("[" + kelas + R"(,{"id":9007199254740991,"nama":"7A"}])", "[]");
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(k.s().nextId, 9007199254740992);

  // A counter at its limit (a hand-edited file) refuses to issue rather than wrap.
  k.s().nextId = INT64_MAX;
  k.simpan();
  a = k.call(hStudent, R"({"nis":"011","nama":"Ani","kelasId":3})");
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a.text, "nomor id habis");
  EXPECT_EQ(k.s().students.size(), 1u);
}

}  // namespace
