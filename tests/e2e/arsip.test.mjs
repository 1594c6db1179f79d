// The archive page in a real browser against the real binary: a closed year's
// receipts found by number and by name and reprinted as archive copies, drawn from
// the archive's own settings and fee types.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, sekolahData, catatCetak } from './lib.mjs';
import { school, signIn, ADI, BUDI, DODI, K1A, K2A, BUKU } from '../http/fees-fixture.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const JAHAT = '<img src=x onerror=alert(1)>';

function buka(store) {
  return sekolahData(browser, store, { username: 'kasir' });
}

// Searches and waits for the table to hold exactly the receipts with these numbers.
async function cari(page, q, nomor) {
  await page.fill('#ar-cari', q);
  await page.waitForFunction((nomor) => {
    const l = [...document.querySelectorAll('main table tbody tr')].map((tr) => tr.cells[0].textContent.split(' ')[0]);
    return JSON.stringify(l) === JSON.stringify(nomor);
  }, nomor);
}

async function barisArsip(page) {
  return page.$$eval('main table tbody tr', (l) => l.map((tr) => [...tr.cells].slice(0, 4).map((c) => c.textContent).join('|')));
}

test('before any closing the page says there is no archive', async () => {
  const d = await buka(school());
  try {
    await d.page.click('nav [data-go="arsip"]');
    await d.page.locator('main h3', { hasText: 'Belum ada arsip' }).waitFor();
    assert.match(await d.page.textContent('main'), /Arsip dibuat otomatis saat Tutup tahun ajaran\./);
  } finally {
    await d.selesai();
  }
});

test('after closing a year its receipts are found and reprinted as archive copies', async () => {
  const s = school();
  s.settings.npsn = '20212345';
  s.students.find((x) => x.id === BUDI).nama = 'Budi ' + JAHAT;
  const d = await buka(s);
  const { page } = d;
  try {
    // Three receipts of 2025/2026: one cancelled, one of a student removed later.
    const admin = await signIn(d.srv, 'admin');
    const bayar = async (studentId, items) => {
      const r = await admin.post('/api/payment', { studentId, tgl: '2025-08-10', metode: 'Transfer', catatan: '', lebih: false, idem: '', items });
      assert.equal(r.status, 200, JSON.stringify(r.body));
      return r.body;
    };
    const p1 = await bayar(ADI, [{ jenis: 'spp', bulan: 1, jumlah: 100000 }, { jenis: 'fee', feeId: BUKU, jumlah: 200000 }]);
    const p2 = await bayar(BUDI, [{ jenis: 'spp', bulan: 2, jumlah: 150000 }]);
    const p3 = await bayar(DODI, [{ jenis: 'lama', jumlah: 100000 }]);
    assert.equal((await admin.post('/api/payment/void', { id: p2.id, alasan: 'salah bulan' })).status, 200);
    // The new year renames the fee type; the archive keeps the old name.
    assert.equal((await admin.post('/api/closeyear', { ta: '2026/2027', taStart: '2026-07', naik: { [K1A]: K2A, [K2A]: 0 } })).status, 200);
    const st = await admin.get('/api/state?pay=0');
    const fees = st.body.fees.map((f) => (f.id === BUKU ? { ...f, nama: 'Buku Paket Baru' } : f));
    assert.equal((await admin.post('/api/settings', { settings: st.body.settings, classes: st.body.classes, fees })).status, 200);
    // The receipts left with the closed year: Dodi can now be removed altogether.
    assert.equal((await admin.post('/api/student/delete', { id: DODI })).status, 200);
    await page.reload();
    await page.locator('nav .who').waitFor();
    await catatCetak(page);

    await page.click('nav [data-go="arsip"]');
    await page.locator('main table tbody tr').first().waitFor();
    assert.equal(await page.inputValue('#ar-ta'), '2025/2026');
    assert.match(await page.textContent('#ar-ta option'), /^2025\/2026 — 3 kuitansi$/);
    assert.match(await page.textContent('main .card'), /Tahun 2025\/2026: 3 kuitansi · saldo kas akhir tahun Rp/);
    assert.deepEqual(await barisArsip(page), [
      `${p1.no}|10/08/2025|Adi · 001|Rp300.000`,
      `${p2.no} batal|10/08/2025|Budi ${JAHAT} · 002|Rp150.000`,
      `${p3.no}|10/08/2025|(siswa tidak ada di arsip)|Rp100.000`,
    ]);
    assert.equal(await page.locator('main img[src="x"]').count(), 0);

    // By number, then by name: every word must be found, in any order.
    await cari(page, p3.no.slice(-5), [p3.no]);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'ar-cari');
    await cari(page, '002 budi', [p2.no]);
    await page.fill('#ar-cari', 'budi 003');
    await page.locator('main', { hasText: 'Tidak ada kuitansi yang cocok.' }).waitFor();
    await cari(page, '2025-08-10 adi', [p1.no]);

    await page.click('main [data-act="arsip-kw"]');
    await page.locator('dialog[open] .kw').waitFor();
    assert.equal(await page.textContent('dialog .dh'), `Kuitansi ${p1.no} (arsip 2025/2026)`);
    const kw = await page.textContent('dialog .kw');
    assert.match(kw, /SD Contoh\s*KUITANSI PEMBAYARAN SALINAN ARSIP/);
    assert.doesNotMatch(kw, /NPSN/, 'no address line on an archive copy');
    assert.match(kw, /Tahun ajaran\s*2025\/2026\s*Tanggal\s*10\/08\/2025\s*Siswa\s*Adi · NIS 001/);
    assert.match(kw, /SPP Juli 2025\s*Rp100\.000\s*Buku\s*Rp200\.000\s*Total\s*Rp300\.000/);
    assert.match(kw, /Terbilang: Tiga ratus ribu rupiah/);
    assert.match(kw, /Metode: Transfer · Petugas: Bu Admin/);
    assert.doesNotMatch(kw, /Bendahara/);
    assert.equal(await page.locator('dialog .kw.salinan').count(), 1);
    await page.click('dialog [data-act="cetak"]');
    await page.waitForFunction(() => window.cetakan.length === 1);
    assert.match(await page.evaluate(() => window.cetakan[0]), /class="kw salinan".*SALINAN ARSIP/s);
    await page.keyboard.press('Escape');

    // The receipt of a student no longer in the data.
    await cari(page, p3.no, [p3.no]);
    await page.click('main [data-act="arsip-kw"]');
    await page.locator('dialog[open] .kw').waitFor();
    assert.match(await page.textContent('dialog .kw'), /Siswa\s*\(tidak ada di data sekarang\)\s*Tunggakan tahun sebelumnya\s*Rp100\.000/);
    await page.keyboard.press('Escape');

    // A cancelled archived receipt says so.
    await cari(page, 'budi', [p2.no]);
    await page.click('main [data-act="arsip-kw"]');
    await page.locator('dialog[open] .kw').waitFor();
    assert.match(await page.textContent('dialog .kw'), /DIBATALKAN.*SALINAN ARSIP.*Dibatalkan oleh Bu Admin \(.*\): salah bulan/s);
    assert.equal(await page.locator('dialog img[src="x"]').count(), 0);
    await page.keyboard.press('Escape');
    assert.deepEqual(d.galat, []);
    assert.deepEqual(d.dialogBrowser, []);
  } finally {
    await d.selesai();
  }
});
