// Cash book, savings, attendance, teachers and admission handlers, called in-process
// against a store in a temp folder with "today" fixed at 2025-08-17.
#include "modules/modules.h"

#include <gtest/gtest.h>

#include <ctime>

#include "base/clock.h"
#include "support/handlerkit.h"
#include "support/sandbox.h"

using namespace pundira;
using pundira::testkit::Answer;
using pundira::testkit::field;
using pundira::testkit::HandlerKit;

namespace {

// Builds a local time at the given hour, 10 by default, which is why recorded times read
// "10:00:00".
TimePoint lokal(int y, int m, int d, int h = 10) {
  return pundira::testing::waktuLokal(y, m, d, h);
}

// User ids passed to k.call. The expectations show kAdmin's name as "Bu Admin", kPetugas's as "Pak
// Petugas", and calls without a user act as "Bu Admin".
constexpr int64_t kAdmin = 1, kPetugas = 2;

class ModulTest : public ::testing::Test {
 protected:
  HandlerKit k;
  int64_t kelas3 = 0, kelas5 = 0, siswaA = 0, siswaB = 0, siswaC = 0, siswaLulus = 0;
  // The clock is fixed before any data is built. Ids come from s.id(), so they depend on the order
  // of these calls. siswaLulus is the only student whose status is not "aktif".
  void SetUp() override {
    setTestNow(lokal(2025, 8, 17));
    Store& s = k.s();
    kelas3 = s.id();
    kelas5 = s.id();
    s.classes = {{kelas3, "3A", 100000}, {kelas5, "5A", 120000}};
    auto add = [&](const char* nis, const char* nama, int64_t kelas, const char* status) {
      Student st;
      st.id = s.id();
      st.nis = nis;
      st.nama = nama;
      st.kelasId = kelas;
      st.status = status;
      st.mulai = 1;
      s.students.push_back(st);
      return st.id;
    };
    siswaA = add("001", "Adi", kelas3, "aktif");
    siswaB = add("002", "Budi", kelas3, "aktif");
    siswaC = add("003", "Citra", kelas5, "aktif");
    siswaLulus = add("004", "Dewi", kelas3, "lulus");
    k.simpan();
  }
  // Clearing the fixed time keeps it from leaking into other tests.
  void TearDown() override { setTestNow({}); }
  // Returns the aksi of the newest audit line, or "" when there is none.
  std::string lastAudit() { return k.s().audit.empty() ? "" : k.s().audit.back().aksi; }
};

// ---- cash book ----

TEST_F(ModulTest, KasVouchersNumberedPerSchoolYear) {
  // "2526" in the voucher number comes from the school year 2025/2026. Category and description
  // are trimmed before they are stored and echoed back.
  auto a = k.call("/api/kas", R"({"jenis":"keluar","tgl":"2025-08-17","jumlah":25000,
                            "kategori":" Listrik ","ket":" Token PLN "})");
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(field(a.text, "no"), "BK-2526-00001");
  EXPECT_EQ(field(a.text, "kategori"), "Listrik");
  EXPECT_EQ(field(a.text, "ket"), "Token PLN");
  EXPECT_EQ(field(a.text, "ta"), "2025/2026");
  EXPECT_EQ(field(a.text, "userNama"), "Bu Admin");
  EXPECT_EQ(field(a.text, "waktu"), "2025-08-17 10:00:00");
  EXPECT_EQ(lastAudit(), "Kas keluar BK-2526-00001 Listrik Rp25.000: Token PLN");
  // No lower bound on the date; any category text is accepted.
  a = k.call("/api/kas",
             R"({"jenis":"masuk","tgl":"2020-01-01","jumlah":1,"kategori":"Hibah","ket":"x"})",
             kPetugas);
  ASSERT_EQ(a.status, 200) << a.text;
  // The entry is dated 2020 yet still takes the next number on the current school year's counter,
  // so numbering does not follow the entry date.
  EXPECT_EQ(field(a.text, "no"), "BK-2526-00002");
  EXPECT_EQ(k.s().seq["kas2025/2026"], 2);
}

// Checks run in a fixed order and only the first failure is reported. The second case has both a
// bad jenis and a bad date but names jenis. "2025-08-18" is refused because the clock is fixed at
// the 17th.
TEST_F(ModulTest, KasRefusalsInOrder) {
  struct {
    const char* body;
    const char* msg;
  } cases[] = {
      {"nope", "Data kas tidak terbaca"},
      {R"({"jenis":"lain","tgl":"bad","jumlah":0})", "Jenis harus pemasukan atau pengeluaran"},
      {R"({"jenis":"masuk","tgl":"2025-02-30","jumlah":0})", "Tanggal belum benar"},
      {R"({"jenis":"masuk","tgl":"17-08-2025","jumlah":1,"kategori":"a","ket":"b"})",
       "Tanggal belum benar"},
      {R"({"jenis":"masuk","tgl":"2025-08-18","jumlah":0})",
       "Tanggal tidak boleh setelah hari ini"},
      {R"({"jenis":"masuk","tgl":"2025-08-17","jumlah":0,"kategori":""})",
       "Jumlah harus lebih dari 0"},
      {R"({"jenis":"masuk","tgl":"2025-08-17","jumlah":5,"kategori":" ","ket":"b"})",
       "Kategori dan keterangan wajib diisi"},
      {R"({"jenis":"keluar","tgl":"2025-08-17","jumlah":5,"kategori":"a","ket":"  "})",
       "Kategori dan keterangan wajib diisi"},
  };
  for (auto& t : cases) {
    auto a = k.call("/api/kas", t.body);
    EXPECT_EQ(a.status, 400) << t.body;
    EXPECT_EQ(a.text, t.msg) << t.body;
  }
  // Refused entries neither store anything nor consume a voucher number.
  EXPECT_TRUE(k.s().kas.empty());
  EXPECT_EQ(k.s().seq.count("kas2025/2026"), 0u);
}

