// Navigation as the pages see it: which page is shown, redrawing it, switching pages
// and reloading the data. The shell (app.js) puts its own drawing and switching in at
// start; pages import these and never the shell itself.
import { muat } from './data.js';

export let halaman = 'dashboard'; // the key of the page shown

let shell = {
  render() {},
  async go() {},
  kuitansi: () => false, // whether a page needs the receipt list
  lupakan() {}, // every page forgets its filters and what it loaded
  async mulaiUlang() {}, // the client starts over (sign-in) with nothing kept
};

export function pasangNavigasi(s) {
  shell = s;
}

// Only the shell switches pages: go() does it for everyone else.
export function aturHalaman(p) {
  halaman = p;
}

// Draws the current page again from the data held.
export function render() {
  shell.render();
}

export function go(p) {
  return shell.go(p);
}

// Loads the snapshot as the current page needs it (with or without the receipts);
// the options as muat takes them.
export function muatData(opsi) {
  return muat(shell.kuitansi(halaman), opsi);
}

// After every successful change: a fresh snapshot, then the page drawn from it.
export async function segarkan() {
  await muatData();
  shell.render();
}

// Every page forgets its filters and what it loaded (a new school year).
export function lupakanSemua() {
  shell.lupakan();
}

// Starts the client over with nothing kept: after the whole data was replaced.
export function mulaiUlang() {
  return shell.mulaiUlang();
}
