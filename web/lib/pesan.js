// Telling the user what happened: the toast at the bottom, the red error band that
// stays until closed (errors about money must not vanish with a toast), the red band
// naming a problem in the data file, and the yellow band warning that the Drive
// backup has been failing.
import { esc } from './format.js';
import { ic } from './ikon.js';
import { S, admin } from './data.js';
import { halaman } from './nav.js';
import { dlg } from './dialog.js';
import { $ } from './form.js';

let toastTimer = null;
let pesanGalat = ''; // the message of the red band, until it is closed

export function toast(msg, err) {
  const t = $('toast');
  t.textContent = msg;
  t.className = 'on' + (err ? ' err' : '');
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => { t.className = ''; }, err ? 6000 : 2600);
}

export function pitaGalat() {
  if (!pesanGalat) return '';
  return `<div class="pita merah" id="pitaGalat" role="alert"><span class="pita-t">${ic('silang')}${esc(pesanGalat)}</span>` +
    '<button class="b s r" data-act="tutup-galat" data-sibuk="diam">Tutup</button></div>';
}

// Shows a failure as a toast and keeps it in a red band until the user closes it.
// The band is put in place directly, so nothing the user typed is redrawn away.
export function galat(pesan) {
  const m = String(pesan || 'Gagal');
  toast(m, true);
  pesanGalat = m;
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
export function lupakanGalat() {
  pesanGalat = '';
  const t = $('toast');
  if (t.classList.contains('err')) t.className = '';
  const el = $('pitaGalat');
  if (el) el.remove();
}

export function fail(e) {
  if (e && e.message !== undefined) galat(e.message);
  else galat(e ? String(e) : 'Gagal');
}

// What the restore check found in the data in use, for an administrator: the school
// keeps working, but somebody should look at the file.
export function pitaData() {
  const m = S && S.peringatanData;
  if (!m || !admin()) return '';
  return `<div class="pita merah" id="pitaData" role="alert"><span class="pita-t">${ic('silang')}` +
    `<span><b>Isi data tidak sah:</b> ${esc(m)}. Aplikasi tetap berjalan; periksa data ini, ` +
    'atau pulihkan backup yang benar.</span></span></div>';
}

export function pitaCadangan() {
  const c = S && S.cadangan;
  if (!c || !c.aktif || !c.basi) return '';
  const lama = c.hari < 0 ? 'belum pernah berhasil sama sekali' : `sudah ${esc(c.hari)} hari tidak berhasil`;
  let saran;
  if (admin()) {
    saran = 'Buka Pengaturan → Cadangan Google Drive untuk melihat sebabnya.' +
      (halaman !== 'pengaturan' ? ' <a href="#pengaturan" data-go="pengaturan">Buka Pengaturan</a>' : '');
  } else saran = 'Beri tahu admin sekolah.';
  return `<div class="pita kuning" id="pitaCadangan">${ic('lonceng')}<span><b>Pencadangan ke Google Drive ${lama}.</b> ` +
    'Data di komputer ini masih utuh, tetapi saat ini <b>belum ada salinan di luar komputer</b>. ' +
    `Kalau komputer rusak atau hilang sekarang, data tidak bisa dikembalikan. ${saran}</span></div>`;
}

export const aksi = {
  'tutup-galat': () => {
    pesanGalat = '';
    const el = $('pitaGalat');
    if (el) el.remove();
  },
};
