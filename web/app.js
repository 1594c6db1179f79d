'use strict';
// Pundira browser client: the shell (start-up, requests, menu, navigation, clicks,
// keyboard, automatic refresh), the shared toolbox (messages, dialogs, printing,
// icons, lists, formatting) and the core pages. It holds no data of its own: every
// page is drawn from the last state snapshot `S`, and every change is one POST
// followed by a fresh snapshot (`segarkan`).
//
// A page is a function in VIEWS returning its whole markup; it may carry an
// after-hook as the property `setelah`, run once the markup is in place.
// Every control that does something carries data-act (optionally data-id, data-k);
// the one click handler runs ACT[key]. Page switches use data-go.
// modul.js and gdrive.js are loaded after this file and add to VIEWS, ACT and IK_AKSI.

// ---------------------------------------------------------------- tables

const MENU = [
  ['dashboard', 'Dashboard', false, 'dashboard'],
  ['bayar', 'Terima Pembayaran', false, 'dompet'],
  ['tunggakan', 'Tunggakan', false, 'lonceng'],
  ['siswa', 'Data Siswa', false, 'siswa'],
  ['riwayat', 'Riwayat Kuitansi', false, 'kuitansi'],
  ['kas', 'Kas & Pengeluaran', false, 'uang'],
  ['tabungan', 'Tabungan Siswa', false, 'celengan'],
  ['absensi', 'Absensi', false, 'ceklis'],
  ['ppdb', 'Siswa Baru', false, 'daftar'],
  ['laporan', 'Laporan', false, 'grafik'],
  ['arsip', 'Arsip Tahun Lalu', false, 'kuitansi'],
  ['pengaturan', 'Pengaturan', true, 'gir'],
];

// Pages that need the full receipt list; every other page loads the snapshot without it.
const HAL_KUITANSI = ['dashboard', 'riwayat', 'laporan', 'kas'];

const HAL = 200; // rows of a list drawn at a time
const API_BATAS = 20000; // ms before a request is given up
const POLL = 8000; // ms between two looks at the data version

const KERTAS = {
  a4: { label: 'A4', aturan: '@page{size:A4;margin:10mm}' },
  a5: { label: 'A5', aturan: '@page{size:A5;margin:8mm}' },
  // A roll has no page length of its own: pasangKertas puts the document's height
  // in place of auto, so a receipt is one piece of paper. The rules for #print hold
  // outside print too (it is hidden on screen), so the document can be measured.
  struk80: {
    label: 'Struk 80 mm',
    roll: { lebar: 80, tepi: 3 },
    aturan: '@page{size:80mm auto;margin:3mm}#print{font-size:9.5pt}#print .kw{max-width:74mm}#print .kw .kw-info td:first-child,#print .kw .kartu-info td{width:auto}#print .kw th{white-space:normal}#print .kartu-spp td,#print .kartu-spp th{padding-left:3px;padding-right:3px}#print .kartu-spp table{font-size:.8em}',
  },
  struk58: {
    label: 'Struk 58 mm',
    roll: { lebar: 58, tepi: 2 },
    aturan: '@page{size:58mm auto;margin:2mm}#print{font-size:8.5pt}#print .kw{max-width:54mm}#print .kw .kw-info td:first-child,#print .kw .kartu-info td{width:auto}#print .kw th{white-space:normal}#print .kw td,#print .kw th{padding-left:3px;padding-right:3px}#print .kartu-spp td,#print .kartu-spp th{padding-left:2px;padding-right:2px}#print .kartu-spp table{font-size:.7em}',
  },
};

const TEMA = [
  ['biru', 'Biru', '#1f3a5f', '#1f8a7d'],
  ['merah', 'Merah', '#7a1f1f', '#c0392b'],
  ['hijau', 'Hijau', '#14532d', '#15803d'],
  ['abu', 'Abu-abu', '#334155', '#0e7490'],
];

const BULAN = ['Januari', 'Februari', 'Maret', 'April', 'Mei', 'Juni', 'Juli', 'Agustus',
  'September', 'Oktober', 'November', 'Desember'];

// Line drawings on a 24 by 24 grid, stroked in the current text colour.
const IK = {
  dashboard: '<rect x="3" y="3" width="7" height="7" rx="1"/><rect x="14" y="3" width="7" height="7" rx="1"/><rect x="3" y="14" width="7" height="7" rx="1"/><rect x="14" y="14" width="7" height="7" rx="1"/>',
  dompet: '<path d="M3 7a2 2 0 0 1 2-2h13v4"/><path d="M3 7v11a2 2 0 0 0 2 2h15V9H5a2 2 0 0 1-2-2z"/><circle cx="16" cy="14.5" r="1"/>',
  lonceng: '<path d="M6 8a6 6 0 0 1 12 0c0 7 3 9 3 9H3s3-2 3-9"/><path d="M10.3 21a1.9 1.9 0 0 0 3.4 0"/>',
  siswa: '<circle cx="9" cy="7" r="4"/><path d="M2 21v-2a4 4 0 0 1 4-4h6a4 4 0 0 1 4 4v2"/><path d="M16 3.1a4 4 0 0 1 0 7.8"/><path d="M22 21v-2a4 4 0 0 0-3-3.9"/>',
  kuitansi: '<path d="M5 2h14v20l-2.4-1.5L14.3 22 12 20.5 9.7 22l-2.3-1.5L5 22z"/><path d="M9 7h6M9 11h6M9 15h4"/>',
  grafik: '<path d="M3 3v18h18"/><path d="M8 17v-5M13 17V8M18 17V5"/>',
  gir: '<circle cx="12" cy="12" r="3.2"/><circle cx="12" cy="12" r="7"/><path d="M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9 7 7M17 17l2.1 2.1M4.9 19.1 7 17M17 7l2.1-2.1"/>',
  cetak: '<path d="M6 9V2h12v7"/><rect x="2" y="9" width="20" height="9" rx="2"/><path d="M6 14h12v8H6z"/>',
  wa: '<path d="M21 11.5a8.5 8.5 0 0 1-12.6 7.4L3 21l2-5.2A8.5 8.5 0 1 1 21 11.5z"/>',
  kartu: '<rect x="2" y="5" width="20" height="14" rx="2"/><circle cx="8" cy="12" r="2.5"/><path d="M13 10h5M13 14h4"/>',
  unduh: '<path d="M12 3v12M7 10l5 5 5-5M4 21h16"/>',
  unggah: '<path d="M12 15V3M7 8l5-5 5 5M4 21h16"/>',
  tambah: '<path d="M12 5v14M5 12h14"/>',
  simpan: '<path d="M5 3h11l5 5v11a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z"/><path d="M7 3v5h8V3M7 21v-7h10v7"/>',
  mata: '<path d="M1 12s4-7 11-7 11 7 11 7-4 7-11 7S1 12 1 12z"/><circle cx="12" cy="12" r="3"/>',
  silang: '<path d="M6 6l12 12M18 6 6 18"/>',
  salin: '<rect x="9" y="9" width="12" height="12" rx="2"/><path d="M5 15H4a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1h10a1 1 0 0 1 1 1v1"/>',
  pensil: '<path d="M16.5 3.5a2.1 2.1 0 0 1 3 3L8 18l-4 1 1-4z"/><path d="m14.5 5.5 3 3"/>',
  topi: '<path d="M2 9l10-5 10 5-10 5z"/><path d="M6 11v5c3 2.5 9 2.5 12 0v-5"/><path d="M22 9v6"/>',
  uang: '<rect x="2" y="6" width="20" height="12" rx="2"/><circle cx="12" cy="12" r="3"/><path d="M6 12h.01M18 12h.01"/>',
  kalender: '<rect x="3" y="4" width="18" height="18" rx="2"/><path d="M16 2v4M8 2v4M3 10h18"/>',
  centang: '<circle cx="12" cy="12" r="10"/><path d="m8 12 3 3 5-6"/>',
  keluar: '<path d="M9 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h4"/><path d="m16 17 5-5-5-5M21 12H9"/>',
  celengan: '<path d="M19 10c0-3-3-5-7-5-4.5 0-8 2.7-8 6 0 2 1 3.6 2.6 4.7L7 19h3l.5-1.5h3L14 19h3l.5-2.5c1-.6 1.8-1.4 2.2-2.5H22v-4h-2.3c-.2-.4-.4-.7-.7-1z"/><path d="M10 5.3V4h4"/><path d="M16 10.5h.01"/>',
  ceklis: '<path d="M10 6h11M10 12h11M10 18h11"/><path d="m3 6 1.5 1.5L7 5M3 12l1.5 1.5L7 11M3 18l1.5 1.5L7 17"/>',
  daftar: '<circle cx="9" cy="7" r="4"/><path d="M2 21v-2a4 4 0 0 1 4-4h6a4 4 0 0 1 4 4v2"/><path d="M19 8v6M16 11h6"/>',
  kunci: '<rect x="4" y="11" width="16" height="10" rx="2"/><path d="M8 11V7a4 4 0 0 1 8 0v4"/>',
};

