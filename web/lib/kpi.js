// The figure tiles at the top of the overview pages. A figure of any length stays
// whole: the tile's value wraps rather than running under its neighbour.
import { esc } from './format.js';
import { ic } from './ikon.js';

// A figure tile; tepi gives the edge colour: '' teal, 'nv' navy, 'bad' red.
export function kpi(label, nilai, ikon, tepi) {
  return `<div class="kpi${tepi ? ' ' + tepi : ''}"><div class="l">${esc(label)}</div><div class="v">${esc(nilai)}</div><span class="ki">${ic(ikon)}</span></div>`;
}
