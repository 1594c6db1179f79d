// The fee accounting over a small in-memory school: classes 1A (SPP 100 000) and
// 2A (SPP 150 000), fee types for every class, for 1A only and for 2A only.
#include "fees/accounting.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>

#include "support/sandbox.h"

using namespace pundira;

namespace {

// Checks the fee accounting functions against one fixed school built by sekolah(). Each Summaries
// row adds one student and some payments, runs summaries(store, end) for a month index end of the
// school year, and compares the SPP tariff, arrears months, per-fee bills, old arrears and total
// with a table. Helpers build Items of the three kinds the accounting knows: "spp" by month, "fee"
// by fee id and "lama" for last year's arrears. Further tables cover due months, month indices and
// names, payment labels, per-item balances, rupiah formatting and the school-year code.
constexpr int64_t kBuku = 10, kSeragam = 11, kTour = 12;

// Builds the store every test starts from. The fee order Buku, Seragam, Study tour is the order
// Summary::fees is checked in. An empty kelas list bills every class: a 2A student is also billed
// Buku's 200 000.
Store sekolah() {
  Store s;
  s.settings.ta = "2025/2026";
  s.settings.taStart = "2025-07";
  s.classes = {{1, "1A", 100000}, {2, "2A", 150000}};
  Fee buku{kBuku, "Buku", 200000, {}};
  Fee seragam{kSeragam, "Seragam", 300000, {}};
  seragam.kelas = {1};
  Fee tour{kTour, "Study tour", 500000, {}};
  tour.kelas = {2};
  s.fees = {buku, seragam, tour};
  s.rapikan();
  return s;
}

// Makes student id 100, the id every summary is looked up by. Status "aktif" is billed, while
// "keluar", "lulus" and "Aktif" are not. mulai is the first month the student owes SPP for.
Student siswa(int64_t kelas = 1, std::string status = "aktif", int64_t mulai = 1) {
  Student st;
  st.id = 100;
  st.nis = "001";
  st.nama = "Adi";
  st.kelasId = kelas;
  st.status = std::move(status);
  st.mulai = mulai;
  return st;
}

// Items are {jenis, fee id, month, amount}: spp fills the month, fee fills the fee id, and lama
// fills neither.
Item spp(int64_t bulan, int64_t jumlah) { return {"spp", 0, bulan, jumlah}; }
Item fee(int64_t id, int64_t jumlah) { return {"fee", id, 0, jumlah}; }
Item lama(int64_t jumlah) { return {"lama", 0, 0, jumlah}; }

// Builds one payment for a student and school year; batal attaches a Void record, and summaries
// must then disregard the payment.
Payment bayar(std::vector<Item> items, int64_t studentId = 100, std::string ta = "2025/2026",
              bool batal = false) {
  Payment p;
  p.studentId = studentId;
  p.ta = std::move(ta);
  for (auto& i : items) p.items.push_back(i);
  if (batal) p.batal = Void{"Bu Admin", "2025-08-01 10:00:00", "salah ketik"};
  return p;
}

// Expected Summary values for one row: bulan lists the months in arrears, while tagihan and
// sisaFee follow the store's fee order.
struct Harap {
  int64_t tarif, sisaSpp;
  std::vector<int64_t> bulan;
  std::vector<int64_t> tagihan;  // per fee type: Buku, Seragam, Study tour
  std::vector<int64_t> sisaFee;
  int64_t lamaSisa, total;
};

struct Kasus {
  const char* nama;
  Student st;
  std::vector<Payment> bayar;
  int end;
  Harap h;
};

// Returns a changed copy of a student, so a table row can set fields that siswa() has no parameter
// for.
Student dengan(Student st, auto ubah) {
  ubah(st);
  return st;
}

TEST(Summaries, Table) {
  // First row worked through: a tarif of 100 000 over months 1 and 2 gives sisaSpp 200 000, and
  // Buku plus Seragam add 500 000, for a total of 700 000. In the SPP-twice row, month 1 gets 200
  // 000 against the 2A tarif of 150 000, yet month 2 stays owed: 150 000 + 200 000 + 500 000 = 850
  // 000. The school year is matched exactly, so "2025/2026 " counts as another year.
  const Kasus cases[] = {
      {"nothing paid, two months due",
       siswa(),
       {},
       2,
       {100000, 200000, {1, 2}, {200000, 300000, 0}, {200000, 300000, 0}, 0, 700000}},
      {"voided, other year and unknown student change nothing",
       siswa(),
       {bayar({spp(1, 100000)}, 100, "2025/2026", true),
        bayar({spp(1, 100000), fee(kBuku, 1)}, 100, "2024/2025"), bayar({spp(1, 100000)}, 999),
        bayar({spp(1, 100000)}, 100, "2025/2026 ")},
       2,
       {100000, 200000, {1, 2}, {200000, 300000, 0}, {200000, 300000, 0}, 0, 700000}},
      {"spp lines for month 0 and 13 are ignored",
       siswa(),
       {bayar({spp(0, 100000), spp(13, 100000)})},
       1,
       {100000, 100000, {1}, {200000, 300000, 0}, {200000, 300000, 0}, 0, 600000}},
      {"left school: tarif kept, nothing new billed, old arrears still owed",
       dengan(siswa(1, "keluar"), [](Student& s) { s.potongan = 30000, s.tunggakanLama = 50000; }),
       {bayar({spp(1, 70000)})},
       12,
       {70000, 0, {}, {0, 0, 0}, {0, 0, 0}, 50000, 50000}},
      {"status compared exactly",
       siswa(1, "Aktif"),
       {},
       12,
       {100000, 0, {}, {0, 0, 0}, {0, 0, 0}, 0, 0}},
      {"mulai after end: no SPP arrears",
       siswa(1, "aktif", 5),
       {},
       3,
       {100000, 0, {}, {200000, 300000, 0}, {200000, 300000, 0}, 0, 500000}},
      {"mulai 0 starts at month 1",
       siswa(1, "aktif", 0),
       {},
       2,
       {100000, 200000, {1, 2}, {200000, 300000, 0}, {200000, 300000, 0}, 0, 700000}},
      {"negative mulai starts at month 1",
       siswa(1, "aktif", -4),
       {},
       1,
       {100000, 100000, {1}, {200000, 300000, 0}, {200000, 300000, 0}, 0, 600000}},
      {"mulai 3: earlier months never owed",
       siswa(1, "aktif", 3),
       {},
       4,
       {100000, 200000, {3, 4}, {200000, 300000, 0}, {200000, 300000, 0}, 0, 700000}},
      {"end 0: fees and old arrears still owed",
       dengan(siswa(), [](Student& s) { s.tunggakanLama = 80000; }),
       {},
       0,
       {100000, 0, {}, {200000, 300000, 0}, {200000, 300000, 0}, 80000, 580000}},
      {"month paid twice: surplus does not pay another month",
       siswa(2),
       {bayar({spp(1, 100000)}), bayar({spp(1, 100000)})},
       2,
       {150000, 150000, {2}, {200000, 0, 500000}, {200000, 0, 500000}, 0, 850000}},
      {"partly paid month stays in arrears",
       siswa(),
       {bayar({spp(1, 60000), spp(2, 100000)})},
       3,
       {100000, 140000, {1, 3}, {200000, 300000, 0}, {200000, 300000, 0}, 0, 640000}},
      {"months after end never in arrears",
       siswa(),
       {bayar({spp(2, 1)})},
       1,
       {100000, 100000, {1}, {200000, 300000, 0}, {200000, 300000, 0}, 0, 600000}},
      {"override 0 bills nothing even for the fee's class; unknown fee id no effect",
       dengan(siswa(),
              [](Student& s) {
                // Clears any override before setting Seragam to 0 and adding an id with no fee
                // type; after that, Buku is the only bill left.
                s.override = {};
                s.override[kSeragam] = 0;
                s.override[99] = 5;
              }),
       {},
       0,
       {100000, 0, {}, {200000, 0, 0}, {200000, 0, 0}, 0, 200000}},
      {"override bills a fee outside its classes",
       dengan(siswa(), [](Student& s) { s.override[kTour] = 250000; }),
       {bayar({fee(kTour, 50000)})},
       0,
       {100000, 0, {}, {200000, 300000, 250000}, {200000, 300000, 200000}, 0, 700000}},
      {"overpaid fee does not reduce another",
       siswa(),
       {bayar({fee(kBuku, 260000), fee(kSeragam, 100000)})},
       0,
       {100000, 0, {}, {200000, 300000, 0}, {0, 200000, 0}, 0, 200000}},
      {"fee paid for a type no longer in the store is ignored",
       siswa(),
       {bayar({fee(77, 5)})},
       0,
       {100000, 0, {}, {200000, 300000, 0}, {200000, 300000, 0}, 0, 500000}},
      {"discount above SPP gives tarif 0",
       dengan(siswa(), [](Student& s) { s.potongan = 120000; }),
       {},
       12,
       {0, 0, {}, {200000, 300000, 0}, {200000, 300000, 0}, 0, 500000}},
      {"deleted class gives tarif 0 and class fees 0",
       siswa(9),
       {},
       12,
       {0, 0, {}, {200000, 0, 0}, {200000, 0, 0}, 0, 200000}},
      {"old arrears overpaid: lamaSisa 0",
       dengan(siswa(), [](Student& s) { s.tunggakanLama = 100000; }),
       {bayar({lama(150000)})},
       0,
       {100000, 0, {}, {200000, 300000, 0}, {200000, 300000, 0}, 0, 500000}},
      {"old arrears partly paid",
       dengan(siswa(), [](Student& s) { s.tunggakanLama = 100000; }),
       {bayar({lama(30000)}), bayar({{"x", 0, 0, 5}})},
       0,
       {100000, 0, {}, {200000, 300000, 0}, {200000, 300000, 0}, 70000, 570000}},
      {"sums beyond 64 bits stop at the limit",
       siswa(),
       {bayar({spp(1, INT64_MAX - 5), fee(kBuku, INT64_MAX)}),
        bayar({spp(1, INT64_MAX), fee(kBuku, 10)})},
       12,
       {100000,
        1100000,
        {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
        {200000, 300000, 0},
        {0, 300000, 0},
        0,
        1400000}},
  };
  // Each row gets a fresh store, so students and payments from one row never reach the next.
  for (const Kasus& c : cases) {
    SCOPED_TRACE(c.nama);
    Store s = sekolah();
    s.students.push_back(c.st);
    for (const Payment& p : c.bayar) s.payments.push_back(p);
    Summaries m = summaries(s, c.end);
    ASSERT_EQ(m.size(), 1u);
    const Summary& r = m.at(100);
    EXPECT_EQ(r.tarif, c.h.tarif);
    EXPECT_EQ(r.sisaSpp, c.h.sisaSpp);
    EXPECT_EQ(std::vector<int64_t>(r.bulanTunggak.begin(), r.bulanTunggak.end()), c.h.bulan);
    ASSERT_EQ(r.fees.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
      // Fee lines come back in store order, one per fee type, even for fees that bill 0.
      EXPECT_EQ(r.fees[i].feeId, s.fees[i].id);
      EXPECT_EQ(r.fees[i].tagihan, c.h.tagihan[i]) << "fee " << i;
      EXPECT_EQ(r.fees[i].sisa, c.h.sisaFee[i]) << "fee " << i;
    }
    EXPECT_EQ(r.lamaSisa, c.h.lamaSisa);
    EXPECT_EQ(r.total, c.h.total);
    // Month 0 lies outside the year, so even an spp line for month 0 leaves paid[0] at 0.
    EXPECT_EQ(r.paid[0], 0);
  }
}

// A fee counts as due once its jatuhTempo is at or before end. A value of 4 is due from end 4, 0
// and negative values are due from the start, and 13 is due only at end 12.
TEST(SudahJatuhTempo, Table) {
  static const struct {
    int64_t jatuhTempo;
    int end;
    bool jatuh;
  } cases[] = {
      {0, 0, true},    {0, 5, true},    {1, 0, false},  {1, 1, true},   {4, 3, false},
      {4, 4, true},    {4, 11, true},   {12, 11, false}, {12, 12, true}, {9, 0, false},
      // A value no request lets in (a hand-edited file) still counts at the year's end.
      {13, 11, false}, {13, 12, true},  {-2, 0, true},
  };
  for (const auto& c : cases) {
    Fee f{1, "Study tour", 500000, {}};
    f.jatuhTempo = c.jatuhTempo;
    EXPECT_EQ(sudahJatuhTempo(f, c.end), c.jatuh) << "jatuhTempo " << c.jatuhTempo << ", end " << c.end;
  }
}

// Worked through with due months at end 3: SPP of 300 000 plus Seragam's 300 000 gives 600 000,
// because Buku is not yet due. At end 4, Buku's 150 000 remainder joins: 400 000 + 300 000 + 150
// 000 = 850 000.
TEST(Summaries, FeeNotYetDueKeepsItsLineButStaysOutOfTheTotal) {
  // Buku is owed from month 4, Seragam (1A) from month 1; Adi paid 50 000 of Buku.
  // Without due months (a file from before them) every fee counts from the start.
  static const struct {
    int end;
    int64_t before, after;  // SPP of months 1..end, Seragam 300 000 and Buku 150 000 once due
  } cases[] = {{0, 450000, 0},           {1, 550000, 400000},    {3, 750000, 600000},
               {4, 850000, 850000},      {11, 1550000, 1550000}, {12, 1650000, 1650000}};
  for (const auto& c : cases) {
    for (bool bertempo : {false, true}) {
      Store s = sekolah();
      if (bertempo) {
        s.fees[0].jatuhTempo = 4;
        s.fees[1].jatuhTempo = 1;
      }
      s.students.push_back(siswa());
      s.payments.push_back(bayar({fee(kBuku, 50000)}));
      const Summaries all = summaries(s, c.end);
      const Summary& r = all.at(100);
      EXPECT_EQ(r.total, bertempo ? c.after : c.before) << "end " << c.end << ", due months " << bertempo;
      // The fee's own line keeps its full amount either way.
      EXPECT_EQ(r.fees[0].tagihan, 200000) << "end " << c.end;
      EXPECT_EQ(r.fees[0].dibayar, 50000) << "end " << c.end;
      EXPECT_EQ(r.fees[0].sisa, 150000) << "end " << c.end;
      EXPECT_EQ(r.fees[1].sisa, 300000) << "end " << c.end;
    }
  }
}

// Amounts add up across lines and payments: paid[3] is 40 000 + 10 000, Buku is 5 + 6, and old
// arrears are 7 + 1. Student 101 is "lulus", so nothing is billed and the total is 0 despite the
// recorded payment.
TEST(Summaries, PaidSumsAndEveryStudentPresent) {
  Store s = sekolah();
  Student a = siswa(), b = siswa(2, "lulus");
  b.id = 101;
  s.students = {a, b};
  s.payments = {bayar({spp(3, 40000), spp(3, 10000), fee(kBuku, 5), lama(7)}),
                bayar({fee(kBuku, 6), lama(1)}), bayar({spp(12, 1)}, 101)};
  Summaries m = summaries(s, 12);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m.at(100).paid[3], 50000);
  EXPECT_EQ(m.at(100).fees[0].dibayar, 11);
  EXPECT_EQ(m.at(100).lamaDibayar, 8);
  EXPECT_EQ(m.at(101).paid[12], 1);
  EXPECT_EQ(m.at(101).total, 0);
}

// mulai 13 lies past every month, so there are no arrears. With no fee types, fees encodes as an
// empty array, and an empty Summaries encodes as an empty object.
TEST(Summaries, NoStudentsOrNoFeesGiveEmptyListsNotNull) {
  Store s = sekolah();
  s.fees.clear();
  s.students = {siswa(1, "aktif", 13)};
  Summaries m = summaries(s, 12);
  const Summary& r = m.at(100);
  EXPECT_EQ(encodeJson(r),
            R"({"tarif":100000,"paid":[0,0,0,0,0,0,0,0,0,0,0,0,0],"sisaSpp":0,"bulanTunggak":[],)"
            R"("fees":[],"lamaDibayar":0,"lamaSisa":0,"total":0})");
  s.students.clear();
  JsonWriter w;
  encode(w, summaries(s, 12));
  EXPECT_EQ(w.out(), "{}");
}

// Summaries encode as an object keyed by the student id as a string. Seragam is short by 1, so
// total is 100 000 + 200 000 + 299 999 = 599 999.
TEST(Summaries, EncodedKeyedByStudentId) {
  Store s = sekolah();
  s.students = {siswa()};
  s.payments = {bayar({spp(1, 100000), fee(kSeragam, 1)})};
  JsonWriter w;
  encode(w, summaries(s, 2));
  EXPECT_EQ(
      w.out(),
      R"({"100":{"tarif":100000,"paid":[0,100000,0,0,0,0,0,0,0,0,0,0,0],"sisaSpp":100000,)"
      R"("bulanTunggak":[2],"fees":[{"feeId":10,"tagihan":200000,"dibayar":0,"sisa":200000},)"
      R"({"feeId":11,"tagihan":300000,"dibayar":1,"sisa":299999},)"
      R"({"feeId":12,"tagihan":0,"dibayar":0,"sisa":0}],"lamaDibayar":0,"lamaSisa":0,"total":599999}})");
}

// Builds a local-time TimePoint at the given hour, noon by default.
TimePoint lokal(int y, int m, int d, int h = 12) {
  return pundira::testing::waktuLokal(y, m, d, h);
}

// dueIndex counts months from taStart: July 2025 is 1 and January 2026 is 7. After the twelfth
// month it stays 12, and before the start it gives 0. A start not written exactly as four digits,
// a dash and a month from 01 to 12 also gives 0.
TEST(DueIndex, Table) {
  const struct {
    const char* start;
    TimePoint t;
    int want;
  } cases[] = {
      {"2025-07", lokal(2025, 7, 1, 0), 1}, {"2025-07", lokal(2025, 7, 31, 23), 1},
      {"2025-07", lokal(2025, 8, 17), 2},   {"2025-07", lokal(2026, 1, 1), 7},
      {"2025-07", lokal(2026, 6, 30), 12},  {"2025-07", lokal(2026, 8, 1), 12},
      {"2025-07", lokal(2031, 1, 1), 12},   {"2025-07", lokal(2025, 6, 30, 23), 0},
      {"2025-07", lokal(2019, 1, 1), 0},    {"2025-01", lokal(2025, 12, 5), 12},
      {"", lokal(2025, 8, 1), 0},           {"2025-7", lokal(2025, 8, 1), 0},
      {"2025-07-01", lokal(2025, 8, 1), 0}, {" 2025-07", lokal(2025, 8, 1), 0},
      {"2025-13", lokal(2025, 8, 1), 0},    {"abcd-07", lokal(2025, 8, 1), 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dueIndex(c.start, c.t), c.want) << c.start << " at " << waktuStempel(c.t);
}

// bulanTA names month i counted from taStart's month and wraps past December: from July, i = 7 is
// Januari. An i outside 1..12 or a malformed start gives "bulan ke-" followed by the number.
TEST(BulanTA, Table) {
  const struct {
    const char* start;
    int64_t i;
    const char* want;
  } cases[] = {
      {"2025-07", 1, "Juli"},         {"2025-07", 2, "Agustus"},    {"2025-07", 6, "Desember"},
      {"2025-07", 7, "Januari"},      {"2025-07", 12, "Juni"},      {"2025-01", 12, "Desember"},
      {"2025-12", 2, "Januari"},      {"2025-07", 0, "bulan ke-0"}, {"2025-07", 13, "bulan ke-13"},
      {"2025-07", -1, "bulan ke--1"}, {"", 3, "bulan ke-3"},        {"2025-7", 3, "bulan ke-3"},
  };
  for (const auto& c : cases) {
    Settings st;
    st.taStart = c.start;
    EXPECT_EQ(bulanTA(st, c.i), c.want) << c.start << " month " << c.i;
  }
}

// A second fee type with Buku's id is appended, so the label must come from the first match in the
// store. Unknown fee ids read "pembayaran lain", and an unrecognised kind is labelled with its own
// jenis.
TEST(LabelItem, Table) {
  Store s = sekolah();
  Fee dup{kBuku, "Buku kedua", 1, {}};
  s.fees.push_back(dup);
  const struct {
    Item it;
    const char* want;
  } cases[] = {
      {fee(kBuku, 1), "Buku"},           {fee(99, 1), "pembayaran lain"},
      {spp(2, 1), "SPP Agustus"},        {spp(0, 1), "SPP bulan ke-0"},
      {lama(1), "Tunggakan tahun lalu"}, {{"donasi", 0, 0, 1}, "donasi"},
  };
  for (const auto& c : cases) EXPECT_EQ(labelItem(s, c.it), c.want) << c.it.jenis;
}

// The student starts at month 3 and owes 100 000 of old arrears. Month 4 is paid, month 5 has 30
// 000, Buku got 250 000 and old arrears got 150 000. sisa is what remains on the item's target and
// goes negative when overpaid: 200 000 - 250 000 = -50 000. berlaku says whether the item applies
// to the student at all.
TEST(SisaItemBayar, Table) {
  Store s = sekolah();
  Student st = siswa(1, "aktif", 3);
  st.tunggakanLama = 100000;
  s.students = {st};
  s.payments = {bayar({spp(4, 100000), spp(5, 30000), fee(kBuku, 250000), lama(150000)})};
  Summaries m = summaries(s, 12);
  const Summary* sum = &m.at(100);
  Student keluar = st;
  keluar.status = "keluar";
  const struct {
    const char* nama;
    const Student* st;
    const Summary* sum;
    Item it;
    int64_t sisa;
    bool berlaku;
  } cases[] = {
      {"unpaid month", &st, sum, spp(6, 1), 100000, true},
      {"month ahead, not yet due", &st, sum, spp(12, 1), 100000, true},
      {"partly paid month", &st, sum, spp(5, 1), 70000, true},
      {"paid month", &st, sum, spp(4, 1), 0, true},
      {"month before mulai", &st, sum, spp(2, 1), 0, false},
      {"month 0", &st, sum, spp(0, 1), 0, false},
      {"month 13", &st, sum, spp(13, 1), 0, false},
      {"fee overpaid", &st, sum, fee(kBuku, 1), -50000, true},
      {"fee not for the class", &st, sum, fee(kTour, 1), 0, true},
      {"fee id without FeeSum", &st, sum, fee(99, 1), 0, false},
      {"old arrears overpaid", &st, sum, lama(1), -50000, true},
      {"unknown kind", &st, sum, {"x", 0, 0, 1}, 0, false},
      {"student not billed", &keluar, sum, spp(6, 1), 0, false},
      {"fee of a student not billed", &keluar, sum, fee(kBuku, 1), 0, false},
      {"old arrears of a student who left", &keluar, sum, lama(1), -50000, true},
      {"no student", nullptr, sum, spp(6, 1), 0, false},
      {"no summary", &st, nullptr, spp(6, 1), 0, false},
  };
  for (const auto& c : cases) {
    SisaItem r = sisaItemBayar(c.st, c.sum, c.it);
    EXPECT_EQ(r.sisa, c.sisa) << c.nama;
    EXPECT_EQ(r.berlaku, c.berlaku) << c.nama;
  }
}

// Thousands are grouped with dots, and the minus sign follows "Rp"; both 64-bit extremes format in
// full.
TEST(Rupiah, Table) {
  const struct {
    int64_t n;
    const char* want;
  } cases[] = {
      {0, "Rp0"},
      {999, "Rp999"},
      {1000, "Rp1.000"},
      {1500, "Rp1.500"},
      {1250000, "Rp1.250.000"},
      {-2500, "Rp-2.500"},
      {-1000000, "Rp-1.000.000"},
      {-1, "Rp-1"},
      {INT64_MAX, "Rp9.223.372.036.854.775.807"},
      {INT64_MIN, "Rp-9.223.372.036.854.775.808"},
  };
  for (const auto& c : cases) EXPECT_EQ(rupiah(c.n), c.want) << c.n;
}

// Two-digit year pairs are joined, so "2025/2026" gives "2526". The edges: "2020/2021" gives only
// "21", and a dash separator is kept.
TEST(KodeTA, Table) {
  const struct {
    const char* ta;
    const char* want;
  } cases[] = {
      {"2025/2026", "2526"},  {"2029/2030", "2930"}, {"2030/2031", "3031"},
      {"2025-2026", "25-26"}, {"2020/2021", "21"},   {"", ""},
      {"2202", "22"},         {"2/0", "20"},         {"200", "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(kodeTA(c.ta), c.want) << c.ta;
}

}  // namespace
