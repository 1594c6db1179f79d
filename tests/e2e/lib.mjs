// Browser test helpers: Debian's Chromium driven by playwright-core against the real
// binary (started by tests/http/lib.mjs on a free loopback port with a temp data folder).
import { writeFileSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { execFileSync } from 'node:child_process';
import { after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import { startServer, setupSchool, Client, tempDir, serverHidup } from '../http/lib.mjs';
import { dataDirWith, TODAY } from '../http/fees-fixture.mjs';

export { startServer, setupSchool, Client, tempDir };

export const CHROMIUM = '/usr/bin/chromium';

export async function launch() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run'],
  });
}

export const DESKTOP = { width: 1280, height: 860 };
export const PHONE = { width: 390, height: 844 };

// The pages opened by the test running now, checked when it ends.
const terbuka = [];

// Every browser test ends here: no page of it raised a page error or one of the
// browser's own dialogs (alert, confirm, prompt). A test that means to provoke one
// empties the list it checked itself.
afterEach(() => {
  const masalah = [];
  for (const k of terbuka.splice(0)) {
    masalah.push(...k.galat.map((e) => 'page error: ' + e), ...k.dialogBrowser.map((d) => 'browser dialog: ' + d));
  }
  assert.deepEqual(masalah, [], 'the pages ended without an error or a browser dialog');
});

// A test that failed before stopping its server: the file still ends (and reports).
after(async () => {
  for (const srv of [...serverHidup]) await srv.stop();
});

// Opens a fresh browser context (own cookies) on the server. Every page error and
// every dialog of the browser's own (alert, confirm, prompt) is recorded: the client
// must never raise one by accident.
export async function bukaKlien(browser, srv, { viewport = DESKTOP, path = '/' } = {}) {
  const ctx = await browser.newContext({ viewport, acceptDownloads: true, locale: 'id-ID' });
  const page = await ctx.newPage();
  const galat = [];
  const dialogBrowser = [];
  terbuka.push({ galat, dialogBrowser });
  page.on('pageerror', (e) => galat.push(e.message));
  catatPelanggaranCSP(page, galat);
  page.on('dialog', async (d) => {
    dialogBrowser.push(`${d.type()}: ${d.message()}`);
    await d.dismiss().catch(() => {});
  });
  if (path !== null) await page.goto(srv.url + path);
  return { ctx, page, galat, dialogBrowser };
}

// Records every breach of the server's content policy that the browser reports on
// the page (a refused inline script, style or source) into `ke`.
export function catatPelanggaranCSP(page, ke) {
  page.on('console', (m) => {
    if (/Content Security Policy/i.test(m.text())) ke.push('CSP: ' + m.text());
  });
}

// Signs in through the sign-in page and waits for the menu. When the sign-in page does
// not come, the failure says what the page showed instead (and keeps a picture of it).
export async function masuk(page, username, password) {
  try {
    await page.locator('#l-user').waitFor();
  } catch (e) {
    const gambar = `/tmp/pundira-gagal-masuk-${process.pid}-${Date.now()}.png`;
    await page.screenshot({ path: gambar, fullPage: true }).catch(() => {});
    const isi = await page.evaluate(() => document.body.innerText).catch((x) => `(unreadable: ${x.message})`);
    throw new Error(`no sign-in page at ${page.url()} (picture ${gambar}); the page shows:\n${isi}\n${e.message}`);
  }
  await page.fill('#l-user', username);
  await page.fill('#l-pass', password);
  await page.click('button[data-act="masuk"]');
  await page.locator('nav .who').waitFor({ state: 'attached' });
}

// A school set up over HTTP with an admin (admin / rahasia123); the browser signs in.
export async function sekolahSiap(browser, srv, opts = {}) {
  const admin = await setupSchool(srv, opts.setup || {});
  const k = await bukaKlien(browser, srv, opts);
  await masuk(k.page, 'admin', 'rahasia123');
  return { admin, ...k };
}

// The text of every cell of the rows matched, row by row. Runs of white space read as
// one space; a space that does not break stays itself.
export function sel(page, rows) {
  return page.$$eval(rows, (trs) => trs.map((tr) => [...tr.cells].map((c) => c.innerText.replace(/[^\S\u00a0]+/g, ' ').trim())));
}

// Waits for a toast with the wanted text. Call lupakanToast before the action when
// an earlier toast with the same text may still be showing.
export async function tungguToast(page, teks) {
  await page.locator('#toast.on', { hasText: teks }).waitFor();
}
export async function lupakanToast(page) {
  await page.evaluate(() => { document.getElementById('toast').className = ''; });
}

// Reloads the browser page (the session cookie stays) and waits for the menu, so the
// client holds what was changed over HTTP meanwhile.
export async function muatUlang(page) {
  await page.reload();
  await page.locator('nav .who').waitFor({ state: 'attached' });
}

export async function goHalaman(page, key) {
  // On a phone the menu folds behind its button.
  if (await page.locator('.menu-hp').isVisible()) await page.click('.menu-hp');
  await page.click(`nav [data-go="${key}"]`);
  await page.locator(`nav [data-go="${key}"].on`).waitFor({ state: 'attached' });
}

