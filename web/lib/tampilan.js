// The look of the client: the theme, whether a logo and a school photo are stored, and
// the image version that makes browsers fetch a replaced picture. Filled from the
// status answer before sign-in and from every snapshot after it.
import { esc } from './format.js';
import { ic } from './ikon.js';

// Theme key, label, navy and teal (the settings page shows them as swatches).
export const TEMA = [
  ['biru', 'Biru', '#1f3a5f', '#1b8175'],
  ['merah', 'Merah', '#7a1f1f', '#c0392b'],
  ['hijau', 'Hijau', '#14532d', '#15803d'],
  ['abu', 'Abu-abu', '#334155', '#0e7490'],
];

export const TAMPIL = { tema: 'biru', adaLogo: false, adaFoto: false, imgV: 0 };

export function pakaiTampilan(o) {
  TAMPIL.tema = (o && o.tema) || 'biru';
  TAMPIL.adaLogo = !!(o && o.adaLogo);
  TAMPIL.adaFoto = !!(o && o.adaFoto);
  TAMPIL.imgV = (o && o.imgV) || 0;
  document.body.dataset.tema = TAMPIL.tema;
}

// The address of a stored picture ("logo" or "foto").
export function gbr(jenis) {
  return '/img/' + jenis + '?v=' + TAMPIL.imgV;
}

// A stored logo the browser cannot show (a damaged picture) gives way to the drawn one
// rather than a broken-image sign. An image's error does not bubble: it is caught on
// its way down.
document.addEventListener('error', (e) => {
  const img = e.target;
  if (!(img instanceof HTMLImageElement) || !img.classList.contains('logo')) return;
  const ganti = document.createElement('span');
  ganti.className = 'logo logo-d' + (img.classList.contains('besar') ? ' besar' : '');
  ganti.innerHTML = ic('topi');
  img.replaceWith(ganti);
}, true);

export function logoHTML(besar) {
  const k = besar ? ' besar' : '';
  if (TAMPIL.adaLogo) return `<img class="logo${k}" src="${esc(gbr('logo'))}" alt="Logo">`;
  return `<span class="logo logo-d${k}">${ic('topi')}</span>`;
}

// The logo at the top left of a printed document, or nothing.
export function logoDokumen() {
  return TAMPIL.adaLogo ? `<img class="kw-logo" src="${esc(gbr('logo'))}" alt="">` : '';
}
