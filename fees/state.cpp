// /api/state: the one snapshot the client draws every page from. It is rebuilt on
// every call and written straight into one JsonWriter; on a large school the receipt
// list dominates its size, which is why the client can ask without it (pay=0).
#include <algorithm>
#include <atomic>
#include <optional>
#include <unordered_map>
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

}  // namespace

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
      field("v", &T::v), field("settings", &T::settings), field("adaLogo", &T::adaLogo),
      field("adaFoto", &T::adaFoto), field("classes", &T::classes), field("fees", &T::fees),
      field("students", &T::students), field("payments", &T::payments, true),
      field("payTotal", &T::payTotal, true), field("kas", &T::kas),
      field("ringkasan", &T::ringkasan), field("n", &T::n), field("hariIni", &T::hariIni),
      field("cadangan", &T::cadangan), field("versi", &T::versi), field("user", &T::user),
      field("tabungan", &T::tabungan), field("tabSaldo", &T::tabSaldo),
      field("absensi", &T::absensi), field("guru", &T::guru), field("ppdb", &T::ppdb),
      field("setoran", &T::setoran), field("pengingat", &T::pengingat),
      field("bayarTerakhir", &T::bayarTerakhir), field("users", &T::users, true),
      field("audit", &T::audit, true), field("peringatanData", &T::peringatanData, true));
};

void pasangSumberCadangan(SumberCadangan sumber) { sumberCadangan = std::move(sumber); }

// Everything the snapshot is built from: the store (its version goes up with every
// save, and a restore keeps it), who asks and what, today's date (the months that are due
// and "hariIni"), the program's version and the backup summary (its age moves on by
// itself).
std::string tagState(const TagFacts& f) {
  std::string t = std::to_string(f.version) + "|" + kVersi + "|" + tanggal(now()) + "|" +
                  (f.req.param("pay") == "0" ? "pay0" : "full") + "|";
  if (f.user)
    t += std::to_string(f.user->id) + "|" + f.user->role + "|" + f.user->nama + "|" +
         f.user->username + "|";
  t += encodeJson(cadanganSekarang());
  return t;
}

Reply hState(Ctx& c) {
  Store& s = c.s;
  s.rapikan();
  const TimePoint t = now();
  const std::string& ta = s.settings.ta;
  const std::string awalTA = s.settings.taStart + "-01";
  const bool tanpaBayar = c.req.param("pay") == "0";
  auto tahunIni = [&](const auto& x) { return x.ta == ta; };

  StateAnswer a;
  a.v = s.version;
  a.settings = s.settings;
  a.settings.logo.clear();
  a.settings.foto.clear();
  if (a.settings.kasKat.empty()) {
    a.settings.kasKat.nil = false;
    for (const char* k : kKategoriBawaan) a.settings.kasKat.emplace_back(k);
  }
  a.settings.pengingat = setelanPengingat(s.settings);
  a.adaLogo = !s.settings.logo.empty();
  a.adaFoto = !s.settings.foto.empty();
  a.classes = rows(s.classes);
  a.fees = rows(s.fees);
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
    std::unordered_map<int64_t, const std::string*> terakhir;
    for (const Pengingat& p : s.pengingat) terakhir.try_emplace(p.studentId, nullptr);
    for (const Payment& p : s.payments) {
      if (p.batal || p.ta != ta) continue;
      auto it = terakhir.find(p.studentId);
      if (it != terakhir.end() && (!it->second || *it->second < p.waktu)) it->second = &p.waktu;
    }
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
