// The Drive backup card of the settings page (slot gdBox) and the Drive indicator in
// the menu (slot gdChip), with the conflict review, the list of backups and restoring
// from one. Everything shown comes from the last status record `GD` of
// /api/gdrive/status; every Drive action answers with a fresh one.
import { esc, BULAN } from '../lib/format.js';
import { api } from '../lib/api.js';
import { S, admin } from '../lib/data.js';
import { ic, hias } from '../lib/ikon.js';
import { mulaiUlang } from '../lib/nav.js';
import { toast, galat, fail, pitaCadangan } from '../lib/pesan.js';
import { dlg, modal, tutup, tanyaYa } from '../lib/dialog.js';
import { kartuTabel } from '../lib/daftar.js';
import { $ } from '../lib/form.js';

let GD = null; // the last status record, or null before the first answer and after a restore
let gdPemilik = ''; // the user GD was fetched for: another sign-in fetches anew
let gdKonfTampil = ''; // key of the last conflict whose review opened by itself
let gdMinta = false; // a status request is on its way
let gdFiles = []; // the backups listed in the history dialog

// The Drive mark: three bands of a triangle in Google's colours.
const GD_TANDA = '<svg class="gd-g" viewBox="0 0 24 24" aria-hidden="true">' +
  '<path fill="#0f9d58" d="M8.5 3.2 2 14.5l3.5 6 6.5-11.3z"/>' +
  '<path fill="#4285f4" d="M5.5 20.5h13l3.5-6H9z"/>' +
  '<path fill="#f4b400" d="M8.5 3.2h7l6.5 11.3h-7z"/></svg>';

// Schedule setting -> the phrase of the card's explanation and the option text.
const GD_JEDA = [
  ['cepat', 'sekitar 20 detik setelah ada perubahan', 'Cepat: ±20 detik setelah ada perubahan (disarankan)'],
  ['normal', 'sekitar 2–3 menit setelah ada perubahan', 'Normal: ±2–3 menit setelah ada perubahan'],
  ['hemat', 'paling sering tiap 30 menit', 'Hemat kuota internet: paling sering tiap 30 menit'],
  ['harian', 'sekali sehari', 'Sekali sehari'],
  ['manual', 'hanya saat tombol Cadangkan sekarang ditekan', 'Manual: hanya saat tombol Cadangkan sekarang ditekan'],
];

// Google only sends a sign-in back to the main computer's own loopback address.
function lokalHost() {
  const h = location.hostname;
  return h === 'localhost' || h === '127.0.0.1' || h === '[::1]' || h === '::1';
}

function gdWaktu(t) {
  if (!t) return null;
  const d = new Date(t);
  return Number.isNaN(d.getTime()) ? null : d;
}

function tglJam(t) {
  if (!t) return '–';
  const d = gdWaktu(t);
  if (!d) return String(t);
  return d.toLocaleString('id-ID', { day: '2-digit', month: 'short', year: 'numeric', hour: '2-digit', minute: '2-digit' });
}

function waktuRelatif(t) {
  const d = gdWaktu(t);
  if (!d) return '';
  const detik = (Date.now() - d.getTime()) / 1000;
  if (detik < 60) return 'baru saja';
  if (detik < 3600) return Math.round(detik / 60) + ' menit lalu';
  const jam = d.toLocaleTimeString('id-ID', { hour: '2-digit', minute: '2-digit' });
  const sama = (a, b) => a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
  if (sama(d, new Date())) return 'hari ini ' + jam;
  if (sama(d, new Date(Date.now() - 86400000))) return 'kemarin ' + jam;
  return d.toLocaleDateString('id-ID', { day: '2-digit', month: 'short' }) + ' ' + jam;
}

function gdKB(bytes) {
  return Math.max(1, Math.round((Number(bytes) || 0) / 1024)) + ' KB';
}

function gdPemilikKini() {
  return S && S.user ? String(S.user.id) + ':' + S.user.role : '';
}

// Asks for the status now (the regular look comes every 20 seconds).
export async function gdRefresh() {
  if (!S || gdMinta) return;
  gdMinta = true;
  try {
    const st = await api('gdrive/status', undefined, { diam: true });
    if (S) {
      gdTerima(st);
      gdTampil();
    }
  } catch (e) {
    // The old status stays; the next round asks again.
  } finally {
    gdMinta = false;
  }
}

// ---------------------------------------------------------------- indicator

