// Two devices on one school: a payment made at one desk reaches the other device's
// desk, receipt history and dashboard within one refresh, as the changes since its
// revision (kilobytes, not the whole snapshot), and what it then holds and draws is
// what a fresh full load gives.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { launch, sekolahData, bukaKlien, masuk, goHalaman, tungguToast, muatUlang, startServer, PHONE } from './lib.mjs';
import { school, readStore, dataDirWith, ADI, TODAY } from '../http/fees-fixture.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

// The /api/state answers a page received, with their address and size on the wire.
async function catatSnapshot(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Network.enable');
  const urls = new Map();
  const out = [];
  cdp.on('Network.requestWillBeSent', (e) => urls.set(e.requestId, e.request.url));
  cdp.on('Network.loadingFinished', (e) => {
    const u = urls.get(e.requestId);
    if (u && new URL(u).pathname === '/api/state') out.push({ url: u, bytes: e.encodedDataLength });
  });
  return out;
}

const ubin = (page) => page.$$eval('.kpis .kpi', (l) => l.map((k) => k.textContent));
async function cariDiDesk(page, q) {
  await goHalaman(page, 'bayar');
  await page.locator('#b-cari').waitFor();
  await page.fill('#b-cari', q);
  return page.$$eval('#b-hasil .hasil', (l) => l.map((r) => r.textContent));
}

test('a payment on one desk appears on the other device within one refresh, as a full load shows it', async () => {
  const a = await sekolahData(browser, school(), { username: 'kasir' });
  const b = await bukaKlien(browser, a.srv);
  try {
    await masuk(b.page, 'admin', 'rahasia123');
    await b.page.evaluate(async () => { window.dataUji = await import('/lib/data.js'); });
    assert.deepEqual(await cariDiDesk(b.page, '001'), ['Adi · 001 · 1A Rp700.000']);
    await goHalaman(b.page, 'riwayat');
    await b.page.locator('#r-jumlah').waitFor();
    await goHalaman(b.page, 'dashboard');
    const ubinSebelum = await ubin(b.page);
    const kawat = await catatSnapshot(b.page);

    // Device A takes July's SPP from Adi.
    await goHalaman(a.page, 'bayar');
    await a.page.fill('#b-cari', 'adi');
    await a.page.keyboard.press('Enter');
    await a.page.locator('#tb-bayar').waitFor();
    await a.page.keyboard.press('Control+Enter');
    await tungguToast(a.page, 'Tersimpan: KW-');
    const kw = readStore(a.dir).payments[0];

    // Device B, left on its dashboard, has it at its next look.
    await b.page.waitForFunction((no) => {
      const { S } = window.dataUji;
      return !!S && !!S.payments && S.payments.some((p) => p.no === no);
    }, kw.no, { timeout: 12000 });
    for (let i = 0; i < 50 && !kawat.length; i++) await b.page.waitForTimeout(100);
    assert.ok(kawat.length >= 1, 'an answer came');
    for (const k of kawat) {
      assert.match(k.url, /[?&]sejak=/, 'asked for the changes since its revision');
      assert.ok(k.bytes < 8000, `${k.bytes} bytes on the wire`);
    }
    const ubinSesudah = await ubin(b.page);
    assert.notDeepEqual(ubinSesudah, ubinSebelum, 'the dashboard was drawn again');

    // What B holds is what a fresh full load gives.
    const [dipegang, penuh] = await b.page.evaluate(async () => {
      const r = await fetch('/api/state', { cache: 'no-store' });
      return [window.dataUji.S, await r.json()];
    });
    assert.deepEqual(dipegang, penuh);

    // The desk and the history show it.
    assert.deepEqual(await cariDiDesk(b.page, '001'), [`Adi · 001 · 1A Rp${(700000 - kw.total).toLocaleString('id-ID')}`]);
    await goHalaman(b.page, 'riwayat');
    await b.page.locator('#r-jumlah').waitFor();
    assert.match(await b.page.textContent('main'), new RegExp(kw.no));

    // And the dashboard drawn from a full load reads the same.
    await muatUlang(b.page);
    await goHalaman(b.page, 'dashboard');
    assert.deepEqual(await ubin(b.page), ubinSesudah);
    assert.equal(ADI, kw.studentId);
  } finally {
    await b.ctx.close();
    await a.selesai();
  }
});

// The phone's first load: the dashboard is drawn from its own part of the snapshot,
// and nothing else is drawn from that part: a page opened before the whole snapshot
// is in waits for it, no changes are asked for against the part, and every figure
// equals what a full load shows.
test('after signing in the dashboard is drawn from its first part, and a page opened before the rest waits for it', async () => {
  const dir = dataDirWith(school());
  const srv = await startServer({ dataDir: dir, faketime: TODAY });
  const k = await bukaKlien(browser, srv, { viewport: PHONE });
  try {
    const diminta = [];
    let lepaskan;
    const tahan = new Promise((r) => { lepaskan = r; });
    await k.page.route('**/api/state*', async (route) => {
      const q = new URL(route.request().url()).search;
      diminta.push(q);
      if (q !== '?awal=1') await tahan;
      await route.continue();
    });
    await masuk(k.page, 'admin', 'rahasia123');
    await k.page.locator('.kpis .kpi').first().waitFor();
    const pertama = await ubin(k.page);
    assert.deepEqual(pertama.map((t) => t.endsWith('…')), [false, true, true, true, false, false, false]);
    assert.match(pertama[4], /Total tunggakanRp\d/);
    await k.page.evaluate(async () => { window.dataUji = await import('/lib/data.js'); });
    assert.equal(await k.page.evaluate(() => window.dataUji.lengkap()), false);

    // The desk asked for now waits for the whole snapshot, drawn from nothing less.
    await k.page.click('.menu-hp');
    await k.page.click('nav [data-go="bayar"]');
    await k.page.waitForTimeout(400);
    assert.equal(await k.page.locator('#b-cari').count(), 0);
    assert.deepEqual(diminta, ['?awal=1', ''], 'the whole snapshot after the first drawing, once');
    lepaskan();
    await k.page.locator('#b-cari').waitFor();
    assert.deepEqual(await cariDiDesk(k.page, '001'), ['Adi · 001 · 1A Rp700.000']);
    const [dipegang, penuh] = await k.page.evaluate(async () => {
      const r = await fetch('/api/state', { cache: 'no-store' });
      return [window.dataUji.S, await r.json()];
    });
    assert.deepEqual(dipegang, penuh);
    assert.ok(!diminta.some((q) => q.includes('sejak=')));

    // The dashboard now: the figures of the first drawing stand, the receipts' follow;
    // a full load reads the same.
    await goHalaman(k.page, 'dashboard');
    const kini = await ubin(k.page);
    assert.deepEqual([0, 4, 5, 6].map((i) => kini[i]), [0, 4, 5, 6].map((i) => pertama[i]));
    assert.ok(kini.every((t) => !t.endsWith('…')), kini.join(' | '));
    await muatUlang(k.page);
    await k.page.waitForFunction(() => document.querySelectorAll('.kpis .kpi').length === 7 &&
      ![...document.querySelectorAll('.kpis .kpi')].some((x) => x.textContent.endsWith('…')));
    assert.deepEqual(await ubin(k.page), kini);
  } finally {
    await k.ctx.close();
    await srv.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});
