// /api/closeyear: ends the current school year. Its receipts, cash-book entries,
// daily closings, attendance and reminders go into arsip/kuitansi-<year>.json, every
// active student moves up a class (or graduates) carrying what is still unpaid as old
// arrears, the cash book opens the new year with the closing balance, and the school
// year changes.
//
// The archive is on disk before the store changes; if it cannot be written the
// request fails with a plain (500) error and the frame rolls the store back.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "base/clock.h"
#include "base/files.h"
#include "base/money.h"
#include "base/text.h"
#include "fees/accounting.h"
#include "fees/fees.h"
#include "store/arsip.h"

namespace pundira {

namespace {

bool berkasBiasa(const std::string& path) {
  FileInfo fi = fileInfo(path);
  return fi.exists && !fi.isDir;
}

// Puts the archive on disk at arsip/<name>: an earlier archive of the same year is
// set aside under a "-sebelum-" name first, then the new one is written by the
// archive module. Gives "" or the 500 message.
std::string simpanArsip(Db& db, const BerkasArsip& a) {
  std::string dir = db.path("arsip");
  std::string nama = namaBerkasArsip(a.ta);
  if (nama.empty()) return "tahun ajaran \"" + a.ta + "\" tidak bisa menjadi nama arsip";
  std::string path = joinPath(dir, nama);
  // Only a file is an earlier archive; anything else standing there is not ours to move.
  if (berkasBiasa(path)) {
    std::string lama = joinPath(dir, nama.substr(0, nama.size() - 5) + "-sebelum-" +
                                         formatLocal(now(), "%Y%m%d-%H%M%S") + ".json");
    if (std::string e = renameFile(path, lama); !e.empty())
      return "arsip tahun ini sudah ada dan tidak bisa diamankan: " + e;
  }
  return tulisArsip(db.dir(), a);
}

struct PratinjauKelas {
  int64_t kelasId = 0, siswa = 0, bawa = 0, belumJatuh = 0;
};
struct Pratinjau {
  int64_t bulanJatuh = 0;  // school-year months due today (12 from the last month on)
  int64_t siswa = 0, bawa = 0, belumJatuh = 0;
  int64_t lepas = 0, bawaLepas = 0;  // students who left or graduated, and what they owe
  List<PratinjauKelas> kelas;
};

}  // namespace

template <>
struct Codec<PratinjauKelas> {
  using T = PratinjauKelas;
  static constexpr auto fields =
      std::make_tuple(field("kelasId", &T::kelasId), field("siswa", &T::siswa),
                      field("bawa", &T::bawa), field("belumJatuh", &T::belumJatuh));
};
template <>
struct Codec<Pratinjau> {
  using T = Pratinjau;
  static constexpr auto fields = std::make_tuple(
      field("bulanJatuh", &T::bulanJatuh), field("siswa", &T::siswa), field("bawa", &T::bawa),
      field("belumJatuh", &T::belumJatuh), field("lepas", &T::lepas),
      field("bawaLepas", &T::bawaLepas), field("kelas", &T::kelas));
};

Reply hCloseYearPratinjau(Ctx& c) {
  const Store& s = c.s;
  Pratinjau p;
  const int n = dueIndex(s.settings.taStart, now());
  p.bulanJatuh = n;
  const Summaries semua = summaries(s, 12);
  const Summaries kini = n < 12 ? summaries(s, n) : Summaries{};
  std::map<int64_t, PratinjauKelas> perKelas;
  for (const Student& st : s.students) {
    auto f = semua.find(st.id);
    const int64_t total = f == semua.end() ? 0 : f->second.total;
    if (st.status != "aktif") {
      if (total > 0) {
        p.lepas++;
        p.bawaLepas = plusClamped(p.bawaLepas, total);
      }
      continue;
    }
    int64_t belum = 0;
    if (n < 12) {
      auto g = kini.find(st.id);
      belum = minusClamped(f->second.sisaSpp, g == kini.end() ? 0 : g->second.sisaSpp);
    }
    PratinjauKelas& k = perKelas[st.kelasId];
    k.kelasId = st.kelasId;
    k.siswa++;
    k.bawa = plusClamped(k.bawa, total);
    k.belumJatuh = plusClamped(k.belumJatuh, belum);
    p.siswa++;
    p.bawa = plusClamped(p.bawa, total);
    p.belumJatuh = plusClamped(p.belumJatuh, belum);
  }
  p.kelas.nil = false;
  for (const Class& k : s.classes) {
    auto f = perKelas.find(k.id);
    p.kelas.push_back(f == perKelas.end() ? PratinjauKelas{k.id, 0, 0, 0} : f->second);
  }
  return json(p);
}

Reply hCloseYear(Ctx& c, TutupReq& in) {
  Store& s = c.s;
  const std::string tutup = s.settings.ta;  // the year being closed
  std::string taBaru = trim(in.ta);
  if (!isBulan(in.taStart) || !isTahunAjaran(taBaru) || taBaru == tutup)
    return bad("Tahun ajaran baru belum benar");
  // Only a file from before the form was required gets here: the archive needs a
  // name that cannot lead anywhere but arsip/.
  if (namaBerkasArsip(tutup).empty())
    return bad("Tahun ajaran yang berjalan (\"" + tutup +
               "\") tidak berbentuk YYYY/YYYY, sehingga arsipnya tidak bisa diberi nama. "
               "Betulkan tahun ajaran di data lebih dulu.");

  std::set<int64_t> tujuanSah{0};
  for (const Class& k : s.classes) tujuanSah.insert(k.id);
  std::map<int64_t, int64_t> naik;
  for (const Class& k : s.classes) {
    auto it = in.naik.find(std::to_string(k.id));
    if (it == in.naik.end() || !tujuanSah.count(it->second))
      return bad(strf("Tujuan naik kelas untuk %s belum dipilih", k.nama.c_str()));
    naik[k.id] = it->second;
  }

  c.db.backup("sebelum-tutup-tahun");
  c.db.jenisSimpan("tutup-tahun");

  Summaries sum = summaries(s, 12);
  for (Student& st : s.students) {
    auto it = sum.find(st.id);
    // Those who left or graduated carry what is left of their old arrears: what they
    // paid of it this year goes into the archive with its receipts.
    if (st.status != "aktif") {
      st.tunggakanLama = it == sum.end() ? 0 : it->second.lamaSisa;
      continue;
    }
    st.tunggakanLama = it == sum.end() ? 0 : it->second.total;
    st.mulai = 1;
    st.override.clear();
    // A student whose class is gone has no promotion target; they keep their class.
    auto t = naik.find(st.kelasId);
    if (t == naik.end()) continue;
    if (t->second != 0)
      st.kelasId = t->second;
    else
      st.status = "lulus";
  }

  BerkasArsip a;
  a.ta = tutup;
  a.kasAwal = s.settings.kasAwal;
  int64_t saldo = s.settings.kasAwal;
  bool muat = true;
  List<Kas> kasSisa;
  for (Kas& k : s.kas) {
    if (k.ta != tutup) {
      kasSisa.push_back(std::move(k));
      continue;
    }
    if (!k.batal)
      muat = muat && (k.jenis == "masuk" ? addMoney(saldo, k.jumlah, saldo)
                                         : subMoney(saldo, k.jumlah, saldo));
    a.kas.push_back(std::move(k));
  }
  List<Payment> bayarSisa;
  for (Payment& p : s.payments) {
    if (p.ta != tutup) {
      bayarSisa.push_back(std::move(p));
      continue;
    }
    if (!p.batal) muat = muat && addMoney(saldo, p.total, saldo);
    a.payments.push_back(std::move(p));
  }
  if (!muat) return internal("gagal menyiapkan arsip: saldo kas tidak muat dalam 64 bit");
  List<Setoran> setoranSisa;
  for (Setoran& x : s.setoran) {
    if (x.ta != tutup)
      setoranSisa.push_back(std::move(x));
    else
      a.setoran.push_back(std::move(x));
  }
  a.kasAkhir = saldo;
  a.settings = s.settings;
  a.classes = s.classes;
  a.fees = s.fees;
  a.guru = s.guru;
  a.absensi = s.absensi;
  a.pengingat = s.pengingat;
  a.kas.nil = a.payments.nil = a.absensi.nil = a.classes.nil = a.fees.nil = a.guru.nil = false;

  if (std::string e = simpanArsip(c.db, a); !e.empty()) return internal(e);

  kasSisa.nil = bayarSisa.nil = setoranSisa.nil = false;
  s.payments = std::move(bayarSisa);
  s.setoran = std::move(setoranSisa);
  s.kas = std::move(kasSisa);
  s.absensi.clear();
  s.absensi.nil = false;
  s.pengingat.clear();
  s.settings.kasAwal = saldo;
  c.db.audit(*c.user, "Tutup tahun ajaran " + tutup + " -> " + taBaru);
  s.settings.ta = taBaru;
  s.settings.taStart = in.taStart;
  return ok();
}

}  // namespace pundira