// The menu chip; none while the Drive backup cannot be offered (no Google keys).
function gdChip() {
  const g = GD;
  if (!g.siap) return '';
  const a = admin();
  const tombol = (act, teks, judul) =>
    `<button data-act="${act}" data-sibuk="diam"${judul ? ` title="${esc(judul)}"` : ''}>${esc(teks)}</button>`;
  let gaya;
  let judul;
  let baris;
  let aksi = '';
  let tanda = GD_TANDA;
  const k = g.konflik;
  const err = g.lastError || '';
  if (!g.terhubung) {
    gaya = 'warn';
    judul = 'Google Drive belum terhubung';
    baris = a ? '<a href="#pengaturan" data-go="pengaturan">Hubungkan</a>' : 'cadangan online belum aktif';
  } else if (k) {
    gaya = 'err';
    judul = k.awal ? 'Ada cadangan di Drive' : k.alasan === 'data-lain' ? 'Cadangan dari komputer lain' : 'Data di Drive lebih baru';
    baris = 'cadangan ditahan';
    if (a) aksi = tombol('gd-konflik', 'Tinjau');
  } else if (g.running) {
    gaya = 'run';
    judul = 'Mengirim cadangan…';
    baris = esc(g.email);
    tanda = '<span class="gd-spin"></span>';
  } else if (err) {
    const izin = err.includes('belum dicentang');
    const ulang = izin || err.includes('Hubungkan ulang');
    gaya = 'err';
    judul = izin ? 'Izin Drive belum dicentang' : ulang ? 'Akses Google terputus' : 'Cadangan gagal';
    baris = ulang ? 'hubungkan ulang di Pengaturan' : 'dicoba lagi otomatis';
    if (!ulang) aksi = tombol('gd-now', 'Coba lagi');
    else if (a) aksi = '<button data-go="pengaturan">Buka</button>';
  } else if (g.pending) {
    gaya = 'warn';
    judul = 'Ada perubahan belum dicadangkan';
    const bagian = [];
    if (g.jeda === 'manual') bagian.push('mode manual');
    if (g.lastOK) bagian.push('terakhir ' + waktuRelatif(g.lastOK));
    baris = esc(bagian.join(' · '));
    aksi = tombol('gd-now', 'Cadangkan');
  } else {
    gaya = 'ok';
    judul = g.lastOK ? 'Tercadang ' + waktuRelatif(g.lastOK) : 'Terhubung';
    baris = esc(g.email);
    aksi = tombol('gd-now', '↻', 'Kirim cadangan sekarang');
  }
  let info = '';
  if (g.terhubung) {
    const t = ['Google Drive: ' + (g.email || ''), 'Folder: ' + (g.folder || ''), 'Cadangan terakhir: ' + (g.lastOK ? tglJam(g.lastOK) : '-')];
    if (err) t.push('Kesalahan: ' + err);
    info = ` title="${esc(t.join('\n'))}"`;
  }
  return `<div class="gdc ${gaya}"${info}><span class="gdc-i">${tanda}</span>` +
    `<div class="gdc-t"><b>${esc(judul)}</b><small>${baris}</small></div>${aksi}</div>`;
}

// ---------------------------------------------------------------- settings card

// "1 Des 2026" from the date at the start of an RFC 3339 time.
function tglPendek(t) {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(String(t || ''));
  if (!m || +m[2] < 1 || +m[2] > 12) return String(t || '');
  return `${+m[3]} ${BULAN[+m[2] - 1].slice(0, 3)} ${m[1]}`;
}

// The last restore test of the newest backup: proven, or in red what failed.
function gdUjiBaris(g) {
  if (g.ujiJalan) return '<div class="mute gd-uji">Menguji pemulihan cadangan terakhir…</div>';
  const u = g.uji;
  if (!u) return '';
  return u.ok
    ? `<div class="gd-uji ok">✓ Cadangan terakhir diuji bisa dipulihkan · ${esc(tglPendek(u.waktu))}</div>`
    : `<div class="gd-uji red">⚠ Uji pemulihan gagal · ${esc(tglPendek(u.waktu))}: ${esc(u.pesan)}</div>`;
}

