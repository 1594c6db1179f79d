// Printing: the print area (#print, the only thing on paper), the paper sizes and
// the page rule of the school's paper setting. A document is put into the print area
// when it is shown; the dialog empties the area when it closes, so the browser's own
// print command never prints a document no longer on screen.
import { S } from './data.js';

export const KERTAS = {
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

const $ = (id) => document.getElementById(id);

export function isiPrint(html) {
  const p = $('print');
  p.innerHTML = html || '';
  theadkan(p);
}

// Moves a head row into a table head, so the browser repeats it on every printed page.
export function theadkan(root) {
  for (const t of root.querySelectorAll('table')) {
    if (t.tHead || !t.rows.length) continue;
    const r = t.rows[0];
    if (!r.querySelector('th')) continue;
    t.createTHead().appendChild(r);
  }
}

// Puts the page rule of paper k in force (A4 when k is unknown).
export function pasangKertas(k) {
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

// Prints what the print area holds on the school's paper.
export function cetak() {
  pasangKertas(S && S.settings ? S.settings.kertas : '');
  window.print();
}

export const aksi = { cetak };
