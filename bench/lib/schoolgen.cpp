/*
 * Builds a complete Store for benchmarks: settings, users, classes, fees and students first, then
 * receipts, cash entries, savings, teachers, daily attendance, admissions and audit lines that
 * refer to them by id. Every random choice made here comes from one splitmix Rng seeded with seed,
 * and dates fall between July 1 of the current school year and today's local date. Each numbered
 * series also sets its counter in s.seq to the number of records made.
 */
#include "bench/lib/schoolgen.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "base/crypto.h"
#include "fees/accounting.h"

namespace pundira::bench {

namespace {

using namespace std::chrono;

struct Rng {
  uint64_t s;
  uint64_t next() {  // splitmix64
    uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  int64_t in(int64_t lo, int64_t hi) {
    // Both ends are included: in(1, 100) gives 1 to 100.
    return lo + static_cast<int64_t>(next() % static_cast<uint64_t>(hi - lo + 1));
  }
  bool chance(int percent) { return in(1, 100) <= percent; }
};

const char* kFirst[] = {"Budi", "Siti", "Agus", "Dewi", "Rina",    "Joko",  "Putri", "Andi",
                        "Nur",  "Eko",  "Wati", "Bayu", "Lestari", "Fajar", "Indah", "Rizky"};
const char* kLast[] = {"Santoso", "Wijaya",    "Saputra",   "Lestari", "Hidayat",
                       "Pratama", "Kurniawan", "Rahmawati", "Nugroho", "Permata"};
const char* kKat[] = {"ATK", "Listrik", "Air", "Kebersihan", "Honor", "Perbaikan"};

std::string dateText(sys_days d) {
  year_month_day ymd{d};
  char b[16];
  std::snprintf(b, sizeof b, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()),
                unsigned(ymd.day()));
  return b;
}

std::string nama(Rng& r) { return std::string(kFirst[r.in(0, 15)]) + " " + kLast[r.in(0, 9)]; }

}  // namespace

Store makeSchool(const SchoolSize& z, TimePoint todayTp, uint64_t seed) {
  Rng r{seed};
  Store s;
  s.rapikan();
  std::time_t tt = system_clock::to_time_t(todayTp);
  std::tm ltm{};
  localtime_r(&tt, &ltm);
  // tm_gmtoff moves the instant to local time before it is cut to whole days, so today is the
  // local date.
  auto todayDays = floor<days>(todayTp + seconds(ltm.tm_gmtoff));
  year_month_day today{todayDays};
  // A school year starts in July: in March y0 is the previous calendar year, in September the
  // current one.
  int y0 = int(today.year()) - (unsigned(today.month()) < 7 ? 1 : 0);
  sys_days start = sys_days{year{y0} / July / 1};
  int64_t span = (todayDays - start).count();
  // Picks a day from start to today, both included.
  auto someDay = [&] { return dateText(start + days{r.in(0, span)}); };
  auto stamp = [&](const std::string& d) {
    char b[16];
    // Adds a time between 07:00:00 and 15:59:59.
    std::snprintf(b, sizeof b, " %02d:%02d:%02d", int(r.in(7, 15)), int(r.in(0, 59)),
                  int(r.in(0, 59)));
    return d + b;
  };

  Settings& st = s.settings;
  st.nama = "SMP Negeri Contoh";
  st.npsn = "20219999";
  st.alamat = "Jl. Pendidikan No. 1";
  st.kota = "Bandung";
  st.telp = "022-7654321";
  st.ta = std::to_string(y0) + "/" + std::to_string(y0 + 1);
  st.taStart = std::to_string(y0) + "-07";
  st.bendahara = "Ibu Bendahara";
  st.rekening = "BRI 0123-01-000000-50-1";
  st.tema = "biru";
  // The logo is z.logoBytes long: a fixed 8-byte header followed by random bytes, stored as a data
  // URL.
  std::string logo(static_cast<size_t>(z.logoBytes), '\0');
  std::memcpy(logo.data(), "\x89PNG\r\n\x1a\n", 8);
  for (size_t i = 8; i < logo.size(); i++) logo[i] = static_cast<char>(r.next());
  st.logo = "data:image/png;base64," + base64Encode(logo);
  st.imgV = 1;
  st.kasAwal = 5000000;
  st.ppdbBiaya = 250000;

  for (int i = 0; i < z.users; i++) {
    User u;
    u.id = s.id();
    u.nama = i == 0 ? "Admin Sekolah" : "Petugas " + std::to_string(i);
    u.username = i == 0 ? "admin" : "petugas" + std::to_string(i);
    u.role = i < 2 ? "admin" : "petugas";
    u.aktif = true;
    u.salt = "00112233445566778899aabbccddeeff";
    u.hash = "81e61c3e4dc60a8a1a9fcfc6417cc1f67fc1e3bdd16040217771d5da789409af";  // kPassword
    s.users.push_back(u);
  }
  for (int i = 0; i < z.classes; i++) {
    // i % 3 picks grade 7–9 and i / 3 the letter, so i = 4 gives "Kelas 8B".
    Class c{s.id(), "Kelas " + std::to_string(7 + i % 3) + static_cast<char>('A' + i / 3), 0};
    c.spp = 100000 + 10000 * r.in(0, 15);
    s.classes.push_back(c);
  }
  for (int i = 0; i < z.fees; i++) {
    Fee f;
    f.id = s.id();
    f.nama = "Iuran " + std::to_string(i + 1);
    f.tarif = 50000 * r.in(1, 10);
    f.kelas.nil = false;
    // Only odd-numbered fees get a class list, each class joining with a 40% chance; even ones
    // keep an empty list.
    if (i % 2 == 1)
      for (const auto& c : s.classes)
        if (r.chance(40)) f.kelas.push_back(c.id);
    s.fees.push_back(f);
  }
  for (int i = 0; i < z.students; i++) {
    Student x;
    x.id = s.id();
    char nis[16];
    std::snprintf(nis, sizeof nis, "%05d", 10000 + i);
    x.nis = nis;
    x.nama = nama(r);
    x.kelasId = s.classes[i % s.classes.size()].id;
    x.wali = nama(r);
    x.wa = "08" + std::to_string(1200000000 + r.in(0, 99999999));
    // 95% aktif; the rest split about evenly between keluar and lulus.
    x.status = r.chance(95) ? "aktif" : (r.chance(50) ? "keluar" : "lulus");
    x.mulai = r.chance(90) ? 1 : r.in(2, 4);
    if (r.chance(5)) {
      x.potongan = 25000;
      x.ketPotongan = "Yatim";
    }
    // Most students carry old arrears, so the benchmark's cashier always has something to take.
    x.tunggakanLama = r.chance(80) ? 100000 * r.in(5, 30) : 0;
    // About one student in ten gets an override of 0 or 75000 on one random fee.
    if (r.chance(10)) x.override[s.fees[r.in(0, z.fees - 1)].id] = r.chance(50) ? 0 : 75000;
    s.students.push_back(x);
  }

  // Receipts: each student pays its SPP months in order, with a fee or some arrears now and then.
  std::vector<int> nextMonth(s.students.size(), 1);
  std::string code = kodeTA(st.ta);
  auto classSpp = [&](const Student& x) {
    for (const auto& c : s.classes)
      if (c.id == x.kelasId) return std::max<int64_t>(0, c.spp - x.potongan);
    return int64_t(0);
  };
  std::vector<std::string> dates;
  for (int i = 0; i < z.receipts; i++) dates.push_back(someDay());
  // Sorted before the receipts are numbered, so receipt numbers rise with their dates.
  std::sort(dates.begin(), dates.end());
  for (int i = 0; i < z.receipts; i++) {
    size_t si = static_cast<size_t>(r.in(0, z.students - 1));
    const Student& x = s.students[si];
    Payment p;
    p.id = s.id();
    char no[32];
    std::snprintf(no, sizeof no, "KW-%s-%05d", code.c_str(), i + 1);
    p.no = no;
    p.tgl = dates[i];
    p.waktu = stamp(p.tgl);
    p.studentId = x.id;
    p.items.nil = false;
    int lines = static_cast<int>(r.in(1, 3));
    // Each student's SPP months go 1, 2, … in order; after month 12 no further SPP line is added.
    if (nextMonth[si] <= 12) p.items.push_back(Item{"spp", 0, nextMonth[si]++, classSpp(x)});
    if (lines >= 2) {
      const Fee& f = s.fees[r.in(0, z.fees - 1)];
      // Half the fee's tariff, at least 1.
      p.items.push_back(Item{"fee", f.id, 0, std::max<int64_t>(1, f.tarif / 2)});
    }
    if ((lines == 3 || p.items.empty()) && x.tunggakanLama > 0)
      p.items.push_back(Item{"lama", 0, 0, 50000});
    // A receipt that still has no line, which happens when the SPP months are used up and there is
    // no arrears line, gets a one-rupiah SPP line so that every receipt has an item.
    if (p.items.empty()) p.items.push_back(Item{"spp", 0, 12, 1});
    for (auto& it : p.items) p.total += it.jumlah;
    p.metode = r.chance(80) ? "Tunai" : "Transfer";
    const User& u = s.users[r.in(0, z.users - 1)];
    p.userId = u.id;
    p.userNama = u.nama;
    p.ta = st.ta;
    if (r.chance(2)) p.batal = Void{"Admin Sekolah", p.waktu, "Salah input"};
    p.idem = randHex(8);
    s.payments.push_back(std::move(p));
  }
  // The receipt counter continues after the last generated number.
  s.seq[st.ta] = z.receipts;

  for (int i = 0; i < z.kas; i++) {
    Kas k;
    k.id = s.id();
    char no[32];
    std::snprintf(no, sizeof no, "BK-%s-%05d", code.c_str(), i + 1);
    k.no = no;
    k.tgl = someDay();
    k.jenis = r.chance(40) ? "masuk" : "keluar";
    k.kategori = k.jenis == "masuk" ? "Sumbangan" : kKat[r.in(0, 5)];
    k.ket = "Transaksi kas nomor " + std::to_string(i + 1);
    k.jumlah = 5000 * r.in(1, 200);
    const User& u = s.users[r.in(0, z.users - 1)];
    k.userId = u.id;
    k.userNama = u.nama;
    k.waktu = stamp(k.tgl);
    k.ta = st.ta;
    if (r.chance(1)) k.batal = Void{"Admin Sekolah", k.waktu, "Dobel"};
    s.kas.push_back(std::move(k));
  }
  s.seq["kas" + st.ta] = z.kas;

  std::vector<int64_t> saldo(s.students.size(), 0);
  for (int i = 0; i < z.tabungan; i++) {
    size_t si = static_cast<size_t>(r.in(0, z.students - 1));
    Tab t;
    t.id = s.id();
    char no[16];
    std::snprintf(no, sizeof no, "TB-%06d", i + 1);
    t.no = no;
    t.tgl = someDay();
    t.studentId = s.students[si].id;
    int64_t amount = 1000 * r.in(2, 50);
    // A withdrawal is chosen only when the running balance covers it, so each student's balance
    // never goes below zero in the order generated.
    t.jenis = saldo[si] >= amount && r.chance(30) ? "tarik" : "setor";
    saldo[si] += t.jenis == "setor" ? amount : -amount;
    t.jumlah = amount;
    const User& u = s.users[r.in(0, z.users - 1)];
    t.userId = u.id;
    t.userNama = u.nama;
    t.waktu = stamp(t.tgl);
    s.tabungan.push_back(std::move(t));
  }
  s.seq["tab"] = z.tabungan;

  for (int i = 0; i < z.guru; i++)
    s.guru.push_back(
        Guru{s.id(), "Guru " + nama(r), "Mapel " + std::to_string(i % 12), r.chance(95)});
  const char* codes[] = {"S", "I", "A"};
  sys_days d = start;
  // Counts only the days recorded; Sundays are skipped and the loop stops at today even if fewer
  // than z.days were made.
  for (int n = 0; n < z.days && d <= todayDays;) {
    if (weekday{d} != Sunday) {
      AbsenHari h;
      h.kelas.nil = false;
      for (const auto& c : s.classes) h.kelas.push_back(c.id);
      std::sort(h.kelas.begin(), h.kelas.end());
      h.s.nil = h.g.nil = false;
      // Marks about one student in thirty; a student drawn twice keeps the last code, so there may
      // be fewer entries.
      for (int k = 0; k < z.students / 30; k++)
        h.s[s.students[r.in(0, z.students - 1)].id] = codes[r.in(0, 2)];
      h.guruIsi = true;
      for (int k = 0; k < 2; k++) h.g[s.guru[r.in(0, z.guru - 1)].id] = codes[r.in(0, 2)];
      h.oleh = "Petugas 1";
      s.absensi[dateText(d)] = std::move(h);
      n++;
    }
    d += days{1};
  }

  const char* status[] = {"daftar", "diterima", "cadangan", "ditolak"};
  for (int i = 0; i < z.ppdb; i++) {
    Pendaftar a;
    a.id = s.id();
    char no[32];
    std::snprintf(no, sizeof no, "PSB-%d-%04d", y0, i + 1);
    a.no = no;
    a.tgl = someDay();
    a.nama = nama(r);
    a.jk = r.chance(50) ? "L" : "P";
    a.asal = "SD " + std::to_string(r.in(1, 40));
    a.wali = nama(r);
    a.wa = "0813" + std::to_string(r.in(10000000, 99999999));
    a.kelasId = s.classes[r.in(0, z.classes - 1)].id;
    a.status = status[r.in(0, 3)];
    // A rejected applicant has paid nothing; every other status has paid 250000.
    a.bayar = a.status == "ditolak" ? 0 : 250000;
    a.userNama = "Petugas 1";
    s.ppdb.push_back(std::move(a));
  }
  s.seq["ppdb"] = z.ppdb;

  for (int i = 0; i < z.audit; i++)
    s.audit.push_back(
        Audit{stamp(someDay()), "Petugas 1", "Pembayaran KW-" + code + "-" + std::to_string(i)});
  s.version = 1000;
  s.meta = DataMeta{"b0b0b0b0", 1000, rfc3339(todayTp), "BENCH"};
  return s;
}

}  // namespace pundira::bench
