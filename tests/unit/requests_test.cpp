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
    std::string h;  // the route
    std::string body, msg;
  } cases[] = {
      {"/api/student", R"({"nis":"009","nama":"Ani","kelasId":"3"})", siswa},
      {"/api/student", R"({"nis":"009","nama":"Ani","kelasId":3,"potongan":1.5})", siswa},
      {"/api/student", R"({"nis":9,"nama":"Ani","kelasId":3})", siswa},
      {"/api/student", R"([{"nis":"009","nama":"Ani","kelasId":3}])", siswa},
      {"/api/students/import", R"({"rows":"x"})", impor},
      {"/api/students/import", R"({"rows":["x"]})", impor},
      {"/api/students/import",
       R"({"rows":[{"nis":"009","nama":"Ani","kelas":"kelas ünggul","potongan":"5"}]})", impor},
      {"/api/payment",
       R"({"studentId":"4","tgl":"2025-08-17","items":[{"jenis":"spp","bulan":2,"jumlah":100000}]})",
       bayar},
      {"/api/payment",
       R"({"studentId":4,"tgl":"2025-08-17","items":[{"jenis":"spp","bulan":"2","jumlah":100000}]})",
       bayar},
      {"/api/payment", R"({"studentId":4,"tgl":"2025-08-17","items":{"jenis":"spp"}})", bayar},
      {"/api/payment",
       R"({"studentId":4,"tgl":"2025-08-17","lebih":"ya","items":[{"jenis":"spp","bulan":2,"jumlah":100000}]})",
       bayar},
      {"/api/kas",
       R"({"jenis":"masuk","tgl":"2025-08-17","jumlah":"5000","kategori":"Lain","ket":"x"})", kas},
      {"/api/kas",
       R"({"jenis":"masuk","tgl":"2025-08-17","jumlah":5000,"kategori":["Lain"],"ket":"x"})", kas},
      {"/api/tabungan", R"({"studentId":4,"jenis":"setor","tgl":"2025-08-17","jumlah":1e3})", tab},
      {"/api/tabungan",
       R"({"studentId":4,"jenis":"setor","tgl":"2025-08-17","jumlah":18446744073709551615})", tab},
      {"/api/ppdb", R"({"nama":"Ani","jk":"P","status":"daftar","kelasId":"x"})", ppdb},
      {"/api/ppdb", R"({"nama":"Ani","jk":"P","status":"daftar","kelasId":3,"wali":false})", ppdb},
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
  EXPECT_EQ(k.call("/api/student", R"({"nis":"009","nama":"Ani","kelasId":3})").status, 200);
  EXPECT_EQ(k.call("/api/ppdb", R"({"nama":"Ani","jk":"P","status":"daftar","kelasId":3})").status,
            200);
}

TEST_F(RequestsTest, RoutesWhereAnUnreadableBodyCountsAsEmptyKeepThatRule) {
  // A wrong-typed id counts as 0, and the other fields still read.
  struct {
    std::string h;  // the route
    std::string body, msg;
  } cases[] = {
      {"/api/payment/cetak", R"({"id":"x"})", "Kuitansi tidak ditemukan"},
      {"/api/payment/void", R"({"id":"x","alasan":"salah ketik"})", "Kuitansi tidak ditemukan"},
      {"/api/kas/void", R"({"id":"x","alasan":"salah ketik"})", "Catatan kas tidak ditemukan"},
      {"/api/student/delete", R"({"id":"x"})", "Siswa tidak ditemukan"},
      {"/api/ppdb/bayar", R"({"id":"x","jumlah":5})", "Pendaftar tidak ditemukan"},
  };
  for (const auto& c : cases) {
    auto a = k.call(c.h, c.body);
    EXPECT_EQ(a.status, 400) << c.body;
    EXPECT_EQ(a.text, c.msg) << c.body;
  }
}