TEST_F(ModulTest, KasVoidRulesForCounterStaff) {
  // Every entry is dated 2025-08-16, so "same day" below depends on when an entry was recorded,
  // not on its tgl field.
  auto mk = [&](int64_t user) {
    auto a = k.call("/api/kas",
                    R"({"jenis":"keluar","tgl":"2025-08-16","jumlah":5,"kategori":"a","ket":"b"})",
                    user);
    return std::stoll(field(a.text, "id"));
  };
  setTestNow(lokal(2025, 8, 16));
  int64_t kemarinSendiri = mk(kPetugas);
  setTestNow(lokal(2025, 8, 17));
  int64_t hariIniSendiri = mk(kPetugas);
  int64_t hariIniAdmin = mk(kAdmin);
  const char* tolak =
      "Petugas hanya bisa membatalkan catatan buatannya sendiri di hari yang sama. Minta admin "
      "untuk yang lain.";
  struct {
    int64_t id;
    int64_t user;
    const char* alasan;
    int status;
    const char* msg;
  } cases[] = {
      {hariIniSendiri, kPetugas, "   ", 400, "Alasan pembatalan wajib diisi"},
      {9999, kPetugas, "salah input", 400, "Catatan kas tidak ditemukan"},
      {kemarinSendiri, kPetugas, "salah input", 403, tolak},
      {hariIniAdmin, kPetugas, "salah input", 403, tolak},
      {hariIniSendiri, kPetugas, " salah input ", 200, ""},
      {hariIniSendiri, kAdmin, "lagi lagi", 400, "Catatan ini sudah dibatalkan"},
      {kemarinSendiri, kAdmin, "salah input", 200, ""},
      {hariIniAdmin, kAdmin, "salah input", 200, ""},
  };
  for (auto& t : cases) {
    auto a =
        k.call("/api/kas/void",
               "{\"id\":" + std::to_string(t.id) + ",\"alasan\":\"" + t.alasan + "\"}", t.user);
    EXPECT_EQ(a.status, t.status) << t.id << " by " << t.user;
    if (t.status != 200) {
      EXPECT_EQ(a.text, t.msg) << t.id;
    }
  }
  // kas[1] is hariIniSendiri, the second entry created. Its reason was stored trimmed, and oleh
  // names the clerk who voided it.
  const Kas& v = k.s().kas[1];
  ASSERT_TRUE(v.batal);
  EXPECT_EQ(v.batal->alasan, "salah input");
  EXPECT_EQ(v.batal->oleh, "Pak Petugas");
  EXPECT_EQ(k.call("/api/kas/void", "not json").text, "Alasan pembatalan wajib diisi");
}

TEST_F(ModulTest, KasAturCleansCategoriesAndAuditsOnlyBalanceChanges) {
  std::string k41(41, 'x'), k40(40, 'y');
  size_t before = k.s().audit.size();
  // Categories are trimmed, blanks dropped and duplicates dropped case-insensitively, keeping the
  // first spelling. The 41-character name is dropped while the 40-character one stays, leaving
  // Listrik, ATK and k40.
  auto a = k.call("/api/kas/atur", R"({"awal":0,"kat":["Listrik"," listrik ","","ATK",")" + k41 +
                                       R"(",")" + k40 + "\"]}");
  ASSERT_EQ(a.status, 200) << a.text;
  ASSERT_EQ(k.s().settings.kasKat.size(), 3u);
  EXPECT_EQ(k.s().settings.kasKat[0], "Listrik");
  EXPECT_EQ(k.s().settings.kasKat[1], "ATK");
  EXPECT_EQ(k.s().settings.kasKat[2], k40);
  EXPECT_EQ(k.s().audit.size(), before);  // categories alone are not audited
  // Only a change of opening balance writes an audit line. This one goes from 0 to 1 500 000, and
  // a negative balance is accepted next.
  a = k.call("/api/kas/atur", R"({"awal":1500000,"kat":["ATK"]})");
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(lastAudit(), "Ubah saldo awal kas Rp0 \u2192 Rp1.500.000");
  a = k.call("/api/kas/atur", R"({"awal":-250,"kat":["ATK"]})");
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(k.s().settings.kasAwal, -250);

  std::string k31 = "[";
  for (int i = 0; i < 31; i++) k31 += std::string(i ? "," : "") + "\"k" + std::to_string(i) + "\"";
  k31 += "]";
  // An empty list, a list that is all blanks after cleaning, and 31 names are all refused with the
  // same message. A failed call leaves kasAwal at -250.
  for (std::string kat : {std::string("[]"), std::string(R"(["  ",""])"), k31}) {
    a = k.call("/api/kas/atur", "{\"awal\":5,\"kat\":" + kat + "}");
    EXPECT_EQ(a.status, 400) << kat;
    EXPECT_EQ(a.text, "Isi 1 sampai 30 kategori");
  }
  EXPECT_EQ(k.call("/api/kas/atur", "garbage").text, "Isi 1 sampai 30 kategori");
  EXPECT_EQ(k.s().settings.kasAwal, -250);
}