// A tiny PNG of w x h pixels drawn by the browser itself, as a Buffer.
export async function pngBuatan(page, w, h, warna = '#1f8a7d') {
  const b64 = await page.evaluate(({ w, h, warna }) => {
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    const g = c.getContext('2d');
    g.fillStyle = warna;
    g.fillRect(0, 0, w, h);
    g.fillStyle = '#fff';
    g.fillRect(w / 4, h / 4, w / 2, h / 2);
    return c.toDataURL('image/png').split(',')[1];
  }, { w, h, warna });
  return Buffer.from(b64, 'base64');
}

// Prints what the print area holds on a paper size to PDF, the way the browser's print
// does (print styles, the page rule put in force by pasangKertas), and turns the pages
// into pictures (/tmp/pundira-<nama>-<n>.png). Returns the page count, the page width
// in points, from the first page in grey how far right the ink reaches and the page's
// width in pixels and how much paper is left blank under the last ink (mm), and how far
// the document runs past the paper's text width.
export async function cetakPDF(page, kertas, nama) {
  await page.evaluate(async (k) => (await import('/lib/cetak.js')).pasangKertas(k), kertas);
  const pdf = await page.pdf({ preferCSSPageSize: true, printBackground: true });
  const dir = tempDir('pundira-pdf-');
  try {
    const berkas = join(dir, 'c.pdf');
    writeFileSync(berkas, pdf);
    const info = execFileSync('pdfinfo', [berkas]).toString();
    const halaman = Number(/Pages:\s+(\d+)/.exec(info)[1]);
    const [lebarPt] = /Page size:\s+([\d.]+) x ([\d.]+)/.exec(info).slice(1).map(Number);
    execFileSync('pdftoppm', ['-r', '110', '-png', berkas, `/tmp/pundira-${nama}`]);
    execFileSync('pdftoppm', ['-r', '110', '-gray', '-f', '1', '-l', '1', berkas, join(dir, 'g')]);
    const pgm = readFileSync(join(dir, 'g-1.pgm'));
    const kepala = /^P5\s+(\d+)\s+(\d+)\s+255\s/.exec(pgm.subarray(0, 40).toString('latin1'));
    const [w, h] = [Number(kepala[1]), Number(kepala[2])];
    const data = pgm.subarray(kepala[0].length);
    let kanan = -1;
    for (let y = 0; y < h; y++) for (let x = w - 1; x > kanan; x--) if (data[y * w + x] < 160) { kanan = x; break; }
    // How far down the last ink of the first page is, and the paper left blank under it.
    let bawah = -1;
    for (let y = h - 1; y >= 0 && bawah < 0; y--) for (let x = 0; x < w; x++) if (data[y * w + x] < 160) { bawah = y; break; }
    const kosongBawahMm = ((h - 1 - bawah) * 25.4) / 110;
    // Laid out at the paper's text width, how far the widest part runs past it in px.
    const [lebar, tepi] = KERTAS_UJI.find((k) => k[0] === kertas).slice(1);
    const layar = page.viewportSize();
    await page.setViewportSize({ width: Math.floor(((lebar * 25.4) / 72 - 2 * tepi) * (96 / 25.4)), height: 800 });
    await page.emulateMedia({ media: 'print' });
    const luber = await page.evaluate(() => {
      const p = document.getElementById('print');
      let kanan = 0;
      for (const el of p.querySelectorAll('*')) kanan = Math.max(kanan, el.getBoundingClientRect().right);
      return kanan - p.getBoundingClientRect().right;
    });
    await page.emulateMedia({ media: null });
    await page.setViewportSize(layar);
    return { halaman, lebarPt, kanan, w, luber, kosongBawahMm };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// Paper key -> page width in points and the side margin in millimetres.
export const KERTAS_UJI = [['a4', 595, 10], ['a5', 420, 8], ['struk80', 226.8, 3], ['struk58', 164.4, 2]];


// Printing is recorded instead of opening the browser's print preview: every call of
// window.print() adds what the print area holds to window.cetakan.
export async function catatCetak(page) {
  await page.evaluate(() => {
    window.cetakan = [];
    window.print = () => window.cetakan.push(document.getElementById('print').innerHTML);
  });
}

// The real binary on a data folder holding the store as data.json, the clock at the
// fixture's day, and a browser signed in as username; selesai() ends and removes both.
export async function sekolahData(browser, store, { username = 'admin', viewport, faketime } = {}) {
  const dir = dataDirWith(store);
  const srv = await startServer({ dataDir: dir, faketime: faketime || TODAY });
  const k = await bukaKlien(browser, srv, viewport ? { viewport } : {});
  await masuk(k.page, username, 'rahasia123');
  await catatCetak(k.page);
  return {
    ...k, srv, dir,
    async selesai() { await k.ctx.close(); await srv.stop(); rmSync(dir, { recursive: true, force: true }); },
  };
}