function gdKartu() {
  const g = GD;
  const a = admin();
  const jeda = GD_JEDA.some((j) => j[0] === g.jeda) ? g.jeda : 'cepat';
  const frasa = GD_JEDA.find((j) => j[0] === jeda)[1];
  let h = `<div class="card gd-kartu"><h3>${ic('awan')}Cadangan Google Drive</h3>` +
    `<p class="mute">Cadangan dikirim ke Google Drive milik Anda <b>${esc(frasa)}</b>` +
    (jeda !== 'manual' ? ', dan dicoba ulang bila internet putus' : '') +
    '. Satu file per hari, 30 hari terakhir disimpan. Aplikasi hanya bisa mengakses file cadangan buatannya sendiri, bukan file lain di Drive Anda.</p>';
  if (!g.siap) {
    return h + `<div class="pita kuning gd-tanpa-kunci">${ic('lonceng')}<span>Cadangan online ke Google Drive memerlukan kunci Google yang dipasang oleh teknisi; ` +
      'sementara itu cadangan lokal di komputer ini tetap berjalan otomatis.</span></div></div>';
  }
  const k = g.konflik;
  if (!g.terhubung) {
    h += `<div class="gd-st">${GD_TANDA}<div><b>Belum terhubung</b><div class="mute">Klik "Hubungkan Google Drive", login dengan akun Google sekolah, lalu ` +
      '<b>centang izin Google Drive</b> dan klik Lanjutkan.</div></div></div>';
  } else {
    h += `<div class="gd-st ${g.lastError ? 'err' : 'ok'}">${GD_TANDA}<div class="gd-st-t">` +
      `<div><b>Terhubung: ${esc(g.email || 'akun Google')}</b></div>` +
      `<div>Cadangan terakhir: <b>${g.lastOK ? esc(tglJam(g.lastOK)) : 'belum ada'}</b>` +
      (g.lastSize > 0 ? ` <span class="mute">(${gdKB(g.lastSize)})</span>` : '') +
      (g.pending && !k ? ' <span class="tag y">ada perubahan belum dicadangkan</span>' : '') + '</div>' +
      `<div class="mute">Folder di Google Drive: <b>${esc(g.folder)}</b></div>` + gdUjiBaris(g) +
      (g.lastError ? `<div class="red">⚠ ${esc(g.lastError)}</div>` : '') + '</div></div>';
  }
  if (k) {
    const sebab = k.awal ? 'Di Google Drive sudah ada cadangan'
      : k.alasan === 'data-lain' ? 'Cadangan terakhir di Drive berasal dari komputer / data lain'
        : 'Data di Google Drive lebih baru daripada di komputer ini';
    h += `<div class="pita merah">${ic('lonceng')}<span><b>Cadangan otomatis ditahan.</b> ${sebab} ` +
      `(${esc(k.pc || '-')}, ${esc(tglJam(k.diubah))}). ` +
      (a ? '<a href="#" data-act="gd-konflik">Tinjau dan pilih</a>' : 'Minta admin meninjaunya.') + '</span></div>';
  }
  if (a) {
    const pilihan = GD_JEDA.map(([v, , teks]) => `<option value="${v}"${v === jeda ? ' selected' : ''}>${esc(teks)}</option>`).join('');
    h += `<div class="f gd-jeda"><label for="gdJeda">Jeda cadangan otomatis</label><select id="gdJeda">${pilihan}</select></div>` +
      '<p class="mute kecil">Pilih Manual atau Sekali sehari bila komputer jarang tersambung internet.</p>';
  }
  let bar = '';
  if (g.terhubung) {
    if (!k) {
      bar += g.running ? '<button class="b" data-act="gd-now" disabled>Mengirim…</button>'
        : '<button class="b" data-act="gd-now" data-sibuk="diam">Cadangkan sekarang</button>';
    }
    if (a) bar += '<button class="b o" data-act="gd-riwayat" data-sibuk="diam">Riwayat &amp; pulihkan</button>';
    if (a && g.lastOK) {
      bar += g.ujiJalan ? '<button class="b o" data-act="gd-uji" disabled>Menguji…</button>'
        : '<button class="b o" data-act="gd-uji" data-sibuk="diam">Uji pemulihan</button>';
    }
  }
  if (a) {
    if (lokalHost()) {
      bar += `<button class="b${g.terhubung ? ' o' : ''}" data-act="gd-login" data-sibuk="diam">${GD_TANDA}` +
        `${g.terhubung ? 'Ganti akun Google' : 'Hubungkan Google Drive'}</button>`;
    } else {
      const alamat = 'http://localhost:' + (location.port || '8080');
      bar += `<span class="tag y gd-lan">Buka aplikasi di komputer utama (${esc(alamat)}) untuk menghubungkan akun Google</span>`;
    }
    if (g.terhubung) bar += '<button class="b r" data-act="gd-putus" data-sibuk="diam">Putuskan</button>';
  }
  if (bar) h += `<div class="bar">${bar}</div>`;
  return h + '</div>';
}

