// The daily closing page in a real browser against the real binary: a cashier counts
// the drawer of their day and saves it as a numbered closing, prints it (A4 and
// 80 mm roll, checked as pictures), and the administrator sees every cashier's
// closing of the day, who took cash without closing, a closing whose day changed
// after it was closed, and cancels one so that the day can be counted again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import * as XLSX from '@e965/xlsx';
import { launch, bukaKlien, masuk, tungguToast, catatCetak, cetakPDF, sel, DESKTOP, PHONE } from './lib.mjs';
import { sekolahLaporan, rp, HARI, EKA } from './laporan-sekolah.mjs';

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

async function state(c = s.admin) {
  const r = await c.get('/api/state');
  assert.equal(r.status, 200);
  return r.body;
}

async function buka(user, viewport = DESKTOP) {
  const k = await bukaKlien(browser, s.srv, { viewport });
  await masuk(k.page, user, 'rahasia123');
  await catatCetak(k.page);
  return k;
}

async function keSetoran(page) {
  if (await page.locator('.menu-hp').isVisible()) await page.click('.menu-hp');
  await page.click('nav [data-go="setoran"]');
  await page.locator('#setoran').waitFor();
}

// Prints the closing of id on the school's paper set to `kertas`, as PDF pictures.
async function cetakDi(page, kertas, id, nama) {
  await page.evaluate(async (k) => { (await import('/lib/data.js')).S.settings.kertas = k; }, kertas);
  await page.click(`#setoran [data-act="setoran-cetak"][data-id="${id}"]`);
  await page.locator('dialog[open] .dh', { hasText: 'Setoran ST-' }).waitFor();
  const teks = (await page.textContent('#print')).replace(/\s+/g, ' ');
  const c = await cetakPDF(page, kertas, nama);
  await page.click('dialog [data-act="tutup"]');
  return { ...c, teks };
}

