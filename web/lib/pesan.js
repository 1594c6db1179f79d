// Telling the user what happened: the toast at the bottom, the red error band, the red
// band naming a problem in the data file, the yellow band warning that the Drive
// backup has been failing, and the administrator's red band saying that data.json was
// changed outside the program.
//
// A failure is shown in one place only: in the open dialog when there is one, in a
// slot of the page the action names (the payment desk's footer, beside its button),
// or else in the red band at the top of the page (errors about money must not
// vanish with a toast). The band goes at the next action that succeeds, when the
// page changes, or when closed; a band saying the main computer could not be reached
// also goes by itself once the server answers again.
import { esc, waktuID } from './format.js';
import { ic } from './ikon.js';
import { S, admin } from './data.js';
import { halaman } from './nav.js';
import { dlg, tanyaYa } from './dialog.js';
import { $ } from './form.js';
import { api } from './api.js';

let toastTimer = null;
let pesanGalat = ''; // the message of the red band, until it goes
let galatJaringan = false; // whether the failure shown is the server being away
let nomor = 0; // failures shown so far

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

// How many failures have been shown: an action that ends without raising one may
// clear the band (see the shell's click handler).
export function jumlahGalat() {
  return nomor;
}

// Shows a failure in its one place. `tempat`: the id of an element of the page that
// shows it instead of the band (it is emptied when the failure goes); `jaringan`:
// the failure is that the main computer could not be reached.
export function galat(pesan, { tempat = '', jaringan = false } = {}) {
  const m = String(pesan || 'Gagal');
  nomor++;
  galatJaringan = jaringan;
  const t = $('toast');
  if (t && t.classList.contains('err')) t.className = '';
  if (dlg.open) {
    const db = dlg.querySelector('.db');
    const ada = $('dlgGalat');
    const pita = `<div class="pita merah" id="dlgGalat" role="alert"><span class="pita-t">${esc(m)}</span></div>`;
    if (ada) ada.outerHTML = pita;
    else if (db) db.insertAdjacentHTML('afterbegin', pita);
    return;
  }
  const slot = tempat ? $(tempat) : null;
  if (slot) {
    hapusPita();
    slot.innerHTML = `<span class="pita-t" role="alert">${ic('silang')}${esc(m)}</span>`;
    slot.classList.add('on');
    return;
  }
  pesanGalat = m;
  const lama = $('pitaGalat');
  if (lama) { lama.outerHTML = pitaGalat(); return; }
  const wadah = $('main') || $('pita-slot');
  if (wadah) wadah.insertAdjacentHTML('afterbegin', pitaGalat());
}

function hapusPita() {
  pesanGalat = '';
  const el = $('pitaGalat');
  if (el) el.remove();
}

// A success, or another page: the failures shown go. `toast: false` leaves a warning
// toast standing: an action that ends by warning with one (nothing ticked) did not
// fail, yet its warning must be seen.
export function lupakanGalat({ toast: jugaToast = true } = {}) {
  hapusPita();
  galatJaringan = false;
  const t = $('toast');
  if (jugaToast && t && t.classList.contains('err')) t.className = '';
  const d = $('dlgGalat');
  if (d) d.remove();
  for (const el of document.querySelectorAll('.galat-slot.on')) {
    el.classList.remove('on');
    el.innerHTML = '';
  }
}

// The server answered again: a failure that said it could not be reached goes.
export function serverKembali() {
  if (galatJaringan) lupakanGalat();
}

export function fail(e, opsi = {}) {
  const jaringan = !!(e && e.jaringan);
  if (e && e.message !== undefined) galat(e.message, { jaringan, ...opsi });
  else galat(e ? String(e) : 'Gagal', { jaringan, ...opsi });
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

// The finding of the chain of saves, as the last status answer gave it (only
// administrators receive one): {ok, pesan, sejak}.
let integritas = null;

export function pitaIntegritas() {
  if (!integritas || integritas.ok || !admin()) return '';
  return `<div class="pita merah lipat" id="pitaIntegritas" role="alert">${ic('silang')}<span class="pita-t">` +
    `<b>${esc(integritas.pesan)}.</b> Ditemukan saat program dimulai, ${esc(waktuID(integritas.sejak))}. ` +
    'Periksa data terakhir (pembayaran, kas, tabungan) dengan bukti di tangan; setelah yakin, tandai sudah diperiksa.</span>' +
    '<button class="b s r" data-act="terima-integritas">Saya sudah memeriksa</button></div>';
}

export function adaTemuan() {
  return !!integritas;
}

// Takes the integritas of a status answer; the band is redrawn in place when it changed.
export function aturIntegritas(g) {
  const baru = g && !g.ok ? g : null;
  if (JSON.stringify(baru) === JSON.stringify(integritas)) return;
  integritas = baru;
  const lama = $('pitaIntegritas');
  const html = pitaIntegritas();
  if (lama) lama.outerHTML = html;
  else if (html && $('main')) {
    const galat = $('pitaGalat');
    if (galat) galat.insertAdjacentHTML('afterend', html);
    else $('main').insertAdjacentHTML('afterbegin', html);
  }
}

export const aksi = {
  'terima-integritas': async () => {
    const ya = await tanyaYa({
      judul: 'Tandai sudah diperiksa?',
      isi: `<p>${esc(integritas ? integritas.pesan : '')}.</p><p>Tanda ini dicatat atas nama Anda di log audit, dan peringatan ini hilang untuk semua admin.</p>`,
      tombol: 'Saya sudah memeriksa',
    });
    if (!ya) return;
    try {
      await api('integritas/terima', {});
    } catch (e) {
      fail(e);
      return;
    }
    aturIntegritas(null);
    toast('Temuan ditandai sudah diperiksa');
  },
  'tutup-galat': () => hapusPita(),
};
