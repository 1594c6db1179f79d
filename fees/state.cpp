// /api/state: the one snapshot the client draws every page from. It is rebuilt on
// every call and written straight into one JsonWriter; on a large school the receipt
// list dominates its size, which is why the client can ask without it (pay=0).
#include <climits>
#include <unordered_map>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "fees/accounting.h"
#include "fees/fees.h"
#include "gdrive/gdrive.h"

namespace pundira {

namespace {

constexpr const char* kVersi = "1.7.5";
constexpr size_t kAuditTampil = 200;

// Spending categories offered while the school has saved no list of its own.
const char* const kKategoriBawaan[] = {
    "Gaji & honor",   "ATK & fotokopi",   "Listrik, air, internet",
    "Kegiatan siswa", "Perawatan gedung", "Konsumsi",
    "Lain-lain"};

template <class T>
void daftar(JsonWriter& w, const char* key, const List<T>& v) {
  w.key(key);
  w.beginArray();
  for (const T& x : v) encode(w, x);
  w.endArray();
}

}  // namespace

Reply hState(Ctx& c) {
  Store& s = c.s;
  s.rapikan();
  const TimePoint t = now();
  const std::string& ta = s.settings.ta;
  const int n = dueIndex(s.settings.taStart, t);
  const std::string awalTA = s.settings.taStart + "-01";
  const bool tanpaBayar = c.req.param("pay") == "0";

  JsonWriter w;
  // Receipts are by far the largest part; a rough size spares most regrowth.
  w.out().reserve(4096 + s.students.size() * 700 + (tanpaBayar ? 0 : s.payments.size() * 300));
  w.beginObject();

  w.key("v");
  w.integer(s.version);

  Settings st = s.settings;
  st.logo.clear();
  st.foto.clear();
  if (st.kasKat.empty()) {
    st.kasKat.nil = false;
    for (const char* k : kKategoriBawaan) st.kasKat.emplace_back(k);
  }
  w.key("settings");
  encode(w, st);
  w.key("adaLogo");
  w.boolean(!s.settings.logo.empty());
  w.key("adaFoto");
  w.boolean(!s.settings.foto.empty());

  daftar(w, "classes", s.classes);
  daftar(w, "fees", s.fees);
  daftar(w, "students", s.students);

  if (tanpaBayar) {
    int64_t jumlah = 0;
    for (const Payment& p : s.payments)
      if (p.ta == ta) jumlah++;
    w.key("payTotal");
    w.integer(jumlah);
  } else {
    w.key("payments");
    w.beginArray();
    for (const Payment& p : s.payments)
      if (p.ta == ta) encode(w, p);
    w.endArray();
  }

  w.key("kas");
  w.beginArray();
  for (const Kas& k : s.kas)
    if (k.ta == ta) encode(w, k);
  w.endArray();

  w.key("ringkasan");
  encodeSummaries(w, summaries(s, n));
  w.key("n");
  w.integer(n);
  w.key("hariIni");
  w.string(tanggal(t));
  w.key("cadangan");
  encode(w, ringkasCadangan());
  w.key("versi");
  w.string(kVersi);

  w.key("user");
  w.beginObject();
  w.key("id");
  w.integer(c.user ? c.user->id : 0);
  w.key("nama");
  w.string(c.user ? c.user->nama : "");
  w.key("role");
  w.string(c.user ? c.user->role : "");
  w.key("username");
  w.string(c.user ? c.user->username : "");
  w.endObject();

  // Savings: this school year's transactions are listed, but a balance runs over
  // every transaction ever made. Dates compare as text, which orders YYYY-MM-DD.
  w.key("tabungan");
  w.beginArray();
  std::unordered_map<int64_t, int64_t> saldo;
  std::vector<int64_t> urutan;  // students in order of their first transaction
  for (const Tab& x : s.tabungan) {
    if (x.tgl >= awalTA) encode(w, x);
    if (x.batal) continue;
    auto [it, baru] = saldo.try_emplace(x.studentId, 0);
    if (baru) urutan.push_back(x.studentId);
    // A file holding sums beyond 64 bits shows the limit rather than a wrapped value.
    int64_t& b = it->second;
    if (x.jenis == "setor") {
      if (!addMoney(b, x.jumlah, b)) b = x.jumlah > 0 ? INT64_MAX : INT64_MIN;
    } else if (__builtin_sub_overflow(b, x.jumlah, &b)) {
      b = x.jumlah < 0 ? INT64_MAX : INT64_MIN;
    }
  }
  w.endArray();
  w.key("tabSaldo");
  w.beginObject();
  for (int64_t id : urutan) {
    w.key(std::to_string(id));
    w.integer(saldo[id]);
  }
  w.endObject();

  w.key("absensi");
  w.beginObject();
  for (auto it = s.absensi.lower_bound(awalTA); it != s.absensi.end(); ++it) {
    w.key(it->first);
    encode(w, it->second);
  }
  w.endObject();

  daftar(w, "guru", s.guru);
  daftar(w, "ppdb", s.ppdb);

  if (c.user && c.user->role == "admin") {
    w.key("users");
    w.beginArray();
    for (const User& u : s.users) {
      User tanpaSandi = u;
      tanpaSandi.salt.clear();
      tanpaSandi.hash.clear();
      encode(w, tanpaSandi);
    }
    w.endArray();
    w.key("audit");
    w.beginArray();
    size_t dari = s.audit.size() > kAuditTampil ? s.audit.size() - kAuditTampil : 0;
    for (size_t i = dari; i < s.audit.size(); i++) encode(w, s.audit[i]);
    w.endArray();
  }

  w.endObject();
  return Json{w.take()};
}

}  // namespace pundira