// ---- savings ----

std::string tab(int64_t student, const char* jenis, int64_t jumlah,
                const char* tgl = "2025-08-17") {
  // The description is sent with spaces around it to check that it is stored trimmed.
  return "{\"studentId\":" + std::to_string(student) + ",\"jenis\":\"" + jenis + "\",\"tgl\":\"" +
         tgl + "\",\"jumlah\":" + std::to_string(jumlah) + ",\"ket\":\" x \"}";
}

TEST_F(ModulTest, SavingsBalanceNeverBelowZero) {
  auto a = k.call("/api/tabungan", tab(siswaA, "setor", 50000));
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(field(a.text, "saldo"), "50000");
  // Savings numbers are six digits on a counter that is not tied to the school year.
  EXPECT_NE(a.text.find("\"no\":\"TB-000001\""), std::string::npos) << a.text;
  EXPECT_EQ(lastAudit(), "Tabungan setor TB-000001 Adi Rp50.000");
  a = k.call("/api/tabungan", tab(siswaA, "tarik", 50000));
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(field(a.text, "saldo"), "0");
  a = k.call("/api/tabungan", tab(siswaA, "tarik", 1));
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.text, "Saldo Adi hanya Rp0, tidak cukup untuk penarikan ini");
  // Another student's money is not this student's.
  ASSERT_EQ(k.call("/api/tabungan", tab(siswaB, "setor", 1250000)).status, 200);
  a = k.call("/api/tabungan", tab(siswaA, "tarik", 1));
  EXPECT_EQ(a.status, 400);
  a = k.call("/api/tabungan", tab(siswaB, "tarik", 1250001));
  EXPECT_EQ(a.text, "Saldo Budi hanya Rp1.250.000, tidak cukup untuk penarikan ini");
  EXPECT_EQ(k.s().tabungan.size(), 3u);
  EXPECT_EQ(k.s().tabungan.back().ket, "x");
}

// As with the cash book, only the first failing check is reported. jenis is case-sensitive, and
// both a future date and month 13 are refused.
TEST_F(ModulTest, SavingsRefusalsInOrder) {
  struct {
    std::string body;
    const char* msg;
  } cases[] = {
      {"[", "Data tabungan tidak terbaca"},
      {tab(9999, "setor", 5), "Siswa belum dipilih"},
      {tab(siswaA, "SETOR", 5, "x"), "Jenis harus setor atau tarik"},
      {tab(siswaA, "setor", 0, "2025-08-18"), "Tanggal belum benar"},
      {tab(siswaA, "setor", 0, "2025-13-01"), "Tanggal belum benar"},
      {tab(siswaA, "setor", 0), "Jumlah harus lebih dari 0"},
      {tab(siswaA, "tarik", -5), "Jumlah harus lebih dari 0"},
  };
  for (auto& t : cases) {
    auto a = k.call("/api/tabungan", t.body);
    EXPECT_EQ(a.status, 400) << t.body;
    EXPECT_EQ(a.text, t.msg) << t.body;
  }
  EXPECT_EQ(k.s().seq.count("tab"), 0u);
}

TEST_F(ModulTest, GraduatedStudentMayWithdrawAndHugeDepositsDoNotWrap) {
  // A graduated student may still save and withdraw. A second deposit would overflow:
  // 9223372036854775000 + 1000 exceeds the int64 maximum of 9223372036854775807, so it is refused
  // instead of wrapping.
  ASSERT_EQ(k.call("/api/tabungan", tab(siswaLulus, "setor", 9223372036854775000LL)).status, 200);
  auto a = k.call("/api/tabungan", tab(siswaLulus, "setor", 1000));
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.text, "Jumlah terlalu besar");
  a = k.call("/api/tabungan", tab(siswaLulus, "tarik", 9223372036854775000LL));
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(field(a.text, "saldo"), "0");
}

