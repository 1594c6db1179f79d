// The arrears list: active students who still owe something, largest debt first, with
// the WhatsApp reminder to their guardian, the fee card and the payment desk; or, by
// the status filter, those who graduated or left and still owe; beside it the
// reminder queue and the log of reminders sent (lib/antrian.js).
import { esc, rp, waNum, waTautan } from '../lib/format.js';
import { S, siswa, kelas, bulanTA, perVersi } from '../lib/data.js';
import { akun, pesanTagihan } from '../lib/akun.js';
import { tombol } from '../lib/ikon.js';
import { toast } from '../lib/pesan.js';
import { modal } from '../lib/dialog.js';
import { daftarDisaring } from '../lib/daftar.js';
import { $ } from '../lib/form.js';
import { xlsx } from '../lib/xlsx.js';
import { aksi as aksiKartu, ikon as ikonKartu } from '../lib/kartu.js';
import { render } from '../lib/nav.js';
import {
  kartuAntrian, kartuLog, antrianSetelah, tekan as tekanAntrian, lupakan as lupakanAntrian, aksi as aksiAntrian, ikon as ikonAntrian,
} from '../lib/antrian.js';

// Every student in arrears, largest total first, with the text the search looks in;
// made once per snapshot, so a keystroke only filters.
const semua = perVersi(() => {
  const list = [];
  for (const s of S.students || []) {
    const a = akun(s);
    if (a.total <= 0) continue;
    list.push({ s, a, teks: (String(s.nama || '') + String(s.nis || '')).toLowerCase() });
  }
  return list.sort((x, y) => y.a.total - x.a.total);
});

// The status filter: '' the active students, 'lepas' those who graduated or left.
function statusCocok(s, status) {
  return status === 'lepas' ? s.status !== 'aktif' : s.status === 'aktif';
}

function daftarTunggakan(f) {
  const q = String(f.q || '').trim().toLowerCase();
  const k = String(f.kelas || '');
  return semua().filter((x) => statusCocok(x.s, f.status) && (!k || String(x.s.kelasId) === k) && (!q || x.teks.includes(q)));
}

function bulanDitagih() {
  return S.n > 0 ? bulanTA(S.n, false) : '-';
}

function baris({ s, a }) {
  const tag = s.status === 'aktif' ? '' : ` <span class="tag n">${esc(s.status)}</span>`;
  return `<tr><td><b>${esc(s.nama)}</b>${tag}${s.wali ? `<div class="mute">${esc(s.wali)}</div>` : ''}</td><td>${esc(kelas(s.kelasId))}</td>` +
    `<td>${esc(a.tunggakTeks || '-')}</td><td class="num">${rp(a.sisaSpp)}</td><td class="num">${rp(a.total - a.sisaSpp)}</td>` +
    `<td class="num red">${rp(a.total)}</td><td class="nw">${tombol('wa', 'Tagih WA', `class="b s t" data-id="${s.id}" data-sibuk="diam"`)} ` +
    `${tombol('kartu', 'Kartu', `class="b s o" data-id="${s.id}" data-sibuk="diam"`)} ` +
    `${tombol('bayar-pilih', 'Bayar', `class="b s" data-id="${s.id}" data-sibuk="diam"`)}</td></tr>`;
}

function ringkasan(list) {
  const jumlah = list.reduce((t, x) => t + x.a.total, 0);
  return `${list.length} siswa · total ${rp(jumlah)} · dihitung sampai ${bulanDitagih()}`;
}

// The filters: search text; class id, '' for all.
const daftar = daftarDisaring({
  id: 'daftar-tunggakan', awal: { q: '', kelas: '', status: '' }, saring: daftarTunggakan,
  tabel: {
    kunci: 'tunggakan', id: 'tb-tunggakan', baris, kosong: '<tr><td colspan="7" class="mute">Tidak ada tunggakan.</td></tr>',
    kepala: '<th>Siswa</th><th>Kelas</th><th>SPP belum lunas</th><th class="num">SPP</th><th class="num">Lainnya</th><th class="num">Total</th><th></th>',
  },
  idRingkas: 't-jumlah', ringkas: ringkasan, cari: { 't-cari': 'q' }, pilih: { 't-kelas': 'kelas', 't-status': 'status' },
});
const { f } = daftar;

