// Reminders of arrears as every page sees them: each student's reminders this school
// year, the last one in a few words, the next step (how firm the next text is), the
// text of a step with its placeholders filled, and who is due for a reminder today.
// The records come from the snapshot (`pengingat`, `bayarTerakhir`); the server
// counts the arrears it stores with each record.
import { esc, rp, BULAN } from './format.js';
import { S, kelas, perVersi, hariIni } from './data.js';
import { akun } from './akun.js';

// The reminders of each student, oldest first.
const perSiswa = perVersi(() => {
  const m = new Map();
  for (const p of (S && S.pengingat) || []) {
    let l = m.get(p.studentId);
    if (!l) m.set(p.studentId, (l = []));
    l.push(p);
  }
  return m;
});

export function riwayat(studentId) {
  return perSiswa().get(studentId) || [];
}

export function terakhir(studentId) {
  const l = riwayat(studentId);
  return l.length ? l[l.length - 1] : null;
}

// The next step for a student: one more than the reminders sent since the student's
// latest payment this year, at most 3. A payment starts the steps over.
export function tahapBerikut(studentId) {
  const bayar = ((S && S.bayarTerakhir) || {})[studentId] || '';
  let n = 0;
  for (const p of riwayat(studentId)) if (p.waktu > bayar) n++;
  return Math.min(3, n + 1);
}

// "3 Des" of a date YYYY-MM-DD.
export function tglPendek(t) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(t || ''));
  if (!m || +m[2] < 1 || +m[2] > 12) return String(t || '');
  return `${+m[3]} ${BULAN[+m[2] - 1].slice(0, 3)}`;
}

// A reminder in a few words: "3 Des · tahap 1 · Kasir Ani", with "surat" for a letter.
export function labelPengingat(p) {
  if (!p) return '';
  return [tglPendek(p.tgl), `tahap ${p.tahap}`, p.via === 'surat' ? 'surat' : '', p.userNama].filter((x) => x).join(' · ');
}

// Whole days from date a to date b (both YYYY-MM-DD), by the calendar.
export function selisihHari(a, b) {
  const d = (t) => {
    const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(t || ''));
    return m ? Date.UTC(+m[1], +m[2] - 1, +m[3]) : NaN;
  };
  return Math.round((d(b) - d(a)) / 86400000);
}

// The date `hari` days after date t.
export function tambahHari(t, hari) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(t || ''));
  if (!m) return '';
  const d = new Date(Date.UTC(+m[1], +m[2] - 1, +m[3] + hari));
  return d.toISOString().slice(0, 10);
}

// The school's reminder settings (the server sends its defaults while none were saved).
export function setelan() {
  const p = (S && S.settings && S.settings.pengingat) || {};
  return { teks: Array.isArray(p.teks) ? p.teks : [], jedaHari: Number(p.jedaHari) || 7 };
}

// Whether a student's reminders wait today: snoozed until a later date.
export function ditunda(st) {
  return !!st.tundaSampai && st.tundaSampai > hariIni();
}

// The lines of what a student owes today, month by month and fee by fee.
export function rincian(st) {
  const a = akun(st);
  const baris = [];
  for (const b of a.bulan) if (b.keadaan === 'kurang' || b.keadaan === 'belum') baris.push([`SPP ${b.nama}`, b.sisa]);
  for (const f of a.lain) if (f.sisa > 0 && f.jatuh) baris.push([f.nama, f.sisa]);
  if (a.lama.sisa > 0) baris.push(['Tunggakan tahun lalu', a.lama.sisa]);
  return baris;
}

// The text of step `tahap` (1..3) for a student: the school's text with {nama},
// {kelas}, {wali}, {rincian}, {total}, {sekolah}, {bendahara} and {rekening} filled.
export function teksPengingat(st, tahap) {
  const set = (S && S.settings) || {};
  const a = akun(st);
  const t = setelan().teks[Math.min(3, Math.max(1, tahap)) - 1] || '';
  const isi = {
    nama: st.nama || '',
    kelas: kelas(st.kelasId),
    wali: st.wali || 'Bapak/Ibu',
    rincian: rincian(st).map(([k, v]) => `- ${k}: ${rp(v)}`).join('\n'),
    total: rp(a.total),
    sekolah: set.nama || '',
    bendahara: (set.bendahara ? set.bendahara + ', ' : '') + 'Bendahara',
    rekening: set.rekening ? `Pembayaran dapat melalui ${set.rekening}.` : '',
  };
  // One pass, so a value holding "{...}" (a name) is never read as a placeholder.
  return t.replace(/\{(nama|kelas|wali|rincian|total|sekolah|bendahara|rekening)\}/g, (_, k) => isi[k])
    .replace(/\n{3,}/g, '\n\n').trim();
}

// Every active student in arrears with what the queue needs, largest debt first;
// worked out once per snapshot.
export const dalamTunggakan = perVersi(() => {
  const list = [];
  for (const s of (S && S.students) || []) {
    if (s.status !== 'aktif') continue;
    const a = akun(s);
    if (a.total <= 0) continue;
    list.push({ s, a, akhir: terakhir(s.id), tahap: tahapBerikut(s.id), bulan: a.bulanTunggak.length });
  }
  return list.sort((x, y) => y.a.total - x.a.total);
});

// Whether a student in arrears waits today: snoozed, or reminded fewer than
// `jedaHari` days ago.
export function menunggu(x, hari = hariIni(), jeda = setelan().jedaHari) {
  if (x.s.tundaSampai && x.s.tundaSampai > hari) return true;
  return !!x.akhir && selisihHari(x.akhir.tgl, hari) < jeda;
}

// "Pengingat terakhir: 3 Des · tahap 1 · Kasir Ani", or '' for a student never reminded.
export function pengingatTerakhirHTML(id) {
  const p = terakhir(id);
  return p ? `<span class="mute">Pengingat terakhir:</span> ${esc(labelPengingat(p))}` : '';
}