TEST_F(ModulTest, SavingsVoidKeepsWithdrawnMoneyCounted) {
  auto idOf = [](const Answer& a) {
    // Reads the number following the first "id": in the response text.
    return std::to_string(std::stoll(a.text.substr(a.text.find("\"id\":") + 5)));
  };
  std::string setor = idOf(k.call("/api/tabungan", tab(siswaA, "setor", 100000)));
  std::string tarik = idOf(k.call("/api/tabungan", tab(siswaA, "tarik", 30000)));
  auto v = [&](const std::string& id, int64_t user = kAdmin) {
    return k.call("/api/tabungan/void", "{\"id\":" + id + ",\"alasan\":\"salah catat\"}", user);
  };
  // Voiding the 100 000 deposit while the 30 000 withdrawal stands would leave the balance at -30
  // 000, so the withdrawal must be voided first.
  auto a = v(setor);
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.text, "Setoran ini tidak bisa dibatalkan karena sebagian uangnya sudah ditarik");
  ASSERT_EQ(v(tarik).status, 200);
  EXPECT_EQ(lastAudit(), "Batalkan tabungan TB-000002: salah catat");
  ASSERT_EQ(v(setor).status, 200);
  a = v(setor);
  EXPECT_EQ(a.text, "Transaksi ini sudah dibatalkan");
  EXPECT_EQ(v("424242").text, "Transaksi tidak ditemukan");
  // A voided deposit no longer counts.
  a = k.call("/api/tabungan", tab(siswaA, "tarik", 1));
  EXPECT_EQ(a.text, "Saldo Adi hanya Rp0, tidak cukup untuk penarikan ini");
  EXPECT_EQ(k.call("/api/tabungan/void", R"({"id":1,"alasan":" "})").text,
            "Alasan pembatalan wajib diisi");
}

// Same rules as for the cash book, with a message that says transaksi. The older entry was
// recorded on the 16th by the same clerk and is still refused.
TEST_F(ModulTest, SavingsVoidByCounterStaffOnlyOwnSameDay) {
  auto idOf = [](const Answer& a) {
    return std::to_string(std::stoll(a.text.substr(a.text.find("\"id\":") + 5)));
  };
  setTestNow(lokal(2025, 8, 16));
  std::string kemarin =
      idOf(k.call("/api/tabungan", tab(siswaA, "setor", 10, "2025-08-16"), kPetugas));
  setTestNow(lokal(2025, 8, 17));
  std::string lain = idOf(k.call("/api/tabungan", tab(siswaA, "setor", 10), kAdmin));
  std::string sendiri = idOf(k.call("/api/tabungan", tab(siswaA, "setor", 10), kPetugas));
  const char* tolak =
      "Petugas hanya bisa membatalkan transaksi buatannya sendiri di hari yang sama. Minta admin "
      "untuk yang lain.";
  for (const std::string& id : {kemarin, lain}) {
    auto a = k.call("/api/tabungan/void", "{\"id\":" + id + ",\"alasan\":\"salah\"}", kPetugas);
    EXPECT_EQ(a.status, 403) << id;
    EXPECT_EQ(a.text, tolak);
  }
  EXPECT_EQ(k.call("/api/tabungan/void", "{\"id\":" + sendiri + ",\"alasan\":\"salah\"}", kPetugas)
                .status,
            200);
  EXPECT_EQ(
      k.call("/api/tabungan/void", "{\"id\":" + kemarin + ",\"alasan\":\"salah\"}", kAdmin).status,
      200);
}

// ---- attendance ----

std::string absen(int64_t kelas, const std::string& status, const char* tgl = "2025-08-17") {
  return "{\"tgl\":\"" + std::string(tgl) + "\",\"kelasId\":" + std::to_string(kelas) +
         ",\"status\":" + status + "}";
}

TEST_F(ModulTest, ClassAttendanceStoresOnlyAbsences) {
  std::string a1 = std::to_string(siswaA), b1 = std::to_string(siswaB), c1 = std::to_string(siswaC),
              d1 = std::to_string(siswaLulus);
  // The earlier "I" belongs to the graduated student, who no longer counts as active.
  k.s().absensi["2025-08-17"].s[siswaLulus] =
      "I";  // an earlier entry of a student no longer active
  k.s().absensi["2025-08-17"].s.nil = false;
  k.s().absensi["2025-08-17"].kelas.nil = false;
  k.s().absensi["2025-08-17"].g.nil = false;
  k.simpan();
  // kelas5 is taken first, yet the expected list puts kelas3 first, so the day's class list does
  // not follow the order in which classes were taken.
  auto a = k.call("/api/absensi", absen(kelas5, "{}"), kPetugas);
  ASSERT_EQ(a.status, 200) << a.text;
  // Adi's S is stored. Budi's H means present and is not stored. Citra is in kelas5 and Dewi is
  // inactive, so both are ignored, leaving one absence.
  a = k.call("/api/absensi", absen(kelas3, "{\"" + a1 + "\":\"S\",\"" + b1 + "\":\"H\",\"" + c1 +
                                               "\":\"A\",\"" + d1 + "\":\"A\"}"));
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(a.text, "{\"tidakHadir\":1}");
  const AbsenHari& h = k.s().absensi["2025-08-17"];
  EXPECT_EQ(h.kelas, (std::vector<int64_t>{kelas3, kelas5}));
  EXPECT_EQ(h.s.size(), 2u);
  EXPECT_EQ(h.s.at(siswaA), "S");
  EXPECT_EQ(h.s.at(siswaLulus), "I");  // other classes' and inactive students' entries untouched
  EXPECT_EQ(h.oleh, "Bu Admin");
  EXPECT_EQ(lastAudit(), "Absensi kelas 3A tanggal 2025-08-17: 1 tidak hadir");
  // Taken again with nobody absent: the class's absences go, the class is listed once.
  a = k.call("/api/absensi", absen(kelas3, "{}"));
  EXPECT_EQ(a.text, "{\"tidakHadir\":0}");
  EXPECT_EQ(k.s().absensi["2025-08-17"].kelas.size(), 2u);
  EXPECT_EQ(k.s().absensi["2025-08-17"].s.count(siswaA), 0u);
}