// The tabs of the page: the arrears list, the reminder queue and the reminder log.
const TAB = [['daftar', 'Daftar tunggakan'], ['antrian', 'Antrian pengingat'], ['log', 'Riwayat pengingat']];
let tab = 'daftar';

export function view() {
  const tabs = '<div class="tabs" role="tablist">' + TAB.map(([k, t]) =>
    `<button${k === tab ? ' class="on"' : ''} role="tab" aria-selected="${k === tab}" data-act="t-tab" data-k="${k}" data-sibuk="diam">${t}</button>`).join('') + '</div>';
  if (tab === 'antrian') return '<h1>Tunggakan</h1>' + tabs + kartuAntrian();
  if (tab === 'log') return '<h1>Tunggakan</h1>' + tabs + kartuLog();
  return viewDaftar().replace('</h1>', '</h1>' + tabs);
}

function viewDaftar() {
  const list = daftar.daftar();
  const k = String(f.kelas || '');
  const opsi = '<option value="">Semua kelas</option>' + (S.classes || []).map((c) =>
    `<option value="${c.id}"${String(c.id) === k ? ' selected' : ''}>${esc(c.nama)}</option>`).join('');
  return '<h1>Tunggakan</h1>' +
    `<p class="sub" id="t-jumlah">${esc(ringkasan(list))}</p>` +
    `<div class="bar"><input id="t-cari" placeholder="Cari nama / NIS" value="${esc(f.q)}" autocomplete="off">` +
    `<select id="t-kelas" aria-label="Kelas">${opsi}</select>` +
    `<select id="t-status" aria-label="Status siswa"><option value=""${f.status ? '' : ' selected'}>Siswa aktif</option>` +
    `<option value="lepas"${f.status === 'lepas' ? ' selected' : ''}>lulus/keluar yang masih berutang</option></select>` +
    '<button class="b o" data-act="x-tunggakan" data-sibuk="diam">Unduh Excel</button></div>' +
    daftar.html(list);
}

export function setelah() {
  if (tab === 'antrian') antrianSetelah();
  else if (tab === 'daftar') daftar.setelah();
}

export function lupakan() {
  daftar.lupakan();
  lupakanAntrian();
  tab = 'daftar';
}

export function tekan(e) {
  if (tab === 'antrian') tekanAntrian(e);
}

function reminder(id) {
  const s = siswa(id);
  if (!s) return;
  const no = waNum(s.wa);
  modal(`Tagihan untuk ${s.nama}`,
    `<div class="f"><textarea id="wa-teks" rows="12" aria-label="Pesan">${esc(pesanTagihan(s))}</textarea></div>` +
    (no ? '' : '<p class="red">Nomor WhatsApp wali belum diisi.</p>'),
    '<button class="b o" data-act="salin" data-sibuk="diam">Salin pesan</button>' +
    (no ? `<button class="b t" data-act="wa-buka" data-id="${s.id}" data-sibuk="diam">Buka WhatsApp</button>` : ''));
}

export const aksi = {
  ...aksiKartu,
  ...aksiAntrian,
  't-tab': (_, el) => {
    tab = el.dataset.k;
    render();
  },
  wa: reminder,
  'wa-buka': (id) => {
    const s = siswa(id);
    const ta = $('wa-teks');
    if (!s || !ta) return;
    window.open(waTautan(s.wa, ta.value), '_blank', 'noopener');
  },
  salin: async () => {
    const ta = $('wa-teks');
    if (!ta) return;
    try {
      await navigator.clipboard.writeText(ta.value);
    } catch (e) {
      // Without a secure page (an address on the LAN) the clipboard interface is missing.
      ta.select();
      document.execCommand('copy');
    }
    toast('Pesan disalin');
  },
  'x-tunggakan': () => {
    const rows = [['NIS', 'Nama', 'Kelas', 'Wali', 'WA', 'SPP belum lunas', 'Tunggakan SPP', 'Tunggakan lain', 'Total']];
    for (const { s, a } of daftar.terakhir()) rows.push([s.nis, s.nama, kelas(s.kelasId), s.wali, s.wa, a.tunggakTeks, a.sisaSpp, a.total - a.sisaSpp, a.total]);
    return xlsx('tunggakan', rows);
  },
};

export const ikon = { ...ikonKartu, ...ikonAntrian, wa: 'wa', 'wa-buka': 'wa', salin: 'salin', 'x-tunggakan': 'unduh', 'bayar-pilih': 'dompet' };