// ---------------------------------------------------------------- drawing

let gdKartuLama = ''; // markup last put in gdBox, so a refresh leaves an open choice alone

// Keeps a status answer. The backup freshness of the snapshot follows it, so the
// warning band goes as soon as a backup succeeds, not only when the data changes next;
// a snapshot loaded later brings its own.
function gdTerima(st) {
  GD = st;
  gdPemilik = gdPemilikKini();
  if (S) gdSelaraskanPita();
}

function gdSelaraskanPita() {
  const baru = { aktif: !!GD.terhubung, basi: !!GD.basi, hari: GD.umurHari };
  if (GD.lastOK) baru.lastOK = GD.lastOK;
  const lama = S.cadangan || {};
  if (lama.aktif === baru.aktif && lama.basi === baru.basi && lama.hari === baru.hari && lama.lastOK === baru.lastOK) return;
  S.cadangan = baru;
  const main = $('main');
  if (!main || main.querySelector(':scope > .gagal-hal')) return;
  const pita = pitaCadangan();
  const ada = $('pitaCadangan');
  if (ada) {
    if (pita) ada.outerHTML = pita;
    else ada.remove();
  } else if (pita) {
    const galatPita = $('pitaGalat');
    if (galatPita) galatPita.insertAdjacentHTML('afterend', pita);
    else main.insertAdjacentHTML('afterbegin', pita);
  }
}

export function setiapGambar() {
  gdTampil();
}

function gdTampil(paksa) {
  if (!S) return;
  if (GD && gdPemilik !== gdPemilikKini()) GD = null;
  if (!GD) {
    gdRefresh();
    return;
  }
  const chip = $('gdChip');
  if (chip) {
    const h = gdChip();
    if (chip.dataset.gd !== h) {
      chip.innerHTML = h;
      chip.dataset.gd = h;
    }
  }
  const box = $('gdBox');
  if (box) {
    const h = gdKartu();
    if (paksa || !box.firstChild || h !== gdKartuLama) {
      box.innerHTML = h;
      hias(box);
      gdKartuLama = h;
      const jeda = $('gdJeda');
      if (jeda) jeda.addEventListener('change', () => ubahJeda(jeda));
    }
  }
  const k = GD.konflik;
  if (k && admin() && k.kunci !== gdKonfTampil && !dlg.open) {
    gdKonfTampil = k.kunci;
    setTimeout(() => {
      if (S && GD && GD.konflik && !dlg.open) gdKonflik();
    }, 300);
  }
}

setInterval(() => {
  if (S && document.visibilityState === 'visible') gdRefresh();
}, 20000);
setInterval(() => {
  if (S && GD && (GD.running || GD.ujiJalan)) gdRefresh();
}, 3000);

// ---------------------------------------------------------------- dialogs