// Action key -> icon put before the label of its buttons.
const IK_AKSI = {};
for (const [ikon, aksi] of [
  ['cetak', 'bayar-simpan cetak kas-cetak'],
  ['wa', 'wa wa-buka'],
  ['kartu', 'kartu'],
  ['dompet', 'bayar-pilih'],
  ['unduh', 'x-tunggakan x-siswa x-riwayat x-laporan x-rekap templat x-kas'],
  ['unggah', 'impor impor-kirim pulih'],
  ['pensil', 'siswa-form'],
  ['simpan', 'siswa-simpan set-simpan user-simpan sandi-simpan kas-simpan kas-atur-simpan'],
  ['mata', 'kw'],
  ['silang', 'batal kas-batal tutup'],
  ['tambah', 'kas-keluar kas-masuk add-kelas add-fee'],
  ['gir', 'kas-atur'],
  ['salin', 'salin'],
  ['siswa', 'user-form'],
]) for (const a of aksi.split(' ')) IK_AKSI[a] = ikon;

const VIEWS = {};
const ACT = {};

// ---------------------------------------------------------------- state

let S = null; // the last state snapshot, or null while signed out
let page = 'dashboard';
let kuitansiAda = false; // whether S.payments holds the receipt list
const ui = { bayar: null, filter: {}, lim: {}, gbr: {}, gbrK: '', galat: '', setKotor: false };
let IDX = { c: {}, s: {}, f: {}, pay: {}, kelasSiswa: {} };
const TAMPIL = { tema: 'biru', adaLogo: false, adaFoto: false, imgV: 0 };
let sibuk = 0;
let menuTerakhir = null; // markup of the menu last drawn; null when no frame stands

const $ = (id) => document.getElementById(id);

// ---------------------------------------------------------------- utilities

function esc(v) {
  if (v === null || v === undefined) return '';
  return String(v).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
}

// Groups a whole number in thousands with dots (Indonesian form).
function grup(n) {
  return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, '.');
}

function rp(n) {
  let x = Number(n);
  if (n === null || n === undefined || !Number.isFinite(x)) x = 0;
  const r = Math.round(x);
  return 'Rp' + (r < 0 ? '-' : '') + grup(Math.abs(r));
}

// Reads an amount of rupiah as people type or paste it: "Rp150.000,00" is 150000,
// never 15000000, because a separator followed by one or two digits at the end is cents.
function num(v) {
  if (typeof v === 'number') {
    if (!Number.isFinite(v)) return 0;
    const r = Math.floor(v + 0.5);
    return r < 0 ? 0 : r;
  }
  let t = String(v === null || v === undefined ? '' : v).replace(/[^0-9.,]/g, '');
  t = t.replace(/[.,]\d{1,2}$/, '');
  t = t.replace(/[.,]/g, '');
  if (!t) return 0;
  const n = parseInt(t, 10);
  return Number.isFinite(n) && n > 0 ? n : 0;
}

function tgl(d) {
  if (!d) return '';
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(String(d));
  return m ? `${m[3]}/${m[2]}/${m[1]}` : String(d);
}

function tglPanjang(d) {
  if (!d) return '';
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(String(d));
  if (!m || +m[2] < 1 || +m[2] > 12) return String(d);
  return `${parseInt(m[3], 10)} ${BULAN[+m[2] - 1]} ${m[1]}`;
}

function namaBulan(b) {
  const m = /^(\d{4})-(\d{2})$/.exec(String(b || ''));
  if (!m || +m[2] < 1 || +m[2] > 12) return String(b || '');
  return `${BULAN[+m[2] - 1]} ${m[1]}`;
}

// Month i (1..12) of the school year as a calendar month name, with its year on request.
function bulanTA(i, pakaiTahun) {
  const mulai = S && S.settings ? S.settings.taStart : '';
  const m = /^(\d{4})-(\d{2})$/.exec(String(mulai || ''));
  const n = Number(i);
  if (!m || +m[2] < 1 || +m[2] > 12 || !Number.isInteger(n) || n < 1 || n > 12) return 'bulan ke-' + i;
  const idx = +m[2] - 1 + n - 1;
  const nama = BULAN[idx % 12];
  return pakaiTahun ? `${nama} ${+m[1] + Math.floor(idx / 12)}` : nama;
}

function kelas(id) {
  const c = IDX.c[id];
  return c ? c.nama : '-';
}
function siswa(id) { return IDX.s[id]; }
function fee(id) { return IDX.f[id]; }

function ring(id) {
  const r = S && S.ringkasan ? S.ringkasan[id] : null;
  return r || { tarif: 0, paid: new Array(13).fill(0), sisaSpp: 0, bulanTunggak: [], fees: [], lamaDibayar: 0, lamaSisa: 0, total: 0 };
}

function itemLabel(it) {
  if (it.jenis === 'spp') return 'SPP ' + bulanTA(it.bulan, true);
  if (it.jenis === 'lama') return 'Tunggakan tahun lalu';
  const f = fee(it.feeId);
  return f ? f.nama : 'Lain-lain';
}

let sahCache = { s: null, list: [] };
// The payments that are not cancelled; worked out once per loaded snapshot.
function sah() {
  if (!kuitansiAda || !S) return [];
  if (sahCache.s !== S) sahCache = { s: S, list: S.payments.filter((p) => !p.batal) };
  return sahCache.list;
}
function bayarSiswa(id) { return IDX.pay[id] || []; }
function siswaDiKelas(id) { return IDX.kelasSiswa[id] || []; }

const KOLASI = new Intl.Collator('id', { numeric: true, sensitivity: 'base' });
function bandingkan(a, b) {
  return KOLASI.compare(a === null || a === undefined ? '' : String(a), b === null || b === undefined ? '' : String(b));
}

function tunda(fn, ms = 200) {
  let t = null;
  return (...args) => {
    clearTimeout(t);
    t = setTimeout(() => fn(...args), ms);
  };
}

function waNum(t) {
  const d = String(t || '').replace(/\D/g, '');
  return d.startsWith('0') ? '62' + d.slice(1) : d;
}

function field(id, label, value, extra) {
  return `<div class="f"><label for="${id}">${esc(label)}</label><input id="${id}" value="${esc(value)}" ${extra || ''}></div>`;
}

function val(id) {
  const el = $(id);
  return el ? String(el.value).trim() : '';
}

function xlsx(nama, rows) {
  const ws = XLSX.utils.aoa_to_sheet(rows);
  const wb = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(wb, ws, 'Data');
  XLSX.writeFile(wb, nama + '.xlsx');
}

function gbr(jenis) {
  return '/img/' + jenis + '?v=' + TAMPIL.imgV;
}

function ic(nama) {
  return `<svg class="ic" viewBox="0 0 24 24" aria-hidden="true">${IK[nama] || ''}</svg>`;
}

// A figure tile; tepi gives the edge colour: '' teal, 'nv' navy, 'bad' red.
function kpi(label, nilai, ikon, tepi) {
  return `<div class="kpi${tepi ? ' ' + tepi : ''}"><div class="l">${esc(label)}</div><div class="v">${esc(nilai)}</div><span class="ki">${ic(ikon)}</span></div>`;
}

function logoHTML(besar) {
  const k = besar ? ' besar' : '';
  if (TAMPIL.adaLogo) return `<img class="logo${k}" src="${esc(gbr('logo'))}" alt="Logo">`;
  return `<span class="logo logo-d${k}">${ic('topi')}</span>`;
}

