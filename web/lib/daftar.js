// Lists and tables. A long list shows HAL rows at a time, more on request ("Tampilkan
// 200 lagi"); of those, only the first screenful is built when the page is drawn and
// the rest as the user scrolls towards it, so a school of 2 000 students draws as
// quickly as a small one. Search fields and filters redraw only their list.
// On a phone, list tables turn into cards (kartuTabel): each cell learns its column title.
import { esc, tunda } from './format.js';
import { hias } from './ikon.js';
import { $ } from './form.js';
import { versi } from './data.js';

export const HAL = 200; // rows of a list shown at a time

const batas = {}; // list key -> rows shown, until the page changes
const daftar = new Map(); // list key -> the list being drawn: rows built and still to build

// Forgets every list's extra rows (a page switch).
export function lupakanBatas() {
  for (const k of Object.keys(batas)) delete batas[k];
}

const layar = {}; // list key -> {lebar, tinggi: the window's size, n: rows that filled the list's first screen then, h: their mean height}

// What was measured of list k's rows, if it was measured at the window's present size
// (a phone turned, a window resized: rows of another height, a screen of another count).
function ukuran(k) {
  const t = layar[k];
  return t && t.lebar === window.innerWidth && t.tinggi === window.innerHeight ? t : null;
}

// Rows enough to fill the first screen: as many as filled the part of the list in
// view when it was last drawn at this window size, or, before it was seen, as many as
// the tallest scroll box (70% of the window) holds at the least row height. A phone
// showing a few cards builds a few, not a desk's screenful.
function layarPertama(k) {
  const t = ukuran(k);
  if (t) return t.n;
  return Math.max(12, Math.ceil((window.innerHeight * 0.7) / 36) + 2);
}

// Notes how many rows fill the list's first screen, once per list and window size,
// when an observer's answer shows its rows laid out (its answer comes after the
// layout, so reading their sizes there costs nothing more): from the first row's top
// to the bottom of what is seen (the scroll box's, or the window's when the page
// scrolls), at the rows' mean height, and one to spare (rows differ in height).
function ukurBaris(k, tbody, e) {
  if (ukuran(k) || !e.boundingClientRect.height || !tbody.isConnected) return;
  const r = tbody.rows;
  if (r.length < 2) return;
  const atas = r[0].getBoundingClientRect().top;
  const h = (r[r.length - 1].getBoundingClientRect().bottom - atas) / r.length;
  if (!(h > 0)) return;
  const box = kotakGulir(tbody);
  let bawah = window.innerHeight;
  if (box) bawah = Math.min(bawah, box.getBoundingClientRect().top + box.clientHeight);
  const n = Math.ceil(Math.max(0, bawah - atas) / h) + 1;
  layar[k] = { lebar: window.innerWidth, tinggi: window.innerHeight, n: Math.max(4, n), h };
}

// Rows built at each step as the user scrolls: a window's height of them.
function langkah(k) {
  const t = ukuran(k);
  return t ? Math.max(4, Math.ceil(window.innerHeight / t.h)) : 12;
}

// The table body of list k: the first screenful of its rows (baris(item) gives one
// row's markup), or the row `kosong` when the list is empty. The rest of the rows
// shown are built later by pasangDaftar, once the body is in the page. A list with
// `semua` shows every row (built as the user scrolls) and has no bar for more.
export function badanDaftar(k, list, baris, kosong, { semua = false } = {}) {
  const lama = daftar.get(k);
  if (lama && lama.amat) lama.amat.disconnect();
  const sampai = semua ? list.length : Math.min(list.length, batas[k] || HAL);
  const dibuat = Math.min(sampai, layarPertama(k));
  daftar.set(k, { k, list, baris, dibuat, sampai, tbody: null, amat: null });
  let h = '';
  for (let i = 0; i < dibuat; i++) h += baris(list[i]);
  return `<tbody data-daftar="${esc(k)}">${list.length ? h : kosong || ''}</tbody>`;
}

// The bar under a list longer than what it shows, with the button for more rows.
export function lebih(list, k) {
  const tampil = Math.min(list.length, batas[k] || HAL);
  if (list.length <= tampil) return `<div class="lebih-slot" data-lebih="${esc(k)}"></div>`;
  return `<div class="lebih-slot" data-lebih="${esc(k)}"><div class="lebih"><span class="mute">Menampilkan ${tampil} dari ${list.length}. ` +
    'Gunakan pencarian untuk mempersempit, atau</span> ' +
    `<button class="b s o" data-act="lebih" data-k="${esc(k)}" data-sibuk="diam">Tampilkan 200 lagi</button></div></div>`;
}

const HP = window.matchMedia('(max-width: 820px)');