// Even refused calls must not create the day's entry. The class check precedes the date check, so
// an unparsable body reports the class. Status codes are case-sensitive.
TEST_F(ModulTest, AttendanceRefusalsKeepNothing) {
  std::string a1 = std::to_string(siswaA);
  struct {
    std::string h;  // the route
    std::string body, msg;
  } cases[] = {
      {"/api/absensi", absen(9999, "{}"), "Kelas belum dipilih"},
      {"/api/absensi", "junk", "Kelas belum dipilih"},
      {"/api/absensi", absen(kelas3, "{}", "2025-08-18"), "Tanggal belum benar"},
      {"/api/absensi", absen(kelas3, "{}", "2025-02-30"), "Tanggal belum benar"},
      {"/api/absensi", absen(kelas3, "{\"" + a1 + "\":\"X\"}", "2025-08-10"),
       "Status kehadiran tidak dikenal"},
      {"/api/absensi", absen(kelas3, "{\"" + a1 + "\":\"s\"}", "2025-08-10"),
       "Status kehadiran tidak dikenal"},
      {"/api/absensi/guru", absen(0, "{}", "2025-08-18"), "Tanggal belum benar"},
  };
  for (auto& t : cases) {
    auto a = k.call(t.h, t.body);
    EXPECT_EQ(a.status, 400) << t.body;
    EXPECT_EQ(a.text, t.msg) << t.body;
  }
  EXPECT_TRUE(k.s().absensi.empty());
  // A bad code for a student of another class is ignored.
  auto a = k.call("/api/absensi", absen(kelas5, "{\"" + a1 + "\":\"X\"}"));
  EXPECT_EQ(a.status, 200) << a.text;
}

TEST_F(ModulTest, TeacherAttendanceReplacesTheDaysEntries) {
  ASSERT_EQ(
      k.call("/api/guru", R"({"guru":[{"nama":"Pak A","aktif":true},{"nama":"Bu B","aktif":true},
                                      {"nama":"Pak C","aktif":false}]})")
          .status,
      200);
  auto g = k.s().guru;
  auto id = [&](int i) { return std::to_string(g[i].id); };
  // Pak C is inactive, so his A is not counted and only two absences are reported.
  auto a = k.call("/api/absensi/guru", R"({"tgl":"2025-08-17","status":{")" + id(0) + R"(":"S",")" +
                                           id(1) + R"(":"I",")" + id(2) + R"(":"A"}})");
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(a.text, "{\"tidakHadir\":2}");
  // The second call replaces all of the day's teacher entries, so Bu A's S disappears and only Bu
  // B's A remains.
  a = k.call("/api/absensi/guru", R"({"tgl":"2025-08-17","status":{")" + id(1) + R"(":"A"}})",
             kPetugas);
  EXPECT_EQ(a.text, "{\"tidakHadir\":1}");
  const AbsenHari& h = k.s().absensi["2025-08-17"];
  EXPECT_TRUE(h.guruIsi);
  EXPECT_EQ(h.g.size(), 1u);
  EXPECT_EQ(h.g.at(g[1].id), "A");
  EXPECT_EQ(h.oleh, "Pak Petugas");
  EXPECT_EQ(lastAudit(), "Absensi guru tanggal 2025-08-17: 1 tidak hadir");
  // A bad code refuses the whole call and keeps the previous entries.
  a = k.call("/api/absensi/guru", R"({"tgl":"2025-08-17","status":{")" + id(0) + R"(":"Z"}})");
  EXPECT_EQ(a.text, "Status kehadiran tidak dikenal");
  EXPECT_EQ(k.s().absensi["2025-08-17"].g.size(), 1u);
}

