// The figure tiles at the top of the overview pages. A figure of any length stays
// whole: every column of the row is at least as wide as its longest figure needs, so
// the tiles grow (and wrap to fewer per row) rather than cut a total of nine or more
// digits off under their neighbours. The rows are balanced: seven tiles that fit five
// to a row stand four and three, never five and two.
import { esc } from './format.js';
import { ic } from './ikon.js';

// A row of tiles, each [label, figure, icon, edge]; the edge colour is '' teal, 'nv'
// navy, 'bad' red.
export function kpis(ubin) {
  const panjang = Math.max(0, ...ubin.map(([, nilai]) => String(nilai).length));
  return `<div class="grid kpis" style="--kpi-v:${panjang}">` + ubin.map(([label, nilai, ikon, tepi]) =>
    `<div class="kpi${tepi ? ' ' + tepi : ''}"><div class="l">${esc(label)}</div><div class="v">${esc(nilai)}</div>` +
    `<span class="ki">${ic(ikon)}</span></div>`).join('') + '</div>';
}

// The least width of a tile for its row's longest figure (as the style sheet has it).
function lebarMin(el) {
  const v = Number(el.style.getPropertyValue('--kpi-v')) || 0;
  return Math.max(150, v * 12.5 + 30);
}

let gulirLebar = -1; // the width of the page's scroll bar, px: measured once

function lebarGulir() {
  if (gulirLebar < 0) {
    const d = document.createElement('div');
    d.style.cssText = 'position:absolute;top:-200px;width:100px;height:100px;overflow:scroll';
    document.body.append(d);
    gulirLebar = d.offsetWidth - d.clientWidth;
    d.remove();
  }
  return gulirLebar;
}

// The width the content of el will have, read before new markup is put into it: while
// the page on screen is laid out, reading it costs nothing, where reading it after the
// new markup is in would lay the whole page out twice. A page with no scroll bar now
// may get one with the new content, so its width is counted as taken.
export function lebarIsi(el) {
  const gaya = getComputedStyle(el);
  const adaGulir = document.documentElement.scrollHeight > document.documentElement.clientHeight;
  return el.clientWidth - parseFloat(gaya.paddingLeft) - parseFloat(gaya.paddingRight) - (adaGulir ? 0 : lebarGulir());
}

// Sets the columns of every row of tiles under root: as many rows as the width needs,
// and the tiles spread evenly over them. lebar, when given, is the width of root's
// content (lebarIsi, read before root was filled), which the rows standing directly in
// root take.
export function seimbangkanKpi(root = document, lebar = 0) {
  for (const el of root.querySelectorAll('.kpis')) {
    const n = el.children.length;
    const w = lebar > 0 && el.parentElement === root ? lebar : el.clientWidth;
    if (!n || !w) continue;
    const celah = 12;
    const muat = Math.max(1, Math.floor((w + celah) / (lebarMin(el) + celah)));
    const baris = Math.ceil(n / muat);
    const kolom = Math.ceil(n / baris);
    el.style.gridTemplateColumns = `repeat(${kolom}, minmax(0, 1fr))`;
  }
}

let tunggu = null;
window.addEventListener('resize', () => {
  cancelAnimationFrame(tunggu);
  tunggu = requestAnimationFrame(() => seimbangkanKpi());
});