// A list in a request body longer than its limit is refused with the list's name
// before anything is looked at; a list at its limit gets past the count (and is then
// judged on its content).
TEST_F(RequestsTest, ListsPastTheirLimitAreRefusedByName) {
  auto repeat = [](const std::string& unit, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += (i ? "," : "") + unit;
    return out;
  };
  auto keys = [](int n, int64_t from) {
    std::string out;
    for (int i = 0; i < n; i++) out += (i ? ",\"" : "\"") + std::to_string(from + i) + "\":\"S\"";
    return out;
  };
  const std::string item = R"({"jenis":"spp","bulan":2,"jumlah":1})";
  const std::string row = R"({"nis":"1","nama":"A","kelas":"tidak ada"})";
  struct {
    std::string path, body, msg;
  } cases[] = {
      {"/api/payment", R"({"studentId":4,"tgl":"2025-08-17","items":[)" + repeat(item, 501) + "]}",
       "Item pembayaran terlalu banyak (maksimal 500)."},
      {"/api/payment", R"({"studentId":4,"tgl":"2025-08-17","items":[)" + repeat(item, 500) + "]}",
       "Ada item yang sama dua kali dalam satu kuitansi"},
      {"/api/absensi", R"({"tgl":"2025-08-17","kelasId":3,"status":{)" + keys(5001, 1) + "}}",
       "Daftar kehadiran terlalu banyak (maksimal 5000)."},
      {"/api/student",
       R"({"nis":"009","nama":"Ani","kelasId":3,"override":{)" + keys(301, 100) + "}}",
       "Tagihan khusus siswa terlalu banyak (maksimal 300)."},
      {"/api/students/import", R"({"rows":[)" + repeat(row, 20001) + "]}",
       "Baris impor terlalu banyak (maksimal 20000)."},
      {"/api/students/import", R"({"rows":[)" + repeat(row, 20000) + "]}",
       [] {
         // Every refused row is named up to 30, the rest counted.
         std::string m;
         for (int i = 1; i <= 30; i++)
           m += "Baris " + std::to_string(i) + ": kelas 'tidak ada' belum ada di Pengaturan.\n";
         return m + "\u2026 dan 19970 baris lain yang juga salah.\nTidak ada data yang diimpor.";
       }()},
      {"/api/guru", R"({"guru":[)" + repeat(R"({"nama":"G"})", 1001) + "]}",
       "Daftar guru terlalu banyak (maksimal 1000)."},
      {"/api/kas/atur", R"({"awal":0,"kat":[)" + repeat(R"("k")", 101) + "]}",
       "Kategori kas terlalu banyak (maksimal 100)."},
      // Lenient routes refuse past a limit too, and a limit deep inside a list counts.
      {"/api/settings",
       R"({"settings":{"nama":"X"},"classes":[],"fees":[{"nama":"F","kelas":[)" + repeat("1", 501) +
           "]}]}",
       "Kelas jenis pembayaran terlalu banyak (maksimal 500)."},
  };
  const std::string before = dataJson();
  for (const auto& c : cases) {
    auto a = k.call(c.path, c.body);
    EXPECT_EQ(a.status, 400) << c.path << " " << c.body.size();
    EXPECT_EQ(a.text, c.msg) << c.path << " " << c.body.size();
  }
  EXPECT_EQ(dataJson(), before);
}