TEST_F(ModulTest, TeacherListIdsAndLimit) {
  ASSERT_EQ(k.call("/api/guru",
                   R"({"guru":[{"nama":"Pak A","mapel":" IPA ","aktif":true},{"nama":"Bu B"}]})")
                .status,
            200);
  int64_t pakA = k.s().guru[0].id, buB = k.s().guru[1].id;
  int64_t next = k.s().nextId;
  // An id of 0 gets a fresh id and a known id keeps its teacher, with the name trimmed. A second
  // use of that id and an unknown id also get fresh ids. A blank name is dropped, and Pak A, left
  // out, is removed.
  auto a = k.call("/api/guru",
                  "{\"guru\":[{\"id\":0,\"nama\":\"Baru\"},{\"id\":" + std::to_string(buB) +
                      ",\"nama\":\" Bu B \"},{\"id\":" + std::to_string(buB) +
                      ",\"nama\":\"Salinan\"},{\"id\":777,\"nama\":\"Asing\"},{\"nama\":\"  \"}]}");
  ASSERT_EQ(a.status, 200) << a.text;
  auto& g = k.s().guru;
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g[0].id, next);
  EXPECT_EQ(g[1].id, buB);
  EXPECT_EQ(g[1].nama, "Bu B");
  EXPECT_EQ(g[2].id, next + 1);  // a repeated id is a new teacher
  EXPECT_EQ(g[3].id, next + 2);  // an id that is no current teacher's is fresh
  for (auto& x : g) EXPECT_NE(x.id, pakA);
  EXPECT_EQ(lastAudit(), "Memperbarui daftar guru (4 orang)");

  auto list = [](int n, int blanks) {
    std::string s = "{\"guru\":[";
    for (int i = 0; i < n + blanks; i++)
      s += std::string(i ? "," : "") + "{\"nama\":\"" + (i < n ? "G" : " ") + "\"}";
    return s + "]}";
  };
  // The limit is 300 named teachers. Blank entries are dropped before counting, so 300 names plus
  // 5 blanks pass.
  a = k.call("/api/guru", list(301, 0));
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.text, "Daftar guru terlalu panjang");
  EXPECT_EQ(k.s().guru.size(), 4u);
  a = k.call("/api/guru", list(300, 5));
  EXPECT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(k.s().guru.size(), 300u);
}

// ---- admission ----

std::string daftar(const std::string& extra) {
  // Name and origin are sent with spaces to check trimming. extra appends more fields to the
  // object.
  return R"({"nama":" Eka ","jk":"P","status":"daftar","asal":" TK Melati ")" + extra + "}";
}

TEST_F(ModulTest, ApplicantNumbersFollowTheCalendarYearOnOneCounter) {
  for (int i = 0; i < 12; i++) ASSERT_EQ(k.call("/api/ppdb", daftar("")).status, 200);
  EXPECT_EQ(k.s().ppdb[0].no, "PSB-2025-0001");
  EXPECT_EQ(k.s().ppdb[0].nama, "Eka");
  EXPECT_EQ(k.s().ppdb[0].asal, "TK Melati");
  EXPECT_EQ(k.s().ppdb[0].tgl, "2025-08-17");
  EXPECT_EQ(k.s().ppdb[0].userNama, "Bu Admin");
  EXPECT_EQ(lastAudit(), "Pendaftar baru PSB-2025-0012 Eka");
  setTestNow(lokal(2026, 1, 5));
  // The client's tgl, bayar and no are ignored. The year in the number follows today's date, while
  // the counter continues from 12 to 13 across the year change.
  auto a = k.call("/api/ppdb", daftar(R"(,"tgl":"1999-01-01","bayar":500,"no":"PSB-X")"), kPetugas);
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(field(a.text, "no"), "PSB-2026-0013");
  EXPECT_EQ(field(a.text, "tgl"), "2026-01-05");
  EXPECT_EQ(field(a.text, "bayar"), "0");
}

// Each body fails only at its first failed check. jk is case-sensitive, and an unknown target
// class is refused only for an accepted applicant.
TEST_F(ModulTest, ApplicantRefusalsInOrder) {
  struct {
    std::string body, msg;
  } cases[] = {
      {"{{", "Data pendaftar tidak terbaca"},
      {R"({"nama":"  ","jk":"X","status":"jadi"})", "Nama pendaftar wajib diisi"},
      {R"({"nama":"A","jk":"l","status":"jadi"})", "Jenis kelamin belum dipilih"},
      {R"({"nama":"A","jk":"L","status":"jadi"})", "Status tidak dikenal"},
      {R"({"nama":"A","jk":"L","status":""})", "Status tidak dikenal"},
      {R"({"nama":"A","jk":"L","status":"diterima","kelasId":9999})",
       "Kelas tujuan tidak ditemukan"},
  };
  for (auto& t : cases) {
    auto a = k.call("/api/ppdb", t.body);
    EXPECT_EQ(a.status, 400) << t.body;
    EXPECT_EQ(a.text, t.msg) << t.body;
  }
  EXPECT_TRUE(k.s().ppdb.empty());
}

TEST_F(ModulTest, ApplicantEditKeepsBookkeepingFields) {
  auto a = k.call("/api/ppdb", daftar(""));
  std::string id = field(a.text, "id");
  ASSERT_EQ(k.call("/api/ppdb/bayar", "{\"id\":" + id + ",\"jumlah\":100000}").status, 200);
  // The bayar, no and userNama sent by the clerk are ignored. Any field left out, such as asal, is
  // cleared.
  a = k.call("/api/ppdb",
             "{\"id\":" + id + R"(,"nama":"Eka Putri","jk":"P","status":"diterima","kelasId":)" +
                 std::to_string(kelas3) + R"(,"bayar":0,"no":"X","userNama":"Z"})",
             kPetugas);
  ASSERT_EQ(a.status, 200) << a.text;
  const Pendaftar& p = k.s().ppdb[0];
  EXPECT_EQ(p.nama, "Eka Putri");
  EXPECT_EQ(p.status, "diterima");
  EXPECT_EQ(p.kelasId, kelas3);
  EXPECT_EQ(p.bayar, 100000);
  EXPECT_EQ(p.no, "PSB-2025-0001");
  EXPECT_EQ(p.userNama, "Bu Admin");
  EXPECT_EQ(p.asal, "");  // overwritten by what was sent
}