function gdKonflik() {
  if (!GD || !GD.konflik) return;
  const k = GD.konflik;
  const l = GD.lokal || {};
  const jelas = k.awal
    ? `Di Google Drive akun <b>${esc(GD.email)}</b> sudah ada cadangan. Kalau ini <b>komputer baru</b> atau aplikasi baru dipasang ulang, ` +
      'pilih <b>Pulihkan dari Google Drive</b> supaya data di komputer ini sama dengan cadangan terakhir.'
    : k.alasan === 'data-lain'
      ? `Cadangan terakhir di Drive berasal dari <b>data / komputer lain</b> (${esc(k.pc || '-')}). ` +
        'Kemungkinan ada dua komputer yang memakai akun Google yang sama dengan data berbeda.'
      : 'Cadangan di Drive <b>lebih baru</b> daripada data di komputer ini. Kemungkinan data di komputer ini adalah salinan lama (misalnya dari flashdisk).';
  const sorot = (ya) => (ya ? ' class="cy"' : '');
  const isi = `<div class="pita kuning">${ic('lonceng')}<span>${jelas} Cadangan otomatis <b>dihentikan sementara</b> supaya tidak ada data yang tertimpa.</span></div>` +
    '<table class="gd-banding"><thead><tr><th></th><th>Komputer ini</th><th>Google Drive (terbaru)</th></tr></thead><tbody>' +
    `<tr><td>Komputer</td><td>${esc(l.pc || '-')}</td><td>${esc(k.pc || '-')}</td></tr>` +
    `<tr><td>Terakhir diubah</td><td>${esc(tglJam(l.diubah))}</td><td${sorot(String(k.diubah || '') > String(l.diubah || ''))}>${esc(tglJam(k.diubah))}</td></tr>` +
    `<tr><td>Siswa aktif</td><td>${esc(l.n || 0)}</td><td${sorot((k.n || 0) > (l.n || 0))}>${esc(k.n || 0)}</td></tr>` +
    `<tr><td>Kode data</td><td class="mute">${esc(l.id || '-')} · rev ${esc(l.rev || 0)}</td><td class="mute">${esc(k.id || '-')} · rev ${esc(k.rev || 0)}</td></tr>` +
    '</tbody></table>' +
    '<div class="grid g2 gd-dua"><div class="gd-pilih"><div class="jd">Pulihkan dari Google Drive</div>' +
    '<div>Data komputer ini diganti dengan cadangan di Drive. Data lama tetap disimpan di folder data/backups. Pengguna lain perlu masuk lagi.</div></div>' +
    '<div class="gd-pilih"><div class="jd">Lanjutkan cadangan komputer ini</div>' +
    `<div>Data komputer ini dikirim sebagai cadangan tersendiri. Cadangan dari ${esc(k.pc || 'komputer lain')} di Drive <b>tidak dihapus</b>.</div></div></div>`;
  modal(k.awal ? 'Ditemukan cadangan di Google Drive' : 'Cadangan otomatis ditahan', isi,
    '<button class="b o" data-act="gd-lanjut">Lanjutkan cadangan komputer ini</button>' +
    `<button class="b r" data-act="gd-pulih" data-f="${esc(k.fileId)}" data-sibuk="diam">Pulihkan dari Google Drive</button>`, { lebar: true });
}

async function gdRiwayat() {
  modal('Riwayat cadangan di Google Drive', '<div id="gdRiwayat"><p class="mute">Memuat daftar…</p></div>', '', { lebar: true });
  let isi;
  try {
    // The count of this computer is asked for now, beside the list: the last regular
    // status may be 20 seconds old, and the choice of what to restore rests on it.
    const [r, st] = await Promise.all([api('gdrive/daftar'), api('gdrive/status', undefined, { diam: true }).catch(() => null)]);
    if (st && S) gdTerima(st);
    gdFiles = Array.isArray(r.files) ? r.files : [];
    if (!gdFiles.length) isi = '<p class="mute">Belum ada cadangan di Google Drive.</p>';
    else {
      const l = (GD && GD.lokal) || {};
      const baris = gdFiles.map((f) =>
        `<tr><td class="nw">${esc(tglJam(f.diubah))}</td><td>${esc(f.pc || '-')}</td><td class="num">${esc(f.n || 0)}</td>` +
        `<td class="num">${gdKB(f.size)}</td><td>${f.milikIni ? '<span class="tag g">data komputer ini</span>' : '<span class="tag y">data lain</span>'}</td>` +
        `<td><button class="b s o" data-act="gd-pulih" data-f="${esc(f.id)}" data-sibuk="diam">Pulihkan</button></td></tr>`).join('');
      isi = '<div class="scroll gd-riwayat"><table class="kartu-hp"><thead><tr><th>Tanggal data</th><th>Komputer</th><th class="num">Siswa</th>' +
        `<th class="num">Ukuran</th><th>Asal</th><th></th></tr></thead><tbody>${baris}</tbody></table></div>` +
        `<p class="mute">Data komputer ini: ${esc(l.n || 0)} siswa aktif, terakhir diubah ${esc(tglJam(l.diubah))}.</p>`;
    }
  } catch (e) {
    isi = `<div class="pita merah"><span>${esc(e.message)}</span></div>`;
  }
  const wadah = $('gdRiwayat');
  if (!wadah || !dlg.open) return; // closed, or replaced by another dialog meanwhile
  wadah.innerHTML = isi;
  kartuTabel(wadah);
  hias(wadah);
}

