// Parts of the printed documents with a border (cash book, daily closing, savings and
// admission proofs, attendance recap): the school's letterhead, the signature places
// and the document's class, which is small and tight on receipt paper.
import { esc, tglPanjang } from './format.js';
import { S } from './data.js';

export const TITIK_TTD = '(..............................)';

// The centred head of a bordered document: school, address and city, the title line.
export function kopBk(judul) {
  const st = S.settings || {};
  const alamat = [st.alamat, st.kota].filter((x) => x).join(', ');
  return `<div class="tengah"><div style="font-size:16px"><b>${esc(st.nama)}</b></div>` +
    (alamat ? `<div>${esc(alamat)}</div>` : '') + `<div><b>${esc(judul)}</b></div></div>`;
}

// Two signature places side by side without frames; each is a list of lines (already
// escaped), with room for the signature before the last one.
export function ttdBk(kiri, kanan) {
  const kol = (baris) => '<td class="tengah" style="width:50%">' +
    baris.slice(0, -1).map((b) => `<div>${b}</div>`).join('') + '<br><br><br>' + `<div>${baris[baris.length - 1]}</div></td>`;
  return `<table class="ttd" style="margin-top:28px;width:100%"><tbody><tr>${kol(kiri)}${kol(kanan)}</tr></tbody></table>`;
}

// The head of school's place "Mengetahui, Kepala Sekolah" on the left with the name
// and NIP from the settings (the dotted line while none is set), and `kanan` (lines
// as ttdBk takes them: room for the signature before the last) on the right.
export function ttdKepsek(kanan) {
  const st = S.settings || {};
  const kiri = ['Mengetahui,', 'Kepala Sekolah', st.kepsek ? `(${esc(st.kepsek)})` : TITIK_TTD];
  if (st.nipKepsek) kiri.push(`NIP. ${esc(st.nipKepsek)}`);
  const kol = (baris, ruang) => '<td class="tengah" style="width:50%">' +
    baris.slice(0, ruang).map((b) => `<div>${b}</div>`).join('') + '<br><br><br>' +
    baris.slice(ruang).map((b) => `<div>${b}</div>`).join('') + '</td>';
  return `<table class="ttd" style="margin-top:28px;width:100%"><tbody><tr>${kol(kiri, 2)}${kol(kanan, kanan.length - 1)}</tr></tbody></table>`;
}

// Two signature boxes, each [role, name]; no name gives the dotted line.
export function kotakTtd(kiri, kanan) {
  const kol = ([peran, nama]) => [esc(peran), nama ? `(${esc(nama)})` : TITIK_TTD];
  return ttdBk(kol(kiri), kol(kanan));
}

// A bordered document printed on receipt paper is drawn small and tight to fit.
export function kelasBk() {
  return /^struk/.test((S.settings || {}).kertas || '') ? 'bk sempit' : 'bk';
}

// "City, 7 Maret 2025" of today, for the signature place.
export function tempatTanggal() {
  const st = S.settings || {};
  return esc((st.kota ? st.kota + ', ' : '') + tglPanjang(S.hariIni));
}

// One row of a two-column document table: a title cell and its (already escaped) value.
export function barisDok(judul, isi) {
  return `<tr><th>${esc(judul)}</th><td>${isi}</td></tr>`;
}
