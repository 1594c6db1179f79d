// /api/state: the one snapshot the client draws every page from. It is rebuilt on
// every call and written straight into one JsonWriter; on a large school the receipt
// list dominates its size, which is why the client can ask without it (pay=0).
// A device that holds a snapshot asks for what changed since its revision (sejak=):
// the records the journal names, and what is worked out from them, for the students
// they touch.
#include <algorithm>
#include <atomic>
#include <optional>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/clock.h"
#include "base/money.h"
#include "base/text.h"
#include "base/version.h"
#include "fees/accounting.h"
#include "fees/fees.h"
#include "fees/setoran.h"

namespace pundira {

namespace {

constexpr size_t kAuditTampil = 200;

SumberCadangan sumberCadangan;  // set before serving, read-only afterwards

RingkasCadangan cadanganSekarang() { return sumberCadangan ? sumberCadangan() : RingkasCadangan{}; }

// Spending categories offered while the school has saved no list of its own.
const char* const kKategoriBawaan[] = {
    "Gaji & honor",   "ATK & fotokopi",   "Listrik, air, internet",
    "Kegiatan siswa", "Perawatan gedung", "Konsumsi",
    "Lain-lain"};

// Records of the store written where they stand: the snapshot is rebuilt on every
// call, and copying thousands of receipts into it first would double its cost.
template <class T>
struct Rows : std::vector<const T*> {};
template <class T>
void encode(JsonWriter& w, const Rows<T>& v) {
  w.beginArray();
  for (const T* x : v) encode(w, *x);
  w.endArray();
}
template <class T>
bool isEmpty(const Rows<T>&) {
  return false;
}
template <class T, class Keep>
Rows<T> rows(const List<T>& all, Keep keep) {
  Rows<T> out;
  out.reserve(all.size());
  for (const T& x : all)
    if (keep(x)) out.push_back(&x);
  return out;
}
template <class T>
Rows<T> rows(const List<T>& all) {
  return rows(all, [](const T&) { return true; });
}

// Savings balances by student id, in the order of each student's first transaction.
struct Saldo : std::vector<std::pair<int64_t, int64_t>> {};
void encode(JsonWriter& w, const Saldo& v) {
  w.beginObject();
  for (const auto& [id, saldo] : v) {
    w.key(std::to_string(id));
    w.integer(saldo);
  }
  w.endObject();
}
bool isEmpty(const Saldo&) { return false; }

// A record time per student id, for the students that have one.
struct WaktuSiswa : std::vector<std::pair<int64_t, const std::string*>> {};
void encode(JsonWriter& w, const WaktuSiswa& v) {
  w.beginObject();
  for (const auto& [id, waktu] : v) {
    w.key(std::to_string(id));
    w.string(*waktu);
  }
  w.endObject();
}
bool isEmpty(const WaktuSiswa&) { return false; }

// The attendance days from a date on (dates order as text).
struct AbsensiSejak {
  const Map<AbsenHari>* hari = nullptr;
  std::string dari;
};
void encode(JsonWriter& w, const AbsensiSejak& v) {
  w.beginObject();
  for (auto it = v.hari->lower_bound(v.dari); it != v.hari->end(); ++it) {
    w.key(it->first);
    encode(w, it->second);
  }
  w.endObject();
}
bool isEmpty(const AbsensiSejak&) { return false; }

// A daily closing as the snapshot shows it: the record, and the cash the cashier's
// receipts of that day come to now (it differs from tunai when a receipt of the
// closed day was cancelled or added afterwards).
struct SetoranKini : Setoran {
  int64_t tunaiKini = 0;
};

struct UserState {
  int64_t id = 0;
  std::string nama, role, username;
};

// The snapshot, in the order of its keys. Exactly one of payments and payTotal is
// present; users, audit and the data file's problem only for an administrator.
struct StateAnswer {
  std::string rev;
  std::optional<bool> penuh;  // only when changes were asked for
  int64_t v = 0;
  Settings settings;  // without the pictures
  bool adaLogo = false, adaFoto = false;
  Rows<Class> classes;
  Rows<Fee> fees;
  Rows<Student> students;
  std::optional<Rows<Payment>> payments;  // this school year's
  std::optional<int64_t> payTotal;        // their count, when the list is not wanted
  Rows<Kas> kas;                          // this school year's
  Summaries ringkasan;
  int64_t n = 0;
  std::string hariIni;
  RingkasCadangan cadangan;
  std::string versi;
  UserState user;
  Rows<Tab> tabungan;  // from the start of this school year
  Saldo tabSaldo;      // over all time
  AbsensiSejak absensi;
  Rows<Guru> guru;
  Rows<Pendaftar> ppdb;
  List<SetoranKini> setoran;  // an administrator's all, anyone else's their own
  Rows<Pengingat> pengingat;  // this school year's reminders
  // For each student reminded this year, when their latest valid receipt of this year
  // was recorded: the client counts the reminders since then to choose the next step.
  WaktuSiswa bayarTerakhir;
  std::optional<List<User>> users;   // without salts and hashes
  std::optional<Rows<Audit>> audit;  // the newest kAuditTampil
  // What the restore check finds in the data in use (Db::peringatan), for the red band
  // of an administrator; left out when nothing.
  std::string peringatanData;
};

// The first drawing's part (awal=1): of each student what their account figures are
// worked out from, of each summary its three totals.
struct SiswaAwal {
  int64_t id = 0, kelasId = 0;
  std::string status;
  int64_t mulai = 0;
};
struct RingkasAwal {
  int64_t tarif = 0, sisaSpp = 0, total = 0;
};
struct AwalAnswer {
  std::string rev;
  int64_t v = 0;
  Settings settings;
  bool adaLogo = false, adaFoto = false;
  Rows<Class> classes;
  Rows<Fee> fees;
  List<SiswaAwal> students;
  int64_t payTotal = 0;
  IdMap<RingkasAwal> ringkasan;
  int64_t n = 0;
  std::string hariIni;
  RingkasCadangan cadangan;
  std::string versi;
  UserState user;
  std::string peringatanData;  // an administrator's, left out when nothing
};

}  // namespace

template <>
struct Codec<SiswaAwal> {
  using T = SiswaAwal;
  static constexpr auto fields = std::make_tuple(field("id", &T::id), field("kelasId", &T::kelasId),
                                                 field("status", &T::status), field("mulai", &T::mulai));
};
template <>
struct Codec<RingkasAwal> {
  using T = RingkasAwal;
  static constexpr auto fields = std::make_tuple(field("tarif", &T::tarif), field("sisaSpp", &T::sisaSpp),
                                                 field("total", &T::total));
};
template <>
struct Codec<AwalAnswer> {
  using T = AwalAnswer;
  static constexpr auto fields = std::make_tuple(
      field("rev", &T::rev), field("v", &T::v), field("settings", &T::settings),
      field("adaLogo", &T::adaLogo), field("adaFoto", &T::adaFoto), field("classes", &T::classes),
      field("fees", &T::fees), field("students", &T::students), field("payTotal", &T::payTotal),
      field("ringkasan", &T::ringkasan), field("n", &T::n), field("hariIni", &T::hariIni),
      field("cadangan", &T::cadangan), field("versi", &T::versi), field("user", &T::user),
      field("peringatanData", &T::peringatanData, true));
};

template <>
struct Codec<SetoranKini> {
  static constexpr auto fields = std::tuple_cat(
      Codec<Setoran>::fields, std::make_tuple(field("tunaiKini", &SetoranKini::tunaiKini)));
};
template <>
struct Codec<UserState> {
  using T = UserState;
  static constexpr auto fields =
      std::make_tuple(field("id", &T::id), field("nama", &T::nama), field("role", &T::role),
                      field("username", &T::username));
};
template <>
struct Codec<StateAnswer> {
  using T = StateAnswer;
  static constexpr auto fields = std::make_tuple(
      field("rev", &T::rev), field("penuh", &T::penuh, true), field("v", &T::v),
      field("settings", &T::settings), field("adaLogo", &T::adaLogo), field("adaFoto", &T::adaFoto),
      field("classes", &T::classes), field("fees", &T::fees), field("students", &T::students),
      field("payments", &T::payments, true), field("payTotal", &T::payTotal, true),
      field("kas", &T::kas), field("ringkasan", &T::ringkasan), field("n", &T::n),
      field("hariIni", &T::hariIni), field("cadangan", &T::cadangan), field("versi", &T::versi),
      field("user", &T::user), field("tabungan", &T::tabungan), field("tabSaldo", &T::tabSaldo),
      field("absensi", &T::absensi), field("guru", &T::guru), field("ppdb", &T::ppdb),
      field("setoran", &T::setoran), field("pengingat", &T::pengingat),
      field("bayarTerakhir", &T::bayarTerakhir), field("users", &T::users, true),
      field("audit", &T::audit, true), field("peringatanData", &T::peringatanData, true));
};

namespace {

// The settings as the snapshot shows them: without the pictures (they have their
// own route), with the offered categories and reminder texts filled in.
Settings settingsTampil(const Settings& st) {
  Settings a = st;
  a.logo.clear();
  a.foto.clear();
  if (a.kasKat.empty()) {
    a.kasKat.nil = false;
    for (const char* k : kKategoriBawaan) a.kasKat.emplace_back(k);
  }
  a.pengingat = setelanPengingat(st);
  return a;
}

// When the latest valid receipt of this school year of each reminded student was
// recorded (null: none yet).
std::unordered_map<int64_t, const std::string*> bayarTerakhirDari(const Store& s) {
  std::unordered_map<int64_t, const std::string*> terakhir;
  for (const Pengingat& p : s.pengingat) terakhir.try_emplace(p.studentId, nullptr);
  for (const Payment& p : s.payments) {
    if (p.batal || p.ta != s.settings.ta) continue;
    auto it = terakhir.find(p.studentId);
    if (it != terakhir.end() && (!it->second || *it->second < p.waktu)) it->second = &p.waktu;
  }
  return terakhir;
}

}  // namespace

void pasangSumberCadangan(SumberCadangan sumber) { sumberCadangan = std::move(sumber); }

// Everything the snapshot is built from: the store (its version goes up with every
// save, and a restore keeps it), who asks and what, today's date (the months that are due
// and "hariIni"), the program's version and the backup summary (its age moves on by
// itself).
std::string tagState(const TagFacts& f) {
  std::string t = std::to_string(f.version) + "|" + kVersi + "|" + tanggal(now()) + "|" +
                  (f.req.param("awal") == "1" ? "awal" : f.req.param("pay") == "0" ? "pay0" : "full") +
                  "|";
  if (f.user)
    t += std::to_string(f.user->id) + "|" + f.user->role + "|" + f.user->nama + "|" +
         f.user->username + "|";
  t += encodeJson(cadanganSekarang());
  return t;
}

namespace {

// Students whose summaries are worked out one by one below this many; above it one
// pass over every receipt for all of them is cheaper.
constexpr size_t kSatuSatu = 32;

// The answer to sejak= when the journal can tell: what changed, in the shape of the
// snapshot (see hState), and the parts of the snapshot that do not depend on the
// records always.
Reply jawabSejak(Ctx& c, Perubahan p) {
  Store& s = c.s;
  const TimePoint t = now();
  const std::string& ta = s.settings.ta;
  const std::string awalTA = s.settings.taStart + "-01";
  const bool tanpaBayar = c.req.param("pay") == "0";
  const bool adm = c.user && c.user->role == "admin";
  const int n = dueIndex(s.settings.taStart, t);
  auto idDari = [](const std::set<std::string>* k) {
    std::unordered_set<int64_t> out;
    if (k)
      for (const std::string& x : *k) {
        int64_t v = 0;
        if (parseInt64(x, v)) out.insert(v);
      }
    return out;
  };

  // Which students' derived figures may have moved. A fee type reaches every class it
  // names, and the classes it named before are not known here; the settings reach
  // everybody. Both are rare changes of an administrator, so they send every summary.
  const auto ubahBayar = idDari(p.dari("payments"));
  const auto ubahKelas = idDari(p.dari("classes"));
  const auto ubahTab = idDari(p.dari("tabungan"));
  const auto ubahIngat = idDari(p.dari("pengingat"));
  std::unordered_set<int64_t> siswaAkun = idDari(p.dari("students"));
  std::unordered_set<int64_t> siswaBayar;  // whose latest receipt may have moved
  bool semuaAkun = p.settings || p.dari("fees");
  bool semuaBayar = false;
  size_t bayarAda = 0, ingatAda = 0, kelasAda = 0;
  std::set<std::pair<int64_t, std::string>> hariKasir;  // (cashier, day) of changed receipts
  for (const Payment& x : s.payments)
    if (ubahBayar.count(x.id)) {
      bayarAda++;
      siswaAkun.insert(x.studentId);
      siswaBayar.insert(x.studentId);
      hariKasir.emplace(x.userId, x.tgl);
    }
  for (const Pengingat& x : s.pengingat)
    if (ubahIngat.count(x.id)) {
      ingatAda++;
      siswaBayar.insert(x.studentId);
    }
  for (const Class& k : s.classes)
    if (ubahKelas.count(k.id)) kelasAda++;
  // A record that went away no longer says whom it concerned.
  if (bayarAda < ubahBayar.size()) semuaAkun = semuaBayar = true;
  if (ingatAda < ubahIngat.size()) semuaBayar = true;
  if (kelasAda < ubahKelas.size()) semuaAkun = true;
  if (!ubahKelas.empty())
    for (const Student& st : s.students)
      if (ubahKelas.count(st.kelasId)) siswaAkun.insert(st.id);
  // A closing shows what its cashier's receipts of its day come to now.
  if (!hariKasir.empty())
    for (const Setoran& x : s.setoran)
      if (hariKasir.count({x.userId, x.tgl})) p.kunci["setoran"].insert(std::to_string(x.id));

  JsonWriter w;
  w.beginObject();
  w.plainKey("rev");
  w.string(revisi(s.meta));
  w.plainKey("penuh");
  w.boolean(false);
  w.plainKey("v");
  w.integer(s.version);
  if (p.settings) {
    w.plainKey("settings");
    encode(w, settingsTampil(s.settings));
  }
  w.plainKey("adaLogo");
  w.boolean(!s.settings.logo.empty());
  w.plainKey("adaFoto");
  w.boolean(!s.settings.foto.empty());
  if (tanpaBayar) {
    w.plainKey("payTotal");
    w.integer(std::count_if(s.payments.begin(), s.payments.end(),
                            [&](const Payment& x) { return x.ta == ta; }));
  }
  w.plainKey("n");
  w.integer(n);
  w.plainKey("hariIni");
  w.string(tanggal(t));
  w.plainKey("cadangan");
  encode(w, cadanganSekarang());
  w.plainKey("versi");
  w.string(kVersi);
  w.plainKey("user");
  encode(w, c.user ? UserState{c.user->id, c.user->nama, c.user->role, c.user->username}
                   : UserState{});

  // The records: changed or added ones the user may see under "ubah", the others
  // (removed, or out of the snapshot's view) under "hapus".
  JsonWriter ubah, hapus;
  ubah.beginObject();
  hapus.beginObject();
  std::optional<TunaiHarian> kini;
  auto tulis = [&](const auto& x) {
    using T = std::decay_t<decltype(x)>;
    if constexpr (std::is_same_v<T, Setoran>) {
      if (!kini) kini = tunaiHarian(s);
      SetoranKini k;
      static_cast<Setoran&>(k) = x;
      auto f = kini->find({x.userId, x.tgl});
      k.tunaiKini = f == kini->end() ? 0 : f->second;
      encode(ubah, k);
    } else if constexpr (std::is_same_v<T, User>) {
      User u = x;
      u.salt.clear();
      u.hash.clear();
      encode(ubah, u);
    } else {
      encode(ubah, x);
    }
  };
  auto terlihat = [&](const auto& x) {
    using T = std::decay_t<decltype(x)>;
    if constexpr (std::is_same_v<T, Payment> || std::is_same_v<T, Kas>) return x.ta == ta;
    if constexpr (std::is_same_v<T, Tab>) return x.tgl >= awalTA;
    if constexpr (std::is_same_v<T, Setoran>) return adm || (c.user && x.userId == c.user->id);
    return true;
  };
  setiapDaftar(s, [&](std::string_view nama, const auto& daftar) {
    const std::set<std::string>* k = p.dari(nama);
    if (!k || (nama == "payments" && tanpaBayar) || (nama == "users" && !adm)) return;
    using D = std::decay_t<decltype(daftar)>;
    if constexpr (std::is_same_v<D, Map<AbsenHari>>) {
      bool buka = false;
      std::vector<const std::string*> pergi;
      for (const std::string& tgl : *k) {
        auto it = daftar.find(tgl);
        if (it == daftar.end() || tgl < awalTA) {
          pergi.push_back(&tgl);
          continue;
        }
        if (!buka) {
          ubah.key(nama);
          ubah.beginObject();
          buka = true;
        }
        ubah.key(tgl);
        encode(ubah, it->second);
      }
      if (buka) ubah.endObject();
      if (!pergi.empty()) {
        hapus.key(nama);
        hapus.beginArray();
        for (const std::string* x : pergi) hapus.string(*x);
        hapus.endArray();
      }
    } else {
      std::unordered_set<int64_t> sisa = idDari(k);
      bool buka = false;
      for (const auto& x : daftar) {
        if (!sisa.count(x.id) || !terlihat(x)) continue;
        sisa.erase(x.id);
        if (!buka) {
          ubah.key(nama);
          ubah.beginArray();
          buka = true;
        }
        tulis(x);
      }
      if (buka) ubah.endArray();
      if (!sisa.empty()) {
        std::vector<int64_t> pergi(sisa.begin(), sisa.end());
        std::sort(pergi.begin(), pergi.end());
        hapus.key(nama);
        hapus.beginArray();
        for (int64_t id : pergi) hapus.integer(id);
        hapus.endArray();
      }
    }
  });
  ubah.endObject();
  hapus.endObject();
  w.plainKey("ubah");
  w.raw(ubah.view());
  w.plainKey("hapus");
  w.raw(hapus.view());

  // Derived figures per student: a value, or null where the student has none now.
  const auto hilang = idDari(p.dari("students"));  // removed students are among them
  auto siswaSemua = [&] {
    std::vector<int64_t> v;
    for (const Student& st : s.students) v.push_back(st.id);
    for (int64_t id : hilang) v.push_back(id);
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
  };
  auto urut = [](const std::unordered_set<int64_t>& x) {
    std::vector<int64_t> v(x.begin(), x.end());
    std::sort(v.begin(), v.end());
    return v;
  };
  const std::vector<int64_t> akun = semuaAkun ? siswaSemua() : urut(siswaAkun);
  w.plainKey("ringkasan");
  w.beginObject();
  if (!akun.empty()) {
    Summaries semua;
    if (akun.size() > kSatuSatu) semua = summaries(s, n);
    for (int64_t id : akun) {
      Summaries satu;
      if (akun.size() <= kSatuSatu) satu = summaries(s, n, id);
      const Summaries& dari = akun.size() > kSatuSatu ? semua : satu;
      w.key(std::to_string(id));
      auto it = dari.find(id);
      if (it == dari.end())
        w.null();
      else
        encode(w, it->second);
    }
  }
  w.endObject();

  w.plainKey("tabSaldo");
  w.beginObject();
  if (!ubahTab.empty()) {
    std::unordered_set<int64_t> siswaTab;
    bool semuaTab = false;
    size_t tabAda = 0;
    for (const Tab& x : s.tabungan)
      if (ubahTab.count(x.id)) {
        tabAda++;
        siswaTab.insert(x.studentId);
      }
    if (tabAda < ubahTab.size()) semuaTab = true;
    std::unordered_map<int64_t, MoneySum> saldo;
    for (const Tab& x : s.tabungan) {
      if (semuaTab) siswaTab.insert(x.studentId);
      if (x.batal || !siswaTab.count(x.studentId)) continue;
      tambahSaldo(saldo[x.studentId], x);
    }
    for (int64_t id : urut(siswaTab)) {
      w.key(std::to_string(id));
      auto it = saldo.find(id);
      if (it == saldo.end())
        w.null();
      else
        w.integer(it->second.clamped());
    }
  }
  w.endObject();

  w.plainKey("bayarTerakhir");
  w.beginObject();
  if (semuaBayar || !siswaBayar.empty() || !hilang.empty()) {
    for (int64_t id : hilang) siswaBayar.insert(id);
    const auto terakhir = bayarTerakhirDari(s);
    std::unordered_set<int64_t> ada;
    for (const Student& st : s.students) ada.insert(st.id);
    for (int64_t id : semuaBayar ? siswaSemua() : urut(siswaBayar)) {
      w.key(std::to_string(id));
      auto it = terakhir.find(id);
      if (it == terakhir.end() || !it->second || !ada.count(id))
        w.null();
      else
        w.string(*it->second);
    }
  }
  w.endObject();

  if (adm && p.audit > 0) {
    w.plainKey("auditBaru");
    w.beginArray();
    size_t k = std::min<size_t>({static_cast<size_t>(p.audit), s.audit.size(), kAuditTampil});
    for (size_t i = s.audit.size() - k; i < s.audit.size(); i++) encode(w, s.audit[i]);
    w.endArray();
  }
  w.endObject();
  return Json{w.take()};
}

// What both forms of the snapshot begin with.
template <class A>
void isiKepala(A& a, const Store& s) {
  a.rev = revisi(s.meta);
  a.v = s.version;
  a.settings = settingsTampil(s.settings);
  a.adaLogo = !s.settings.logo.empty();
  a.adaFoto = !s.settings.foto.empty();
  a.classes = rows(s.classes);
  a.fees = rows(s.fees);
}

// The first drawing after signing in (awal=1): only what the dashboard shows before
// the receipts are in, for a phone on a weak Wi-Fi that waits for every kilobyte. The
// students carry what their account figures are worked out from, and each summary
// its three totals; the client holds this form only until the snapshot follows, and
// never asks for changes against it.
Reply jawabAwal(Ctx& c) {
  Store& s = c.s;
  const std::string& ta = s.settings.ta;
  AwalAnswer a;
  isiKepala(a, s);
  a.students.nil = false;
  a.students.reserve(s.students.size());
  for (const Student& st : s.students) a.students.push_back({st.id, st.kelasId, st.status, st.mulai});
  a.payTotal = std::count_if(s.payments.begin(), s.payments.end(),
                             [&](const Payment& x) { return x.ta == ta; });
  a.n = dueIndex(s.settings.taStart, now());
  a.ringkasan.nil = false;
  for (const auto& [id, r] : summaries(s, static_cast<int>(a.n)))
    a.ringkasan.emplace(id, RingkasAwal{r.tarif, r.sisaSpp, r.total});
  a.hariIni = tanggal(now());
  a.cadangan = cadanganSekarang();
  a.versi = kVersi;
  if (c.user) a.user = UserState{c.user->id, c.user->nama, c.user->role, c.user->username};
  if (c.user && c.user->role == "admin") a.peringatanData = c.db.peringatan();
  JsonWriter w;
  w.out().reserve(4096 + s.students.size() * 120);
  encode(w, a);
  return Json{w.take()};
}

}  // namespace

Reply hState(Ctx& c) {
  Store& s = c.s;
  s.rapikan();
  const TimePoint t = now();
  const std::string& ta = s.settings.ta;
  const std::string awalTA = s.settings.taStart + "-01";
  const bool tanpaBayar = c.req.param("pay") == "0";
  auto tahunIni = [&](const auto& x) { return x.ta == ta; };

  if (c.req.param("awal") == "1") return jawabAwal(c);

  const std::string sejak = c.req.param("sejak");
  if (!sejak.empty())
    if (std::optional<Perubahan> p = c.db.jurnal().sejak(sejak))
      return jawabSejak(c, std::move(*p));

  StateAnswer a;
  isiKepala(a, s);
  if (!sejak.empty()) a.penuh = true;
  a.students = rows(s.students);
  if (tanpaBayar)
    a.payTotal =
        static_cast<int64_t>(std::count_if(s.payments.begin(), s.payments.end(), tahunIni));
  else
    a.payments = rows(s.payments, tahunIni);
  a.kas = rows(s.kas, tahunIni);
  a.n = dueIndex(s.settings.taStart, t);
  a.ringkasan = summaries(s, static_cast<int>(a.n));
  a.hariIni = tanggal(t);
  a.cadangan = cadanganSekarang();
  a.versi = kVersi;
  if (c.user) a.user = UserState{c.user->id, c.user->nama, c.user->role, c.user->username};

  // Savings: this school year's transactions are listed, but a balance runs over
  // every transaction ever made. Dates compare as text, which orders YYYY-MM-DD.
  a.tabungan = rows(s.tabungan, [&](const Tab& x) { return x.tgl >= awalTA; });
  std::unordered_map<int64_t, MoneySum> saldo;
  std::vector<int64_t> urutan;  // students in order of their first transaction
  for (const Tab& x : s.tabungan) {
    if (x.batal) continue;
    auto [it, baru] = saldo.try_emplace(x.studentId);
    if (baru) urutan.push_back(x.studentId);
    tambahSaldo(it->second, x);
  }
  for (int64_t id : urutan) a.tabSaldo.emplace_back(id, saldo[id].clamped());

  a.absensi = AbsensiSejak{&s.absensi, awalTA};
  a.guru = rows(s.guru);
  a.ppdb = rows(s.ppdb);
  a.pengingat = rows(s.pengingat);
  if (!s.pengingat.empty()) {
    const auto terakhir = bayarTerakhirDari(s);
    for (const Student& st : s.students) {
      auto it = terakhir.find(st.id);
      if (it != terakhir.end() && it->second) a.bayarTerakhir.emplace_back(st.id, it->second);
    }
  }

  const bool adm = c.user && c.user->role == "admin";
  a.setoran.nil = false;
  if (!s.setoran.empty()) {
    const TunaiHarian kini = tunaiHarian(s);
    for (const Setoran& x : s.setoran) {
      if (!adm && (!c.user || x.userId != c.user->id)) continue;
      SetoranKini k;
      static_cast<Setoran&>(k) = x;
      auto f = kini.find({x.userId, x.tgl});
      k.tunaiKini = f == kini.end() ? 0 : f->second;
      a.setoran.push_back(std::move(k));
    }
  }

  if (adm) {
    a.users.emplace();
    a.users->nil = false;
    for (const User& u : s.users) {
      a.users->push_back(u);
      a.users->back().salt.clear();
      a.users->back().hash.clear();
    }
    size_t dari = s.audit.size() > kAuditTampil ? s.audit.size() - kAuditTampil : 0;
    a.audit.emplace();
    for (size_t i = dari; i < s.audit.size(); i++) a.audit->push_back(&s.audit[i]);
    a.peringatanData = c.db.peringatan();
  }

  JsonWriter w;
  // Room for the whole answer up front: each regrowth would hold the old and the new
  // buffer at once, megabytes for a large school. The last answer of the same kind
  // is the best guess (plus room for the newline the frame appends); before there is
  // one, receipts are by far the largest part.
  static std::atomic<size_t> lastSize[2];
  size_t last = lastSize[tanpaBayar].load(std::memory_order_relaxed);
  w.out().reserve(last ? last + last / 32 + 4096
                       : 4096 + s.students.size() * 700 +
                             (tanpaBayar ? 0 : s.payments.size() * 300));
  encode(w, a);
  lastSize[tanpaBayar].store(w.out().size(), std::memory_order_relaxed);
  return Json{w.take()};
}

}  // namespace pundira
