// Reminders of arrears: recording that a guardian was reminded (by WhatsApp or a
// printed letter) with the arrears the server itself counts at that moment, and
// putting a student's reminders off until a date. The texts are the client's to
// fill in; the server keeps them in the settings, with polite defaults.
#include <string>

#include "base/clock.h"
#include "base/text.h"
#include "fees/accounting.h"
#include "fees/fees.h"

namespace pundira {

namespace {

// The three steps: a polite first note, a firmer second one, and a third that asks
// the guardian to come to the school office.
const char* const kTeksBawaan[3] = {
    "Yth. {wali}, wali dari ananda {nama} (kelas {kelas}).\n"
    "\n"
    "Dengan hormat, kami informasikan bahwa administrasi {sekolah} sebesar {total} belum kami "
    "terima, dengan rincian:\n"
    "{rincian}\n"
    "{rekening}\n"
    "\n"
    "Mohon abaikan pesan ini apabila sudah membayar. Terima kasih.\n"
    "{bendahara}",

    "Yth. {wali}, wali dari ananda {nama} (kelas {kelas}).\n"
    "\n"
    "Menindaklanjuti pemberitahuan kami sebelumnya, administrasi {sekolah} sebesar {total} "
    "sampai hari ini belum kami terima, dengan rincian:\n"
    "{rincian}\n"
    "{rekening}\n"
    "\n"
    "Kami mohon pembayaran dapat diselesaikan dalam 7 hari. Apabila ada kendala, silakan "
    "menghubungi kami agar dapat dicari jalan keluarnya bersama.\n"
    "{bendahara}",

    "Yth. {wali}, wali dari ananda {nama} (kelas {kelas}).\n"
    "\n"
    "Setelah dua kali pemberitahuan, administrasi {sekolah} sebesar {total} masih belum kami "
    "terima, dengan rincian:\n"
    "{rincian}\n"
    "\n"
    "Dengan hormat kami mengundang Bapak/Ibu datang ke kantor tata usaha sekolah pada hari dan "
    "jam kerja untuk membicarakan penyelesaiannya bersama. Atas perhatian dan kerja sama "
    "Bapak/Ibu kami ucapkan terima kasih.\n"
    "{bendahara}",
};
constexpr int64_t kJedaBawaan = 7;

Student* cariSiswa(Store& s, int64_t id) {
  for (Student& st : s.students)
    if (st.id == id) return &st;
  return nullptr;
}

}  // namespace

SetelanPengingat setelanPengingat(const Settings& st) {
  if (st.pengingat) return *st.pengingat;
  SetelanPengingat d;
  d.teks.nil = false;
  for (const char* t : kTeksBawaan) d.teks.emplace_back(t);
  d.jedaHari = kJedaBawaan;
  return d;
}

Reply hPengingat(Ctx& c, PengingatReq& r) {
  Store& s = c.s;
  const Student* st = cariSiswa(s, r.studentId);
  if (!st) return bad("Siswa tidak ditemukan");
  if (r.tahap < 1 || r.tahap > 3) return bad("Tahap pengingat harus 1, 2 atau 3");
  if (r.via != "wa" && r.via != "surat")
    return bad("Pengingat hanya bisa dikirim lewat WhatsApp (\"wa\") atau surat (\"surat\")");
  // The arrears as every page shows them today: months due so far, fees due so far.
  const TimePoint t = now();
  const Summaries sum = summaries(s, dueIndex(s.settings.taStart, t));
  auto f = sum.find(st->id);
  const int64_t total = f == sum.end() ? 0 : f->second.total;
  if (total <= 0) return bad("Siswa ini tidak punya tunggakan.");

  Pengingat p;
  p.id = s.id();
  p.studentId = st->id;
  p.tgl = tanggal(t);
  p.waktu = waktuStempel(t);
  p.tahap = r.tahap;
  p.via = r.via;
  p.total = total;
  p.userId = c.user->id;
  p.userNama = c.user->nama;
  s.pengingat.nil = false;
  s.pengingat.push_back(std::move(p));
  const Pengingat& baru = s.pengingat.back();
  c.db.audit(*c.user, strf("Pengingat tahap %lld (%s) untuk %s %s, tunggakan %s",
                           (long long)baru.tahap, baru.via.c_str(), st->nis.c_str(),
                           st->nama.c_str(), rupiah(total).c_str()));
  JsonWriter w;
  w.beginObject();
  w.key("ok");
  w.boolean(true);
  w.key("pengingat");
  encode(w, baru);
  w.endObject();
  return Json{w.take()};
}

Reply hPengingatTunda(Ctx& c, TundaReq& r) {
  Student* st = cariSiswa(c.s, r.studentId);
  if (!st) return bad("Siswa tidak ditemukan");
  const std::string sampai = trim(r.sampai);
  if (sampai.empty()) {
    st->tundaSampai.clear();
    c.db.audit(*c.user, "Tunda pengingat " + st->nis + " " + st->nama + " dibatalkan");
    return ok();
  }
  const std::string hariIni = tanggal(now());
  const std::string batas = geserTanggal(hariIni, kTundaMaks);
  // Dates of this form order as text.
  if (!isTanggal(sampai) || sampai < hariIni || sampai > batas)
    return bad(strf("Tanggal tunda harus antara hari ini (%s) dan %lld hari ke depan (%s).",
                    hariIni.c_str(), (long long)kTundaMaks, batas.c_str()));
  st->tundaSampai = sampai;
  c.db.audit(*c.user, "Tunda pengingat " + st->nis + " " + st->nama + " sampai " + sampai);
  return ok();
}

}  // namespace pundira