// The scroll box a list scrolls in; none for the lists that are cards on a phone,
// which scroll with the page.
function kotakGulir(el) {
  const box = el.closest('.scroll');
  if (!box || (HP.matches && box.querySelector(':scope > table.resp'))) return null;
  return box;
}

function susulkan(d) {
  const { tbody } = d;
  const dari = d.dibuat;
  // A window's height at each step: the observer asks for the next one in a later
  // frame while the list's end is still near, so no step holds the page for long
  // (fifty rows at once after every search keystroke did).
  const sampai = Math.min(d.sampai, dari + langkah(d.k));
  if (sampai <= dari || !tbody.isConnected) return;
  let h = '';
  for (let i = dari; i < sampai; i++) h += d.baris(d.list[i]);
  tbody.insertAdjacentHTML('beforeend', h);
  d.dibuat = sampai;
  const baru = [...tbody.rows].slice(tbody.rows.length - (sampai - dari));
  const t = tbody.closest('table');
  if (t && t.classList.contains('resp')) labelTabel(t, baru);
  for (const r of baru) hias(r);
  amati(d);
}

// Builds more rows when the last one comes near the screen.
function amati(d) {
  if (d.amat) d.amat.disconnect();
  d.amat = null;
  if (d.dibuat >= d.sampai || !d.tbody.isConnected) return;
  d.amat = new IntersectionObserver((es) => {
    ukurBaris(d.k, d.tbody, es[es.length - 1]);
    if (es.some((e) => e.isIntersecting)) susulkan(d);
  }, { root: kotakGulir(d.tbody), rootMargin: '600px' });
  d.amat.observe(d.tbody.rows[d.tbody.rows.length - 1]);
}

// Wires the lists under root that have rows still to build.
export function pasangDaftar(root) {
  for (const tbody of root.querySelectorAll('tbody[data-daftar]')) {
    const d = daftar.get(tbody.dataset.daftar);
    if (!d || d.tbody === tbody) continue;
    d.tbody = tbody;
    amati(d);
  }
}

// "Tampilkan 200 lagi": the list grows in place by HAL rows.
function tambahBaris(_, el) {
  const k = el.dataset.k;
  const d = daftar.get(k);
  batas[k] = (batas[k] || HAL) + HAL;
  if (!d || !d.tbody || !d.tbody.isConnected) return;
  d.sampai = Math.min(d.list.length, batas[k]);
  const slot = el.closest('.lebih-slot');
  if (slot) slot.outerHTML = lebih(d.list, k);
  susulkan(d);
}

// Every table standing directly in a scroll box of the main area (or of a list's
// region there), and every table of class kartu-hp, gets its cells labelled with
// their column titles; on a phone those rows are shown as cards, led by the cells of
// the column whose title has the class "nm" (the name), else by the first cell. A
// scroll box holding nothing the keyboard can reach is made reachable itself, so it
// can be scrolled without a mouse.
export function kartuTabel(root) {
  for (const b of root.querySelectorAll('.gulir-x, .scroll')) {
    if (!b.hasAttribute('tabindex') && !b.querySelector('a[href], button, input, select, textarea, [tabindex]')) b.tabIndex = 0;
  }
  for (const t of root.querySelectorAll(':scope > .scroll > table, :scope > .daftar > .scroll > table, table.kartu-hp')) {
    t.classList.add('resp');
    const rows = [...t.rows];
    if (!rows.length) continue;
    rows[0].classList.add('kepala');
    labelTabel(t, rows.slice(1));
  }
}

function labelTabel(t, rows) {
  const kepala = t.rows[0];
  const judul = [];
  const nama = [];
  for (const c of kepala.cells) {
    for (let i = 0; i < (c.colSpan || 1); i++) {
      judul.push(c.textContent.trim());
      nama.push(c.classList.contains('nm'));
    }
  }
  for (const r of rows) {
    let kol = 0;
    for (const c of r.cells) {
      const span = c.colSpan || 1;
      if (span > 1) c.classList.add('full');
      else {
        const j = judul[kol];
        if (nama[kol]) c.classList.add('nm');
        if (j) c.dataset.label = j;
        else {
          c.classList.add('aksi');
          if (!c.children.length && !c.textContent.trim()) c.classList.add('kosong');
        }
      }
      kol += span;
    }
  }
}

// Puts new markup into a region of the page (a list after a search) and prepares it
// as the shell prepares a whole page.
export function isiBagian(el, html) {
  el.innerHTML = html;
  kartuTabel(el);
  hias(el);
  pasangDaftar(el);
}

// Wires a search field: simpan(value) at every keystroke, gambar() 200 ms after the last.
export function cariKe(idKolom, simpan, gambar) {
  const el = $(idKolom);
  if (!el) return;
  const nanti = tunda(() => gambar(), 200);
  el.addEventListener('input', () => {
    simpan(el.value);
    nanti();
  });
}

