// The restore check: what a store must be before a restore installs it, the folding
// of user names, and the install step's counters.
#include "store/periksa.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "store/store.h"
#include "support/sandbox.h"

namespace pundira {
namespace {

// A small school that passes every check: one of each record, every reference good.
Store sekolah() {
  // Every record gets its own id, from 1 for the class to 9 for the user, so each kind can be
  // pointed at by id and no id repeats. Each case below breaks exactly one of these facts at a
  // time.
  Store s;
  s.settings.nama = "SD Contoh";
  s.settings.ta = "2025/2026";
  s.settings.taStart = "2025-07";
  s.classes.push_back({1, "Kelas 1", 150000});
  s.fees.push_back({2, "Buku", 300000, {}});
  Student st;
  st.id = 3;
  st.nis = "001";
  st.nama = "Ani";
  st.kelasId = 1;
  st.status = "aktif";
  st.mulai = 1;
  // A per-fee entry of 0 for fee 2 is allowed, since only amounts below 0 fail; the
  // negative-override case sets this same entry to -3.
  st.override[2] = 0;
  s.students.push_back(st);
  Payment p;
  p.id = 4;
  p.no = "KW-2526-00001";
  p.tgl = "2025-08-01";
  p.studentId = 3;
  // The spp line carries 150000 and the fee line points at fee id 2 with 100000, so the total of
  // 250000 is the sum of both lines.
  p.items.push_back({"spp", 0, 1, 150000});
  p.items.push_back({"fee", 2, 0, 100000});
  p.total = 250000;
  p.ta = "2025/2026";
  s.payments.push_back(p);
  Kas k;
  k.id = 5;
  k.no = "BK-2526-00001";
  k.jenis = "masuk";
  k.jumlah = 1000;
  k.ta = "2025/2026";
  s.kas.push_back(k);
  Tab t;
  t.id = 6;
  t.no = "TB-000001";
  t.studentId = 3;
  t.jenis = "setor";
  t.jumlah = 500;
  s.tabungan.push_back(t);
  s.guru.push_back({7, "Pak Guru", "IPA", true});
  Pendaftar a;
  a.id = 8;
  a.no = "PSB-2025-0001";
  a.nama = "Calon";
  s.ppdb.push_back(a);
  User u;
  u.id = 9;
  u.nama = "Bu Admin";
  u.username = "admin";
  u.role = "admin";
  u.aktif = true;
  // A 32-digit hex salt and a 64-character hash are a form the admin check accepts. Emptying
  // either one, or cutting the hash to one letter, leaves no usable admin and fails the store.
  u.salt = "00112233445566778899aabbccddeeff";
  u.hash = std::string(64, 'a');
  s.users.push_back(u);
  s.seq["2025/2026"] = 1;
  // One past the largest id in use, which is 9.
  s.nextId = 10;
  s.rapikan();
  return s;
}

// masalahData gives the empty string for a store with nothing wrong, and otherwise the text of one
// problem.
TEST(Periksa, ASoundSchoolPasses) { EXPECT_EQ(masalahData(sekolah()), ""); }

// A record is named by its 1-based place in its list, and its id is added only when the id is not
// 0, so an appended Payment{} is reported as kuitansi ke-2 with no id. Amounts print with dot
// thousands separators, so -500000 reads Rp-500.000.
TEST(Periksa, NamesTheFirstProblem) {
  struct {
    const char* what;
    std::function<void(Store&)> ubah;
    const char* want;
  } cases[] = {
      // Records missing what they must hold.
      {"receipt without anything", [](Store& s) { s.payments.push_back(Payment{}); },
       "kuitansi ke-2: nomor kosong"},
      {"receipt without lines", [](Store& s) { s.payments[0].items.clear(); },
       "kuitansi ke-1 (id 4): tidak ada yang dibayar"},
      {"receipt without a date", [](Store& s) { s.payments[0].tgl = "kemarin"; },
       "kuitansi ke-1 (id 4): tanggal kosong atau tidak sah"},
      {"student without a name", [](Store& s) { s.students[0].nama = "  "; },
       "siswa ke-1 (id 3): nama kosong"},
      {"class without a name", [](Store& s) { s.classes[0].nama = ""; },
       "kelas ke-1 (id 1): nama kosong"},
      {"user with an unknown role", [](Store& s) { s.users[0].role = "raja"; },
       "pengguna ke-1 (id 9): peran \"raja\" tidak dikenal"},
      // Amounts below 0.
      {"negative receipt line", [](Store& s) { s.payments[0].items[0].jumlah = -500000; },
       "kuitansi ke-1 (id 4): jumlah Rp-500.000 di bawah 0"},
      {"negative discount", [](Store& s) { s.students[0].potongan = -1; },
       "siswa ke-1 (id 3): potongan Rp-1 di bawah 0"},
      {"negative old arrears", [](Store& s) { s.students[0].tunggakanLama = -2; },
       "siswa ke-1 (id 3): tunggakan lama Rp-2 di bawah 0"},
      {"negative fee override", [](Store& s) { s.students[0].override[2] = -3; },
       "siswa ke-1 (id 3): tagihan khusus Rp-3 di bawah 0"},
      {"negative SPP", [](Store& s) { s.classes[0].spp = -4; },
       "kelas ke-1 (id 1): SPP Rp-4 di bawah 0"},
      {"negative tariff", [](Store& s) { s.fees[0].tarif = -5; },
       "jenis pembayaran ke-1 (id 2): tarif Rp-5 di bawah 0"},
      {"negative cash entry", [](Store& s) { s.kas[0].jumlah = -6; },
       "catatan kas ke-1 (id 5): jumlah Rp-6 di bawah 0"},
      {"negative savings", [](Store& s) { s.tabungan[0].jumlah = -7; },
       "transaksi tabungan ke-1 (id 6): jumlah Rp-7 di bawah 0"},
      {"negative admission paid", [](Store& s) { s.ppdb[0].bayar = -8; },
       "pendaftar ke-1 (id 8): biaya yang dibayar Rp-8 di bawah 0"},
      {"negative admission fee", [](Store& s) { s.settings.ppdbBiaya = -9; },
       "pengaturan: biaya pendaftaran Rp-9 di bawah 0"},
      // Ids.
      {"two students with one id",
       [](Store& s) {
         // The copy keeps id 3 but gets its own NIS, so the repeated id is what fails, and the
         // message names both places that hold it.
         Student b = s.students[0];
         b.nis = "002";
         s.students.push_back(b);
       },
       "id 3 dipakai dua kali (siswa ke-1 dan siswa ke-2)"},
      {"an id shared across kinds", [](Store& s) { s.guru[0].id = 4; },
       "id 4 dipakai dua kali (kuitansi ke-1 dan guru ke-1)"},
      {"id 0", [](Store& s) { s.guru[0].id = 0; }, "guru ke-1: id 0 tidak sah"},
      {"id past what the browser holds", [](Store& s) { s.guru[0].id = kIdMaks + 1; },
       "guru ke-1: id 9007199254740992 tidak sah"},
      // References.
      {"receipt of a missing student", [](Store& s) { s.payments[0].studentId = 99; },
       "kuitansi ke-1 (id 4): siswa id 99 tidak ada"},
      {"receipt of a missing fee type", [](Store& s) { s.payments[0].items[1].feeId = 98; },
       "kuitansi ke-1 (id 4): jenis pembayaran id 98 tidak ada"},
      {"student in a missing class", [](Store& s) { s.students[0].kelasId = 97; },
       "siswa ke-1 (id 3): kelas id 97 tidak ada"},
      {"savings of a missing student", [](Store& s) { s.tabungan[0].studentId = 96; },
       "transaksi tabungan ke-1 (id 6): siswa id 96 tidak ada"},
      // Users.
      {"no admin", [](Store& s) { s.users[0].role = "petugas"; },
       "tidak ada admin aktif yang punya kata sandi"},
      {"inactive admin", [](Store& s) { s.users[0].aktif = false; },
       "tidak ada admin aktif yang punya kata sandi"},
      {"admin without a hash", [](Store& s) { s.users[0].hash = ""; },
       "tidak ada admin aktif yang punya kata sandi"},
      {"admin with a broken hash", [](Store& s) { s.users[0].hash = "y"; },
       "tidak ada admin aktif yang punya kata sandi"},
      {"admin without a salt", [](Store& s) { s.users[0].salt = ""; },
       "tidak ada admin aktif yang punya kata sandi"},
      {"one name twice in other letter case",
       [](Store& s) {
         // The copy takes a fresh id 50, with nextId 51 past it. The only fault left is a user
         // name that equals admin once letter case is folded, and the message gives it
         // lower-cased.
         User u = s.users[0];
         u.id = 50;
         u.username = "ADMIN";
         s.users.push_back(u);
         s.nextId = 51;
       },
       "nama pengguna \"admin\" dipakai dua kali"},
      // The school year.
      {"school year in another form", [](Store& s) { s.settings.ta = "2025-2026"; },
       "tahun ajaran \"2025-2026\" tidak berbentuk YYYY/YYYY"},
      {"school year naming a path", [](Store& s) { s.settings.ta = "..\\..\\x:y"; },
       "tahun ajaran \"..\\..\\x:y\" tidak berbentuk YYYY/YYYY"},
      // Number series and counters.
      {"series at the 64-bit limit", [](Store& s) { s.seq["kas2025/2026"] = INT64_MAX; },
       "nomor seri \"kas2025/2026\" tidak sah (9223372036854775807)"},
      {"series below 0", [](Store& s) { s.seq["tab"] = -1; }, "nomor seri \"tab\" tidak sah (-1)"},
      {"receipt number past the limit",
       [](Store& s) { s.payments[0].no = "KW-2526-9223372036854775807"; },
       "kuitansi ke-1 (id 4): nomor KW-2526-9223372036854775807 terlalu besar"},
      {"revision at the limit", [](Store& s) { s.meta.rev = INT64_MAX; }, "revisi data tidak sah"},
      // Counts.
      {"too many teachers",
       [](Store& s) {
         // 301 more teachers on top of the one already in the school make 302, past the limit of
         // 300. Their ids, 1000 to 1300, collide with no other id.
         for (int i = 0; i < 301; i++) s.guru.push_back({1000 + i, "Guru", "", true});
       },
       "Guru terlalu banyak (maksimal 300)."},
      {"a note past its limit", [](Store& s) { s.kas[0].ket = std::string(1001, 'x'); },
       "catatan kas ke-1 (id 5): Keterangan terlalu panjang (maksimal 1000 huruf)."},
      {"a name past its limit", [](Store& s) { s.students[0].nama = std::string(201, 'x'); },
       "siswa ke-1 (id 3): Nama siswa terlalu panjang (maksimal 200 huruf)."},
      {"a picture past its limit",
       [](Store& s) { s.settings.logo = std::string(kGambarMaks + 1, 'x'); },
       "logo sekolah terlalu besar"},
  };
  // Each case gets a fresh school, so one case's change never shows in the next. Since only one
  // problem is reported, each change must leave that problem as the first one found.
  for (const auto& c : cases) {
    Store s = sekolah();
    c.ubah(s);
    EXPECT_EQ(masalahData(s), c.want) << c.what;
  }
}

// A sound school, encoded and read back as a restore, passes and keeps its one student.
TEST(Periksa, ReadsARestoreFile) {
  std::string sah = encodeStore(sekolah());
  Pulihan p = bacaPulihan(sah);
  EXPECT_TRUE(p.sah()) << p.masalah;
  EXPECT_EQ(p.s.students.size(), 1u);

  // Not a data file at all: the callers keep their own messages for these.
  for (const char* bukan : {"", "{", "[]", R"({"users":[],"settings":{"ta":"2025/2026"}})",
                            R"({"users":"x","settings":{"ta":"2025/2026"}})"}) {
    // Empty text, broken JSON, a top-level array, and a users field that is an empty list or a
    // text are all flagged bukanData, and none of them counts as sah.
    Pulihan q = bacaPulihan(bukan);
    EXPECT_TRUE(q.bukanData) << bukan;
    EXPECT_FALSE(q.sah()) << bukan;
  }

  // A record that fails its own check names the problem, even in a file this bare.
  Pulihan r = bacaPulihan(R"({"users":[{"id":1}],"settings":{"ta":" "}})");
  // One user holding only an id is data rather than bukanData. The first problem reported is that
  // user's empty name, not the blank school year.
  EXPECT_FALSE(r.bukanData);
  EXPECT_EQ(r.masalah, "pengguna ke-1 (id 1): nama pengguna kosong");

  Store s = sekolah();
  // A line amount of -500000 decodes but fails the check.
  s.payments[0].items[0].jumlah = -500000;
  Pulihan q = bacaPulihan(encodeStore(s));
  EXPECT_FALSE(q.bukanData);
  EXPECT_EQ(q.masalah, "kuitansi ke-1 (id 4): jumlah Rp-500.000 di bawah 0");
  // After a refusal the Pulihan's store is emptied rather than kept, so its payments list is empty
  // even though the file held one receipt.
  EXPECT_TRUE(q.s.payments.empty()) << "a refused store is let go at once";
  // pesanTolakPulihan puts the problem inside the sentence shown to the user, which also says the
  // current data is left unchanged.
  EXPECT_EQ(pesanTolakPulihan(q.masalah),
            "Backup ini tidak dipulihkan karena isinya tidak sah: kuitansi ke-1 (id 4): jumlah "
            "Rp-500.000 di bawah 0. Data sekarang tidak diubah.");
}

TEST(Periksa, ARestoreStopsDecodingAtItsFirstProblem) {
  std::string sah = encodeStore(sekolah());
  // dengan returns the sound file with the first occurrence of from replaced by to. The check
  // fails the test when from is not in the encoded text, for example if the encoder's spacing
  // changes.
  auto dengan = [&](const std::string& from, const std::string& to) {
    std::string t = sah;
    size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return t.replace(at, from.size(), to);
  };
  // A million empty receipts: refused at the first, with only that one decoded.
  std::string kosong = "\"payments\": [";
  // A million {} entries with commas between them. dengan puts them, plus a comma, right after the
  // opening bracket, so the sound receipt follows them.
  for (int i = 0; i < 1000000; i++) kosong += i ? ",{}" : "{}";
  Store s;
  // decodeBackup stops at the first empty receipt and reports its check in over, leaving s with
  // that one payment instead of a million.
  BodyCheck c = decodeBackup(dengan("\"payments\": [", kosong + ","), s);
  EXPECT_EQ(c.over, "kuitansi ke-1: nomor kosong");
  EXPECT_EQ(s.payments.size(), 1u);

  // over holds a limit or a record's own check, and typeErr holds a value of the wrong type. Each
  // case expects at most one of them, and both are empty for the sound file.
  struct {
    const char* what;
    std::string text;
    std::string over, typeErr;
  } cases[] = {
      {"a sound file", sah, "", ""},
      {"a limit inside a record names the record",
       dengan("\"ket\": \"\"", "\"ket\": \"" + std::string(1001, 'x') + "\""),
       "catatan kas ke-1 (id 5): Keterangan terlalu panjang (maksimal 1000 huruf).", ""},
      {"a record's own check", dengan("\"jumlah\": 1000,", "\"jumlah\": -1000,"),
       "catatan kas ke-1 (id 5): jumlah Rp-1.000 di bawah 0", ""},
      {"a type error stops too", dengan("\"jumlah\": 1000,", "\"jumlah\": \"seribu\","), "",
       "nilai \"jumlah\" bukan bilangan bulat"},
  };
  // Every case parses as JSON; they differ only in which message stops the decode.
  for (const auto& k : cases) {
    Store t;
    BodyCheck r = decodeBackup(k.text, t);
    EXPECT_TRUE(r.parsed) << k.what;
    EXPECT_EQ(r.over, k.over) << k.what;
    EXPECT_EQ(r.typeErr, k.typeErr) << k.what;
  }
  // The same file read as data.json holds no limits and checks nothing.
  Store t;
  // decodeStore, with a parser of its own, reads the file with a negative cash amount and returns
  // no error, so the data.json path runs no check.
  EXPECT_EQ(decodeStore(*std::make_unique<simdjson::dom::parser>(),
                        dengan("\"jumlah\": 1000,", "\"jumlah\": -1000,"), t),
            "");
}

// A list past its limit is refused on its count, read off the text before the parser
// builds a document (a 60 MiB file of empty receipts would take it a gigabyte).
TEST(Periksa, AListPastItsLimitIsRefusedOnItsCount) {
  // daftar builds a users list of one record, then a list under key with n copies of rekaman,
  // closed by tail. For example, daftar("students", 2, "{}") gives {"users": [{"id": 1}],
  // "students": [{},{}]}.
  auto daftar = [](const std::string& key, size_t n, const std::string& rekaman,
                   const std::string& tail = "]}") {
    std::string t = "{\"users\": [{\"id\": 1}], \"" + key + "\": [";
    for (size_t i = 0; i < n; i++) t += (i ? "," : "") + rekaman;
    return t + tail;
  };
  // Commas, brackets and quotes inside texts and nested values are not entries.
  const std::string licin = R"({"nama": "a, [b\"], {c", "override": {"1": 0, "2": [0, 0]}})";
  // Each licin copy holds a comma, brackets, an escaped quote and a brace inside a text, plus a
  // nested object and list, yet it counts as one entry, as the at-limit case with 100000 copies
  // shows.
  const std::string terlalu = "Siswa terlalu banyak (maksimal 100000).";
  struct {
    const char* what;
    std::string text;
    std::string over;
  } cases[] = {
      {"at the limit", daftar("students", 100000, licin), ""},
      {"one past it", daftar("students", 100001, licin), terlalu},
      {"a key in another letter case", daftar("STUDENTS", 100001, "{}"), terlalu},
      {"spaces between the entries", daftar("students", 100001, " {} \n"), terlalu},
      {"past it, then a text the parser would refuse", daftar("students", 100001, "{}", "], \"x\": ["),
       terlalu},
      {"a list that does not end is left to the parser", daftar("students", 100001, "{}", ""), ""},
      {"a key with an escape is left to the parser", daftar("stud\\u0065nts", 100001, "{}"), ""},
      {"a key without a limit", daftar("lain", 100001, "{}"), ""},
      {"the receipts", daftar("payments", 5000001, "{}"), "Kuitansi terlalu banyak (maksimal 5000000)."},
  };
  // countsOver must find the count from the text alone. When it does, decodeBackup must give the
  // same message with parsed true and decode neither students nor users. Cases with no message
  // skip the decode check, since some of their texts are not valid JSON.
  for (const auto& k : cases) {
    EXPECT_EQ(countsOver<Store>(k.text), k.over) << k.what;
    Store s;
    BodyCheck c = decodeBackup(k.text, s);
    if (k.over.empty()) continue;
    EXPECT_TRUE(c.parsed) << k.what;
    EXPECT_EQ(c.over, k.over) << k.what;
    EXPECT_TRUE(s.students.empty() && s.users.empty()) << k.what << ": nothing decoded";
  }
  // The sound school's own encoding has no list past its limit.
  EXPECT_EQ(countsOver<Store>(encodeStore(sekolah())), "");
}

TEST(Periksa, FoldsUserNamesOfARestore) {
  // " ADMIN " is trimmed and lower-cased to admin, and ÁDI, which lies outside A-Z, to ádi. The
  // second user has its own id 11, nextId 12 past it and the petugas role, so the store stays
  // sound.
  Store s = sekolah();
  s.users[0].username = " ADMIN ";
  User u = s.users[0];
  u.id = 11;
  u.username = "ÁDI";
  u.role = "petugas";
  s.users.push_back(u);
  s.nextId = 12;
  Pulihan p = bacaPulihan(encodeStore(s));
  ASSERT_TRUE(p.sah()) << p.masalah;
  EXPECT_EQ(p.s.users[0].username, "admin");
  EXPECT_EQ(p.s.users[1].username, "ádi");
}

// box is declared before db, and members are built in declaration order, so db is opened on a
// folder that already exists.
class DbTest : public ::testing::Test {
 protected:
  testing::Sandbox box;
  Db db{box.dir()};
};

TEST_F(DbTest, LoadFoldsUserNames) {
  // A user name stored upper-case in data.json comes back lower-case from load.
  Store s = sekolah();
  s.users[0].username = "ADMIN";
  box.write("data.json", encodeStore(s));
  ASSERT_EQ(db.load(), "");
  EXPECT_EQ(db.s.users[0].username, "admin");
}

TEST_F(DbTest, RestoreGivesIdsPastEveryIdOfTheFile) {
  // The current store's nextId is 10, while the incoming file's teacher has id 40 and the file's
  // own nextId is 2.
  db.s = sekolah();
  db.s.nextId = 10;
  Store in = sekolah();
  in.guru[0].id = 40;
  in.nextId = 2;  // lags behind its own records
  // periksaPulihan accepts a nextId that lags behind the file's own ids.
  Pulihan p = periksaPulihan(in);
  ASSERT_TRUE(p.sah()) << p.masalah;
  User by = db.s.users[0];
  db.pasangPulihan(std::move(p.s), "sebelum-pulihkan", by, "Memulihkan data dari file backup");
  // After the install the counter is 41, one past the file's largest id of 40, rather than the
  // file's 2 or the current store's 10; id() then hands out 41.
  EXPECT_EQ(db.s.nextId, 41);
  EXPECT_EQ(db.s.id(), 41);
  // The install adds an audit entry with the given action text and the name of the user passed as
  // by.
  EXPECT_EQ(db.s.audit.back().aksi, "Memulihkan data dari file backup");
  EXPECT_EQ(db.s.audit.back().oleh, "Bu Admin");
}

TEST_F(DbTest, StartUpCheckWarnsUntilTheDataIsPutRight) {
  // A negative discount breaks the check, yet load must still succeed and leave the data usable.
  Store s = sekolah();
  s.students[0].potongan = -1;
  box.write("data.json", encodeStore(s));
  ASSERT_EQ(db.load(), "") << "a problem never keeps the school from its data";
  // periksaIsi reports the problem found in the loaded data, and peringatan then shows that same
  // text.
  EXPECT_EQ(db.periksaIsi(), "siswa ke-1 (id 3): potongan Rp-1 di bawah 0");
  EXPECT_EQ(db.peringatan(), "siswa ke-1 (id 3): potongan Rp-1 di bawah 0");
  // A save that changes something else keeps the warning, while the save after the discount is set
  // back to 0 clears it. The warning therefore follows the saved data.
  db.s.students[0].tunggakanLama = 5;
  ASSERT_EQ(db.save(), "");
  EXPECT_NE(db.peringatan(), "") << "still there";
  db.s.students[0].potongan = 0;
  ASSERT_EQ(db.save(), "");
  EXPECT_EQ(db.peringatan(), "");
}

TEST(Nomor, EverySeriesStopsAtItsLimit) {
  // A series never used starts at 1 and goes up by one per call.
  Store s;
  EXPECT_EQ(s.nomor("tab"), 1);
  EXPECT_EQ(s.nomor("tab"), 2);
  // From kNomorMaks - 1 one more number is issued. The next call returns nullopt and leaves the
  // stored value at kNomorMaks instead of passing it.
  s.seq["tab"] = kNomorMaks - 1;
  EXPECT_EQ(s.nomor("tab"), kNomorMaks);
  EXPECT_EQ(s.nomor("tab"), std::nullopt);
  EXPECT_EQ(s.seq["tab"], kNomorMaks);
  // A stored value above the limit or below 0 yields no number either.
  s.seq["ppdb"] = INT64_MAX;
  EXPECT_EQ(s.nomor("ppdb"), std::nullopt);
  s.seq["kas2025/2026"] = -5;
  EXPECT_EQ(s.nomor("kas2025/2026"), std::nullopt);
}

}  // namespace
}  // namespace pundira
