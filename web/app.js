// Pundira browser client: the shell. It starts the client (boot), keeps the frame with
// the menu, draws the page shown and switches pages with the browser history, runs the
// one click handler and the keys, and looks for new data every 8 seconds. Sign-in,
// the first-run set-up, signing out and changing one's password are its own.
//
// Every page is a module of pages/, listed once in HALAMAN below; the shell loads them
// and knows them only by what they export (all optional but view):
//   view()        the page's whole markup, drawn from the snapshot S
//   setelah()     runs once the markup is in place (wires search fields and choices)
//   aksi, ikon    {action key: fn(id, element)} and {action key: icon name}; a control
//                 with data-act runs aksi[key] (data-id, data-k optional)
//   masuk({baru}) the page is about to be shown; baru when the user opened it afresh
//                 (menu, F2, history) rather than another page's action
//   kotor()       the question to ask before leaving, while input is unsaved, else null
//   sibuk()       true while the automatic refresh must not redraw the page
//   tekan(e)      a key pressed while the page is shown (after F2, which is the shell's)
//   setiapGambar() runs after every drawing of any page (menu indicators)
//   lupakan()     forget filters, forms and what was loaded (sign-out, new school year)
// A page imports shared modules (lib/), never another page nor this shell; what pages
// offer each other is their action keys.
import { esc } from './lib/format.js';
import { api, padaSesiHabis } from './lib/api.js';
import { S, lepas, admin, adaKuitansi, lengkap, muatAwal } from './lib/data.js';
import { pakaiTampilan, logoHTML, gbr, TAMPIL } from './lib/tampilan.js';
import { ic, hias, ikonAksi } from './lib/ikon.js';
import { halaman, aturHalaman, pasangNavigasi, muatData } from './lib/nav.js';
import { toast, lupakanGalat, fail, pitaGalat, pitaData, pitaCadangan, pitaIntegritas, aturIntegritas, adaTemuan, jumlahGalat, serverKembali, aksi as aksiPesan } from './lib/pesan.js';
import { dlg, modal, tutup, tanyaYa, aksi as aksiDialog } from './lib/dialog.js';
import { aksi as aksiCetak } from './lib/cetak.js';
import { kartuTabel, pasangDaftar, lupakanBatas, aksi as aksiDaftar } from './lib/daftar.js';
import { $, field, val, pasangJumlah } from './lib/form.js';
import { kartuGagal } from './lib/gagal.js';
import { seimbangkanKpi, lebarIsi } from './lib/kpi.js';

// The menu in display order, and the pages behind it: key, label, administrators
// only, icon, needs the receipt list, module.
const HALAMAN = [
  ['dashboard', 'Dashboard', false, 'dashboard', true, './pages/dashboard.js'],
  ['bayar', 'Terima Pembayaran', false, 'dompet', false, './pages/bayar.js'],
  ['tunggakan', 'Tunggakan', false, 'lonceng', false, './pages/tunggakan.js'],
  ['siswa', 'Data Siswa', false, 'siswa', false, './pages/siswa.js'],
  ['riwayat', 'Riwayat Kuitansi', false, 'kuitansi', true, './pages/riwayat.js'],
  ['setoran', 'Setoran Harian', false, 'laci', true, './pages/setoran.js'],
  ['kas', 'Kas & Pengeluaran', false, 'uang', true, './pages/kas.js'],
  ['tabungan', 'Tabungan Siswa', false, 'celengan', false, './pages/tabungan.js'],
  ['absensi', 'Absensi', false, 'ceklis', false, './pages/absensi.js'],
  ['ppdb', 'Siswa Baru', false, 'daftar', false, './pages/ppdb.js'],
  ['laporan', 'Laporan', false, 'grafik', true, './pages/laporan.js'],
  ['arsip', 'Arsip Tahun Lalu', false, 'kuitansi', false, './pages/arsip.js'],
  ['pengaturan', 'Pengaturan', true, 'gir', false, './pages/pengaturan.js'],
];
// Modules without a page of their own: the Drive backup (its card on the settings
// page, its indicator in the menu).
const BAGIAN = ['./pages/gdrive.js'];