// Wires a choice or a date field: ubah(value) at each change. A cleared date keeps
// the value held unless kosong is allowed (choices whose empty value means "all").
export function pilihKe(idKolom, ubah, { kosong = false } = {}) {
  const el = $(idKolom);
  if (!el) return;
  el.addEventListener('change', () => {
    if (!el.value && !kosong) return;
    ubah(el.value);
  });
}

export const aksi = { lebih: tambahBaris };


// The list of a page that a search field and choices filter. `saring(f)` gives the
// list for the filter values f (starting as `awal`); the region shows it as the table
// `tabel` describes (list key, head cells, row, empty row: see tabelDaftar), or as
// `isi(list)` gives it. `ringkas(list)` is the text of the count line of id
// `idRingkas`, when the page has one. `cari` names the search fields and `pilih` the
// choices ({element id: value key}); `setelah` wires them once the page is drawn, and
// has `siapkan()` make what the search looks in while the page is idle. A
// search or a choice redraws the region and the count line, not the page; the list
// last drawn (`terakhir`) is what the page's export writes.
export function daftarDisaring({ id, awal, saring, tabel, isi = (list) => tabelDaftar(tabel.kunci, list, tabel),
  idRingkas = '', ringkas = null, cari = {}, pilih = {}, siapkan = null }) {
  const f = { ...awal };
  let terakhir = [];
  // What the region holds: the list last put in it, from which data and into which
  // element. A keystroke that leaves the list as it is (a space, the letters after a
  // name is found) changes nothing on screen, so nothing is built or laid out again.
  let tergambar = { el: null, list: null, versi: -1 };
  const d = {
    f,
    terakhir: () => terakhir,
    // The list as the filters give it now.
    daftar() {
      terakhir = saring(f);
      return terakhir;
    },
    // The region's markup, for the page's drawing.
    html(list) {
      return `<div class="daftar" id="${id}">${isi(list)}</div>`;
    },
    gambar() {
      const el = $(id);
      if (!el) return;
      const list = d.daftar();
      const lama = tergambar.list;
      if (tergambar.el === el && tergambar.versi === versi && lama.length === list.length &&
          list.every((x, i) => x === lama[i])) return;
      if (idRingkas) $(idRingkas).textContent = ringkas(list);
      isiBagian(el, isi(list));
      tergambar = { el, list, versi };
    },
    // A choice's empty option means "all"; a value stays of the type `awal` gives it.
    setelah() {
      // What the search looks in is made while the page is idle, not at the first key.
      if (siapkan) senggang(() => { if ($(id)) siapkan(); });
      for (const [idKolom, k] of Object.entries(cari)) cariKe(idKolom, (v) => { f[k] = v; }, d.gambar);
      for (const [idKolom, k] of Object.entries(pilih)) {
        pilihKe(idKolom, (v) => { f[k] = typeof awal[k] === 'number' ? Number(v) || 0 : v; d.gambar(); }, { kosong: true });
      }
    },
    lupakan() {
      Object.assign(f, awal);
    },
  };
  return d;
}

// A search that narrows: cari(list, syarat, q, lolos, ada) gives the items of list
// that pass the other filters (lolos(i), summed up in the string syarat) and hold the
// search text q (ada(i), asked only when q is not empty). A keystroke that adds to the
// text of the last search, over the same list and the same other filters, looks again
// only at what that search found, not at the whole school or year.
export function cariMenyempit() {
  let t = { list: null, syarat: '', q: '', cocok: [] };
  return (list, syarat, q, lolos, ada) => {
    const cocok = [];
    if (t.list === list && t.syarat === syarat && q.startsWith(t.q)) {
      for (const i of t.cocok) if (!q || ada(i)) cocok.push(i);
    } else {
      for (let i = 0; i < list.length; i++) if (lolos(i) && (!q || ada(i))) cocok.push(i);
    }
    t = { list, syarat, q, cocok };
    return cocok.map((i) => list[i]);
  };
}

// Runs fn when the page has nothing else to do (soon, where the browser cannot tell).
function senggang(fn) {
  if (window.requestIdleCallback) window.requestIdleCallback(fn, { timeout: 1000 });
  else setTimeout(fn, 50);
}

// A list table in its scroll box, with the bar for more rows beneath: `kepala` the
// cells of the head row, `baris(item)` one row, `kosong` the row of an empty list.
export function tabelDaftar(k, list, { kepala, baris, kosong = '', id = '' }) {
  return `<div class="scroll"><table${id ? ` id="${id}"` : ''}><thead><tr>${kepala}</tr></thead>` +
    badanDaftar(k, list, baris, kosong) + '</table></div>' + lebih(list, k);
}
