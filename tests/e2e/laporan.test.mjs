// The overview pages in a real browser against the real binary: the dashboard, the
// arrears list, the receipt history, the reports with the SPP recap, the cash book and
// the cashier's daily closing. The school is fixed and its figures are written out
// (the long lists of receipts and cash-book rows are made from the records);
// every export is read back as a spreadsheet.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import * as XLSX from '@e965/xlsx';
import {
  launch, bukaKlien, masuk, sekolahSiap, startServer, tungguToast, lupakanToast, catatCetak, cetakPDF, sel,
} from './lib.mjs';
import {
  sekolahLaporan, harapanLaporan, harapanKas, rp, tglID, label,
  HARI, ADI, K1A, K2A,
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

// Runs an export and reads the file back with SheetJS: its name, sheets and rows.
async function ekspor(page, tombol) {
  const [dl] = await Promise.all([page.waitForEvent('download'), page.click(tombol)]);
  const wb = XLSX.read(readFileSync(await dl.path()), { cellNF: true });
  // Dates are real date cells shown as 16/08/2025; read back as that text. A date
  // written as text instead is marked, so it cannot pass for one.
  const ws = wb.Sheets[wb.SheetNames[0]];
  for (const [alamat, c] of Object.entries(ws)) {
    if (alamat[0] === '!') continue;
    if (c.t === 'n' && c.z === 'dd/mm/yyyy') {
      const v = tglID(new Date(Date.UTC(1899, 11, 30) + Math.round(c.v) * 86400000).toISOString().slice(0, 10));
      for (const k of Object.keys(c)) delete c[k];
      Object.assign(c, { t: 's', v });
    } else if (c.t === 's' && /^\d{2}\/\d{2}\/\d{4}$/.test(c.v)) {
      c.v = 'teks ' + c.v;
    }
  }
  return {
    nama: dl.suggestedFilename(),
    lembar: wb.SheetNames,
    baris: XLSX.utils.sheet_to_json(wb.Sheets[wb.SheetNames[0]], { header: 1, defval: null, blankrows: true }),
  };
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
    // Dashboard. On 17 August (SPP due up to August) the valid receipts are 100 000
    // in July, 300 000 on the 16th and 350 000 + 50 000 + 75 000 + 150 000 today.
    // Owed: Adi half of August (50 000) and Buku (200 000); Budi half of August
    // (75 000); Dodi, billed from September, Buku and Seragam (500 000) and last
    // year's 100 000 (its receipt was cancelled); Eka August (150 000) and Buku
    // (200 000; its receipt was cancelled). SPP billed: 200 000 + 300 000 + 0 + 300 000,
    // of which 275 000 is open: 65.6% paid.
    await page.locator('.kpi').first().waitFor();
    // Right after signing in the dashboard is drawn before the receipt list is in.
    await page.locator('.card h3', { hasText: /Pembayaran hari ini \(/ }).waitFor();
    const kpi = Object.fromEntries(await page.$$eval('.kpi', (ks) => ks.map((k) => [k.querySelector('.l').innerText.trim().toLowerCase(), k.querySelector('.v').innerText.trim()])));
    assert.deepEqual(kpi, {
      'siswa aktif': '4', 'diterima hari ini': 'Rp625.000', 'diterima bulan ini': 'Rp925.000', 'total diterima': 'Rp1.025.000',
      'total tunggakan': 'Rp1.275.000', 'siswa menunggak': '4', 'kepatuhan spp': '65,6\u00a0%',
    });
    assert.equal(await page.locator('.card h3', { hasText: 'Pembayaran hari ini' }).innerText(), 'Pembayaran hari ini (4)');
    const nama = (id) => st.students.find((x) => x.id === id).nama;
    assert.deepEqual(await sel(page, '.hari-ini tr'), [
      ['<b>Eka</b> & "Ani"', 'Pak Kasir', 'Rp150.000'], ['Budi', 'Pak Kasir', 'Rp75.000'], ['Adi', 'Pak Kasir', 'Rp50.000'], ['Budi', 'Bu Admin', 'Rp350.000'],
    ]);
    assert.deepEqual(await sel(page, '#tb-per-kelas tbody tr'), [
      ['1A', '2', 'Rp200.000', 'Rp50.000', '75,0\u00a0%', 'Rp850.000'],
      ['2A', '2', 'Rp600.000', 'Rp225.000', '62,5\u00a0%', 'Rp425.000'],
    ]);
    assert.match(await page.innerText('.spanduk'), /Bu Admin\nSD Contoh\nTahun ajaran 2025\/2026 · SPP ditagih sampai Agustus/);
    // The chart's bars follow the months from July; the largest one fills the column.
    const bars = await page.$$eval('.bars > div', (bs) => bs.map((b) => [b.querySelector('.bl').textContent, b.title, b.querySelector('.bt').style.height]));
    assert.deepEqual(bars.slice(0, 3), [['Jul', 'Rp100.000', '11%'], ['Agu', 'Rp925.000', '100%'], ['Sep', 'Rp0', '0%']]);
    assert.equal(bars.length, 12);
    assert.equal(bars[11][0], 'Jun');

    // Arrears: largest first, then one class, and the export holds the filtered list.
    await ke(page, 'tunggakan');
    assert.deepEqual((await sel(page, '#tb-tunggakan tbody tr')).map((r) => r[0].replace(/ Pak Ahmad$/, '')), ['Dodi', '<b>Eka</b> & "Ani"', 'Adi', 'Budi']);
    assert.equal(await page.innerText('main .sub'), '4 siswa · total Rp1.275.000 · dihitung sampai Agustus');
    await page.selectOption('#t-kelas', String(K1A));
    await page.locator('main .sub', { hasText: '2 siswa' }).waitFor();
    const baris = await sel(page, '#tb-tunggakan tbody tr');
    assert.deepEqual(baris.map((r) => r.slice(1, 6)), [
      ['1A', '-', 'Rp0', 'Rp600.000', 'Rp600.000'],
      ['1A', 'Agustus', 'Rp50.000', 'Rp200.000', 'Rp250.000'],
    ]);
    let x = await ekspor(page, '[data-act="x-tunggakan"]');
    assert.equal(x.nama, 'tunggakan.xlsx');
    assert.deepEqual(x.lembar, ['Data']);
    assert.deepEqual(x.baris, [['NIS', 'Nama', 'Kelas', 'Wali', 'WA', 'SPP belum lunas', 'Tunggakan SPP', 'Tunggakan lain', 'Total'],
      ['004', 'Dodi', '1A', '', '', '', 0, 600000, 600000],
      ['001', 'Adi', '1A', 'Pak Ahmad', '0812-1111-2222', 'Agustus', 50000, 200000, 250000]]);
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
    await page.locator('#l-total', { hasText: 'Rp1.025.000' }).waitFor();
    assert.match(await page.innerText('main > .bar'), /Total: Rp1\.025\.000\s*\(6 kuitansi\)/);
    for (const [id, baris] of [
      ['lp-jenis', [['SPP', 'Rp525.000'], ['Seragam', 'Rp300.000'], ['Buku', 'Rp200.000']]],
      ['lp-metode', [['Tunai', 'Rp600.000'], ['Transfer', 'Rp350.000'], ['QRIS', 'Rp75.000']]],
      ['lp-petugas', [['Bu Admin', 'Rp750.000'], ['Pak Kasir', 'Rp275.000']]],
      ['lp-hari', [['10/07/2025', 'Rp100.000'], ['16/08/2025', 'Rp300.000'], ['17/08/2025', 'Rp625.000']]],
    ]) {
      assert.deepEqual(await sel(page, `#${id} tr`), baris, id);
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
    assert.deepEqual(budi[13], ['Rp75.000', '']);
    const eka = sel2A.find((r) => r[0][0] !== 'Budi');
    assert.deepEqual(eka.slice(1, 3), [['150', 'cg'], ['–', 'cr']]);
    x = await ekspor(page, '[data-act="x-rekap"]');
    assert.equal(x.nama, 'rekap-spp-2A.xlsx');
    assert.deepEqual(x.baris[0], ['NIS', 'Nama', 'Juli', 'Agustus', 'September', 'Oktober', 'November', 'Desember', 'Januari', 'Februari', 'Maret', 'April', 'Mei', 'Juni', 'Tunggakan SPP']);
    assert.deepEqual(x.baris.slice(1), [
      ['002', 'Budi', 150000, 75000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 75000],
      ['005', '<b>Eka</b> & "Ani"', 150000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 150000],
    ]);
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

// Shows a document with its button, presses the dialog's "Cetak" on the given paper
// and prints it to PDF: the page width and how far the document runs past the paper,
// with the printed text.
async function cetakDi(page, kertas, tombol, judul, nama) {
  await page.evaluate(async (k) => { (await import('/lib/data.js')).S.settings.kertas = k; }, kertas);
  await catatCetak(page);
  await page.click(tombol);
  await page.locator('dialog .dh', { hasText: judul }).waitFor();
  await page.click('dialog [data-act="cetak"]');
  assert.equal(await page.evaluate(() => window.cetakan.length), 1);
  const teks = (await page.textContent('#print')).replace(/\s+/g, ' ');
  const c = await cetakPDF(page, kertas, nama);
  await page.click('dialog [data-act="tutup"]');
  return { ...c, teks };
}

test('a month of the cash book runs from the opening balance, and entries are made and cancelled', async () => {
  let st = await state();
  const { ctx, page, galat } = await buka();
  try {
    await ke(page, 'kas');
    const k = harapanKas(st, '2025-08');
    const kpi = await page.$$eval('.kpi .v', (vs) => vs.map((v) => v.innerText.trim()));
    assert.deepEqual(kpi, [rp(k.kini), rp(k.masuk), rp(k.keluar), rp(k.akhir)]);
    // The year began in July: August ends at kasAwal plus every valid receipt and
    // income so far, less the spending.
    const terima = st.payments.filter((p) => !p.batal).reduce((a, p) => a + p.total, 0);
    const kasBersih = st.kas.filter((x) => !x.batal).reduce((a, x) => a + (x.jenis === 'masuk' ? x.jumlah : -x.jumlah), 0);
    assert.equal(k.akhir, 1000000 + terima + kasBersih);
    const rows = await sel(page, '#tb-kas tbody tr');
    assert.deepEqual(rows[0].slice(0, 2), ['Saldo awal Agustus 2025', rp(k.awal)]);
    assert.deepEqual(rows.slice(1).map((r) => r.slice(0, 7)), k.baris.map((b) =>
      [tglID(b.tgl), b.no || 'otomatis', b.urut ? st.kas.find((x) => x.id === b.urut).kategori : 'Penerimaan siswa',
        b.urut ? `${b.ket} · ${st.kas.find((x) => x.id === b.urut).userNama}` : b.ket,
        b.masuk ? rp(b.masuk) : '', b.keluar ? rp(b.keluar) : '', rp(b.saldo)]));
    assert.equal(await page.locator('#tb-kas [data-act="kas-batal"]').count(), k.baris.filter((b) => b.urut).length);
    assert.deepEqual(await sel(page, '#tb-kas-batal tr'), [['02/08/2025 · BK-2526-00004 salah catat', 'Rp20.000 dobel dicatat (Bu Admin)']]);
    const x = await ekspor(page, '[data-act="x-kas"]');
    assert.equal(x.nama, 'buku-kas-2025-08.xlsx');
    assert.deepEqual(x.baris, [['Tanggal', 'No. bukti', 'Kategori', 'Keterangan', 'Masuk', 'Keluar', 'Saldo'],
      ['', '', '', 'Saldo awal', '', '', k.awal],
      ...k.baris.map((b) => [tglID(b.tgl), b.no, b.urut ? st.kas.find((y) => y.id === b.urut).kategori : 'Penerimaan siswa', b.ket, b.masuk || '', b.keluar || '', b.saldo]),
      ['', '', '', 'Jumlah', k.masuk, k.keluar, k.akhir]]);

    // The printed book on A4 and on 80 mm paper.
    for (const [kertas, lebar] of [['a4', 595], ['struk80', 227]]) {
      const c = await cetakDi(page, kertas, '[data-act="kas-cetak"]', 'Buku Kas Umum', `buku-kas-${kertas}`);
      assert.equal(Math.round(c.lebarPt), lebar, kertas);
      assert.ok(c.luber <= 1, `${kertas}: runs ${c.luber} px past the paper`);
      const akhir = kertas === 'a4' ? rp(k.akhir) : rp(k.akhir).slice(2);
      for (const t of ['SD Contoh', 'Jl. Merdeka 1, Bandung', 'BUKU KAS UMUM · AGUSTUS 2025', akhir, 'kertas HVS', 'Kepala Sekolah', 'Bandung, 17 Agustus 2025', '(Bu Sari)']) {
        assert.ok(c.teks.includes(t), `${kertas}: ${t}\n${c.teks}`);
      }
    }

    // Spending dated in July switches the book to July and is then cancelled.
    await page.click('[data-act="kas-keluar"]');
    await page.fill('#kas-tgl', '2025-07-20');
    await page.locator('#kas-jml').pressSequentially('15000');
    assert.equal(await page.inputValue('#kas-jml'), '15.000');
    await page.selectOption('#kas-kat', 'Konsumsi');
    await page.fill('#kas-ket', 'air minum');
    await page.click('dialog [data-act="kas-simpan"]');
    await tungguToast(page, 'Tersimpan di buku kas');
    assert.equal(await page.inputValue('#kas-bulan'), '2025-07');
    st = await state();
    const juli = harapanKas(st, '2025-07');
    assert.equal(juli.awal, 1000000);
    assert.deepEqual((await sel(page, '#tb-kas tbody tr')).slice(1).map((r) => r[6]), juli.baris.map((b) => rp(b.saldo)));
    await lupakanToast(page);
    await page.locator('#tb-kas tr', { hasText: 'air minum' }).locator('[data-act="kas-batal"]').click();
    assert.match(await page.innerText('dialog .db'), /No\. bukti\s+BK-2526-\d+\s+Keterangan\s+air minum\s+Jumlah\s+Rp15\.000/);
    await page.fill('#alasan-isi', 'salah tanggal');
    await page.click('#alasan-ok');
    await tungguToast(page, 'Catatan dibatalkan');
    await page.locator('#tb-kas-batal', { hasText: 'salah tanggal (Bu Admin)' }).waitFor();
    assert.equal(await page.locator('#tb-kas tr', { hasText: 'air minum' }).count(), 0);

    // Opening balance and categories: blank and repeated lines go as typed; a
    // negative balance carried from last year survives a save of the categories.
    assert.equal((await s.admin.post('/api/kas/atur', { awal: -250000, kat: ['Konsumsi'] })).status, 200);
    await page.reload();
    await ke(page, 'kas');
    await page.click('[data-act="kas-atur"]');
    assert.equal(await page.inputValue('#kas-awal'), '-250.000');
    await page.fill('#kas-kat-isi', 'Listrik\n listrik \n\nATK & fotokopi\nKonsumsi');
    await lupakanToast(page);
    await page.click('dialog [data-act="kas-atur-simpan"]');
    await tungguToast(page, 'Pengaturan kas disimpan');
    st = await state();
    assert.equal(st.settings.kasAwal, -250000);
    assert.deepEqual(st.settings.kasKat, ['Listrik', 'ATK & fotokopi', 'Konsumsi']);
    await page.click('[data-act="kas-atur"]');
    await page.fill('#kas-awal', '');
    await page.locator('#kas-awal').pressSequentially('1000000');
    await lupakanToast(page);
    await page.click('dialog [data-act="kas-atur-simpan"]');
    await tungguToast(page, 'Pengaturan kas disimpan');
    assert.equal((await state()).settings.kasAwal, 1000000);
    assert.deepEqual(galat, []);
  } finally {
    await ctx.close();
  }
});

test('a school without receipts or students shows empty states and divides by nothing', async () => {
  const srv = await startServer({ faketime: '2025-07-03 09:00:00' });
  const k = await sekolahSiap(browser, srv);
  try {
    const { page, galat } = k;
    const kosong = async (hal, teks) => {
      await ke(page, hal);
      for (const t of teks) await page.locator('main', { hasText: t }).waitFor();
    };
    await kosong('dashboard', ['Belum ada pembayaran hari ini.', 'Pembayaran hari ini (0)']);
    assert.equal(await page.locator('.kpi', { hasText: 'Kepatuhan SPP' }).locator('.v').innerText(), '-');
    // Twelve bars on a scale of 1, each at its 1 px minimum.
    const tinggi = await page.$$eval('.bars .bt', (bs) => bs.map((b) => [b.style.height, b.getBoundingClientRect().height]));
    assert.deepEqual(tinggi, Array(12).fill(['0%', 1]));
    await kosong('tunggakan', ['Tidak ada tunggakan.', '0 siswa · total Rp0 · dihitung sampai Juli']);
    await kosong('riwayat', ['Tidak ada kuitansi pada rentang ini.', '0 kuitansi · sah Rp0']);
    await kosong('laporan', ['Tidak ada data']);
    assert.equal(await page.locator('main .card', { hasText: 'Tidak ada data' }).count(), 4);
    await kosong('setoran', ['Tidak ada kuitansi pada hari ini.', 'Tidak ada kuitansi yang dibatalkan hari ini.', 'Tidak ada catatan kas pada hari ini.',
      'Tidak ada penerimaan tunai atau setoran pada hari ini.', 'Semua hari dengan penerimaan tunai sudah ditutup.']);
    await kosong('kas', ['Belum ada transaksi di bulan ini.', 'Belum ada pengeluaran di bulan ini.', 'Tidak ada.', 'Saldo awal Juli 2025']);
    assert.deepEqual(galat, []);
  } finally {
    await k.ctx.close();
    await srv.stop();
  }
});

test('the reminder opens WhatsApp with the text as edited; the history shows and cancels receipts', async () => {
  const st = await state();
  const { ctx, page, galat } = await buka();
  try {
    await ctx.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: s.srv.url });
    // WhatsApp is not reached from here: its address is answered locally.
    await ctx.route('https://wa.me/**', (r) => r.fulfill({ body: 'wa' }));
    await ke(page, 'tunggakan');
    await page.locator('#tb-tunggakan tr', { hasText: 'Pak Ahmad' }).locator('[data-act="wa"]').click();
    await page.locator('dialog .dh', { hasText: 'Tagihan untuk Adi' }).waitFor();
    const teks = await page.inputValue('#wa-teks');
    assert.equal(teks, [
      'Yth. Pak Ahmad, wali dari ananda Adi (kelas 1A).',
      '',
      'Kami informasikan administrasi SD Contoh yang belum kami terima:',
      '- SPP bulan Agustus: Rp50.000',
      '- Buku: Rp200.000',
      '',
      'Total: Rp250.000',
      'Pembayaran dapat melalui BRI 123-456.',
      '',
      'Mohon abaikan pesan ini apabila sudah membayar. Terima kasih.',
      'Bu Sari, Bendahara',
    ].join('\n'));
    assert.equal(await page.locator('dialog .red', { hasText: 'Nomor WhatsApp wali belum diisi.' }).count(), 0);
    await page.fill('#wa-teks', teks + '\nSalam & terima kasih?');
    const [wa] = await Promise.all([ctx.waitForEvent('page'), page.click('dialog [data-act="wa-buka"]')]);
    await wa.waitForLoadState();
    const url = new URL(wa.url());
    assert.equal(url.origin + url.pathname, 'https://wa.me/6281211112222');
    assert.equal(url.searchParams.get('text'), teks + '\nSalam & terima kasih?');
    assert.equal(await wa.evaluate(() => window.opener), null);
    await wa.close();
    await page.click('dialog [data-act="salin"]');
    await tungguToast(page, 'Pesan disalin');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), teks + '\nSalam & terima kasih?');
    await page.click('dialog [data-act="tutup"]');
    // No number: the dialog says so and offers no WhatsApp button.
    await page.locator('#tb-tunggakan tr', { hasText: 'Budi' }).locator('[data-act="wa"]').click();
    await page.locator('dialog .red', { hasText: 'Nomor WhatsApp wali belum diisi.' }).waitFor();
    assert.equal(await page.locator('dialog [data-act="wa-buka"]').count(), 0);
    await page.click('dialog [data-act="tutup"]');

    // History: a receipt is shown, then cancelled with a reason.
    await ke(page, 'riwayat');
    const p = st.payments.filter((x) => !x.batal && x.tgl >= '2025-08-01').sort((a, b) => b.id - a.id)[0];
    const baris = page.locator('#tb-riwayat tbody tr', { hasText: p.no });
    await baris.locator('[data-act="kw"]').click();
    await page.locator('dialog .dh', { hasText: `Kuitansi ${p.no}` }).waitFor();
    await page.click('dialog [data-act="tutup"]');
    await baris.locator('[data-act="batal"]').click();
    await page.locator('dialog .dh', { hasText: `Batalkan kuitansi ${p.no}` }).waitFor();
    await page.fill('#alasan-isi', 'dobel input');
    await page.click('#alasan-ok');
    await tungguToast(page, 'Kuitansi dibatalkan');
    await baris.locator('.tag.r', { hasText: 'batal' }).waitFor();
    assert.equal(await baris.locator('[data-act="batal"]').count(), 0);
    assert.equal(await baris.locator('.strike').innerText(), rp(p.total));
    const sesudah = await state();
    const sah = sesudah.payments.filter((x) => !x.batal && x.tgl >= '2025-08-01' && x.tgl <= HARI).reduce((a, x) => a + x.total, 0);
    assert.match(await page.innerText('main .sub'), new RegExp(`· sah ${rp(sah).replace('.', '\\.')}$`));
    assert.equal(sesudah.payments.find((x) => x.id === p.id).batal.alasan, 'dobel input');
    assert.deepEqual(galat, []);
  } finally {
    await ctx.close();
  }
});
