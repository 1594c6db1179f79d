// The overview pages in a real browser against the real binary: the dashboard, the
// arrears list, the receipt history, the reports with the SPP recap, the cash book and
// the cashier's daily closing. Every figure is set against what the test works out
// from /api/state itself; every export is read back as a spreadsheet.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { launch, bukaKlien, masuk, tungguToast, lupakanToast, PHONE } from './lib.mjs';
import {
  sekolahLaporan, harapanDashboard, harapanTunggakan, harapanLaporan, harapanKas, harapanSetoran, rp, tglID, label,
  bulanTA, HARI, ADI, BUDI, DODI, EKA, K1A, K2A,
} from './laporan-sekolah.mjs';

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

// The text of every cell of the rows matched, row by row.
function sel(page, rows) {
  return page.$$eval(rows, (trs) => trs.map((tr) => [...tr.cells].map((c) => c.innerText.replace(/\s+/g, ' ').trim())));
}

// Runs an export and reads the file back with SheetJS: its name, sheets and rows.
async function ekspor(page, tombol) {
  const [dl] = await Promise.all([page.waitForEvent('download'), page.click(tombol)]);
  const b64 = readFileSync(await dl.path()).toString('base64');
  const isi = await page.evaluate((b) => {
    const wb = XLSX.read(b, { type: 'base64' });
    return { lembar: wb.SheetNames, baris: XLSX.utils.sheet_to_json(wb.Sheets[wb.SheetNames[0]], { header: 1, defval: null, blankrows: true }) };
  }, b64);
  return { nama: dl.suggestedFilename(), ...isi };
}

async function buka(opts = {}, user = 'admin') {
  const k = await bukaKlien(browser, s.srv, opts);
  await masuk(k.page, user, 'rahasia123');
  return k;
}

async function ke(page, hal) {
  await page.click(`nav [data-go="${hal}"]`);
  await page.locator(`nav [data-go="${hal}"].on`).waitFor();
}

