// The figure tiles at the top of the overview pages. A figure of any length stays
// whole: every column of the row is at least as wide as its longest figure needs, so
// the tiles grow (and wrap to fewer per row) rather than cut a total of nine or more
// digits off under their neighbours.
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