const POLL = 8000; // ms between two looks at the data version

const ACT = {}; // action key -> function, from the toolbox, the shell and every module
const modul = {}; // page key -> its loaded module
const gagalMuat = {}; // page key -> why its module could not be loaded
const bagian = []; // the loaded modules without a page
let menuTerakhir = null; // markup of the menu last drawn; null when no frame stands

function daftarkanAksi(aksi, asal) {
  for (const [k, fn] of Object.entries(aksi || {})) {
    if (ACT[k] && ACT[k] !== fn) console.error(`aksi ${k} dari ${asal} sudah dipakai`);
    ACT[k] = fn;
  }
}

function daftarkan(m, asal) {
  daftarkanAksi(m.aksi, asal);
  if (m.ikon) ikonAksi(m.ikon);
}

// Loads every page module once; a page whose module fails keeps the reason and shows
// the failure card, while every other page works.
let modulDimuat = null;
function sediakanModul() {
  if (!modulDimuat) {
    modulDimuat = Promise.all([
      ...HALAMAN.map(([k, , , , , path]) => import(path).then((m) => {
        modul[k] = m;
        daftarkan(m, k);
      }, (e) => {
        console.error(e);
        gagalMuat[k] = e;
      })),
      ...BAGIAN.map((path) => import(path).then((m) => {
        bagian.push(m);
        daftarkan(m, path);
      }, (e) => console.error(e))),
    ]);
  }
  return modulDimuat;
}

const semuaModul = () => [...Object.values(modul), ...bagian];
const modulKini = () => modul[halaman] || {};
const perluKuitansi = (p) => HALAMAN.some((h) => h[0] === p && h[4]);

function lupakanSemua() {
  for (const m of semuaModul()) {
    if (typeof m.lupakan === 'function') m.lupakan();
  }
}

// ---------------------------------------------------------------- start-up

function tampilPolos(html) {
  menuTerakhir = null;
  $('app').innerHTML = html;
  hias($('app'));
}

export async function boot({ diMasuk = false } = {}) {
  const modulSiap = sediakanModul();
  // The dashboard is drawn first from its own part of the snapshot (a fraction of the
  // whole: what a phone on a weak Wi-Fi waits for), and the whole snapshot with the
  // receipts follows.
  const susulan = halaman === 'dashboard' && !adaKuitansi();
  const muatPertama = () => (susulan ? muatAwal() : muatData());
  // Just signed in: the data is asked for at once, beside the status, rather than one
  // round trip after it.
  const dataAwal = diMasuk ? muatPertama() : null;
  if (dataAwal) dataAwal.catch(() => {});
  let st;
  try {
    st = await api('status');
  } catch (e) {
    lepas();
    tampilPolos('<div class="login"><div class="card tengah">Server aplikasi tidak bisa dihubungi. Pastikan program Pundira di komputer utama sedang berjalan.</div></div>');
    return;
  }
  pakaiTampilan(st);
  aturIntegritas(st.integritas);
  if (st.perluSetup) {
    lepas();
    tampilPolos(viewSetup());
    return;
  }
  if (!st.user) {
    lepas();
    tampilPolos(viewLogin(st.sekolah));
    $('l-user').focus();
    return;
  }
  try {
    await Promise.all([dataAwal || muatPertama(), modulSiap]);
  } catch (e) {
    if (!S) {
      // The snapshot could not be had; say why and let the user try again.
      tampilPolos(`<div class="login"><div class="card tengah"><p>${esc(e.message)}</p>` +
        '<button class="b" data-act="muat-ulang">Muat ulang</button></div></div>');
    }
    return;
  }
  // The page left open by the one who signed out stays only if this user's menu holds it.
  const menu = HALAMAN.filter(([, , hanyaAdmin]) => !hanyaAdmin || admin());
  if (HALAMAN.some((m) => m[0] === halaman) && !menu.some((m) => m[0] === halaman)) {
    aturHalaman(menu[0][0]);
    try { history.replaceState({ page: halaman }, '', '#' + halaman); } catch (e) { /* history is optional */ }
  }
  render();
  if (!lengkap() || (perluKuitansi(halaman) && !adaKuitansi())) susulKuitansi();
}