// The whole data of this computer is replaced, so the word is typed, not clicked.
async function gdPulihkan(fileId, d) {
  const teks = d ? `cadangan dari ${d.pc || '-'} (${tglJam(d.diubah)}, ${d.n || 0} siswa aktif)` : 'cadangan ini';
  const ya = await tanyaYa({
    judul: 'Pulihkan dari Google Drive',
    tombol: 'Pulihkan',
    ketik: 'PULIHKAN',
    isi: `<p><b>Pulihkan ${esc(teks)} ke komputer ini?</b></p>` +
      '<div class="pita merah"><span>Semua data di komputer ini sekarang akan DIGANTI. Salinannya tetap disimpan di folder data/backups. ' +
      'Setelah itu pengguna lain masuk lagi dengan akun dari cadangan; Anda tetap masuk bila akun admin Anda ada di cadangan.</span></div>',
  });
  if (!ya) return;
  modal('Memulihkan…', '<p>Mengunduh dan memulihkan cadangan dari Google Drive. Tunggu sebentar…</p>');
  let r;
  try {
    r = await api('gdrive/pulihkan', { fileId });
  } catch (e) {
    tutup();
    fail(e);
    return;
  }
  GD = null;
  // The server signs the one who restored in again when the restored data still
  // holds their admin account; everybody else signs in again.
  const lanjut = r.tetapMasuk
    ? '<p class="mute">Anda tetap masuk dengan akun Anda dari cadangan. Pengguna lain perlu masuk lagi; akun dan kata sandi mengikuti data dari cadangan.</p>'
    : '<p class="mute">Silakan masuk lagi. Akun dan kata sandi mengikuti data dari cadangan.</p>';
  modal('Data dipulihkan',
    `<p>Data <b>${esc(r.sekolah)}</b> (${esc(r.siswa)} siswa aktif) berhasil dipulihkan dari Google Drive.</p>` + lanjut,
    `<button class="b" data-act="gd-masuk" data-sibuk="diam">${r.tetapMasuk ? 'Lanjutkan' : 'Masuk lagi'}</button>`);
}

// ---------------------------------------------------------------- actions

async function ubahJeda(el) {
  try {
    gdTerima(await api('gdrive/jeda', { jeda: el.value }));
    toast('Jeda cadangan disimpan');
    gdTampil();
  } catch (err) {
    fail(err);
    if (GD) gdTampil(true); // the list shows the choice in force again
  }
}

// A sign-out forgets the status; the next sign-in fetches its own.
export function lupakan() {
  GD = null;
}

export const aksi = {
  'gd-now': async (_, el) => {
    if (el) el.disabled = true;
    if (GD) {
      GD.running = true;
      gdTampil();
    }
    try {
      gdTerima(await api('gdrive/backup', {}));
      toast('Cadangan terkirim ke Google Drive');
    } catch (e) {
      galat('Cadangan gagal: ' + e.message);
    }
    gdRefresh();
  },

  'gd-login': () => {
    location.href = '/api/gdrive/login';
  },

  'gd-putus': async () => {
    const ya = await tanyaYa({
      judul: 'Putuskan Google Drive?',
      tombol: 'Putuskan',
      isi: '<p>Cadangan otomatis berhenti. File cadangan yang sudah ada di Drive tidak dihapus.</p>',
    });
    if (!ya) return;
    gdTerima(await api('gdrive/disconnect', {}));
    toast('Google Drive diputus');
    gdTampil();
  },

  'gd-konflik': () => gdKonflik(),

  'gd-lanjut': async () => {
    gdTerima(await api('gdrive/lanjut', {}));
    tutup();
    toast('Cadangan komputer ini dilanjutkan');
    gdTampil();
  },

  'gd-pulih': (_, el) => {
    const id = el.dataset.f;
    const f = gdFiles.find((x) => x.id === id);
    const k = GD && GD.konflik;
    const d = f || (k && k.fileId === id ? k : null);
    return gdPulihkan(id, d);
  },

  'gd-riwayat': () => gdRiwayat(),

  // The test runs in the background; the card shows its result when it ends.
  'gd-uji': async () => {
    try {
      await api('gdrive/uji', {});
    } catch (e) {
      fail(e);
      return;
    }
    toast('Uji pemulihan berjalan; hasilnya tampil di kartu ini');
    if (GD) {
      GD.ujiJalan = true;
      gdTampil(true);
    }
  },

  // After a restore the data is another: sign in again.
  'gd-masuk': () => mulaiUlang(),
};

export const ikon = { 'gd-uji': 'centang', 'gd-now': 'awan', 'gd-lanjut': 'awan', 'gd-riwayat': 'kuitansi', 'gd-pulih': 'unduh' };
