// The icons: line drawings on a 24 by 24 grid, stroked in the current text colour,
// and the table of which icon stands before the label of which action's buttons.
// Modules add their rows to that table through the shell (their `ikon` export).
// An icon is an element painted in the text colour through its drawing as a mask:
// a list of a few hundred rows lays out in half the time it takes with inline SVG.

export const IK = {
  dashboard: '<rect x="3" y="3" width="7" height="7" rx="1"/><rect x="14" y="3" width="7" height="7" rx="1"/><rect x="3" y="14" width="7" height="7" rx="1"/><rect x="14" y="14" width="7" height="7" rx="1"/>',
  dompet: '<path d="M3 7a2 2 0 0 1 2-2h13v4"/><path d="M3 7v11a2 2 0 0 0 2 2h15V9H5a2 2 0 0 1-2-2z"/><circle cx="16" cy="14.5" r="1"/>',
  lonceng: '<path d="M6 8a6 6 0 0 1 12 0c0 7 3 9 3 9H3s3-2 3-9"/><path d="M10.3 21a1.9 1.9 0 0 0 3.4 0"/>',
  siswa: '<circle cx="9" cy="7" r="4"/><path d="M2 21v-2a4 4 0 0 1 4-4h6a4 4 0 0 1 4 4v2"/><path d="M16 3.1a4 4 0 0 1 0 7.8"/><path d="M22 21v-2a4 4 0 0 0-3-3.9"/>',
  kuitansi: '<path d="M5 2h14v20l-2.4-1.5L14.3 22 12 20.5 9.7 22l-2.3-1.5L5 22z"/><path d="M9 7h6M9 11h6M9 15h4"/>',
  grafik: '<path d="M3 3v18h18"/><path d="M8 17v-5M13 17V8M18 17V5"/>',
  gir: '<circle cx="12" cy="12" r="3.2"/><circle cx="12" cy="12" r="7"/><path d="M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9 7 7M17 17l2.1 2.1M4.9 19.1 7 17M17 7l2.1-2.1"/>',
  cetak: '<path d="M6 9V2h12v7"/><rect x="2" y="9" width="20" height="9" rx="2"/><path d="M6 14h12v8H6z"/>',
  wa: '<path d="M21 11.5a8.5 8.5 0 0 1-12.6 7.4L3 21l2-5.2A8.5 8.5 0 1 1 21 11.5z"/>',
  kartu: '<rect x="2" y="5" width="20" height="14" rx="2"/><circle cx="8" cy="12" r="2.5"/><path d="M13 10h5M13 14h4"/>',
  unduh: '<path d="M12 3v12M7 10l5 5 5-5M4 21h16"/>',
  unggah: '<path d="M12 15V3M7 8l5-5 5 5M4 21h16"/>',
  tambah: '<path d="M12 5v14M5 12h14"/>',
  simpan: '<path d="M5 3h11l5 5v11a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z"/><path d="M7 3v5h8V3M7 21v-7h10v7"/>',
  mata: '<path d="M1 12s4-7 11-7 11 7 11 7-4 7-11 7S1 12 1 12z"/><circle cx="12" cy="12" r="3"/>',
  silang: '<path d="M6 6l12 12M18 6 6 18"/>',
  salin: '<rect x="9" y="9" width="12" height="12" rx="2"/><path d="M5 15H4a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1h10a1 1 0 0 1 1 1v1"/>',
  pensil: '<path d="M16.5 3.5a2.1 2.1 0 0 1 3 3L8 18l-4 1 1-4z"/><path d="m14.5 5.5 3 3"/>',
  topi: '<path d="M2 9l10-5 10 5-10 5z"/><path d="M6 11v5c3 2.5 9 2.5 12 0v-5"/><path d="M22 9v6"/>',
  uang: '<rect x="2" y="6" width="20" height="12" rx="2"/><circle cx="12" cy="12" r="3"/><path d="M6 12h.01M18 12h.01"/>',
  kalender: '<rect x="3" y="4" width="18" height="18" rx="2"/><path d="M16 2v4M8 2v4M3 10h18"/>',
  centang: '<circle cx="12" cy="12" r="10"/><path d="m8 12 3 3 5-6"/>',
  keluar: '<path d="M9 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h4"/><path d="m16 17 5-5-5-5M21 12H9"/>',
  celengan: '<path d="M19 10c0-3-3-5-7-5-4.5 0-8 2.7-8 6 0 2 1 3.6 2.6 4.7L7 19h3l.5-1.5h3L14 19h3l.5-2.5c1-.6 1.8-1.4 2.2-2.5H22v-4h-2.3c-.2-.4-.4-.7-.7-1z"/><path d="M10 5.3V4h4"/><path d="M16 10.5h.01"/>',
  ceklis: '<path d="M10 6h11M10 12h11M10 18h11"/><path d="m3 6 1.5 1.5L7 5M3 12l1.5 1.5L7 11M3 18l1.5 1.5L7 17"/>',
  daftar: '<circle cx="9" cy="7" r="4"/><path d="M2 21v-2a4 4 0 0 1 4-4h6a4 4 0 0 1 4 4v2"/><path d="M19 8v6M16 11h6"/>',
  awan: '<path d="M7.5 18H7a5 5 0 0 1-.9-9.9 6 6 0 0 1 11.5 1A4.5 4.5 0 0 1 17 18h-.5"/><path d="M12 21v-9M9 15l3-3 3 3"/>',
  laci: '<rect x="3" y="11" width="18" height="9" rx="2"/><path d="M3 15h18M10 17.5h4"/><path d="M12 2v6M9 5l3 3 3-3"/>',
  kunci: '<rect x="4" y="11" width="16" height="10" rx="2"/><path d="M8 11V7a4 4 0 0 1 8 0v4"/>',
};

// One rule per drawing, in a style sheet of its own: .ik-<name> carries the mask.
const lembar = new CSSStyleSheet();
lembar.replaceSync(Object.entries(IK).map(([nama, garis]) => {
  const svg = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#000" stroke-width="2" ' +
    `stroke-linecap="round" stroke-linejoin="round">${garis}</svg>`;
  return `.ik-${nama}{--ik:url("data:image/svg+xml,${encodeURIComponent(svg)}")}`;
}).join('\n'));
document.adoptedStyleSheets = [...document.adoptedStyleSheets, lembar];

// An icon by name; a name without a drawing gives an empty one.
export function ic(nama) {
  return `<i class="ic${IK[nama] ? ' ik-' + nama : ''}" aria-hidden="true"></i>`;
}

// Action key -> icon put before the label of its buttons.
const IK_AKSI = {};

// Adds rows to the table: {action key: icon name}.
export function ikonAksi(peta) {
  Object.assign(IK_AKSI, peta);
}

// Puts the mapped icon before the label of every action button under root; the small
// row-delete buttons ("hapus") stay plain.
export function hias(root) {
  for (const b of root.querySelectorAll('button[data-act]')) {
    const nama = IK_AKSI[b.dataset.act];
    if (!nama || b.querySelector('.ic') || b.textContent.trim() === 'hapus') continue;
    b.insertAdjacentHTML('afterbegin', ic(nama));
  }
}

// A button of an action with its icon already in place (for rows of long lists, where
// adding icons one by one afterwards costs more than drawing the rows).
export function tombol(act, teks, attr = '') {
  const nama = IK_AKSI[act];
  return `<button data-act="${act}" ${attr}>${nama ? ic(nama) : ''}${teks}</button>`;
}