// The whole snapshot with the receipt list after the first drawing; the refresh
// waits meanwhile, so it does not ask for the same list a second time, and so does a
// page opened meanwhile (see go).
let susul = null;
function susulKuitansi() {
  if (polling) return;
  polling = true;
  susul = (async () => {
    try {
      if (await muatData({ diam: true }) && !penggunaSibuk()) render();
    } catch (e) {
      // The next look of the refresh tries again.
    } finally {
      polling = false;
      susul = null;
    }
  })();
}

// A session the server no longer knows: back to the sign-in page.
padaSesiHabis(() => {
  if (!S) return;
  lepas();
  boot();
});

// ---------------------------------------------------------------- drawing

function menuHTML() {
  const adm = admin();
  const st = S.settings || {};
  let h = `<div class="merek">${logoHTML(false)}<div><b>Pundira</b><span>${esc(st.nama)}</span><span>TA ${esc(st.ta)}</span></div></div>`;
  // On a phone the menu folds behind this button, which names the page shown.
  const kini = HALAMAN.find((x) => x[0] === halaman);
  h += `<button class="menu-hp" data-act="menu-hp" data-sibuk="diam" aria-expanded="false" aria-controls="nav">` +
    `<span class="menu-hp-i" aria-hidden="true"></span><span>Menu</span><b>${esc(kini ? kini[1] : '')}</b></button>`;
  for (const [k, label, hanyaAdmin, ikon] of HALAMAN) {
    if (hanyaAdmin && !adm) continue;
    h += `<button class="m${k === halaman ? ' on' : ''}" data-go="${k}">${ic(ikon)}<span>${esc(label)}</span></button>`;
  }
  h += '<div id="gdChip"></div>';
  const u = S.user || {};
  h += `<div class="who"><div><b>${esc(u.nama)}</b> <span>(${esc(u.role)})</span></div>` +
    '<div><a href="#" data-act="sandi">Ganti sandi</a> · <a href="#" data-act="keluar">Keluar</a></div></div>';
  return h;
}

let kaliGambar = 0; // how many times a page was drawn (see go)

function render() {
  if (!S) return;
  kaliGambar++;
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
  const m = modulKini();
  let isi;
  let jadi = false;
  try {
    if (gagalMuat[halaman]) throw gagalMuat[halaman];
    if (typeof m.view !== 'function') throw new Error('halaman belum tersedia');
    isi = m.view();
    jadi = true;
  } catch (e) {
    console.error(e);
    isi = kartuGagal(halaman, e);
  }
  const lebar = lebarIsi(main);
  main.innerHTML = pitaGalat() + pitaIntegritas() + (jadi ? pitaData() + pitaCadangan() : '') + isi;
  kartuTabel(main);
  seimbangkanKpi(main, lebar);
  hias(main);
  pasangDaftar(main);
  if (jadi && typeof m.setelah === 'function') {
    try { m.setelah(); } catch (e) { console.error(e); }
  }
  for (const x of semuaModul()) {
    if (typeof x.setiapGambar !== 'function') continue;
    try { x.setiapGambar(); } catch (e) { console.error(e); }
  }
}

function halamanDikenal(p) {
  return HALAMAN.some((m) => m[0] === p);
}

