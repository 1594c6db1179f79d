// Daily attendance of students (class by class) and of teachers (the whole staff at
// once), and the teacher list. Only absences are stored; no entry means present.
#include <algorithm>
#include <set>

#include "base/clock.h"
#include "base/text.h"
#include "modules/modules.h"

namespace pundira {

namespace {

constexpr size_t kMaxGuru = 300;

}  // namespace

namespace {

// The day record of a valid date that is not after today, made empty when missing.
AbsenHari* hari(Store& s, const std::string& tgl) {
  if (!isTanggal(tgl) || tgl > tanggal(now())) return nullptr;
  auto [it, baru] = s.absensi.try_emplace(tgl);
  if (baru) {
    it->second.kelas.nil = false;
    it->second.s.nil = false;
    it->second.g.nil = false;
  }
  return &it->second;
}

// The code sent for one person: "" when present, else "S", "I" or "A"; false for
// anything else.
bool kode(const Map<std::string>& status, int64_t id, std::string& out) {
  out.clear();
  auto it = status.find(std::to_string(id));
  if (it == status.end() || it->second.empty() || it->second == "H") return true;
  if (it->second != "S" && it->second != "I" && it->second != "A") return false;
  out = it->second;
  return true;
}

}  // namespace

Reply hAbsensi(Ctx& c, AbsensiReq& in) {
  bool adaKelas = std::any_of(c.s.classes.begin(), c.s.classes.end(),
                              [&](const Class& k) { return k.id == in.kelasId; });
  if (!adaKelas) return bad("Kelas belum dipilih");
  AbsenHari* h = hari(c.s, in.tgl);
  if (!h) return bad("Tanggal belum benar");
  int64_t n = 0;
  std::string k;
  for (const Student& st : c.s.students) {
    if (st.kelasId != in.kelasId || st.status != "aktif") continue;
    h->s.erase(st.id);
    if (!kode(in.status, st.id, k)) return bad("Status kehadiran tidak dikenal");
    if (k.empty()) continue;
    h->s[st.id] = k;
    n++;
  }
  h->s.nil = false;
  if (std::find(h->kelas.begin(), h->kelas.end(), in.kelasId) == h->kelas.end()) {
    h->kelas.push_back(in.kelasId);
    std::sort(h->kelas.begin(), h->kelas.end());
  }
  h->kelas.nil = false;
  h->oleh = c.user->nama;
  std::string namaKelas = std::to_string(in.kelasId);
  for (const Class& k : c.s.classes)
    if (k.id == in.kelasId) namaKelas = k.nama;
  c.db.audit(*c.user, strf("Absensi kelas %s tanggal %s: %lld tidak hadir", namaKelas.c_str(),
                           in.tgl.c_str(), static_cast<long long>(n)));
  return Json{strf("{\"tidakHadir\":%lld}", static_cast<long long>(n))};
}

Reply hAbsensiGuru(Ctx& c, AbsensiReq& in) {
  AbsenHari* h = hari(c.s, in.tgl);
  if (!h) return bad("Tanggal belum benar");
  h->g.clear();
  h->g.nil = false;
  std::string k;
  for (const Guru& g : c.s.guru) {
    if (!g.aktif) continue;
    if (!kode(in.status, g.id, k)) return bad("Status kehadiran tidak dikenal");
    if (!k.empty()) h->g[g.id] = k;
  }
  h->guruIsi = true;
  h->oleh = c.user->nama;
  long long n = static_cast<long long>(h->g.size());
  c.db.audit(*c.user, strf("Absensi guru tanggal %s: %lld tidak hadir", in.tgl.c_str(), n));
  return Json{strf("{\"tidakHadir\":%lld}", n)};
}

Reply hGuru(Ctx& c, GuruReq& in) {
  std::set<int64_t> lama, dipakai;
  for (const Guru& g : c.s.guru) lama.insert(g.id);
  List<Guru> baru;
  baru.nil = false;
  for (Guru& g : in.guru) {
    g.nama = trim(g.nama);
    g.mapel = trim(g.mapel);
    if (g.nama.empty()) continue;
    // A current id sent twice would give two teachers one id: the repeat is new.
    if (!lama.count(g.id) || dipakai.count(g.id)) g.id = c.s.id();
    dipakai.insert(g.id);
    baru.push_back(std::move(g));
  }
  if (baru.size() > kMaxGuru) return bad("Daftar guru terlalu panjang");
  c.s.guru = std::move(baru);
  c.db.audit(*c.user, strf("Memperbarui daftar guru (%zu orang)", c.s.guru.size()));
  return ok();
}

}  // namespace pundira
