// /api/settings: the school's particulars, the look of the client, the pictures, the
// reminder texts, and the class and fee-type lists, all replaced in one step. The school year, the cash
// book and the admission fee are not changed here; they keep their stored values.
#include <set>

#include "base/dataurl.h"
#include "base/money.h"
#include "base/text.h"
#include "fees/fees.h"
#include "store/periksa.h"

namespace pundira {

namespace {

bool salahSatu(const std::string& v, std::initializer_list<const char*> ok) {
  for (const char* o : ok)
    if (v == o) return true;
  return false;
}

// Applies the submitted picture text to the stored one: "" keeps it, "-" removes it,
// anything else must be a usable data URL. imgV goes up for every change.
Status gambar(std::string& kirim, const std::string& simpan, int64_t& imgV) {
  if (kirim.empty()) {
    kirim = simpan;
    return {};
  }
  if (kirim == "-") {
    kirim.clear();
    imgV++;
    return {};
  }
  if (charCount(kirim) > kGambarMaks || !parseDataURL(kirim).err.empty())
    return bad("Gambar tidak bisa dipakai. Gunakan file PNG atau JPG yang lebih kecil.");
  imgV++;
  return {};
}

// A non-zero id the client sends is kept as sent: one of the list's own records, or a
// new one. It must not be the id of a record of another kind (here `lain`, the ids
// this request gives to the other list), or two records would share it.
template <class T>
bool idBebas(const Store& s, int64_t id, const List<T>& sendiri, const std::set<int64_t>& lain) {
  if (id == 0) return true;
  for (const T& x : sendiri)
    if (x.id == id) return true;
  return !lain.count(id) && !idDipakai(s, id);
}

// The amounts of a list that changed, as audit words each starting with ", ":
// ", SPP kelas 1A Rp100.000 → Rp150.000", a new record with its amount, a removed one
// with the amount it had.
template <class T>
std::string ubahTarif(const List<T>& lama, const List<T>& baru, const char* apa,
                      int64_t T::*jumlah) {
  std::string out;
  for (const T& b : baru) {
    const T* l = nullptr;
    for (const T& x : lama)
      if (x.id == b.id) l = &x;
    if (!l)
      out += ", " + std::string(apa) + " " + b.nama + " baru " + rupiah(b.*jumlah);
    else if (l->*jumlah != b.*jumlah)
      out += ", " + ubahRupiah(std::string(apa) + " " + b.nama, l->*jumlah, b.*jumlah);
  }
  for (const T& l : lama) {
    bool ada = false;
    for (const T& b : baru) ada = ada || b.id == l.id;
    if (!ada)
      out += ", " + std::string(apa) + " " + l.nama + " dihapus (" + rupiah(l.*jumlah) + ")";
  }
  return out;
}

// Keeps the store's rule that every id is below nextId, also for ids the client chose
// (at most kIdMaks, so id + 1 cannot overflow).
void naikkanNextId(Store& s, int64_t id) {
  if (id >= s.nextId) s.nextId = id + 1;
}

}  // namespace

// The body is read strictly: a value of the wrong type could otherwise quietly empty a
// whole list.
Reply hSettings(Ctx& c, SettingsReq& in) {
  Settings& st = in.settings;
  const Settings& lama = c.s.settings;
  if (trim(st.nama).empty()) return bad("Nama sekolah wajib diisi");

  st.ta = lama.ta;
  st.taStart = lama.taStart;
  st.kasAwal = lama.kasAwal;
  st.kasKat = lama.kasKat;
  st.ppdbBiaya = lama.ppdbBiaya;
  st.imgV = lama.imgV;
  st.npsn = trim(st.npsn);
  st.kepsek = trim(st.kepsek);
  st.nipKepsek = trim(st.nipKepsek);
  if (!salahSatu(st.tema, {"biru", "merah", "hijau", "abu"})) st.tema = "biru";
  if (!salahSatu(st.kertas, {"a4", "a5", "struk58", "struk80"})) st.kertas = "a4";
  if (auto e = gambar(st.logo, lama.logo, st.imgV)) return *e;
  if (auto e = gambar(st.foto, lama.foto, st.imgV)) return *e;
  if (!st.pengingat) {
    st.pengingat = lama.pengingat;
  } else {
    const List<std::string>& teks = st.pengingat->teks;
    if (teks.size() != 3) return bad("Teks pengingat harus tiga: untuk tahap 1, 2 dan 3");
    for (size_t i = 0; i < teks.size(); i++) {
      std::string apa = strf("Teks pengingat tahap %zu", i + 1);
      if (trim(teks[i]).empty()) return bad(apa + " masih kosong");
      if (charCount(teks[i]) > kTeksPengingatMaks) return bad(tooLong(apa, kTeksPengingatMaks));
    }
    if (st.pengingat->jedaHari < 1 || st.pengingat->jedaHari > kJedaMaks)
      return bad(strf("Jeda antar pengingat harus 1 sampai %lld hari", (long long)kJedaMaks));
  }

  // Each refusal names the row or the class it is about.
  std::set<int64_t> kelasIds;
  for (size_t i = 0; i < in.classes.size(); i++) {
    Class& k = in.classes[i];
    k.nama = trim(k.nama);
    if (k.nama.empty()) return bad(strf("Nama kelas di baris %zu belum diisi", i + 1));
    for (size_t j = 0; j < i; j++) {
      if (equalFold(in.classes[j].nama, k.nama))
        return bad(strf("Nama kelas %s tertulis dua kali", k.nama.c_str()));
      if (k.id != 0 && in.classes[j].id == k.id)
        return bad(strf("Kelas %s dan %s memakai id yang sama", in.classes[j].nama.c_str(),
                        k.nama.c_str()));
    }
    if (k.spp < 0) return bad(strf("Tarif SPP kelas %s tidak boleh negatif", k.nama.c_str()));
    if (k.id > kIdMaks || !idBebas(c.s, k.id, c.s.classes, {}))
      return bad(strf("Id kelas %s tidak dikenal", k.nama.c_str()));
    if (k.id == 0) k.id = c.s.id();
    naikkanNextId(c.s, k.id);
    kelasIds.insert(k.id);
  }

  for (const Student& st2 : c.s.students)
    if (!kelasIds.count(st2.kelasId))
      return bad(strf("Kelas yang masih dipakai siswa (%s) tidak bisa dihapus", st2.nama.c_str()));

  std::set<int64_t> feeIds;
  for (size_t i = 0; i < in.fees.size(); i++) {
    Fee& f = in.fees[i];
    f.nama = trim(f.nama);
    if (f.nama.empty()) return bad(strf("Nama jenis pembayaran di baris %zu belum diisi", i + 1));
    if (f.tarif < 0) return bad(strf("Tarif %s tidak boleh negatif", f.nama.c_str()));
    // Two fee types under one id would merge their payments.
    if (f.id != 0 && feeIds.count(f.id))
      return bad(strf("Jenis pembayaran %s memakai id yang sudah dipakai jenis lain", f.nama.c_str()));
    if (f.id > kIdMaks || !idBebas(c.s, f.id, c.s.fees, kelasIds))
      return bad(strf("Id jenis pembayaran %s tidak dikenal", f.nama.c_str()));
    if (f.jatuhTempo < 0 || f.jatuhTempo > 12)
      return bad(strf("Jatuh tempo %s harus bulan ke-1 sampai ke-12 tahun ajaran, atau kosong "
                      "bila ditagih sejak awal",
                      f.nama.c_str()));
    if (f.id == 0) f.id = c.s.id();
    naikkanNextId(c.s, f.id);
    f.kelas.nil = false;
    feeIds.insert(f.id);
  }

  std::set<int64_t> dibayar;  // fee ids named by any receipt, cancelled ones too
  for (const Payment& p : c.s.payments)
    for (const Item& it : p.items)
      if (it.jenis == "fee") dibayar.insert(it.feeId);
  for (const Fee& f : c.s.fees)
    if (!feeIds.count(f.id) && dibayar.count(f.id))
      return bad(strf("Jenis '%s' sudah punya pembayaran, tidak bisa dihapus", f.nama.c_str()));

  // A removed fee type bills nobody any more; its overrides would only weigh on saves.
  for (Student& st2 : c.s.students)
    std::erase_if(st2.override, [&](const auto& e) { return !feeIds.count(e.first); });

  std::string ubah = ubahTarif(c.s.classes, in.classes, "SPP kelas", &Class::spp) +
                     ubahTarif(c.s.fees, in.fees, "tarif", &Fee::tarif);
  c.s.settings = std::move(st);
  in.classes.nil = in.fees.nil = false;
  c.s.classes = std::move(in.classes);
  c.s.fees = std::move(in.fees);
  c.db.audit(*c.user, "Ubah pengaturan" + (ubah.empty() ? "" : ":" + ubah.substr(1)));
  return ok();
}

}  // namespace pundira