// Switches to page p; baru when the user opened it (menu, F2, history), dariRiwayat
// when the browser's history did.
async function go(p, { baru = false, dariRiwayat = false } = {}) {
  // A failure belongs to the page it happened on.
  if (p !== halaman) lupakanGalat();
  lipatMenu();
  aturHalaman(p);
  lupakanBatas();
  const m = modulKini();
  if (typeof m.masuk === 'function') m.masuk({ baru });
  if (!dariRiwayat) {
    try { history.pushState({ page: p }, '', '#' + p); } catch (e) { /* history is optional */ }
  }
  const kurang = () => !lengkap() || (perluKuitansi(p) && !adaKuitansi());
  const digambar = kaliGambar;
  if (kurang() && susul) await susul;
  if (kurang()) {
    try { await muatData(); } catch (e) { fail(e); }
  }
  // While the data came, the user may have gone on to another page, or the refresh
  // may have drawn this one and the user begun working on it: drawing it again now
  // would take the field they type in, or a save under way, from under their hands.
  if (halaman !== p) return;
  if (kaliGambar !== digambar && penggunaSibuk()) return;
  render();
  window.scrollTo(0, 0);
}

// The phone's menu folds again (a page was chosen).
function lipatMenu() {
  const nav = $('nav');
  if (!nav) return;
  nav.classList.remove('buka');
  const b = nav.querySelector('.menu-hp');
  if (b) b.setAttribute('aria-expanded', 'false');
}

// Starts over after the whole data was replaced (a restore): everything kept is dropped.
async function mulaiUlang() {
  lepas();
  lupakanSemua();
  tutup();
  await boot();
}

pasangNavigasi({ render, go, kuitansi: perluKuitansi, lupakan: lupakanSemua, mulaiUlang });

// ---------------------------------------------------------------- unsaved input

// The question to ask before leaving the page, while it holds unsaved input.
function pertanyaanKotor() {
  const m = modulKini();
  return S && typeof m.kotor === 'function' ? m.kotor() : null;
}

window.addEventListener('beforeunload', (e) => {
  if (pertanyaanKotor()) {
    e.preventDefault();
    e.returnValue = '';
  }
});