TEST_F(ModulTest, FeePaymentsLandInTheCashBook) {
  ASSERT_EQ(k.call("/api/kas",
                   R"({"jenis":"keluar","tgl":"2025-08-17","jumlah":5,"kategori":"a","ket":"b"})")
                .status,
            200);
  std::string id = field(k.call("/api/ppdb", daftar("")).text, "id");
  // The fee is written as a cash receipt on the cash book's counter, so it takes number 00002
  // after the earlier voucher. The receipt is attributed to the clerk who took it.
  auto a = k.call("/api/ppdb/bayar", "{\"id\":" + id + ",\"jumlah\":100000}", kPetugas);
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(field(a.text, "keKas"), "true");
  EXPECT_EQ(lastAudit(), "Biaya pendaftaran PSB-2025-0001 Eka Rp100.000");
  ASSERT_EQ(k.call("/api/ppdb/bayar", "{\"id\":" + id + ",\"jumlah\":50000}").status, 200);
  EXPECT_EQ(k.s().ppdb[0].bayar, 150000);
  ASSERT_EQ(k.s().kas.size(), 3u);
  const Kas& e = k.s().kas[1];
  EXPECT_EQ(e.no, "BK-2526-00002");
  EXPECT_EQ(k.s().kas[2].no, "BK-2526-00003");
  EXPECT_EQ(e.jenis, "masuk");
  EXPECT_EQ(e.kategori, "Pendaftaran siswa baru");
  EXPECT_EQ(e.ket, "Biaya pendaftaran PSB-2025-0001 Eka");
  EXPECT_EQ(e.jumlah, 100000);
  EXPECT_EQ(e.tgl, "2025-08-17");
  EXPECT_EQ(e.ta, "2025/2026");
  EXPECT_EQ(e.userId, kPetugas);
  // The clerk who took it may void it the same day, like any entry of their own.
  EXPECT_EQ(k.call("/api/kas/void", "{\"id\":" + std::to_string(e.id) + ",\"alasan\":\"salah\"}",
                   kPetugas)
                .status,
            200);

  struct {
    std::string body, msg;
  } cases[] = {
      {R"({"id":9999,"jumlah":0})", "Pendaftar tidak ditemukan"},
      {"{\"id\":" + id + ",\"jumlah\":0}", "Jumlah harus lebih dari 0"},
      {"{\"id\":" + id + ",\"jumlah\":9223372036854775000}", "Jumlah terlalu besar"},
      {"x", "Pendaftar tidak ditemukan"},
  };
  for (auto& t : cases) {
    a = k.call("/api/ppdb/bayar", t.body);
    EXPECT_EQ(a.status, 400) << t.body;
    EXPECT_EQ(a.text, t.msg) << t.body;
  }
  EXPECT_EQ(k.s().kas.size(), 3u);
  EXPECT_EQ(k.s().ppdb[0].bayar, 150000);
}

TEST_F(ModulTest, RemovingApplicantsAndSettingTheFee) {
  std::string free = field(k.call("/api/ppdb", daftar("")).text, "id");
  std::string paid = field(k.call("/api/ppdb", daftar("")).text, "id");
  ASSERT_EQ(k.call("/api/ppdb/bayar", "{\"id\":" + paid + ",\"jumlah\":1}").status, 200);
  ASSERT_EQ(k.call("/api/ppdb", "{\"id\":" + paid + R"(,"nama":"Eka","jk":"P","status":"ditolak"})")
                .status,
            200);
  // An applicant who has paid cannot be deleted, even when rejected.
  auto a = k.call("/api/ppdb/delete", "{\"id\":" + paid + "}");
  EXPECT_EQ(a.text,
            "Pendaftar ini sudah membayar biaya pendaftaran. Ubah statusnya menjadi ditolak saja "
            "agar uangnya tetap "
            "tercatat.");
  EXPECT_EQ(k.call("/api/ppdb/delete", "{\"id\":424242}").text, "Pendaftar tidak ditemukan");
  a = k.call("/api/ppdb/delete", "{\"id\":" + free + "}");
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(lastAudit(), "Hapus pendaftar PSB-2025-0001 Eka");
  ASSERT_EQ(k.s().ppdb.size(), 1u);
  // Deleting does not renumber, so the survivor keeps 0002.
  EXPECT_EQ(k.s().ppdb[0].no, "PSB-2025-0002");

  size_t audits = k.s().audit.size();
  // Setting the fee to its current value writes no audit line. A negative fee is refused and
  // leaves both the fee and the audit unchanged.
  EXPECT_EQ(k.call("/api/ppdb/atur", R"({"biaya":0})").status, 200);
  EXPECT_EQ(k.s().audit.size(), audits) << "no change, no line";
  EXPECT_EQ(k.call("/api/ppdb/atur", R"({"biaya":350000})").status, 200);
  EXPECT_EQ(k.s().settings.ppdbBiaya, 350000);
  EXPECT_EQ(lastAudit(), "Ubah biaya pendaftaran Rp0 \u2192 Rp350.000");
  audits++;
  a = k.call("/api/ppdb/atur", R"({"biaya":-1})");
  EXPECT_EQ(a.text, "Biaya tidak boleh negatif");
  EXPECT_EQ(k.s().settings.ppdbBiaya, 350000);
  EXPECT_EQ(k.s().audit.size(), audits);
}

