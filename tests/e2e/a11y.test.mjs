// Accessibility of every page and main dialog, checked with axe-core in the real
// browser: for an administrator and a cashier, at desktop and phone width, and the
// colour contrast of the dashboard, the desk and the arrears list in all four themes.
// A violation of impact "critical" or "serious" fails the test, named with its rule and
// the places it was found. With A11Y_LAPOR=1 every test also prints how many places
// each rule found, of every impact.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { launch, bukaKlien, masuk, goHalaman, DESKTOP, PHONE } from './lib.mjs';
import { sekolahLaporan } from './laporan-sekolah.mjs';

const AXE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const BERAT = new Set(['critical', 'serious']);

let browser;
let s;
before(async () => {
  browser = await launch();
  s = await sekolahLaporan();
});
after(async () => {
  await browser?.close();
  await s?.stop();
});

// Runs axe on the page as it is now; gives the violations as "rule (impact): where".
// Evaluated through the DevTools protocol, so the page's script policy does not apply.
async function periksa(page, tempat, aturan) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(AXE);
  const hasil = await page.evaluate(async (aturan) => {
    const r = await window.axe.run(document, { resultTypes: ['violations'], ...(aturan ? { runOnly: aturan } : {}) });
    return r.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(' ')) }));
  }, aturan || null);
  return hasil.map((v) => ({ ...v, tempat }));
}

function laporkan(semua) {
  const berat = semua.filter((v) => BERAT.has(v.impact));
  if (process.env.A11Y_LAPOR) {
    const hitung = {};
    for (const v of semua) hitung[`${v.id} (${v.impact})`] = (hitung[`${v.id} (${v.impact})`] || 0) + v.nodes.length;
    console.log(JSON.stringify(hitung, null, 1));
  }
  return berat.map((v) => `${v.id} (${v.impact}) on ${v.tempat}: ${v.nodes.slice(0, 4).join(' | ')}`);
}

async function ke(page, hal) {
  await goHalaman(page, hal);
}

async function tutupDialog(page) {
  await page.keyboard.press('Escape');
  await page.locator('dialog[open]').waitFor({ state: 'detached' }).catch(() => {});
  await page.waitForFunction(() => !document.querySelector('dialog[open]'));
}

// Walks every page the user may open and the main dialogs; gives all violations.
async function jelajah(page, user, lebar) {
  const di = (apa) => `${user} ${lebar}: ${apa}`;
  const v = [];
  const menu = [...new Set(await page.$$eval('nav [data-go]', (l) => l.map((a) => a.dataset.go)))];
  for (const hal of menu) {
    await ke(page, hal);
    v.push(...(await periksa(page, di(hal))));
    if (hal === 'bayar') {
      await page.fill('#b-cari', '001');
      await page.locator('#b-hasil .hasil').first().click();
      await page.locator('[data-act="bayar-simpan"]').first().waitFor();
      v.push(...(await periksa(page, di('desk with a student chosen'))));
    }
    if (hal === 'siswa') {
      await page.click('[data-act="siswa-form"]');
      await page.locator('dialog[open] #sf-nama').waitFor();
      v.push(...(await periksa(page, di('students form'))));
      await tutupDialog(page);
    }
    if (hal === 'riwayat') {
      const kw = page.locator('#main [data-act="kw"]').first();
      if (await kw.count()) {
        await kw.click();
        await page.locator('dialog[open] .kw').waitFor();
        v.push(...(await periksa(page, di('receipt'))));
        await tutupDialog(page);
      }
    }
  }
  return v;
}

for (const [user, lebar, viewport] of [
  ['admin', 'desktop', DESKTOP], ['admin', 'phone', PHONE], ['kasir', 'desktop', DESKTOP], ['kasir', 'phone', PHONE],
]) {
  test(`every page and main dialog of the ${user === 'admin' ? 'administrator' : 'cashier'} at ${lebar} width has no serious accessibility fault`, async () => {
    const k = await bukaKlien(browser, s.srv, { viewport });
    const awal = await periksa(k.page, `${user} ${lebar}: sign-in`);
    await masuk(k.page, user, 'rahasia123');
    const semua = [...awal, ...(await jelajah(k.page, user, lebar))];
    await k.ctx.close();
    assert.deepEqual(laporkan(semua), []);
  });
}

test('muted text, tags and figures keep their contrast in all four themes', async () => {
  const k = await bukaKlien(browser, s.srv, { viewport: DESKTOP });
  await masuk(k.page, 'admin', 'rahasia123');
  const { page } = k;
  const semua = [];
  for (const tema of ['biru', 'merah', 'hijau', 'abu']) {
    await page.evaluate((tema) => { document.body.dataset.tema = tema; }, tema);
    for (const hal of ['dashboard', 'tunggakan', 'riwayat', 'laporan']) {
      await ke(page, hal);
      semua.push(...(await periksa(page, `${tema}: ${hal}`, ['color-contrast'])));
    }
    await ke(page, 'bayar');
    await page.fill('#b-cari', '001');
    await page.locator('#b-hasil .hasil').first().click();
    await page.locator('[data-act="bayar-simpan"]').first().waitFor();
    semua.push(...(await periksa(page, `${tema}: desk`, ['color-contrast'])));
  }
  await k.ctx.close();
  assert.deepEqual(laporkan(semua), []);
});