window.addEventListener('popstate', async (e) => {
  if (!S) return;
  const t = (e.state && e.state.page) || location.hash.replace(/^#/, '') || 'dashboard';
  if (!halamanDikenal(t)) return;
  const tanya = t !== halaman ? pertanyaanKotor() : null;
  if (tanya) {
    // The browser's back cannot be cancelled: put the current page back first.
    const sini = halaman;
    try { history.pushState({ page: sini }, '', '#' + sini); } catch (err) { /* optional */ }
    if (!(await tanyaYa(tanya))) return;
    await go(t, { baru: true, dariRiwayat: true });
    try { history.replaceState({ page: t }, '', '#' + t); } catch (err) { /* optional */ }
    return;
  }
  go(t, { baru: true, dariRiwayat: true });
});

// ---------------------------------------------------------------- clicks and keys

document.addEventListener('click', async (e) => {
  const g = e.target.closest('[data-go]');
  if (g) {
    e.preventDefault();
    const p = g.dataset.go;
    const tanya = p !== halaman ? pertanyaanKotor() : null;
    if (tanya && !(await tanyaYa(tanya))) return;
    go(p, { baru: true });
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
  const galatSebelum = jumlahGalat();
  try {
    await fn(a.dataset.id !== undefined ? Number(a.dataset.id) : undefined, a);
    // An action that went through makes an earlier failure stale.
    if (jumlahGalat() === galatSebelum) lupakanGalat({ toast: false });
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

document.addEventListener('keydown', async (e) => {
  if (!S) return;
  if (e.key === 'F2') {
    e.preventDefault();
    // F2 opens an empty desk, so input not saved asks first, as leaving by the menu does.
    const tanya = pertanyaanKotor();
    if (tanya && !(await tanyaYa(tanya))) return;
    if (dlg.open) tutup();
    go('bayar', { baru: true });
    return;
  }
  const m = modulKini();
  if (typeof m.tekan === 'function') m.tekan(e);
});

pasangJumlah();

// ---------------------------------------------------------------- automatic refresh

function dalamIsian(el) {
  return !!el && /^(INPUT|SELECT|TEXTAREA)$/.test(el.tagName);
}

// Whether a redraw now would pull something from under the user's hands.
function penggunaSibuk() {
  const m = modulKini();
  return dlg.open || dalamIsian(document.activeElement) || (typeof m.sibuk === 'function' && !!m.sibuk());
}

// Every look revalidates the snapshot held: an unchanged one is a bodiless 304 that is
// not read again, and a changed one (a save anywhere, a new day, the Drive backup's
// state) is drawn.
let polling = false;
setInterval(async () => {
  if (!S || polling) return;
  polling = true;
  try {
    const berubah = await muatData({ diam: true, hanyaBerubah: true });
    // Answered: a band saying the main computer could not be reached goes by itself.
    serverKembali();
    if (berubah && !penggunaSibuk()) render();
    // A finding shown to this administrator may have been accepted by another one.
    if (adaTemuan()) aturIntegritas((await api('status', undefined, { diam: true })).integritas);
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
  return `<div class="sampul"><aside class="sampul-gbr" style="background-image:${latar}">` +
    '<div class="sampul-teks"><b>Administrasi sekolah jadi rapi</b><span>Pembayaran tercatat, kuitansi langsung jadi, tunggakan selalu terpantau.</span></div></aside>' +
    `<main class="sampul-isi"><div class="sampul-kol">${isi}<p class="sampul-kaki">Data disimpan di komputer sekolah ini</p></div></main></div>`;
}

function viewLogin(sekolah) {
  return sampul(`${logoHTML(true)}<h1>${esc(sekolah || 'Aplikasi Pundira')}</h1>` +
    '<p class="sub">Aplikasi Pundira · silakan masuk dengan akun Anda</p>' + `<div id="pita-slot">${pitaGalat()}</div>` +
    '<form id="f-login" autocomplete="on">' +
    '<div class="f"><label for="l-user">Nama pengguna</label><input id="l-user" name="username" autocomplete="username" autocapitalize="off" autofocus></div>' +
    '<div class="f"><label for="l-pass">Kata sandi</label><input id="l-pass" name="password" type="password" autocomplete="current-password"></div>' +
    `<button class="b penuh" type="submit" data-act="masuk">${ic('kunci')}Masuk</button></form>`);
}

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

daftarkanAksi({
  ...aksiPesan,
  ...aksiDialog,
  ...aksiCetak,
  ...aksiDaftar,
  'muat-ulang': () => location.reload(),
  'menu-hp': (_, el) => {
    const buka = $('nav').classList.toggle('buka');
    el.setAttribute('aria-expanded', String(buka));
  },

  masuk: async () => {
    await api('login', { username: val('l-user'), password: $('l-pass').value });
    lupakanGalat();
    await boot({ diMasuk: true });
  },

  setup: async () => {
    await api('setup', {
      sekolah: val('s-sekolah'), ta: val('s-ta'), taStart: val('s-mulai'),
      nama: val('s-nama'), username: val('s-user'), password: $('s-pass').value,
    });
    lupakanGalat();
    aturHalaman('pengaturan');
    await boot();
  },

  keluar: async () => {
    try { await api('logout', {}); } catch (e) { /* signed out here either way */ }
    await mulaiUlang();
  },

  sandi: () => {
    modal('Ganti kata sandi',
      field('s-lama', 'Kata sandi lama', '', 'type="password" autocomplete="current-password"') +
      field('s-baru', 'Kata sandi baru (min. 8 karakter)', '', 'type="password" autocomplete="new-password"'),
      '<button class="b t" data-act="sandi-simpan">Simpan</button>', { fokus: 's-lama' });
  },

  'sandi-simpan': async () => {
    await api('password', { lama: $('s-lama').value, baru: $('s-baru').value });
    tutup();
    toast('Kata sandi diganti');
  },
}, 'app.js');

ikonAksi({ cetak: 'cetak', tutup: 'silang', 'sandi-simpan': 'simpan' });
