// Closing the school year, called in-process against a store in a temp folder.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>

#include "base/clock.h"
#include "base/files.h"
#include "fees/fees.h"
#include "store/arsip.h"
#include "support/handlerkit.h"
#include "support/sandbox.h"

using namespace pundira;
using pundira::testkit::HandlerKit;
namespace fs = std::filesystem;

namespace {

// Runs /api/closeyear through HandlerKit against a store that SetUp seeds and saves. The store has
// two classes, 3A and 5A, a book fee for 3A, and four students in different situations. It also
// has payments and kas records of 2025/2026 (one of each cancelled) and one of each from
// 2024/2025, plus attendance, a teacher and a savings entry. The tests check that refused requests
// change nothing and make no backup, and that a successful close moves students on, carries unpaid
// amounts into tunggakanLama, archives the closed year and keeps only other years in the store.
// They also check that an archive that cannot be written rolls everything back. The clock is
// pinned to 2026-06-20 10:00, so the name given to an archive that is set aside is known in
// advance.
TimePoint lokal(int y, int m, int d, int h = 10) {
  return pundira::testing::waktuLokal(y, m, d, h);
}

// The error_code overload returns an empty list when the folder does not exist, instead of
// throwing; the refusal tests rely on this because no backups folder may be made.
std::vector<std::string> files(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Adds the comparison's bool as 0 or 1 per name, counting how many names contain part.
int countWith(const std::vector<std::string>& names, const std::string& part) {
  int n = 0;
  for (auto& x : names) n += x.find(part) != std::string::npos;
  return n;
}

class CloseYearTest : public ::testing::Test {
 protected:
  HandlerKit k;
  // Ids of class 3A, class 5A and the Buku fee, taken from the store's id sequence in SetUp.
  int64_t k3 = 0, k5 = 0, buku = 0;
  int64_t lunas = 0, nunggak = 0, lulusan = 0, keluar = 0;
  std::string naik;  // a valid promotion map: 3A -> 5A, 5A graduates

  // Gives the payment a fresh store id and sums its items into total. batal attaches a Void, which
  // is what the archive checks later find on the cancelled record.
  Payment bayar(int64_t student, const std::string& ta, std::vector<Item> items,
                bool batal = false) {
    Payment p;
    p.id = k.s().id();
    p.no = "KW-x-" + std::to_string(p.id);
    p.studentId = student;
    p.ta = ta;
    p.items = List<Item>(items.begin(), items.end());
    for (auto& it : items) p.total += it.jumlah;
    if (batal) p.batal = Void{"Bu Admin", "2026-01-02 10:00:00", "salah"};
    return p;
  }
  // Same as bayar for kas records. The cancelled 999999 outflow must not count toward the closing
  // balance.
  Kas kas(const std::string& jenis, int64_t jumlah, const std::string& ta, bool batal = false) {
    Kas e;
    e.id = k.s().id();
    e.no = "BK-" + std::to_string(e.id);
    e.jenis = jenis;
    e.jumlah = jumlah;
    e.ta = ta;
    if (batal) e.batal = Void{"Bu Admin", "2026-01-02 10:00:00", "salah"};
    return e;
  }

  void SetUp() override {
    setTestNow(lokal(2026, 6, 20));
    Store& s = k.s();
    k3 = s.id();
    k5 = s.id();
    s.classes = {{k3, "3A", 100000}, {k5, "5A", 120000}};
    Fee f;
    f.id = buku = s.id();
    f.nama = "Buku";
    f.tarif = 30000;
    f.kelas = {k3};
    s.fees = {f};
    // Every student starts at month 3 with no discount. `lama` becomes their tunggakanLama. The
    // returned id lets the tests find them after closing.
    auto add = [&](const char* nama, int64_t kelas, const char* status, int64_t lama) {
      Student st;
      st.id = s.id();
      st.nis = nama;
      st.nama = nama;
      st.kelasId = kelas;
      st.status = status;
      st.mulai = 3;
      st.potongan = 0;
      st.tunggakanLama = lama;
      s.students.push_back(st);
      return st.id;
    };
    lunas = add("Lunas", k3, "aktif", 40000);
    nunggak = add("Nunggak", k3, "aktif", 50000);
    lulusan = add("Lulusan", k5, "aktif", 0);
    keluar = add("Keluar", k3, "keluar", 70000);
    // Lulusan is in 5A, where Buku is not assigned, but gets a 10000 override of it. That amount
    // shows up in Lulusan's carried total and disappears with the override after closing.
    s.students[2].override[buku] = 10000;
    s.students[2].override.nil = false;

    std::vector<Item> semua;
    // Lunas pays every month from 3 to 12 (10 × 100000), the 30000 book fee and the 40000 carried
    // amount, 1 070 000 in all, so nothing is left to carry.
    for (int m = 3; m <= 12; m++) semua.push_back({"spp", 0, m, 100000});
    semua.push_back({"fee", buku, 0, 30000});
    semua.push_back({"lama", 0, 0, 40000});
    s.payments.push_back(bayar(lunas, "2025/2026", semua));                            // 1 070 000
    s.payments.push_back(bayar(nunggak, "2025/2026", {{"spp", 0, 3, 100000}}));        // 100 000
    s.payments.push_back(bayar(nunggak, "2025/2026", {{"spp", 0, 4, 100000}}, true));  // cancelled
    s.payments.push_back(bayar(nunggak, "2024/2025", {{"spp", 0, 5, 100000}}));  // another year
    s.kas.push_back(kas("masuk", 500000, "2025/2026"));
    s.kas.push_back(kas("keluar", 200000, "2025/2026"));
    s.kas.push_back(kas("keluar", 999999, "2025/2026", true));
    s.kas.push_back(kas("masuk", 12345, "2024/2025"));
    s.settings.kasAwal = 1000;
    s.absensi["2026-06-01"].kelas = {k3};
    s.absensi["2026-06-01"].s[nunggak] = "S";
    Guru g;
    g.id = s.id();
    g.nama = "Pak Guru";
    g.aktif = true;
    s.guru = {g};
    Tab t;
    t.id = s.id();
    t.no = "TB-000120";
    t.studentId = lunas;
    t.jenis = "setor";
    t.jumlah = 5000;
    s.tabungan = {t};
    // Both counters must come through closing unchanged.
    s.seq["tab"] = 120;
    s.seq["2025/2026"] = 4;
    s.settings.logo = "data:image/png;base64,AAAA";
    // Saving first makes data.json exist, so closing has something to copy as the
    // sebelum-tutup-tahun backup.
    k.simpan();
    // Keys are class ids as strings. 3A maps to 5A's id, and 5A maps to 0, which makes its
    // students graduate.
    naik = "{\"" + std::to_string(k3) + "\":" + std::to_string(k5) + ",\"" + std::to_string(k5) +
           "\":0}";
  }
  void TearDown() override { setTestNow({}); }

  std::string body(const std::string& ta = "2026/2027", const std::string& start = "2026-07",
                   const std::string& map = "") {
    // An empty map argument uses the valid naik map; tests pass their own map to make promotion
    // fail.
    return "{\"ta\":\"" + ta + "\",\"taStart\":\"" + start +
           "\",\"naik\":" + (map.empty() ? naik : map) + "}";
  }
  std::string arsip(const std::string& name = "kuitansi-2025-2026.json") {
    return k.dir() + "/arsip/" + name;
  }
  // Throws when the id is missing, so a lost student fails the test instead of reading through a
  // bad reference.
  const Student& siswa(int64_t id) {
    for (auto& s : k.s().students)
      if (s.id == id) return s;
    throw std::runtime_error("no student");
  }
};

// Each body must be refused with 400 and its exact message. The same year, padded or blank years,
// month 13, a one-digit month and non-JSON all give the first message. A promotion map that lacks
// a class, or points 3A at unknown class 999, names the class with no valid target. Afterwards
// there is no backup, no arsip folder, the same ta and all four payments.
TEST_F(CloseYearTest, RefusalsChangeNothingAndMakeNoBackup) {
  std::string s3 = std::to_string(k3), s5 = std::to_string(k5);
  struct {
    std::string body, msg;
  } cases[] = {
      {body("2025/2026"), "Tahun ajaran baru belum benar"},
      {body(" 2025/2026 "), "Tahun ajaran baru belum benar"},
      {body("   "), "Tahun ajaran baru belum benar"},
      {body("2026/2027", "2026-13"), "Tahun ajaran baru belum benar"},
      {body("2026/2027", "2026-7"), "Tahun ajaran baru belum benar"},
      {"not json", "Tahun ajaran baru belum benar"},
      {body("2026/2027", "2026-07", "{\"" + s5 + "\":0}"),
       "Tujuan naik kelas untuk 3A belum dipilih"},
      {body("2026/2027", "2026-07", "{\"" + s3 + "\":999,\"" + s5 + "\":0}"),
       "Tujuan naik kelas untuk 3A belum dipilih"},
      {body("2026/2027", "2026-07", "{\"" + s3 + "\":0}"),
       "Tujuan naik kelas untuk 5A belum dipilih"},
      {body("2026/2027", "2026-07", "{}"), "Tujuan naik kelas untuk 3A belum dipilih"},
  };
  for (auto& t : cases) {
    auto a = k.call("/api/closeyear", t.body);
    EXPECT_EQ(a.status, 400) << t.body;
    EXPECT_EQ(a.text, t.msg) << t.body;
  }
  EXPECT_EQ(countWith(files(k.dir() + "/backups"), "sebelum-tutup-tahun"), 0);
  EXPECT_FALSE(fs::exists(k.dir() + "/arsip"));
  EXPECT_EQ(k.s().settings.ta, "2025/2026");
  EXPECT_EQ(k.s().payments.size(), 4u);
}

TEST_F(CloseYearTest, ClosingArchivesTheYearAndCarriesArrears) {
  // The padded year is accepted and stored trimmed.
  auto a = k.call("/api/closeyear", body(" 2026/2027 ", "2026-07"));
  ASSERT_EQ(a.status, 200) << a.text;
  Store& s = k.s();
  EXPECT_EQ(s.settings.ta, "2026/2027");
  EXPECT_EQ(s.settings.taStart, "2026-07");
  EXPECT_EQ(s.audit.back().aksi, "Tutup tahun ajaran 2025/2026 -> 2026/2027");

  // Students: all twelve months were due at closing, months before `mulai` never.
  EXPECT_EQ(siswa(lunas).tunggakanLama, 0);
  EXPECT_EQ(siswa(lunas).kelasId, k5);
  EXPECT_EQ(siswa(lunas).status, "aktif");
  // Nunggak's only valid payment of the year is month 3: month 4 was cancelled and month 5 belongs
  // to 2024/2025. That leaves 9 × 100000 plus the 30000 fee plus the 50000 already carried, 980
  // 000.
  EXPECT_EQ(siswa(nunggak).tunggakanLama, 9 * 100000 + 30000 + 50000);
  // mulai goes back to 1 for the new year.
  EXPECT_EQ(siswa(nunggak).mulai, 1);
  // Lulusan owes all 10 months of 5A at 120000 plus the 10000 override, 1 210 000. Because 5A maps
  // to 0, the status becomes lulus and the class is kept.
  EXPECT_EQ(siswa(lulusan).tunggakanLama, 10 * 120000 + 10000);
  EXPECT_EQ(siswa(lulusan).status, "lulus");
  EXPECT_EQ(siswa(lulusan).kelasId, k5);
  EXPECT_TRUE(siswa(lulusan).override.empty());
  // A student with status keluar is left as is: same amount, class and mulai.
  EXPECT_EQ(siswa(keluar).tunggakanLama, 70000);
  EXPECT_EQ(siswa(keluar).kelasId, k3);
  EXPECT_EQ(siswa(keluar).mulai, 3);

  // The store keeps only what is not of the closed year.
  ASSERT_EQ(s.payments.size(), 1u);
  EXPECT_EQ(s.payments[0].ta, "2024/2025");
  ASSERT_EQ(s.kas.size(), 1u);
  EXPECT_EQ(s.kas[0].ta, "2024/2025");
  EXPECT_TRUE(s.absensi.empty());
  // The closing balance is kasAwal 1000, plus inflow 500000, minus outflow 200000, plus the two
  // valid receipts 1 070 000 and 100 000, which makes 1 471 000. Cancelled records and those of
  // 2024/2025 are excluded, and this becomes the new year's kasAwal.
  const int64_t akhir = 1000 + 500000 - 200000 + 1070000 + 100000;
  EXPECT_EQ(s.settings.kasAwal, akhir);
  EXPECT_EQ(s.tabungan.size(), 1u);
  EXPECT_EQ(s.seq["tab"], 120);
  EXPECT_EQ(s.seq["2025/2026"], 4);
  EXPECT_EQ(s.guru.size(), 1u);

  // The archive holds exactly the closed year, cancelled records included.
  std::string text;
  // The archive is read raw and decoded as BerkasArsip, so pictures and every field written are
  // visible here.
  ASSERT_TRUE(readFile(arsip(), text));
  BerkasArsip b;
  ASSERT_EQ(decodeJson(text, b), "");
  EXPECT_EQ(b.ta, "2025/2026");
  EXPECT_EQ(b.kasAwal, 1000);
  EXPECT_EQ(b.kasAkhir, akhir);
  ASSERT_EQ(b.payments.size(), 3u);
  ASSERT_EQ(b.kas.size(), 3u);
  // Records keep their order, and the third payment is the cancelled one.
  EXPECT_TRUE(b.payments[2].batal);
  EXPECT_EQ(b.settings.ta, "2025/2026");
  // The file on disk keeps the logo.
  EXPECT_FALSE(b.settings.logo.empty());
  EXPECT_EQ(b.absensi.size(), 1u);
  EXPECT_EQ(b.guru.size(), 1u);
  EXPECT_EQ(b.classes.size(), 2u);
  EXPECT_EQ(b.fees.size(), 1u);
  // One space of indent, keys in ascending order.
  std::vector<size_t> at;
  // The archive is indented with one space, so each top-level key follows a newline and a single
  // space, and its value follows a colon and a space.
  for (const char* key : {"absensi", "classes", "fees", "guru", "kas", "kasAkhir", "kasAwal",
                          "payments", "settings", "ta"})
    at.push_back(text.find("\n \"" + std::string(key) + "\": "));
  for (size_t i = 0; i < at.size(); i++) {
    ASSERT_NE(at[i], std::string::npos) << i;
    if (i) {
      EXPECT_LT(at[i - 1], at[i]);
    }
  }
  // Only the owner may read or write the archive.
  EXPECT_EQ(fs::status(arsip()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // The copy made before closing is the data as it was.
  auto b2 = files(k.dir() + "/backups");
  ASSERT_EQ(countWith(b2, "sebelum-tutup-tahun"), 1);
  std::string copy;
  for (auto& n : b2)
    if (n.find("sebelum-tutup-tahun") != std::string::npos)
      readFile(k.dir() + "/backups/" + n, copy);
  EXPECT_NE(copy.find("\"ta\": \"2025/2026\""), std::string::npos);
  EXPECT_EQ(copy.find("\"ta\": \"2026/2027\""), std::string::npos);
  // No temporary file is left beside the archive.
  EXPECT_FALSE(fs::exists(arsip() + ".tmp"));
}

// An archive for the same year already exists. It is renamed with -sebelum- and the pinned time
// 20260620-100000, the new one takes the plain name, and the old content survives byte for byte.
TEST_F(CloseYearTest, ClosingTheSameYearAgainSetsTheFirstArchiveAside) {
  fs::create_directories(k.dir() + "/arsip");
  { std::ofstream(arsip()) << "{\"ta\":\"2025/2026\",\"kasAkhir\":1}"; }
  auto a = k.call("/api/closeyear", body());
  ASSERT_EQ(a.status, 200) << a.text;
  auto names = files(k.dir() + "/arsip");
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "kuitansi-2025-2026-sebelum-20260620-100000.json");
  EXPECT_EQ(names[1], "kuitansi-2025-2026.json");
  std::string old;
  readFile(k.dir() + "/arsip/" + names[0], old);
  EXPECT_EQ(old, "{\"ta\":\"2025/2026\",\"kasAkhir\":1}");
}

// Each obstacle makes the archive step fail at a different point. The answer is 500 with that
// step's prefix, and the store in memory keeps its ta, records, attendance and students exactly as
// before.
TEST_F(CloseYearTest, ArchiveThatCannotBeWrittenRollsEverythingBack) {
  struct {
    const char* what;
    std::function<void()> obstacle;
    std::string prefix;
  } cases[] = {
      {"folder at the archive's name", [&] { fs::create_directories(arsip() + "/isi"); },
       "gagal menyimpan arsip: "},
      {"folder at the temporary name", [&] { fs::create_directories(arsip() + ".tmp/isi"); },
       "gagal menulis arsip: "},
      {"file at the folder's name", [&] { std::ofstream(k.dir() + "/arsip") << "x"; },
       "gagal membuat folder arsip: "},
  };
  for (auto& t : cases) {
    // Each case starts with no arsip folder so only its own obstacle is in the way.
    fs::remove_all(k.dir() + "/arsip");
    t.obstacle();
    auto a = k.call("/api/closeyear", body());
    EXPECT_EQ(a.status, 500) << t.what;
    EXPECT_EQ(a.text.rfind(t.prefix, 0), 0u) << t.what << ": " << a.text;
    EXPECT_EQ(k.s().settings.ta, "2025/2026") << t.what;
    EXPECT_EQ(k.s().payments.size(), 4u);
    EXPECT_EQ(k.s().kas.size(), 4u);
    EXPECT_EQ(k.s().absensi.size(), 1u);
    EXPECT_EQ(siswa(nunggak).tunggakanLama, 50000);
    EXPECT_EQ(siswa(lulusan).status, "aktif");
  }
  // The obstacle at the archive's name was left where it was, not set aside.
  fs::remove_all(k.dir() + "/arsip");
  fs::create_directories(arsip());
  k.call("/api/closeyear", body());
  EXPECT_EQ(files(k.dir() + "/arsip"), std::vector<std::string>{"kuitansi-2025-2026.json"});
  EXPECT_TRUE(fs::is_directory(arsip()));
}

}  // namespace