struct Catatan {
  std::string ket;
  List<std::string> tags;
};
}  // namespace
template <>
struct pundira::Codec<Catatan> {
  static constexpr auto fields = std::make_tuple(field("ket", &Catatan::ket).limit(5, "Keterangan"),
                                                 field("tags", &Catatan::tags).limit(2, "Label"));
};
namespace {

// A text limit counts characters, not bytes, and is checked at its edge.
TEST(BodyLimits, TextCountsCharactersAtTheEdge) {
  struct {
    std::string body, over;
  } cases[] = {
      {R"({"ket":"abcde"})", ""},
      {R"({"ket":"ábçdé"})", ""},  // 5 characters, 10 bytes
      {R"({"ket":"abcdef"})", "Keterangan terlalu panjang (maksimal 5 huruf)."},
      {R"({"tags":["a","b"]})", ""},
      {R"({"tags":["a","b","c"],"ket":"abcdef"})", "Label terlalu banyak (maksimal 2)."},
      {R"({"ket":5,"tags":["a","b","c"]})", "Label terlalu banyak (maksimal 2)."},
  };
  for (const auto& c : cases) {
    Catatan v;
    BodyCheck r = decodeRequest(c.body, v);
    EXPECT_EQ(r.over, c.over) << c.body;
    Catatan file;
    EXPECT_TRUE(decodeJson(c.body, file, true).empty()) << c.body << ": no limit on the file";
  }
}

// The limits belong to request bodies: the data file (and a restored backup) is read
// whole whatever it holds.
TEST(BodyLimits, NeverApplyToTheDataFile) {
  std::string items;
  for (int i = 0; i < 600; i++)
    items += std::string(i ? "," : "") + R"({"jenis":"lama","jumlah":1})";
  const std::string text = R"({"payments":[{"id":1,"items":[)" + items + "]}]}";
  Store s;
  EXPECT_EQ(decodeJson(text, s), "");
  ASSERT_EQ(s.payments.size(), 1u);
  EXPECT_EQ(s.payments[0].items.size(), 600u);
  Store viaRequest;
  BodyCheck c = decodeRequest(text, viaRequest);
  EXPECT_TRUE(c.parsed);
  EXPECT_EQ(c.over, "Item pembayaran terlalu banyak (maksimal 500).");
}

// A GET carries no body: its view holds no pointer at all, and reading it is a plain
// "not JSON" (the sanitized build stopped the program here).
TEST(BodyLimits, AnAbsentBodyIsUnreadableNotACrash) {
  Catatan v;
  BodyCheck r = decodeRequest(std::string_view(), v);
  EXPECT_FALSE(r.parsed);
  EXPECT_EQ(r.over, "");
  Catatan file;
  EXPECT_FALSE(decodeJson(std::string_view(), file).empty());
}

TEST_F(RequestsTest, NewReceiptStartsItsPrintCountAtZero) {
  for (const char* cetak : {"-1000", "7"}) {
    auto a = k.call("/api/payment", std::string(R"({"studentId":4,"tgl":"2025-08-17","cetak":)") +
                                        cetak + R"(,"items":[{"jenis":"spp","bulan":)" +
                                        (cetak[0] == '-' ? "1" : "2") + R"(,"jumlah":100000}]})");
    ASSERT_EQ(a.status, 200) << a.text;
    EXPECT_EQ(field(a.text, "cetak"), "") << cetak;  // 0 is left out
    int64_t id = k.s().payments.back().id;
    EXPECT_EQ(k.s().payments.back().cetak, 0);
    auto c = k.call("/api/payment/cetak", "{\"id\":" + std::to_string(id) + "}");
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
  auto a = k.call("/api/students/import",
                  R"({"rows":[{"nis":"010","nama":"Ani","kelas":"  KELAS ÜNGGUL "}]})");
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(k.s().students.back().kelasId, 3);

  // Two classes whose names differ only in case are one name twice.
  a = k.call(
      "/api/settings",
      R"({"settings":{"nama":"SD"},"classes":[{"id":3,"nama":"kelas ünggul"},{"nama":"KELAS ÜNGGUL"}],"fees":[]})");
  EXPECT_EQ(a.text, "Nama kelas KELAS ÜNGGUL tertulis dua kali");

  // Cash-book categories: the later one in other case is dropped.
  a = k.call("/api/kas/atur", R"({"awal":0,"kat":["Ósmosis","ÓSMOSIS","ósmosis","Lain"]})");
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(k.s().settings.kasKat, (List<std::string>{"Ósmosis", "Lain"}));

  // A user name is stored lower-cased, and a password equal to it in other case is refused.
  a = k.call(
      "/api/user",
      R"({"id":0,"nama":"Adi","username":" ÁDI ","password":"rahasia123","role":"petugas","aktif":true})");
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(k.s().users.back().username, "ádi");
  a = k.call(
      "/api/user",
      R"({"id":0,"nama":"Édi","username":"édi.kasir","password":"ÉDI.KASIR","role":"petugas","aktif":true})");
  EXPECT_EQ(a.text, "Kata sandi tidak boleh sama dengan nama pengguna.");
  a = k.call(
      "/api/user",
      R"({"id":0,"nama":"Adi 2","username":"Ádi","password":"rahasia123","role":"petugas","aktif":true})");
  EXPECT_EQ(a.status, 400) << "the same name in other case is taken";
}

TEST_F(RequestsTest, ClientIdsStayWithinWhatTheCounterCanPass) {
  auto settings = [&](const std::string& classes, const std::string& fees) {
    return k.call("/api/settings",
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
  a = k.call("/api/student", R"({"nis":"011","nama":"Ani","kelasId":3})");
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a.text, "nomor id habis");
  EXPECT_EQ(k.s().students.size(), 1u);
}

}  // namespace