function bulanIni() {
  if (S && S.hariIni) return S.hariIni.slice(0, 7);
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}`;
}

// ---------------------------------------------------------------- messages

let toastTimer = null;
function toast(msg, err) {
  const t = $('toast');
  t.textContent = msg;
  t.className = 'on' + (err ? ' err' : '');
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => { t.className = ''; }, err ? 6000 : 2600);
}

function pitaGalat() {
  if (!ui.galat) return '';
  return `<div class="pita merah" id="pitaGalat" role="alert"><span class="pita-t">${ic('silang')}${esc(ui.galat)}</span>` +
    `<button class="b s r" data-act="tutup-galat" data-sibuk="diam">Tutup</button></div>`;
}

// Shows a failure as a toast and keeps it in a red band until the user closes it.
// The band is put in place directly, so nothing the user typed is redrawn away.
function galat(pesan) {
  const m = String(pesan || 'Gagal');
  toast(m, true);
  ui.galat = m;
  // The band behind an open dialog is hard to see: the dialog shows the message too.
  if (dlg.open) {
    const db = dlg.querySelector('.db');
    const ada = $('dlgGalat');
    const pita = `<div class="pita merah" id="dlgGalat" role="alert"><span class="pita-t">${esc(m)}</span></div>`;
    if (ada) ada.outerHTML = pita;
    else if (db) db.insertAdjacentHTML('afterbegin', pita);
  }
  const lama = $('pitaGalat');
  if (lama) { lama.outerHTML = pitaGalat(); return; }
  const wadah = $('main') || $('pita-slot');
  if (wadah) wadah.insertAdjacentHTML('afterbegin', pitaGalat());
}

// A success makes earlier failures stale: their toast and band go.
function lupakanGalat() {
  ui.galat = '';
  const t = $('toast');
  if (t.classList.contains('err')) t.className = '';
  const el = $('pitaGalat');
  if (el) el.remove();
}

function fail(e) {
  if (e && e.message !== undefined) galat(e.message);
  else galat(e ? String(e) : 'Gagal');
}

ACT['tutup-galat'] = () => {
  ui.galat = '';
  const el = $('pitaGalat');
  if (el) el.remove();
};

function pitaCadangan() {
  const c = S && S.cadangan;
  if (!c || !c.aktif || !c.basi) return '';
  const lama = c.hari < 0 ? 'belum pernah berhasil sama sekali' : `sudah ${esc(c.hari)} hari tidak berhasil`;
  let saran;
  if (S.user && S.user.role === 'admin') {
    saran = 'Buka Pengaturan → Cadangan Google Drive untuk melihat sebabnya.' +
      (page !== 'pengaturan' ? ' <a href="#pengaturan" data-go="pengaturan">Buka Pengaturan</a>' : '');
  } else saran = 'Beri tahu admin sekolah.';
  return `<div class="pita kuning" id="pitaCadangan">${ic('lonceng')}<span><b>Pencadangan ke Google Drive ${lama}.</b> ` +
    `Data di komputer ini masih utuh, tetapi saat ini <b>belum ada salinan di luar komputer</b>. ` +
    `Kalau komputer rusak atau hilang sekarang, data tidak bisa dikembalikan. ${saran}</span></div>`;
}

// ---------------------------------------------------------------- dialog

const dlg = $('dlg');
let dlgSelesai = null; // resolves the question the dialog is asking, once it closes

dlg.addEventListener('close', () => {
  isiPrint('');
  const f = dlgSelesai;
  dlgSelesai = null;
  if (f) f();
});

function bukaDlg(html) {
  if (dlgSelesai) { const f = dlgSelesai; dlgSelesai = null; f(); }
  dlg.className = '';
  dlg.innerHTML = html;
  kartuTabel(dlg);
  hias(dlg);
  if (!dlg.open) dlg.showModal();
}

function modal(judul, isi, tombol) {
  bukaDlg(`<div class="dh">${esc(judul)}</div><div class="db">${isi}</div>` +
    `<div class="df">${tombol || ''}<button class="b o" data-act="tutup" data-sibuk="diam">Tutup</button></div>`);
}

function tutup() {
  if (dlg.open) dlg.close();
  isiPrint('');
}
ACT.tutup = () => tutup();

function tanyaAlasan({ judul, ringkas = '', label = 'Alasan', minimal = 5 } = {}) {
  return new Promise((selesai) => {
    let hasil;
    bukaDlg(`<div class="dh">${esc(judul)}</div><div class="db">${ringkas}` +
      `<div class="f"><label for="alasan-isi">${esc(label)}</label><textarea id="alasan-isi" rows="3" placeholder="Tulis alasannya, minimal ${minimal} huruf"></textarea></div>` +
      `<div class="red" id="alasan-galat"></div></div>` +
      `<div class="df"><button class="b" id="alasan-ok" disabled>Simpan</button><button class="b o" id="alasan-batal">Batal</button></div>`);
    dlgSelesai = () => selesai(hasil);
    const ta = $('alasan-isi');
    const ok = $('alasan-ok');
    ta.addEventListener('input', () => { ok.disabled = ta.value.trim().length < minimal; });
    ok.addEventListener('click', () => {
      const t = ta.value.trim();
      if (t.length < minimal) { $('alasan-galat').textContent = `Alasan minimal ${minimal} huruf.`; return; }
      hasil = t;
      dlg.close();
    });
    $('alasan-batal').addEventListener('click', () => dlg.close());
    setTimeout(() => ta.focus(), 30);
  });
}

function tanyaYa({ judul, isi = '', tombol = 'Lanjutkan', ketik = '' } = {}) {
  return new Promise((selesai) => {
    let hasil = false;
    const kolom = ketik
      ? `<div class="f ketik"><label for="ya-ketik">Ketik <b>${esc(ketik)}</b> untuk melanjutkan</label><input id="ya-ketik" autocomplete="off" autocapitalize="off" spellcheck="false"></div>`
      : '';
    bukaDlg(`<div class="dh">${esc(judul)}</div><div class="db">${isi}${kolom}</div>` +
      `<div class="df"><button class="b" id="ya-ok"${ketik ? ' disabled' : ''}>${esc(tombol)}</button><button class="b o" id="ya-batal">Batal</button></div>`);
    dlgSelesai = () => selesai(hasil);
    const ok = $('ya-ok');
    const cocok = () => !ketik || val('ya-ketik').toLowerCase() === ketik.toLowerCase();
    if (ketik) {
      const inp = $('ya-ketik');
      inp.addEventListener('input', () => { ok.disabled = !cocok(); });
      setTimeout(() => inp.focus(), 30);
    }
    ok.addEventListener('click', () => {
      if (!cocok()) return;
      hasil = true;
      dlg.close();
    });
    $('ya-batal').addEventListener('click', () => dlg.close());
  });
}

// ---------------------------------------------------------------- printing

function isiPrint(html) {
  const p = $('print');
  p.innerHTML = html || '';
  theadkan(p);
}

// Moves a head row into a table head, so the browser repeats it on every printed page.
function theadkan(root) {
  for (const t of root.querySelectorAll('table')) {
    if (t.tHead || !t.rows.length) continue;
    const r = t.rows[0];
    if (!r.querySelector('th')) continue;
    t.createTHead().appendChild(r);
  }
}

function pasangKertas(k) {
  let el = $('gayaCetak');
  if (!el) {
    el = document.createElement('style');
    el.id = 'gayaCetak';
    document.head.appendChild(el);
  }
  const kt = KERTAS[k] || KERTAS.a4;
  el.textContent = kt.aturan;
  const mm = kt.roll ? panjangRoll(kt.roll) : 0;
  if (mm) el.textContent = kt.aturan.replace('auto', mm + 'mm');
}

// The length in mm of roll paper that the print area needs, or 0 when it is empty.
function panjangRoll({ lebar, tepi }) {
  const p = $('print');
  if (!p.firstChild) return 0;
  const gaya = p.getAttribute('style');
  p.style.cssText = `display:block;position:absolute;left:-10000px;top:0;width:${lebar - 2 * tepi}mm`;
  const px = p.getBoundingClientRect().height;
  if (gaya === null) p.removeAttribute('style');
  else p.setAttribute('style', gaya);
  return Math.ceil((px * 25.4) / 96 + 2 * tepi + 2);
}

ACT.cetak = () => {
  pasangKertas(S && S.settings ? S.settings.kertas : '');
  window.print();
};

// ---------------------------------------------------------------- lists and tables

// Puts the mapped icon before the label of every action button.
function hias(root) {
  for (const b of root.querySelectorAll('button[data-act]')) {
    if (b.querySelector('svg.ic') || b.textContent.trim() === 'hapus') continue;
    const nama = IK_AKSI[b.dataset.act];
    if (nama) b.insertAdjacentHTML('afterbegin', ic(nama));
  }
}

// Lets list tables turn into cards on a phone: each cell learns its column title.
function kartuTabel(main) {
  for (const t of main.querySelectorAll(':scope > .scroll > table, table.kartu-hp')) {
    t.classList.add('resp');
    const rows = [...t.rows];
    if (!rows.length) continue;
    const kepala = rows[0];
    kepala.classList.add('kepala');
    const judul = [];
    for (const c of kepala.cells) for (let i = 0; i < (c.colSpan || 1); i++) judul.push(c.textContent.trim());
    for (const r of rows.slice(1)) {
      let kol = 0;
      for (const c of r.cells) {
        const span = c.colSpan || 1;
        if (span > 1) c.classList.add('full');
        else {
          const j = judul[kol];
          if (j) c.dataset.label = j;
          else {
            c.classList.add('aksi');
            if (!c.children.length && !c.textContent.trim()) c.classList.add('kosong');
          }
        }
        kol += span;
      }
    }
  }
}

// Wires a search field to ui.filter[kunci]; the page is redrawn 200 ms after the last key.
const cariRender = tunda((id) => {
  const lama = $(id);
  const pos = lama && document.activeElement === lama ? lama.selectionStart : null;
  render();
  const baru = $(id);
  if (baru && pos !== null) {
    baru.focus();
    try { baru.setSelectionRange(pos, pos); } catch (e) { /* not a text field */ }
  }
}, 200);

function cariKe(idKolom, kunci) {
  const el = $(idKolom);
  if (!el) return;
  el.addEventListener('input', () => {
    ui.filter[kunci] = el.value;
    cariRender(idKolom);
  });
}

// A date or month field wired to ui.filter[kunci]: each change re-renders at once; a
// cleared field keeps the value held.
function pilihKe(idKolom, kunci, ubah) {
  const el = $(idKolom);
  if (!el) return;
  el.addEventListener('change', () => {
    if (!el.value) return;
    ui.filter[kunci] = ubah ? ubah(el.value) : el.value;
    render();
  });
}

// A date range held in ui.filter: from the first day of this month to today until chosen.
function rentang(k1, k2) {
  const f = ui.filter;
  if (!f[k1]) f[k1] = bulanIni() + '-01';
  if (!f[k2]) f[k2] = (S && S.hariIni) || '';
  return [f[k1], f[k2]];
}

function potong(list, k) {
  return list.slice(0, ui.lim[k] || HAL);
}

function lebih(list, k) {
  const tampil = Math.min(list.length, ui.lim[k] || HAL);
  if (list.length <= tampil) return '';
  return `<div class="lebih"><span class="mute">Menampilkan ${tampil} dari ${list.length}. Gunakan pencarian untuk mempersempit, atau</span> ` +
    `<button class="b s o" data-act="lebih" data-k="${esc(k)}">Tampilkan 200 lagi</button></div>`;
}

ACT.lebih = (_, el) => {
  const k = el.dataset.k;
  ui.lim[k] = (ui.lim[k] || HAL) + HAL;
  const y = window.scrollY;
  render();
  window.scrollTo(0, y);
};

// Amount fields format while typing and keep the caret after the same digit.
function formatJumlah(el, ev) {
  const lama = el.value;
  const pos = el.selectionStart === null ? lama.length : el.selectionStart;
  const digitKiri = (lama.slice(0, pos).match(/\d/g) || []).length;
  // Typed text holds only our own thousands dots, so its digits are the amount; pasted
  // text ("Rp150.000,00") goes through num, which knows about cents.
  const tempel = ev && /^insertFrom/.test(ev.inputType || '');
  const n = tempel ? num(lama) : num(lama.replace(/\D/g, ''));
  const baru = n ? grup(n) : '';
  if (baru === lama) return;
  el.value = baru;
  if (document.activeElement !== el) return;
  let p = 0;
  let d = 0;
  while (p < baru.length && d < digitKiri) {
    if (/\d/.test(baru[p])) d++;
    p++;
  }
  el.setSelectionRange(p, p);
}

document.addEventListener('input', (e) => {
  const t = e.target;
  if (!(t instanceof HTMLInputElement)) return;
  const am = t.classList.contains('am');
  if (am) formatJumlah(t, e);
  if ((am || (t.type === 'checkbox' && t.closest('.items'))) && typeof hitungBayar === 'function') hitungBayar();
});

// ---------------------------------------------------------------- requests

function tandaiSibuk(d) {
  sibuk = Math.max(0, sibuk + d);
  document.body.dataset.sibuk = sibuk > 0 ? '1' : '';
}

// A quiet request (a look in the background) leaves the busy line alone. A GET asks
// the browser to revalidate what it holds (the server tags the snapshot), so an
// unchanged answer costs a bodiless 304. With tag = { lama, baru }, an answer that
// still carries tag.lama gives null without being read; tag.baru gets its tag.
async function api(path, body, { diam = false, tag = null } = {}) {
  const ctl = new AbortController();
  let habis = false;
  const timer = setTimeout(() => { habis = true; ctl.abort(); }, API_BATAS);
  if (!diam) tandaiSibuk(1);
  const init = { signal: ctl.signal, credentials: 'same-origin', cache: body === undefined ? 'no-cache' : 'no-store' };
  if (body !== undefined) {
    init.method = 'POST';
    init.headers = { 'Content-Type': 'application/json' };
    init.body = JSON.stringify(body);
  }
  let r;
  try {
    r = await fetch('/api/' + path, init);
  } catch (e) {
    throw new Error(habis
      ? 'Komputer utama tidak menjawab. Periksa apakah program Pundira di sana masih berjalan.'
      : 'Tidak bisa menghubungi program Pundira di komputer utama. Periksa apakah programnya masih berjalan dan jaringan/Wi-Fi tersambung.');
  } finally {
    clearTimeout(timer);
    if (!diam) tandaiSibuk(-1);
  }
  if (tag && r.ok) {
    tag.baru = r.headers.get('ETag') || '';
    if (tag.lama && tag.baru === tag.lama) return null;
  }
  let data = {};
  let rusak = false;
  try {
    data = JSON.parse(await r.text());
  } catch (e) {
    data = {};
    rusak = true;
  }
  if (!r.ok) {
    if (r.status === 401 && S) {
      S = null;
      boot();
    }
    throw new Error(data && typeof data.error === 'string' && data.error ? data.error : 'Gagal');
  }
  if (rusak) throw new Error('Jawaban dari komputer utama tidak terbaca. Coba lagi.');
  return data;
}

function pakaiTampilan(o) {
  TAMPIL.tema = (o && o.tema) || 'biru';
  TAMPIL.adaLogo = !!(o && o.adaLogo);
  TAMPIL.adaFoto = !!(o && o.adaFoto);
  TAMPIL.imgV = (o && o.imgV) || 0;
  document.body.dataset.tema = TAMPIL.tema;
}

// The snapshot's tag and form as last taken, so a look that finds it unchanged
// leaves S as it is.
let stateTag = { jalur: '', tag: '' };

// Takes the snapshot in the form the page needs. With hanyaBerubah, one that is
// unchanged since the last is not read again; returns whether S was replaced.
async function muat(perluKuitansi, { diam = false, hanyaBerubah = false } = {}) {
  const mau = perluKuitansi === undefined ? HAL_KUITANSI.includes(page) : !!perluKuitansi;
  const jalur = 'state' + (mau ? '' : '?pay=0');
  const tag = { lama: hanyaBerubah && stateTag.jalur === jalur ? stateTag.tag : '', baru: '' };
  const s = await api(jalur, undefined, { diam, tag });
  if (s === null) return false;
  stateTag = { jalur, tag: tag.baru };
  S = s;
  kuitansiAda = Array.isArray(s.payments);
  if (!kuitansiAda) delete S.payments;
  const st = s.settings || {};
  pakaiTampilan({ tema: st.tema, adaLogo: s.adaLogo, adaFoto: s.adaFoto, imgV: st.imgV });
  const idx = { c: {}, s: {}, f: {}, pay: {}, kelasSiswa: {} };
  for (const c of s.classes || []) idx.c[c.id] = c;
  for (const x of s.students || []) {
    idx.s[x.id] = x;
    (idx.kelasSiswa[x.kelasId] = idx.kelasSiswa[x.kelasId] || []).push(x);
  }
  for (const f of s.fees || []) idx.f[f.id] = f;
  if (kuitansiAda) for (const p of s.payments) if (!p.batal) (idx.pay[p.studentId] = idx.pay[p.studentId] || []).push(p);
  IDX = idx;
  return true;
}

async function pastikanKuitansi() {
  if (!kuitansiAda) await muat(true);
}

async function segarkan() {
  await muat();
  render();
}

// ---------------------------------------------------------------- start-up

function tampilPolos(html) {
  menuTerakhir = null;
  $('app').innerHTML = html;
  hias($('app'));
}

async function boot() {
  let st;
  try {
    st = await api('status');
  } catch (e) {
    S = null;
    tampilPolos('<div class="login"><div class="card tengah">Server aplikasi tidak bisa dihubungi. Pastikan program Pundira di komputer utama sedang berjalan.</div></div>');
    return;
  }
  pakaiTampilan(st);
  if (st.perluSetup) {
    S = null;
    tampilPolos(viewSetup());
    return;
  }
  if (!st.user) {
    S = null;
    tampilPolos(viewLogin(st.sekolah));
    setTimeout(() => { const u = $('l-user'); if (u) u.focus(); }, 0);
    return;
  }
  try {
    await muat();
  } catch (e) {
    if (!S) {
      // The snapshot could not be had; say why and let the user try again.
      tampilPolos(`<div class="login"><div class="card tengah"><p>${esc(e.message)}</p>` +
        '<button class="b" data-act="muat-ulang">Muat ulang</button></div></div>');
    }
    return;
  }
  // The page left open by the one who signed out stays only if this user's menu holds it.
  const menu = MENU.filter(([, , hanyaAdmin]) => !hanyaAdmin || (S.user && S.user.role === 'admin'));
  if (MENU.some((m) => m[0] === page) && !menu.some((m) => m[0] === page)) {
    page = menu[0][0];
    try { history.replaceState({ page }, '', '#' + page); } catch (e) { /* history is optional */ }
  }
  render();
}

// ---------------------------------------------------------------- drawing

function menuHTML() {
  const adm = S.user && S.user.role === 'admin';
  const st = S.settings || {};
  let h = `<div class="merek">${logoHTML(false)}<div><b>Pundira</b><span>${esc(st.nama)}</span><span>TA ${esc(st.ta)}</span></div></div>`;
  for (const [k, label, hanyaAdmin, ikon] of MENU) {
    if (hanyaAdmin && !adm) continue;
    h += `<button class="m${k === page ? ' on' : ''}" data-go="${k}">${ic(ikon)}<span>${esc(label)}</span></button>`;
  }
  h += '<div id="gdChip"></div>';
  const u = S.user || {};
  h += `<div class="who"><div><b>${esc(u.nama)}</b> <span>(${esc(u.role)})</span></div>` +
    '<div><a href="#" data-act="sandi">Ganti sandi</a> · <a href="#" data-act="keluar">Keluar</a></div></div>';
  return h;
}

function kartuGagal(e) {
  const pesan = e && e.message !== undefined ? e.message : String(e);
  return '<div class="card gagal-hal"><h3>Halaman ini gagal ditampilkan</h3>' +
    '<p>Data tetap aman. Coba muat ulang halaman; bila masih sama, beri tahu penjual dengan menyebut keterangan di bawah.</p>' +
    `<p class="mono">${esc(page)}: ${esc(pesan)}</p><button class="b" data-act="muat-ulang">Muat ulang</button></div>`;
}

ACT['muat-ulang'] = () => location.reload();

function render() {
  if (!S) return;
  let nav = $('nav');
  let main = $('main');
  if (!nav || !main || menuTerakhir === null) {
    $('app').innerHTML = '<div class="shell"><nav id="nav"></nav><main id="main"></main></div>';
    nav = $('nav');
    main = $('main');
    menuTerakhir = null;
  }
  const menu = menuHTML();
  if (menu !== menuTerakhir) {
    nav.innerHTML = menu;
    menuTerakhir = menu;
  }
  const v = VIEWS[page];
  let isi;
  let jadi = false;
  try {
    if (typeof v !== 'function') throw new Error('halaman belum tersedia');
    isi = v();
    jadi = true;
  } catch (e) {
    console.error(e);
    isi = kartuGagal(e);
  }
  main.innerHTML = pitaGalat() + (jadi ? pitaCadangan() : '') + isi;
  kartuTabel(main);
  hias(main);
  if (jadi && typeof v.setelah === 'function') {
    try { v.setelah(); } catch (e) { console.error(e); }
  }
  if (typeof gdTampil === 'function') {
    try { gdTampil(); } catch (e) { console.error(e); }
  }
}

function halamanDikenal(p) {
  return !!VIEWS[p] || MENU.some((m) => m[0] === p);
}

async function go(p, dariRiwayat) {
  page = p;
  ui.lim = {};
  ui.setKotor = false;
  ui.gbr = {};
  if (!dariRiwayat) {
    try { history.pushState({ page: p }, '', '#' + p); } catch (e) { /* history is optional */ }
  }
  if (HAL_KUITANSI.includes(p) && !kuitansiAda) {
    try { await muat(true); } catch (e) { fail(e); }
  }
  render();
  window.scrollTo(0, 0);
}

// ---------------------------------------------------------------- unsaved input

function adaIsianKotor() {
  if (page === 'pengaturan') return !!ui.setKotor;
  if (page === 'bayar') {
    if (!ui.bayar || !ui.bayar.disentuh || typeof itemsBayar !== 'function') return false;
    return itemsBayar().some((it) => it.jumlah > 0);
  }
  return false;
}

function tanyaTinggalkan() {
  if (page === 'pengaturan') {
    return tanyaYa({
      judul: 'Perubahan pengaturan belum disimpan',
      tombol: 'Tinggalkan tanpa menyimpan',
      isi: '<p>Ada perubahan di Pengaturan yang <b>belum disimpan</b>. Kalau berpindah halaman sekarang, perubahan itu hilang. ' +
        'Tekan <b>Batal</b>, lalu <b>Simpan pengaturan</b> bila ingin menyimpannya.</p>',
    });
  }
  return tanyaYa({
    judul: 'Tinggalkan pembayaran ini?',
    tombol: 'Tinggalkan',
    isi: '<p>Ada nominal yang sudah diketik tetapi <b>belum disimpan</b>. Kalau berpindah halaman sekarang, isian itu hilang.</p>',
  });
}

window.addEventListener('beforeunload', (e) => {
  if (S && adaIsianKotor()) {
    e.preventDefault();
    e.returnValue = '';
  }
});

window.addEventListener('popstate', async (e) => {
  if (!S) return;
  const t = (e.state && e.state.page) || location.hash.replace(/^#/, '') || 'dashboard';
  if (!halamanDikenal(t)) return;
  if (adaIsianKotor() && t !== page) {
    // The browser's back cannot be cancelled: put the current page back first.
    const sini = page;
    try { history.pushState({ page: sini }, '', '#' + sini); } catch (err) { /* optional */ }
    if (!(await tanyaTinggalkan())) return;
    ui.bayar = null;
    await go(t, true);
    try { history.replaceState({ page: t }, '', '#' + t); } catch (err) { /* optional */ }
    return;
  }
  ui.bayar = null;
  go(t, true);
});

// ---------------------------------------------------------------- clicks and keys

document.addEventListener('click', async (e) => {
  const g = e.target.closest('[data-go]');
  if (g) {
    e.preventDefault();
    const p = g.dataset.go;
    if (adaIsianKotor() && p !== page && !(await tanyaTinggalkan())) return;
    if (p === 'bayar') ui.bayar = null;
    go(p);
    return;
  }
  const a = e.target.closest('[data-act]');
  if (!a) return;
  const fn = ACT[a.dataset.act];
  if (typeof fn !== 'function') return;
  if (a.tagName === 'A' || a.tagName === 'BUTTON') e.preventDefault();
  const tombol = a.tagName === 'BUTTON' ? a : null;
  if (tombol && tombol.disabled) return;
  let isiLama = null;
  if (tombol) {
    tombol.disabled = true;
    if (tombol.dataset.sibuk !== 'diam') {
      isiLama = tombol.innerHTML;
      tombol.textContent = 'Menyimpan…';
    }
  }
  try {
    await fn(a.dataset.id !== undefined ? Number(a.dataset.id) : undefined, a);
  } catch (err) {
    console.error(err);
    fail(err);
  } finally {
    if (tombol && tombol.isConnected) {
      tombol.disabled = false;
      if (isiLama !== null) tombol.innerHTML = isiLama;
    }
  }
});

// Forms exist for the browser's Enter key and password manager; the click on their
// submit button (which Enter also makes) is what runs the action.
document.addEventListener('submit', (e) => e.preventDefault());

function dalamIsian(el) {
  return !!el && /^(INPUT|SELECT|TEXTAREA)$/.test(el.tagName);
}

document.addEventListener('keydown', (e) => {
  if (!S) return;
  if (e.key === 'F2') {
    e.preventDefault();
    if (dlg.open) tutup();
    ui.bayar = null;
    go('bayar');
    return;
  }
  if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
    const b = document.querySelector('#main [data-act="bayar-simpan"]');
    if (b && !b.disabled) {
      e.preventDefault();
      b.click();
    }
    return;
  }
  if (e.key === 'Escape' && !dalamIsian(document.activeElement) && page === 'bayar' && ui.bayar && !dlg.open) {
    ui.bayar = null;
    render();
  }
});

// ---------------------------------------------------------------- automatic refresh

function penggunaSibuk() {
  return dlg.open || dalamIsian(document.activeElement) ||
    (page === 'bayar' && !!ui.bayar) || (page === 'pengaturan' && !!ui.setKotor);
}

// Every look revalidates the snapshot: an unchanged one is a bodiless 304 that is not
// read again, and a changed one (a save anywhere, a new day, the Drive backup's
// state) is drawn.
let polling = false;
setInterval(async () => {
  if (!S || polling) return;
  polling = true;
  try {
    if ((await muat(undefined, { diam: true, hanyaBerubah: true })) && !penggunaSibuk()) render();
  } catch (e) {
    // The main computer may be away for a moment; the next look tries again.
  } finally {
    polling = false;
  }
}, POLL);

// ---------------------------------------------------------------- sign-in and set-up

function sampul(isi) {
  const latar = TAMPIL.adaFoto
    ? `linear-gradient(rgba(0,0,0,.05),rgba(0,0,0,.65)),url('${gbr('foto')}')`
    : "url('sekolah.svg')";
  return `<div class="sampul"><div class="sampul-gbr" style="background-image:${latar}">` +
    '<div class="sampul-teks"><b>Administrasi sekolah jadi rapi</b><span>Pembayaran tercatat, kuitansi langsung jadi, tunggakan selalu terpantau.</span></div></div>' +
    `<div class="sampul-isi"><div class="sampul-kol">${isi}<p class="sampul-kaki">Data disimpan di komputer sekolah ini</p></div></div></div>`;
}

function viewLogin(sekolah) {
  return sampul(`${logoHTML(true)}<h1>${esc(sekolah || 'Aplikasi Pundira')}</h1>` +
    '<p class="sub">Aplikasi Pundira · silakan masuk dengan akun Anda</p>' + `<div id="pita-slot">${pitaGalat()}</div>` +
    '<form id="f-login" autocomplete="on">' +
    '<div class="f"><label for="l-user">Nama pengguna</label><input id="l-user" name="username" autocomplete="username" autocapitalize="off" autofocus></div>' +
    '<div class="f"><label for="l-pass">Kata sandi</label><input id="l-pass" name="password" type="password" autocomplete="current-password"></div>' +
    `<button class="b penuh" type="submit" data-act="masuk">${ic('kunci')}Masuk</button></form>`);
}

ACT.masuk = async () => {
  await api('login', { username: val('l-user'), password: $('l-pass').value });
  lupakanGalat();
  await boot();
};

function viewSetup() {
  const d = new Date();
  const y = d.getMonth() >= 6 ? d.getFullYear() : d.getFullYear() - 1;
  return sampul(`${logoHTML(true)}<h1>Selamat datang</h1>` +
    '<p class="sub">Siapkan aplikasi untuk sekolah Anda. Data hanya disimpan di komputer ini.</p>' + `<div id="pita-slot">${pitaGalat()}</div>` +
    '<form id="f-setup" autocomplete="off">' +
    field('s-sekolah', 'Nama sekolah / lembaga', '') +
    field('s-ta', 'Tahun ajaran', `${y}/${y + 1}`) +
    field('s-mulai', 'Bulan pertama tahun ajaran', `${y}-07`, 'type="month"') +
    '<h3>Akun admin</h3>' +
    field('s-nama', 'Nama lengkap', '') +
    field('s-user', 'Nama pengguna', 'admin', 'autocomplete="username" autocapitalize="off"') +
    field('s-pass', 'Kata sandi (min. 8 karakter)', '', 'type="password" autocomplete="new-password"') +
    '<button class="b penuh" type="submit" data-act="setup">Mulai</button></form>');
}

ACT.setup = async () => {
  await api('setup', {
    sekolah: val('s-sekolah'), ta: val('s-ta'), taStart: val('s-mulai'),
    nama: val('s-nama'), username: val('s-user'), password: $('s-pass').value,
  });
  lupakanGalat();
  page = 'pengaturan';
  await boot();
};

ACT.keluar = async () => {
  try { await api('logout', {}); } catch (e) { /* signed out here either way */ }
  S = null;
  ui.bayar = null;
  tutup();
  await boot();
};

// ---------------------------------------------------------------- settings page

function tandaiSetKotor() {
  if (ui.setKotor) return;
  ui.setKotor = true;
  const bar = $('bilah-simpan');
  if (bar) {
    bar.classList.add('kotor');
    bar.querySelector('.ket').textContent = 'Ada perubahan yang belum disimpan.';
  }
}

function pratinjau(k) {
  const g = ui.gbr[k];
  if (g === '-') return '<span class="mute">Akan dihapus saat disimpan</span>';
  if (g) return `<img src="${esc(g)}" alt="">`;
  const ada = k === 'logo' ? TAMPIL.adaLogo : TAMPIL.adaFoto;
  if (ada) return `<img src="${esc(gbr(k))}" alt="">`;
  return `<span class="mute">${k === 'logo' ? 'Belum ada logo' : 'Memakai gambar bawaan'}</span>`;
}

function rowKelas(c) {
  return `<tr data-id="${Number(c.id) || 0}"><td><input class="k-nama" value="${esc(c.nama)}" aria-label="Nama kelas"></td>` +
    `<td><input class="am k-spp" inputmode="numeric" value="${c.spp ? grup(c.spp) : ''}" aria-label="SPP per bulan"></td>` +
    '<td><button class="b s r" data-act="del-row">hapus</button></td></tr>';
}

function rowFee(f) {
  const kls = (S.classes || []).map((c) =>
    `<label class="cek"><input type="checkbox" value="${c.id}"${(f.kelas || []).includes(c.id) ? ' checked' : ''}> ${esc(c.nama)}</label>`).join('');
  return `<tr data-id="${Number(f.id) || 0}"><td><input class="f-nama" value="${esc(f.nama)}" aria-label="Nama"></td>` +
    `<td><input class="am f-tarif" inputmode="numeric" value="${f.tarif ? grup(f.tarif) : ''}" aria-label="Tarif"></td>` +
    `<td class="f-kelas">${kls || '<span class="mute">-</span>'}</td>` +
    '<td><button class="b s r" data-act="del-row">hapus</button></td></tr>';
}

function auditTabel(list) {
  if (!list || !list.length) return '<p class="mute">Belum ada catatan untuk bulan ini.</p>';
  return '<table class="audit"><tbody>' + list.map((a) =>
    `<tr><td class="mute nw">${esc(a.waktu)}</td><td>${esc(a.oleh)}</td><td>${esc(a.aksi)}</td></tr>`).join('') + '</tbody></table>';
}

function kartuPengguna() {
  const rows = (S.users || []).map((u) =>
    `<tr><td>${esc(u.nama)}</td><td>${esc(u.username)}</td><td>${esc(u.role)}</td>` +
    `<td>${u.aktif ? '<span class="tag g">aktif</span>' : '<span class="tag n">nonaktif</span>'}</td>` +
    `<td><button class="b s o" data-act="user-form" data-id="${u.id}">Ubah</button></td></tr>`).join('');
  return `<div class="card" id="kartu-pengguna"><h3>${ic('siswa')}Pengguna</h3><div class="gulir-x"><table class="kartu-hp">` +
    `<thead><tr><th>Nama</th><th>Nama pengguna</th><th>Peran</th><th>Status</th><th></th></tr></thead><tbody>${rows}</tbody></table></div>` +
    '<div class="bar"><button class="b o" data-act="user-form" data-id="0">+ Pengguna</button></div></div>';
}

VIEWS.pengaturan = () => {
  if (!S.user || S.user.role !== 'admin') throw new Error('halaman ini hanya untuk admin');
  const st = S.settings || {};
  const tema = TEMA.some((t) => t[0] === st.tema) ? st.tema : 'biru';
  const kertas = KERTAS[st.kertas] ? st.kertas : 'a4';
  const daftarKertas = Object.entries(KERTAS).map(([k, v]) =>
    `<option value="${k}"${k === kertas ? ' selected' : ''}>${esc(v.label)}</option>`).join('');
  const pilihTema = TEMA.map(([k, label, nv, tl]) =>
    `<label class="tema-o"><input type="radio" name="tema" value="${k}"${k === tema ? ' checked' : ''}>` +
    `<span class="tema-p" style="background:linear-gradient(135deg,${nv},${tl})"></span>${esc(label)}</label>`).join('');
  const gambar = (k, judul, tombol, ket) => `<div><label>${judul}</label><div class="pratinjau" id="pv-${k}">${pratinjau(k)}</div>` +
    `<div class="bar"><button class="b s o" data-act="pilih-gbr" data-k="${k}">${ic('unggah')}${tombol}</button>` +
    `<button class="b s r" data-act="hapus-gbr" data-k="${k}">hapus</button></div><p class="mute kecil">${ket}</p></div>`;

  return '<h1>Pengaturan</h1><p class="sub">Hanya admin yang bisa membuka halaman ini.</p>' +
    '<div id="zona-set">' +
    `<div class="card"><h3>${ic('topi')}Sekolah</h3><div class="grid g2">` +
    field('p-nama', 'Nama sekolah / lembaga', st.nama) +
    field('p-npsn', 'NPSN', st.npsn, 'inputmode="numeric" maxlength="8"') +
    field('p-bend', 'Nama bendahara', st.bendahara) +
    field('p-alamat', 'Alamat', st.alamat) +
    field('p-kota', 'Kota', st.kota) +
    field('p-telp', 'Telepon', st.telp) +
    field('p-rek', 'Info rekening / cara bayar (untuk pesan WA)', st.rekening) +
    `</div><p class="mute">Tahun ajaran ${esc(st.ta)}, mulai ${esc(st.taStart)}. Ganti lewat "Tutup tahun ajaran" di bawah.</p></div>` +
    `<div class="card"><h3>${ic('mata')}Tampilan</h3><div class="grid g3">` +
    gambar('logo', 'Logo sekolah', 'Pilih logo', 'Muncul di menu, halaman masuk, kuitansi, dan kartu SPP.') +
    gambar('foto', 'Foto sekolah (halaman masuk)', 'Pilih foto', 'Foto gedung atau kegiatan sekolah. Otomatis diperkecil.') +
    `<div><div class="f"><label for="p-kertas">Ukuran kertas cetak</label><select id="p-kertas">${daftarKertas}</select></div>` +
    '<p class="mute kecil">Pilih "Struk 80 mm" bila memakai printer struk (printer kasir). Satu kuitansi A4 memakai satu lembar penuh padahal isinya sepertiga halaman.</p>' +
    `<label>Warna tema</label><div class="tema-pilih">${pilihTema}</div><p class="mute kecil">Berlaku untuk semua pengguna setelah disimpan.</p></div>` +
    '</div><input type="file" id="p-file" accept="image/png,image/jpeg,image/webp" hidden></div>' +
    `<div class="card"><h3>${ic('uang')}Kelas dan tarif SPP</h3><div class="gulir-x"><table id="tb-kelas" class="kartu-hp">` +
    `<thead><tr><th>Nama kelas</th><th>SPP per bulan (Rp)</th><th></th></tr></thead><tbody>${(S.classes || []).map(rowKelas).join('')}</tbody></table></div>` +
    '<div class="bar"><button class="b o s" data-act="add-kelas">Kelas</button></div></div>' +
    `<div class="card"><h3>${ic('kuitansi')}Jenis pembayaran lain</h3>` +
    '<p class="mute">Contoh: uang gedung, seragam, buku, kegiatan. "Berlaku untuk" kosong berarti semua kelas.</p><div class="gulir-x"><table id="tb-fee" class="kartu-hp">' +
    `<thead><tr><th>Nama</th><th>Tarif (Rp)</th><th>Berlaku untuk kelas</th><th></th></tr></thead><tbody>${(S.fees || []).map(rowFee).join('')}</tbody></table></div>` +
    '<div class="bar"><button class="b o s" data-act="add-fee">Jenis pembayaran</button></div></div>' +
    `<div class="bilah-simpan${ui.setKotor ? ' kotor' : ''}" id="bilah-simpan"><span class="ket">` +
    (ui.setKotor ? 'Ada perubahan yang belum disimpan.' : 'Tombol ini menyimpan data sekolah, tampilan, kelas &amp; tarif SPP, dan jenis pembayaran lain.') +
    '</span><button class="b t" data-act="set-simpan">Simpan pengaturan</button></div>' +
    '</div>' +
    kartuPengguna() +
    `<div class="card"><h3>${ic('siswa')}Akses dari komputer / HP lain</h3><div id="alamat">Memuat...</div></div>` +
    '<div id="gdBox"></div>' +
    `<div class="card"><h3>${ic('simpan')}Backup data</h3>` +
    '<p class="mute">Aplikasi menyimpan salinan otomatis di folder <b>data/backups</b>. Untuk salinan di luar komputer, aktifkan Cadangan Google Drive di atas, atau unduh backup rutin ke flashdisk.</p>' +
    `<div class="bar"><a href="/api/backup" download class="tanpa-garis" id="unduh-backup"><button class="b o" type="button" tabindex="-1">${ic('unduh')}Unduh backup sekarang</button></a>` +
    '<button class="b r" data-act="pulih">Pulihkan dari file backup</button>' +
    '<input type="file" id="p-pulih" accept=".json,application/json" hidden></div></div>' +
    `<div class="card"><h3>${ic('kalender')}Tutup tahun ajaran</h3>` +
    '<p class="mute">Sisa tunggakan tiap siswa dipindah menjadi "tunggakan tahun lalu", siswa naik kelas, dan penomoran kuitansi mulai baru. Backup otomatis dibuat sebelumnya.</p>' +
    `<button class="b r" data-act="tutup-tahun">Tutup tahun ajaran ${esc(st.ta)}...</button></div>` +
    `<div class="card"><h3>${ic('ceklis')}Catatan aktivitas</h3><div class="bar"><label for="a-bulan">Bulan</label>` +
    `<input type="month" id="a-bulan" value="${esc(ui.auditBulan || bulanIni())}">` +
    '<button class="b o s" data-act="audit-muat" data-sibuk="diam">Tampilkan</button>' +
    '<span class="mute kecil">Catatan lengkap disimpan per bulan di folder data (audit/), tidak ikut terbuang.</span></div>' +
    `<div class="scroll audit-box" id="audit-box">${auditTabel(ui.auditList || (S.audit || []).slice().reverse())}</div></div>`;
};

VIEWS.pengaturan.setelah = () => {
  const zona = $('zona-set');
  zona.addEventListener('input', tandaiSetKotor);
  zona.addEventListener('change', tandaiSetKotor);
  $('p-file').addEventListener('change', async (e) => {
    const f = e.target.files && e.target.files[0];
    if (!f) return;
    const k = ui.gbrK === 'foto' ? 'foto' : 'logo';
    try {
      const url = await kecilkan(f, k === 'logo' ? 320 : 1400, k === 'foto');
      ui.gbr[k] = url;
      $('pv-' + k).innerHTML = pratinjau(k);
      tandaiSetKotor();
      toast('Gambar siap. Klik "Simpan pengaturan" untuk menerapkan.');
    } catch (err) {
      fail(err);
    }
  });
  $('p-pulih').addEventListener('change', async (e) => {
    const inp = e.target;
    const f = inp.files && inp.files[0];
    if (!f) return;
    try {
      const teks = await f.text();
      inp.value = '';
      await pulihkan(teks);
    } catch (err) {
      fail(err);
    }
  });
  fetch('/api/alamat', { cache: 'no-store' }).then((r) => r.json()).then((list) => {
    const el = $('alamat');
    if (!el || !Array.isArray(list)) return;
    el.innerHTML = list.length
      ? '<p>Petugas lain cukup membuka alamat ini di browser (harus terhubung ke jaringan / Wi-Fi yang sama):</p>' +
        list.map((a) => `<div class="alamat">${esc(a)}</div>`).join('')
      : '<p>Komputer ini belum terhubung ke jaringan.</p>';
  }).catch(() => { /* "Memuat..." stays */ });
};

// Scales a picture down in the browser (never up) and encodes it as a data URL.
function kecilkan(file, maks, jpeg) {
  return new Promise((selesai, gagal) => {
    const url = URL.createObjectURL(file);
    const img = new Image();
    img.onload = () => {
      URL.revokeObjectURL(url);
      const skala = Math.min(1, maks / Math.max(img.naturalWidth, img.naturalHeight));
      const c = document.createElement('canvas');
      c.width = Math.max(1, Math.round(img.naturalWidth * skala));
      c.height = Math.max(1, Math.round(img.naturalHeight * skala));
      c.getContext('2d').drawImage(img, 0, 0, c.width, c.height);
      const hasil = jpeg ? c.toDataURL('image/jpeg', 0.82) : c.toDataURL('image/png');
      if (hasil.length > 880000) gagal(new Error('Gambar masih terlalu besar, pilih yang lain'));
      else selesai(hasil);
    };
    img.onerror = () => {
      URL.revokeObjectURL(url);
      gagal(new Error('File gambar tidak bisa dibaca'));
    };
    img.src = url;
  });
}

ACT['pilih-gbr'] = (_, el) => {
  ui.gbrK = el.dataset.k;
  const inp = $('p-file');
  inp.value = '';
  inp.click();
};

ACT['hapus-gbr'] = (_, el) => {
  const k = el.dataset.k === 'foto' ? 'foto' : 'logo';
  ui.gbr[k] = '-';
  $('pv-' + k).innerHTML = pratinjau(k);
  tandaiSetKotor();
};

ACT['add-kelas'] = () => {
  const tb = document.querySelector('#tb-kelas tbody');
  tb.insertAdjacentHTML('beforeend', rowKelas({ id: 0, nama: '', spp: 0 }));
  tandaiSetKotor();
  tb.lastElementChild.querySelector('input').focus();
};

ACT['add-fee'] = () => {
  const tb = document.querySelector('#tb-fee tbody');
  tb.insertAdjacentHTML('beforeend', rowFee({ id: 0, nama: '', tarif: 0, kelas: [] }));
  tandaiSetKotor();
  tb.lastElementChild.querySelector('input').focus();
};

ACT['del-row'] = (_, el) => {
  const tr = el.closest('tr');
  if (tr) tr.remove();
  tandaiSetKotor();
};

function bacaKelas() {
  return [...document.querySelectorAll('#tb-kelas tbody tr')].map((tr) => ({
    id: Number(tr.dataset.id) || 0,
    nama: tr.querySelector('.k-nama').value.trim(),
    spp: num(tr.querySelector('.k-spp').value),
  }));
}

function bacaFee() {
  return [...document.querySelectorAll('#tb-fee tbody tr')].map((tr) => ({
    id: Number(tr.dataset.id) || 0,
    nama: tr.querySelector('.f-nama').value.trim(),
    tarif: num(tr.querySelector('.f-tarif').value),
    kelas: [...tr.querySelectorAll('.f-kelas input:checked')].map((c) => Number(c.value)),
  }));
}

ACT['set-simpan'] = async () => {
  const classes = bacaKelas();
  const fees = bacaFee();
  const ubah = [];
  for (const k of classes) {
    const lama = k.id ? IDX.c[k.id] : null;
    if (lama && lama.spp !== k.spp) {
      ubah.push({ nama: lama.nama, lama: lama.spp, baru: k.spp, siswa: siswaDiKelas(k.id).filter((s) => s.status === 'aktif').length });
    }
  }
  const hapus = (S.classes || []).filter((c) => !classes.some((k) => k.id === c.id));
  if (ubah.length || hapus.length) {
    let isi = '';
    if (ubah.length) {
      isi += '<table class="ringkas kartu-hp"><thead><tr><th>Kelas</th><th class="num">Tarif lama</th><th class="num">Tarif baru</th><th class="num">Siswa terdampak</th></tr></thead><tbody>' +
        ubah.map((u) => {
          const aneh = u.baru > u.lama * 3 || u.baru * 3 < u.lama;
          return `<tr><td>${esc(u.nama)}</td><td class="num">${rp(u.lama)}</td><td class="num"><b${aneh ? ' class="red"' : ''}>${rp(u.baru)}</b></td><td class="num">${u.siswa}</td></tr>`;
        }).join('') +
        '</tbody></table><p class="mute">Tarif berlaku untuk SELURUH bulan tahun ajaran ini, termasuk bulan yang sudah lunas.</p>';
    }
    if (hapus.length) {
      isi += `<div class="pita merah"><span>Kelas berikut akan dihapus: ${hapus.map((c) => `<b>${esc(c.nama)}</b>`).join(', ')}. Kelas yang masih dipakai siswa akan ditolak server.</span></div>`;
    }
    if (!(await tanyaYa({ judul: 'Periksa perubahan tarif', tombol: 'Simpan perubahan', isi }))) return;
  }
  const tema = document.querySelector('input[name="tema"]:checked');
  await api('settings', {
    settings: {
      nama: val('p-nama'), npsn: val('p-npsn'), bendahara: val('p-bend'), alamat: val('p-alamat'),
      kota: val('p-kota'), telp: val('p-telp'), rekening: val('p-rek'),
      tema: tema ? tema.value : 'biru', kertas: val('p-kertas') || 'a4',
      logo: ui.gbr.logo || '', foto: ui.gbr.foto || '',
    },
    classes,
    fees,
  });
  ui.gbr = {};
  ui.setKotor = false;
  await segarkan();
  toast('Pengaturan disimpan');
};

ACT['user-form'] = (id) => {
  const u = id ? (S.users || []).find((x) => x.id === id) : null;
  if (id && !u) throw new Error('Pengguna tidak ditemukan');
  const role = u ? u.role : 'petugas';
  const isi = field('u-nama', 'Nama lengkap', u ? u.nama : '', 'autocomplete="off"') +
    field('u-user', 'Nama pengguna', u ? u.username : '', 'autocomplete="off" autocapitalize="off"') +
    field('u-pass', u ? 'Kata sandi baru (kosongkan jika tidak diganti)' : 'Kata sandi (min. 8 karakter)', '', 'type="password" autocomplete="new-password"') +
    `<div class="f"><label for="u-role">Peran</label><select id="u-role"><option value="petugas"${role === 'petugas' ? ' selected' : ''}>Petugas (input pembayaran &amp; siswa)</option>` +
    `<option value="admin"${role === 'admin' ? ' selected' : ''}>Admin (semua akses)</option></select></div>` +
    `<label class="cek"><input type="checkbox" id="u-aktif"${!u || u.aktif ? ' checked' : ''}> Akun aktif</label>`;
  modal(u ? 'Ubah pengguna' : 'Tambah pengguna', isi, `<button class="b t" data-act="user-simpan" data-id="${u ? u.id : 0}">Simpan</button>`);
  setTimeout(() => { const n = $('u-nama'); if (n) n.focus(); }, 30);
};

ACT['user-simpan'] = async (id) => {
  await api('user', {
    id: id || 0, nama: val('u-nama'), username: val('u-user'), password: $('u-pass').value,
    role: $('u-role').value, aktif: $('u-aktif').checked,
  });
  tutup();
  await muat();
  // Unsaved settings typed on the same page must survive adding a user: then only
  // the users card is redrawn.
  const kartu = $('kartu-pengguna');
  if (page === 'pengaturan' && ui.setKotor && kartu) {
    kartu.outerHTML = kartuPengguna();
    hias($('kartu-pengguna'));
  } else render();
  toast('Pengguna disimpan');
};

ACT.sandi = () => {
  modal('Ganti kata sandi',
    field('s-lama', 'Kata sandi lama', '', 'type="password" autocomplete="current-password"') +
    field('s-baru', 'Kata sandi baru (min. 8 karakter)', '', 'type="password" autocomplete="new-password"'),
    '<button class="b t" data-act="sandi-simpan">Simpan</button>');
  setTimeout(() => { const n = $('s-lama'); if (n) n.focus(); }, 30);
};

ACT['sandi-simpan'] = async () => {
  await api('password', { lama: $('s-lama').value, baru: $('s-baru').value });
  tutup();
  toast('Kata sandi diganti');
};

ACT.pulih = () => {
  const inp = $('p-pulih');
  inp.value = '';
  inp.click();
};

function waktuID(t) {
  const d = new Date(t);
  if (!t || Number.isNaN(d.getTime())) return 'tidak diketahui';
  return d.toLocaleString('id-ID', { day: 'numeric', month: 'long', year: 'numeric', hour: '2-digit', minute: '2-digit' });
}

async function pulihkan(teks) {
  let data;
  try {
    data = JSON.parse(teks);
  } catch (e) {
    throw new Error('Berkas ini bukan JSON yang bisa dibaca. Pilih berkas backup dari aplikasi ini.');
  }
  if (!data || typeof data !== 'object' || !Array.isArray(data.users) || !data.settings || typeof data.settings !== 'object' || !data.settings.ta) {
    throw new Error('Berkas ini bukan backup Aplikasi Pundira (tidak ada data pengguna / tahun ajaran).');
  }
  const nSiswa = Array.isArray(data.students) ? data.students.length : 0;
  const nKw = Array.isArray(data.payments) ? data.payments.length : 0;
  const waktu = waktuID(data.meta && data.meta.diubah);
  await pastikanKuitansi();
  const st = S.settings || {};
  const kwSekarang = (S.payments || []).length;
  const baris = (judul, berkas, kini, tebal) =>
    `<tr><td>${judul}</td><td>${tebal ? `<b>${esc(berkas)}</b>` : esc(berkas)}</td><td>${esc(kini)}</td></tr>`;
  let isi = '<table class="ringkas"><thead><tr><th></th><th>Berkas backup</th><th>Data sekarang</th></tr></thead><tbody>' +
    baris('Tahun ajaran', data.settings.ta, st.ta, true) +
    baris('Sekolah', data.settings.nama || '-', st.nama || '-') +
    baris('Jumlah siswa', nSiswa, (S.students || []).length, true) +
    baris('Jumlah kuitansi', nKw, kwSekarang, true) +
    baris('Disimpan', waktu, '-') +
    '</tbody></table><div class="pita merah"><span><b>Data sekarang akan DIHAPUS dan diganti.</b>';
  if (data.settings.ta !== st.ta) isi += ' Perhatikan: tahun ajaran di berkas <b>berbeda</b> dengan yang sedang berjalan.';
  if (nKw < kwSekarang) isi += ` Berkas ini memuat <b>${kwSekarang - nKw} kuitansi lebih sedikit</b> daripada data sekarang.`;
  isi += '</span></div>';
  if (!(await tanyaYa({ judul: 'Pulihkan data dari berkas backup', tombol: 'Ganti data sekarang', ketik: 'GANTI', isi }))) return;
  await api('restore', data);
  toast('Data dipulihkan');
  S = null;
  await boot();
}

ACT['tutup-tahun'] = () => {
  const st = S.settings || {};
  const [a, b] = String(st.ta || '').split('/').map((x) => parseInt(x, 10));
  const baru = Number.isFinite(a) && Number.isFinite(b) ? `${a + 1}/${b + 1}` : '';
  const m = /^(\d{4})-(\d{2})$/.exec(st.taStart || '');
  const mulai = m ? `${+m[1] + 1}-${m[2]}` : '';
  const kls = S.classes || [];
  const baris = kls.map((c, i) => {
    const next = kls[i + 1] ? kls[i + 1].id : 0;
    const opsi = `<option value="0"${next === 0 ? ' selected' : ''}>Lulus</option>` +
      kls.map((t) => `<option value="${t.id}"${t.id === next ? ' selected' : ''}>${esc(t.nama)}</option>`).join('');
    return `<tr><td>${esc(c.nama)}</td><td>→</td><td><select class="naik" data-kelas="${c.id}" aria-label="Tujuan ${esc(c.nama)}">${opsi}</select></td></tr>`;
  }).join('');
  modal(`Tutup tahun ajaran ${st.ta || ''}`,
    '<p class="red">Tindakan ini tidak bisa dibatalkan dari dalam aplikasi (hanya lewat pemulihan backup). Pastikan semua pembayaran tahun ini sudah diinput.</p>' +
    '<div class="grid g2">' + field('ty-ta', 'Tahun ajaran baru', baru) + field('ty-mulai', 'Bulan pertama', mulai, 'type="month"') + '</div>' +
    `<h3>Naik kelas</h3><table class="naik-tb"><tbody>${baris}</tbody></table>`,
    '<button class="b r" data-act="tutup-tahun-ok">Tutup tahun ajaran</button>');
};

ACT['tutup-tahun-ok'] = async () => {
  const st = S.settings || {};
  const naik = {};
  for (const s of dlg.querySelectorAll('select.naik')) naik[s.dataset.kelas] = Number(s.value);
  const taBaru = val('ty-ta');
  const mulaiBaru = val('ty-mulai');
  const aktif = (S.students || []).filter((s) => s.status === 'aktif');
  let nNaik = 0;
  let nLulus = 0;
  const baris = (S.classes || []).map((c) => {
    const n = siswaDiKelas(c.id).filter((s) => s.status === 'aktif').length;
    const t = naik[String(c.id)] || 0;
    let jadi;
    if (t) {
      nNaik += n;
      const nama = kelas(t);
      jadi = nama === c.nama ? `<span class="red">${esc(nama)} ← periksa lagi, sama dengan kelas asal</span>` : esc(nama);
    } else {
      nLulus += n;
      jadi = '<span class="mute">LULUS</span>';
    }
    return `<tr><td>${esc(c.nama)}</td><td class="num">${n}</td><td>${jadi}</td></tr>`;
  }).join('');
  const bawa = aktif.reduce((a, s) => a + (ring(s.id).total || 0), 0);
  const isi = `<div class="scroll" style="max-height:240px"><table><thead><tr><th>Kelas sekarang</th><th class="num">Siswa</th><th>Menjadi</th></tr></thead><tbody>${baris}</tbody></table></div>` +
    '<table class="ringkas"><tbody>' +
    `<tr><td>Siswa naik kelas</td><td class="num">${nNaik}</td></tr>` +
    `<tr><td>Siswa diluluskan</td><td class="num">${nLulus}</td></tr>` +
    `<tr><td>Tunggakan yang dibawa ke tahun baru</td><td class="num">${rp(bawa)}</td></tr>` +
    `<tr><td>Tahun ajaran baru</td><td><b>${esc(taBaru)}</b> mulai ${esc(mulaiBaru)}</td></tr></tbody></table>` +
    `<div class="pita merah"><span>Seluruh kuitansi tahun ${esc(st.ta)} dipindahkan ke <b>Arsip Tahun Lalu</b> (tetap bisa dicari dan dicetak ulang), dan tindakan ini tidak bisa dibatalkan dari dalam aplikasi.</span></div>`;
  if (!(await tanyaYa({ judul: `Periksa dulu sebelum menutup tahun ${st.ta || ''}`, tombol: 'Tutup tahun ajaran', ketik: 'TUTUP', isi }))) return;
  await api('closeyear', { ta: taBaru, taStart: mulaiBaru, naik });
  tutup();
  ui.filter = {};
  delete ui.arsip;
  await segarkan();
  toast('Tahun ajaran baru dimulai');
};

ACT['audit-muat'] = async () => {
  const bulan = val('a-bulan') || bulanIni();
  const r = await api('audit?bulan=' + encodeURIComponent(bulan));
  ui.auditBulan = bulan;
  ui.auditList = r.entri || [];
  const box = $('audit-box');
  if (box) box.innerHTML = auditTabel(ui.auditList);
  toast(`${ui.auditList.length} catatan pada ${namaBulan(bulan)}`);
};
