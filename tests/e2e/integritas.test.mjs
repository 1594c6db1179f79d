// The administrator's red band of a finding of the chain of saves, in a real browser:
// shown to administrators only, at both widths, until one of them says it was looked at.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch, startServer, bukaKlien, masuk, tungguToast, PHONE } from './lib.mjs';
import { school, dataDirWith } from '../http/fees-fixture.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const JAHAT = '<img src=x onerror=alert(1)>';

// A school whose chain says data.json was other bytes than it holds: the start finds it.
function sekolahDiubah() {
  const s = school();
  s.settings.nama = 'SD ' + JAHAT;
  return s;
}
function rantaiLain(dir) {
  mkdirSync(join(dir, 'audit'), { recursive: true });
  const baris = { rev: 1, waktu: '2025-08-01T08:00:00+07:00', jenis: 'simpan', sha256: '0'.repeat(64), sebelum: '' };
  writeFileSync(join(dir, 'audit', 'rantai.log'), JSON.stringify(baris) + '\n');
}

test('the band tells administrators, never cashiers, and goes once one of them has looked', async () => {
  const dir = dataDirWith(sekolahDiubah());
  rantaiLain(dir);
  const srv = await startServer({ dataDir: dir, faketime: '2025-08-17 10:00:00' });
  try {
    const adm = await bukaKlien(browser, srv);
    await masuk(adm.page, 'admin', 'rahasia123');
    const pita = adm.page.locator('#pitaIntegritas');
    await pita.waitFor();
    assert.match(await pita.textContent(), /data\.json diubah di luar aplikasi setelah 1 Agu 2025 08:00\. Ditemukan saat program dimulai, /);
    const hp = await bukaKlien(browser, srv, { viewport: PHONE });
    await masuk(hp.page, 'admin', 'rahasia123');
    await hp.page.locator('#pitaIntegritas').waitFor();
    if (process.env.SCREENSHOTS) {
      await adm.page.screenshot({ path: join(process.env.SCREENSHOTS, 'integritas-1280.png') });
      await hp.page.screenshot({ path: join(process.env.SCREENSHOTS, 'integritas-390.png') });
    }
    // The band stays across pages.
    await adm.page.click('nav [data-go="siswa"]');
    await adm.page.locator('nav [data-go="siswa"].on').waitFor();
    await pita.waitFor();

    const kasir = await bukaKlien(browser, srv);
    await masuk(kasir.page, 'kasir', 'rahasia123');
    await kasir.page.locator('main h2, main .card').first().waitFor();
    assert.equal(await kasir.page.locator('#pitaIntegritas').count(), 0);

    await adm.page.click('[data-act="terima-integritas"]');
    await adm.page.locator('#dlg #ya-ok', { hasText: 'Saya sudah memeriksa' }).click();
    await tungguToast(adm.page, 'Temuan ditandai sudah diperiksa');
    assert.equal(await pita.count(), 0);
    // The other administrator's band goes with the next look at the status.
    await hp.page.locator('#pitaIntegritas').waitFor({ state: 'detached', timeout: 20000 });
    assert.match(readFileSync(join(dir, 'audit', 'rantai.log'), 'utf8').trim().split('\n').at(-1), /"jenis":"terima".*"oleh":"Bu Admin"/);
    for (const k of [adm, hp, kasir]) {
      assert.deepEqual(k.galat, []);
      assert.deepEqual(k.dialogBrowser, []);
      await k.ctx.close();
    }
  } finally {
    await srv.stop();
  }
});