TEST_F(ModulTest, AcceptedApplicantBecomesAStudent) {
  std::string id =
      field(k.call("/api/ppdb", daftar(R"(,"wali":" Ibu Eka ","wa":"0812")")).text, "id");
  ASSERT_EQ(k.call("/api/ppdb/bayar", "{\"id\":" + id + ",\"jumlah\":100000}").status, 200);
  auto jadi = [&](const std::string& nis, int64_t kelas) {
    return k.call("/api/ppdb/jadi", "{\"id\":" + id + ",\"nis\":\"" + nis +
                                        "\",\"kelasId\":" + std::to_string(kelas) + "}");
  };
  auto status = [&](const char* st) {
    ASSERT_EQ(
        k.call("/api/ppdb",
               "{\"id\":" + id +
                   R"(,"nama":"Eka","jk":"P","wali":"Ibu Eka","wa":"0812","status":")" + st + "\"}")
            .status,
        200);
  };
  // Each failed conversion below must leave the status as set and add no student. The duplicate
  // NIS is trimmed before it is compared.
  const size_t siswa = k.s().students.size();
  struct {
    const char* status;
    std::string nis;
    int64_t kelas;
    std::string msg;
  } cases[] = {
      {"cadangan", "100", kelas3, "Hanya pendaftar berstatus diterima yang bisa dijadikan siswa"},
      {"daftar", "100", kelas3, "Hanya pendaftar berstatus diterima yang bisa dijadikan siswa"},
      {"diterima", " 001 ", kelas3, "NIS 001 sudah dipakai Adi"},
      {"diterima", "  ", kelas3, "NIS dan nama wajib diisi"},
      {"diterima", "100", 9999, "Kelas untuk Eka belum dipilih atau tidak ada"},
  };
  for (auto& t : cases) {
    status(t.status);
    auto a = jadi(t.nis, t.kelas);
    EXPECT_EQ(a.status, 400) << t.status << " " << t.nis;
    EXPECT_EQ(a.text, t.msg);
    EXPECT_EQ(k.s().ppdb[0].status, t.status);
    EXPECT_EQ(k.s().students.size(), siswa);
  }
  EXPECT_EQ(k.call("/api/ppdb/jadi", R"({"id":424242,"nis":"1","kelasId":1})").text,
            "Pendaftar tidak ditemukan");

  // The NIS is trimmed, the guardian and phone are copied from the applicant, and the class comes
  // from this call. The applicant becomes "jadi" and links to the new student.
  auto a = jadi(" 100 ", kelas5);
  ASSERT_EQ(a.status, 200) << a.text;
  ASSERT_EQ(k.s().students.size(), siswa + 1);
  const Student& st = k.s().students.back();
  EXPECT_EQ(field(a.text, "id"), std::to_string(st.id));
  EXPECT_EQ(st.nis, "100");
  EXPECT_EQ(st.nama, "Eka");
  EXPECT_EQ(st.wali, "Ibu Eka");
  EXPECT_EQ(st.wa, "0812");
  EXPECT_EQ(st.kelasId, kelas5);
  EXPECT_EQ(st.status, "aktif");
  EXPECT_EQ(st.mulai, 1);
  EXPECT_EQ(st.tunggakanLama, 0);
  EXPECT_EQ(st.catatan, "Dari pendaftaran PSB-2025-0001");
  const Pendaftar& p = k.s().ppdb[0];
  EXPECT_EQ(p.status, "jadi");
  EXPECT_EQ(p.studentId, st.id);
  EXPECT_EQ(p.kelasId, kelas5);
  EXPECT_EQ(lastAudit(), "Pendaftar PSB-2025-0001 Eka menjadi siswa NIS 100");

  // Done: no more edits, no second conversion, but removal is allowed although it paid.
  a = k.call("/api/ppdb", "{\"id\":" + id + R"(,"nama":"Eka","jk":"P","status":"diterima"})");
  EXPECT_EQ(a.text, "Pendaftar ini sudah menjadi siswa. Ubah datanya di menu Data Siswa.");
  EXPECT_EQ(jadi("101", kelas5).text,
            "Hanya pendaftar berstatus diterima yang bisa dijadikan siswa");
  ASSERT_EQ(k.call("/api/ppdb/delete", "{\"id\":" + id + "}").status, 200);
  EXPECT_TRUE(k.s().ppdb.empty());
  EXPECT_EQ(k.s().students.size(), siswa + 1);
  EXPECT_EQ(k.s().kas.size(), 1u);
}

}  // namespace