test('a cashier closes the day: counted, saved with a number, printed on A4 and on a roll', async () => {
  const st = await state();
  const kasir = st.users.find((u) => u.username === 'kasir');
  const milik = st.payments.filter((p) => p.userId === kasir.id && p.tgl === HARI && !p.batal);
  const tunai = milik.filter((p) => p.metode === 'Tunai').reduce((a, p) => a + p.total, 0);
  assert.equal(tunai, 200000);
  const { ctx, page, galat } = await buka('kasir');
  try {
    // Its own menu entry; the reports page no longer carries it.
    assert.equal(await page.locator('nav [data-go="setoran"]').innerText(), 'Setoran Harian');
    await keSetoran(page);
    assert.equal(await page.locator('#st-petugas').count(), 0, 'a cashier chooses no cashier');
    assert.equal(await page.locator('#st-rekap').count(), 0);
    assert.equal(await page.inputValue('#st-tgl'), HARI);
    assert.deepEqual(await sel(page, '#st-metode tr:not(:first-child)'), [
      ['QRIS', '1', rp(75000)], ['Tunai', '2', rp(200000)], ['Jumlah', '3', rp(275000)]]);
    assert.deepEqual((await sel(page, '#st-batal tr:not(:first-child)')).map((r) => r[2]), [rp(100000)]);
    assert.equal(await page.innerText('#st-tunai'), rp(tunai));

    // The float, then the notes: two notes of 100 000 and one of 50 000 over a float of
    // 50 000 is exact; one more note of 20 000 is counted too much.
    await page.fill('#st-modal', '50000');
    assert.equal(await page.inputValue('#st-modal'), '50.000');
    await page.fill('#st-hitung input[data-nilai="100000"]', '2');
    await page.fill('#st-hitung input[data-nilai="50000"]', '1');
    assert.equal(await page.innerText('#st-dihitung'), rp(250000));
    assert.equal(await page.innerText('#st-selisih'), 'Rp0');
    await page.fill('#st-hitung input[data-nilai="20000"]', '1');
    assert.equal(await page.innerText('#st-selisih'), 'Rp20.000 (lebih)');
    await page.fill('#st-catatan', 'laci <1>');

    // A difference is asked about before it is saved.
    await page.click('[data-act="setoran-simpan"]');
    await page.locator('dialog[open] .dh', { hasText: 'Simpan setoran dengan selisih?' }).waitFor();
    await page.click('#ya-ok');
    await tungguToast(page, 'Setoran disimpan: ST-2526-00001');
    await page.locator('dialog[open] .dh', { hasText: 'Setoran ST-2526-00001' }).waitFor();
    const saved = (await state(s.kasir)).setoran;
    assert.deepEqual(saved.map((x) => [x.no, x.modalAwal, x.hitungan, x.tunai, x.selisih, x.catatan]),
      [['ST-2526-00001', 50000, { 100000: 2, 50000: 1, 20000: 1 }, 200000, 20000, 'laci <1>']]);

    // The print, on A4 and on an 80 mm roll that ends after the signatures.
    await page.click('dialog [data-act="tutup"]');
    for (const [kertas, lebar] of [['a4', 595], ['struk80', 227]]) {
      const c = await cetakDi(page, kertas, saved[0].id, `setoran-${kertas}`);
      assert.equal(Math.round(c.lebarPt), lebar, kertas);
      assert.equal(c.halaman, 1, kertas);
      assert.ok(c.luber <= 1, `${kertas}: runs ${c.luber} px past the paper`);
      for (const t of ['SETORAN HARIAN · 17 AGUSTUS 2025', 'No. ST-2526-00001', 'Petugas: Pak Kasir', 'Modal awal', rp(50000),
        'Tunai dari kuitansi', rp(200000), 'Rp20.000 (lebih)', 'salah pilih siswa', 'Catatan: laci <1>', 'Diserahkan oleh,', '(Pak Kasir)', 'Diterima oleh,', '(Bu Sari)']) {
        assert.ok(c.teks.includes(t), `${kertas}: ${t}\n${c.teks}`);
      }
      if (kertas === 'struk80') assert.ok(c.kosongBawahMm < 12, `the roll runs ${c.kosongBawahMm.toFixed(1)} mm blank after the signatures`);
    }

    // The day is closed: the saved count is shown, there is nothing left to type.
    assert.match(await page.innerText('#setoran .st-no'), /^Setoran ST-2526-00001 · ditutup 2025-08-17 10:\d\d:\d\d · laci <1>$/);
    assert.equal(await page.locator('#st-hitung input').count(), 0);
    assert.equal(await page.locator('[data-act="setoran-simpan"]').count(), 0);
    assert.equal(await page.locator('[data-act="setoran-batal"]').count(), 0, 'a cashier does not cancel closings');
    // The export carries the saved count.
    const [dl] = await Promise.all([page.waitForEvent('download'), page.click('[data-act="x-setoran"]')]);
    const isi = readFileSync(await dl.path());
    const wb = XLSX.read(isi);
    const rows = XLSX.utils.sheet_to_json(wb.Sheets.Data, { header: 1, defval: null });
    assert.deepEqual(rows[0].slice(0, 6), ['Setoran harian', 45886, 'Petugas', 'Pak Kasir', 'No.', 'ST-2526-00001']);
    assert.equal(wb.Sheets.Data.B1.w, '17/08/2025', 'a real date cell');
    const baris = (judul) => rows.find((r) => r[0] === judul);
    assert.deepEqual([baris('Selisih')[2], baris('Modal awal')[2], baris('Uang dihitung')[2]], [20000, 50000, 270000]);
    // Columns as wide as their text.
    const kolom = XLSX.read(isi, { cellStyles: true }).Sheets.Data['!cols'];
    assert.equal(kolom[0].wch, Math.min(60, Math.max(...rows.map((r) => String(r[0] ?? '').length)) + 2));
    assert.deepEqual(galat, []);
  } finally {
    await ctx.close();
  }
});

