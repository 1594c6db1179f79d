// Form pieces every page uses: element look-up, labelled fields, reading a field,
// the class choice, and the amount fields that format rupiah while typing.
import { esc, grup, num } from './format.js';
import { S } from './data.js';

export const $ = (id) => document.getElementById(id);

export function field(id, label, value, extra) {
  return `<div class="f"><label for="${id}">${esc(label)}</label><input id="${id}" value="${esc(value)}" ${extra || ''}></div>`;
}

// The element's value trimmed, or empty when there is no such element.
export function val(id) {
  const el = $(id);
  return el ? String(el.value).trim() : '';
}

// A choice of every class (the one of id v chosen); with `semua`, a first option of
// value 0 with that text.
export function pilihKelas(id, v, semua, nama = '') {
  const pilih = Number(v) || 0;
  let h = semua !== undefined ? `<option value="0"${pilih === 0 ? ' selected' : ''}>${esc(semua)}</option>` : '';
  h += ((S && S.classes) || []).map((c) => `<option value="${c.id}"${c.id === pilih ? ' selected' : ''}>${esc(c.nama)}</option>`).join('');
  return `<select id="${id}"${nama ? ` aria-label="${esc(nama)}"` : ''}>${h}</select>`;
}

// Amount fields (class "am") format while typing and keep the caret after the same digit.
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

// One listener for every amount field of every page and dialog. Runs before the
// listeners of the fields' own pages, so they read the formatted amount.
export function pasangJumlah() {
  document.addEventListener('input', (e) => {
    const t = e.target;
    if (t instanceof HTMLInputElement && t.classList.contains('am')) formatJumlah(t, e);
  }, true);
}
