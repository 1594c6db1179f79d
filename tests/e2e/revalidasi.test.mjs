// The 8-second refresh in the browser: it revalidates the snapshot the page holds,
// so an unchanged school costs bodiless 304 answers, and a change made elsewhere is
// drawn at the next look. The page runs under the server's content policy.
import test from 'node:test';
import assert from 'node:assert/strict';
import { launch, startServer, sekolahSiap } from './lib.mjs';

test('the refresh answers 304 while nothing changes and takes a change made elsewhere', async () => {
  const srv = await startServer();
  const browser = await launch();
  try {
    const d = await sekolahSiap(browser, srv);
    // The status as it came over the wire: the page itself sees a revalidated answer
    // as the 200 it holds. The protocol's two notes of a request may come in either
    // order: both are kept by request and joined when looked at.
    const urls = new Map();
    const wire = new Map();
    const cdp = await d.page.context().newCDPSession(d.page);
    await cdp.send('Network.enable');
    cdp.on('Network.requestWillBeSent', (e) => urls.set(e.requestId, e.request.url));
    cdp.on('Network.responseReceivedExtraInfo', (e) => wire.set(e.requestId, e.statusCode));
    const snapshots = () => [...wire]
      .filter(([id]) => urls.has(id) && new URL(urls.get(id)).pathname === '/api/state')
      .map(([, status]) => status);
    // Two looks at an unchanged school.
    await d.page.waitForTimeout(17500);
    const looks = snapshots();
    assert.ok(looks.filter((s) => s === 304).length >= 2, `answers to the refresh: ${looks.join(' ')}`);
    assert.ok(!looks.includes(200), `nothing changed, nothing sent again: ${looks.join(' ')}`);

    // A class added from another device is drawn at the next look.
    const r = await d.admin.post('/api/settings', {
      settings: { nama: 'SD Contoh' }, classes: [{ id: 0, nama: 'Kelas Baru', spp: 1000 }], fees: [],
    });
    assert.equal(r.status, 200, JSON.stringify(r.body));
    // The predicate must be synchronous: a promise it returned would count as true at
    // once. The page's own data module is looked at through a handle taken beforehand.
    await d.page.evaluate(async () => { window.dataUji = await import('/lib/data.js'); });
    await d.page.waitForFunction(() => {
      const { S } = window.dataUji;
      return !!S && S.classes.some((k) => k.nama === 'Kelas Baru');
    }, null, { timeout: 12000 });
    // The protocol's note of the answer may arrive just after the page has used it.
    for (let i = 0; i < 50 && !snapshots().includes(200); i++) await d.page.waitForTimeout(100);
    assert.ok(snapshots().includes(200), `the change came as a new answer: ${snapshots().join(' ')}`);
    assert.deepEqual(d.galat, []);
  } finally {
    await browser.close();
    await srv.stop();
  }
});