test('the administrator sees every cashier\'s day, a closing changed afterwards, and cancels one', async () => {
  const { ctx, page, galat } = await buka('admin');
  try {
    await keSetoran(page);
    assert.deepEqual(await sel(page, '#tb-st-rekap tbody tr'), [
      ['Pak Kasir', rp(200000), 'ST-2526-00001', rp(270000), 'Rp20.000 (lebih)', 'ditutup', 'Cetak Batalkan']]);
    // Days on which cash was taken and not closed, newest first.
    assert.deepEqual(await sel(page, '#tb-st-belum tbody tr'), [
      ['16/08/2025', 'Bu Admin', rp(300000), '1'], ['10/07/2025', 'Bu Admin', rp(100000), '1']]);
    // The administrator's own day: open for counting.
    assert.equal(await page.locator('#st-hitung input').count(), 11);

    // A receipt of the closed day is cancelled afterwards: the closing says so.
    const st = await state();
    const eka = st.payments.find((p) => p.studentId === EKA && p.tgl === HARI);
    const r = await s.admin.post('/api/payment/void', { id: eka.id, alasan: 'uang dikembalikan' });
    assert.equal(r.status, 200);
    await page.reload();
    await keSetoran(page);
    assert.match(await page.innerText('#tb-st-rekap tbody tr'), /berubah setelah ditutup −Rp150\.000/);
    await page.click('#tb-st-rekap [data-act="setoran-petugas"]');
    await page.locator('#setoran h3', { hasText: 'Setoran Pak Kasir' }).waitFor();
    assert.match(await page.innerText('.st-berubah'), /Berubah setelah ditutup: tunai dari kuitansi sekarang Rp50\.000 \(berkurang Rp150\.000 sejak setoran ST-2526-00001\)/);

    // Cancelled with a reason: the cashier may count that day again.
    await page.click('#setoran [data-act="setoran-batal"]');
    await page.fill('#alasan-isi', 'hitung ulang');
    await page.click('#alasan-ok');
    await tungguToast(page, 'Setoran dibatalkan');
    assert.match(await page.innerText('#tb-st-rekap tbody tr'), /belum ditutup[\s\S]*ST-2526-00001 dibatalkan: hitung ulang/);
    assert.match(await page.innerText('#setoran'), /Pak Kasir belum menutup setoran hari ini/);
    const ulang = await s.kasir.post('/api/setoran', { tgl: HARI, modalAwal: 50000, hitungan: { 100000: 1 } });
    assert.deepEqual([ulang.status, ulang.body.no, ulang.body.tunai, ulang.body.selisih], [200, 'ST-2526-00002', 50000, 0]);
    assert.deepEqual(galat, []);
  } finally {
    await ctx.close();
  }
});

// The parts of the page at the top and of the count that a phone does not show whole:
// each element box is held against the viewport and against every box around it that
// clips (a scroll box shows only part of what runs past its edge).
function terpotong(page) {
  return page.evaluate(() => {
    const w = document.documentElement.clientWidth;
    const out = [];
    const pilih = '#st-hitung, #st-hitung *, #st-tgl, #st-petugas, label[for="st-tgl"], label[for="st-petugas"]';
    for (const el of document.querySelectorAll(pilih)) {
      const r = el.getBoundingClientRect();
      if (!r.width) continue;
      let [kiri, kanan] = [0, w];
      for (let a = el.parentElement; a; a = a.parentElement) {
        if (getComputedStyle(a).overflowX === 'visible') continue;
        const b = a.getBoundingClientRect();
        [kiri, kanan] = [Math.max(kiri, b.left), Math.min(kanan, b.right)];
      }
      if (r.left < kiri - 0.5 || r.right > kanan + 0.5) {
        const nama = `${el.tagName.toLowerCase()}${el.id ? '#' + el.id : ''} "${(el.innerText || el.value || '').trim().slice(0, 24)}"`;
        out.push(`${nama} ${Math.round(r.left)}..${Math.round(r.right)} shown ${Math.round(kiri)}..${Math.round(kanan)}`);
      }
    }
    return out;
  });
}

test('on a phone the page fits and the count can be typed', async () => {
  // The administrator's open day and the cashier's closed one, then the cashier's open
  // day before it, each with a count of large figures typed in.
  for (const [user, hari, terbuka] of [['admin', HARI, true], ['kasir', HARI, false], ['kasir', '2025-08-16', true]]) {
    const { ctx, page, galat } = await buka(user, PHONE);
    try {
      await keSetoran(page);
      if (hari !== HARI) {
        await page.fill('#st-tgl', hari);
        await page.locator('#setoran h3', { hasText: '16 Agustus 2025' }).waitFor();
      }
      assert.equal(await page.locator('#st-modal').count(), terbuka ? 1 : 0, `${user} ${hari}`);
      if (terbuka) {
        await page.fill('#st-modal', '1500000');
        for (const [v, n] of [[100000, 12], [50000, 1], [20000, 3], [500, 7], [100, 250]]) {
          await page.locator(`#st-hitung input[data-nilai="${v}"]`).fill(String(n));
        }
        assert.equal(await page.innerText('#st-dihitung'), rp(1338500));
      }
      const lebar = await page.evaluate(() => document.documentElement.scrollWidth);
      assert.ok(lebar <= 390, `the page is ${lebar} px wide`);
      assert.deepEqual(await terpotong(page), [], `${user} ${hari}: nothing of the date, the cashier or the count is cut off`);
      await page.screenshot({ path: `/tmp/pundira-setoran-hp-${user}-${hari}.png`, fullPage: true });
      assert.deepEqual(galat, []);
    } finally {
      await ctx.close();
    }
  }
});
