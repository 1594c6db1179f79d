// The one dialog the client shows (#dlg), with its three uses: a document or form
// (`modal`), a reason (`tanyaAlasan`) and a confirmation (`tanyaYa`). Whenever it
// closes, by a button or the Escape key, the print area is emptied.
import { esc } from './format.js';
import { hias } from './ikon.js';
import { kartuTabel } from './daftar.js';
import { isiPrint } from './cetak.js';
import { $, val } from './form.js';

export const dlg = document.getElementById('dlg');
let dlgSelesai = null; // resolves the question the dialog is asking, once it closes

dlg.addEventListener('close', () => {
  isiPrint('');
  const f = dlgSelesai;
  dlgSelesai = null;
  if (f) f();
});

// Fills the dialog and opens it; the field of id `fokus` gets the focus at once, so
// nothing typed right after the dialog opens (a fast hand, a barcode scanner) is lost.
function bukaDlg(html, { fokus = '', lebar = false } = {}) {
  if (dlgSelesai) { const f = dlgSelesai; dlgSelesai = null; f(); }
  dlg.className = lebar ? 'lebar' : '';
  dlg.innerHTML = html;
  kartuTabel(dlg);
  hias(dlg);
  if (!dlg.open) dlg.showModal();
  const el = fokus ? $(fokus) : null;
  if (el) el.focus();
}

// Opens the dialog with a title, a body and extra footer buttons before "Tutup".
export function modal(judul, isi, tombol, opsi) {
  bukaDlg(`<div class="dh">${esc(judul)}</div><div class="db">${isi}</div>` +
    `<div class="df">${tombol || ''}<button class="b o" data-act="tutup" data-sibuk="diam">Tutup</button></div>`, opsi);
}

// Shows a printable document in the dialog with "Cetak" and puts it into the print area.
export function cetakModal(judul, html) {
  modal(judul, html, '<button class="b" data-act="cetak">Cetak</button>');
  isiPrint(html);
}

export function tutup() {
  if (dlg.open) dlg.close();
  isiPrint('');
}

// Asks for a reason; resolves to the trimmed text, or nothing when cancelled.
export function tanyaAlasan({ judul, ringkas = '', label = 'Alasan', minimal = 5 } = {}) {
  return new Promise((selesai) => {
    let hasil;
    bukaDlg(`<div class="dh">${esc(judul)}</div><div class="db">${ringkas}` +
      `<div class="f"><label for="alasan-isi">${esc(label)}</label><textarea id="alasan-isi" rows="3" placeholder="Tulis alasannya, minimal ${minimal} huruf"></textarea></div>` +
      '<div class="red" id="alasan-galat"></div></div>' +
      '<div class="df"><button class="b" id="alasan-ok" disabled>Simpan</button><button class="b o" id="alasan-batal">Batal</button></div>',
    { fokus: 'alasan-isi' });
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
  });
}

// Asks for a confirmation, with a typed word when `ketik` is given; resolves to yes or no.
export function tanyaYa({ judul, isi = '', tombol = 'Lanjutkan', ketik = '' } = {}) {
  return new Promise((selesai) => {
    let hasil = false;
    const kolom = ketik
      ? `<div class="f ketik"><label for="ya-ketik">Ketik <b>${esc(ketik)}</b> untuk melanjutkan</label><input id="ya-ketik" autocomplete="off" autocapitalize="off" spellcheck="false"></div>`
      : '';
    bukaDlg(`<div class="dh">${esc(judul)}</div><div class="db">${isi}${kolom}</div>` +
      `<div class="df"><button class="b" id="ya-ok"${ketik ? ' disabled' : ''}>${esc(tombol)}</button><button class="b o" id="ya-batal">Batal</button></div>`,
    { fokus: ketik ? 'ya-ketik' : '' });
    dlgSelesai = () => selesai(hasil);
    const ok = $('ya-ok');
    const cocok = () => !ketik || val('ya-ketik').toLowerCase() === ketik.toLowerCase();
    if (ketik) $('ya-ketik').addEventListener('input', () => { ok.disabled = !cocok(); });
    ok.addEventListener('click', () => {
      if (!cocok()) return;
      hasil = true;
      dlg.close();
    });
    $('ya-batal').addEventListener('click', () => dlg.close());
  });
}

export const aksi = { tutup: () => tutup() };