test('the dashboard, arrears, history and reports show the accounts to the rupiah', async () => {
  const st = await state();
  const { ctx, page, galat } = await buka();
  try {
    // Dashboard.
    const d = harapanDashboard(st);
    await page.locator('.kpi').first().waitFor();
    const kpi = Object.fromEntries(await page.$$eval('.kpi', (ks) => ks.map((k) => [k.querySelector('.l').innerText.trim().toLowerCase(), k.querySelector('.v').innerText.trim()])));
    assert.deepEqual(kpi, Object.fromEntries(Object.entries(d.kpi).map(([k, v]) => [k.toLowerCase(), v])));
    assert.equal(await page.locator('.card h3', { hasText: 'Pembayaran hari ini' }).innerText(), `Pembayaran hari ini (${d.hariIni.length})`);
    const nama = (id) => st.students.find((x) => x.id === id).nama;
    assert.deepEqual(await sel(page, '.hari-ini tr'), d.hariIni.slice(0, 8).map((p) => [nama(p.studentId), p.userNama, rp(p.total)]));
    assert.deepEqual(await sel(page, '#tb-per-kelas tbody tr'), d.perKelas);
    assert.match(await page.innerText('.spanduk'), /Bu Admin\nSD Contoh\nTahun ajaran 2025\/2026 · SPP ditagih sampai Agustus/);
    // The chart's bars follow the months from July; the largest one fills the column.
    const bars = await page.$$eval('.bars > div', (bs) => bs.map((b) => [b.querySelector('.bl').textContent, b.title, b.querySelector('.bt').style.height]));
    const juli = st.payments.filter((p) => !p.batal && p.tgl.startsWith('2025-07')).reduce((a, p) => a + p.total, 0);
    const agustus = st.payments.filter((p) => !p.batal && p.tgl.startsWith('2025-08')).reduce((a, p) => a + p.total, 0);
    assert.deepEqual(bars.slice(0, 3), [['Jul', rp(juli), Math.round((100 * juli) / agustus) + '%'], ['Agu', rp(agustus), '100%'], ['Sep', 'Rp0', '0%']]);
    assert.equal(bars.length, 12);
    assert.equal(bars[11][0], 'Jun');

    // Arrears: largest first, then one class, and the export holds the filtered list.
    await ke(page, 'tunggakan');
    const nama2 = (x) => x.nama;
    const semua = harapanTunggakan(st);
    assert.deepEqual((await sel(page, '#tb-tunggakan tbody tr')).map((r) => r[0].replace(/ Pak Ahmad$/, '')), semua.map(nama2));
    const total = semua.reduce((a, x) => a + st.ringkasan[x.id].total, 0);
    assert.equal(await page.innerText('main .sub'), `${semua.length} siswa · total ${rp(total)} · dihitung sampai Agustus`);
    await page.selectOption('#t-kelas', String(K1A));
    const satuA = harapanTunggakan(st, K1A);
    await page.locator('main .sub', { hasText: `${satuA.length} siswa` }).waitFor();
    const baris = await sel(page, '#tb-tunggakan tbody tr');
    assert.deepEqual(baris.map((r) => r.slice(1, 6)), satuA.map((x) => {
      const r = st.ringkasan[x.id];
      return ['1A', r.bulanTunggak.map((m) => bulanTA(st, m)).join(', ') || '-', rp(r.sisaSpp), rp(r.total - r.sisaSpp), rp(r.total)];
    }));
    let x = await ekspor(page, '[data-act="x-tunggakan"]');
    assert.equal(x.nama, 'tunggakan.xlsx');
    assert.deepEqual(x.lembar, ['Data']);
    assert.deepEqual(x.baris, [['NIS', 'Nama', 'Kelas', 'Wali', 'WA', 'SPP belum lunas', 'Tunggakan SPP', 'Tunggakan lain', 'Total'],
      ...satuA.map((a) => {
        const r = st.ringkasan[a.id];
        return [a.nis, a.nama, '1A', a.wali, a.wa, r.bulanTunggak.map((m) => bulanTA(st, m)).join(', '), r.sisaSpp, r.total - r.sisaSpp, r.total];
      })]);
    await page.fill('#t-cari', 'dod');
    await page.locator('main .sub', { hasText: '1 siswa' }).waitFor();
    assert.equal(await page.inputValue('#t-cari'), 'dod');

    // History: this month by default, newest first, cancelled ones struck through.
    await ke(page, 'riwayat');
    const bulanIni = st.payments.filter((p) => p.tgl >= '2025-08-01' && p.tgl <= HARI).sort((a, b) => b.id - a.id);
    const sah = bulanIni.filter((p) => !p.batal).reduce((a, p) => a + p.total, 0);
    assert.equal(await page.innerText('main .sub'), `${bulanIni.length} kuitansi · sah ${rp(sah)}`);
    const kelasNama = (sid) => st.classes.find((c) => c.id === st.students.find((y) => y.id === sid).kelasId).nama;
    assert.deepEqual((await sel(page, '#tb-riwayat tbody tr')).map((r) => r.slice(0, 7)), bulanIni.map((p) =>
      [p.no, tglID(p.tgl), `${nama(p.studentId)} ${kelasNama(p.studentId)}`, p.items.map((it) => label(st, it)).join(', '), rp(p.total), p.metode, p.userNama]));
    for (const p of bulanIni) {
      const tr = page.locator('#tb-riwayat tbody tr', { hasText: p.no });
      assert.equal(await tr.locator('.strike').count(), p.batal ? 1 : 0, p.no);
      assert.equal(await tr.locator('.tag.r', { hasText: 'batal' }).count(), p.batal ? 1 : 0, p.no);
      assert.equal(await tr.locator('[data-act="batal"]').count(), p.batal ? 0 : 1, p.no);
      assert.equal(await tr.locator('[data-act="kw"]').count(), 1, p.no);
    }
    x = await ekspor(page, '[data-act="x-riwayat"]');
    assert.equal(x.nama, 'riwayat-kuitansi.xlsx');
    assert.deepEqual(x.baris.slice(1), bulanIni.map((p) => {
      const sw = st.students.find((y) => y.id === p.studentId);
      return [p.no, tglID(p.tgl), sw.nis, sw.nama, kelasNama(p.studentId), p.items.map((it) => label(st, it)).join(', '), p.total,
        p.metode, p.userNama, p.batal ? 'BATAL: ' + p.batal.alasan : 'sah', p.catatan || ''];
    }));
    await page.fill('#r-cari', 'pak kasir');
    const kasirnya = bulanIni.filter((p) => p.userNama === 'Pak Kasir');
    await page.locator('main .sub', { hasText: `${kasirnya.length} kuitansi` }).waitFor();
    await page.fill('#r-1', '2025-07-01');
    await page.locator('#r-1').dispatchEvent('change');
    await page.fill('#r-cari', '');
    await page.locator('main .sub', { hasText: `${st.payments.length} kuitansi` }).waitFor();

    // Reports over the whole year so far, with the items export and the SPP recap.
    await ke(page, 'laporan');
    await page.fill('#l-1', '2025-07-01');
    await page.locator('#l-1').dispatchEvent('change');
    const L = harapanLaporan(st, '2025-07-01', HARI);
    await page.locator('#l-total', { hasText: rp(L.total) }).waitFor();
    assert.match(await page.innerText('main > .bar'), new RegExp(`Total: ${rp(L.total)}\\s*\\(${L.n} kuitansi\\)`));
    for (const [id, kunci] of [['lp-jenis', 'jenis'], ['lp-metode', 'metode'], ['lp-petugas', 'petugas'], ['lp-hari', 'hari']]) {
      assert.deepEqual(await sel(page, `#${id} tr`), L[kunci].map(([k, v]) => [k, rp(v)]), id);
    }
    x = await ekspor(page, '[data-act="x-laporan"]');
    assert.equal(x.nama, `penerimaan-2025-07-01-sd-${HARI}.xlsx`);
    assert.deepEqual(x.baris, [['No', 'Tanggal', 'Nama', 'Kelas', 'Jenis', 'Jumlah', 'Metode', 'Petugas'],
      ...L.items.map(([p, it]) => [p.no, tglID(p.tgl), nama(p.studentId), kelasNama(p.studentId), label(st, it), it.jumlah, p.metode, p.userNama])]);

    // Recap of 2A: Budi paid July in full and 75 000 of August's 150 000.
    await page.selectOption('#l-kelas', String(K2A));
    await page.locator('#tb-rekap tbody tr', { hasText: 'Budi' }).waitFor();
    const sel2A = await page.$$eval('#tb-rekap tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => [c.innerText.trim(), c.className.replace('num', '').trim()])));
    const murid2A = st.students.filter((y) => y.kelasId === K2A && y.status === 'aktif').sort((a, b) => a.nama.localeCompare(b.nama, 'id'));
    assert.deepEqual(sel2A.map((r) => r[0][0]), murid2A.map((y) => y.nama));
    const budi = sel2A.find((r) => r[0][0] === 'Budi');
    assert.deepEqual(budi.slice(1, 4), [['150', 'cg'], ['75', 'cy'], ['–', '']]);
    assert.deepEqual(budi[13], [rp(st.ringkasan[BUDI].sisaSpp), '']);
    const eka = sel2A.find((r) => r[0][0] !== 'Budi');
    assert.deepEqual(eka.slice(1, 3), [['150', 'cg'], ['–', 'cr']]);
    x = await ekspor(page, '[data-act="x-rekap"]');
    assert.equal(x.nama, 'rekap-spp-2A.xlsx');
    assert.deepEqual(x.baris[0], ['NIS', 'Nama', 'Juli', 'Agustus', 'September', 'Oktober', 'November', 'Desember', 'Januari', 'Februari', 'Maret', 'April', 'Mei', 'Juni', 'Tunggakan SPP']);
    assert.deepEqual(x.baris.slice(1), st.students.filter((y) => y.kelasId === K2A && y.status === 'aktif')
      .map((y) => [y.nis, y.nama, ...st.ringkasan[y.id].paid.slice(1), st.ringkasan[y.id].sisaSpp]));
    // Dodi is billed from month 3: his first two months are grey.
    await page.selectOption('#l-kelas', String(K1A));
    await page.locator('#tb-rekap tbody tr', { hasText: 'Dodi' }).waitFor();
    const dodi = await page.$$eval('#tb-rekap tbody tr', (trs) => [...trs.find((tr) => tr.cells[0].innerText === 'Dodi').cells].slice(1, 4).map((c) => c.className));
    assert.deepEqual(dodi, ['num cn', 'num cn', 'num']);
    assert.deepEqual(galat, []);
  } finally {
    await ctx.close();
  }
});
