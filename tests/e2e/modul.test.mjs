// The module pages in a real browser against the real binary, with "today" at
// 2025-08-17 (school year 2025/2026 from July): savings with their receipts and book,
// attendance of a class and of the teachers with the monthly recap, and admission from
// registration to a new student.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import {
  launch, bukaKlien, masuk, sekolahSiap, startServer, setupSchool, tungguToast, lupakanToast, goHalaman,
} from './lib.mjs';

const HARI = '2025-08-17 10:00:00';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

async function ok(p) {
  const r = await p;
  assert.equal(r.status, 200, JSON.stringify(r.body));
  return r.body;
}

// A school with classes 3A and 5A and the named students in 3A (status optional).
async function sekolah(admin, murid) {
  await ok(admin.post('/api/settings', {
    settings: { nama: 'SD <Contoh>', alamat: 'Jl. Melati 1', kota: 'Bandung' },
    classes: [{ id: 0, nama: '3A', spp: 100000 }, { id: 0, nama: '5A', spp: 120000 }],
    fees: [],
  }));
  const st = await ok(admin.get('/api/state?pay=0'));
  const [k3, k5] = st.classes.map((c) => c.id);
  const id = {};
  for (const [i, [nama, status]] of murid.entries()) {
    id[nama] = (await ok(admin.post('/api/student', { nis: String(101 + i), nama, kelasId: k3, status: status || 'aktif' }))).id;
  }
  return { k3, k5, id };
}

// The rows of the .xlsx file a click downloads, read back with the page's own SheetJS.
async function unduhXlsx(page, selector) {
  const [dl] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
  const b64 = readFileSync(await dl.path()).toString('base64');
  const rows = await page.evaluate((b) => {
    const wb = XLSX.read(b, { type: 'base64' });
    return { sheets: wb.SheetNames, rows: XLSX.utils.sheet_to_json(wb.Sheets.Data, { header: 1, defval: '' }) };
  }, b64);
  return { nama: dl.suggestedFilename(), ...rows };
}

const baris = (page, teks) => page.locator('main .scroll tr', { hasText: teks });
const dialog = (page) => page.locator('dialog[open]');

test('savings: deposit, withdrawal, refusal, receipts, the savings book and cancelling', async () => {
  const srv = await startServer({ faketime: HARI });
  const { admin, ctx, page, galat, dialogBrowser } = await sekolahSiap(browser, srv, { path: '/' });
  try {
    const { id } = await sekolah(admin, [['Adi'], ['Budi'], ['Citra', 'keluar'], ['Dodi', 'keluar'], ['<b>Eka</b>']]);
    // Budi saved 50.000 before this school year; Citra left with money saved.
    await ok(admin.post('/api/tabungan', { studentId: id.Budi, jenis: 'setor', tgl: '2025-06-20', jumlah: 50000, ket: '' }));
    await ok(admin.post('/api/tabungan', { studentId: id.Citra, jenis: 'setor', tgl: '2025-08-01', jumlah: 5000, ket: '' }));
    await page.reload();
    await page.locator('nav .who').waitFor();
    await goHalaman(page, 'tabungan');

    // Who is listed: active students, and a leaver only while money is left.
    const nama = await page.$$eval('main .scroll tbody tr td:nth-child(2)', (l) => l.map((td) => td.textContent));
    assert.deepEqual(nama, ['<b>Eka</b>', 'Adi', 'Budi', 'Citra']);
    assert.ok(await baris(page, 'Adi').locator('[data-act="tab-tarik"]').isDisabled(), 'no withdrawal from an empty account');
    assert.match(await page.textContent('main .kpis'), /Total saldo tabungan\s*Rp55\.000/);

    // A deposit prints its proof, with the balance after it.
    await baris(page, 'Adi').locator('[data-act="tab-setor"]').click();
    await dialog(page).locator('.dh', { hasText: 'Setor tabungan' }).waitFor();
    assert.match(await dialog(page).textContent(), /Adi · 101 · kelas 3A.*Saldo sekarang: Rp0/s);
    await page.fill('#tb-jml', '75000');
    await page.fill('#tb-ket', 'Celengan <rumah>');
    await dialog(page).locator('[data-act="tab-simpan"]').click();
    await tungguToast(page, 'Tabungan tersimpan');
    await dialog(page).locator('.dh', { hasText: 'Bukti tabungan' }).waitFor();
    const bukti = await page.textContent('#print');
    assert.match(bukti, /SD <Contoh>Jl\. Melati 1, BandungBUKTI SETORAN TABUNGAN/);
    assert.match(bukti, /No\. buktiTB-000003/);
    assert.match(bukti, /Tanggal17\/08\/2025/);
    assert.match(bukti, /SiswaAdi · NIS 101 · kelas 3A/);
    assert.match(bukti, /SetoranRp75\.000Tujuh puluh lima ribu rupiah/);
    assert.match(bukti, /KeteranganCelengan <rumah>/);
    assert.match(bukti, /Saldo setelah transaksiRp75\.000/);
    assert.match(bukti, /Penyetor\(\.{30}\)Petugas\(Bu Admin\)/);
    await page.click('dialog [data-act="tutup"]');
    await page.waitForFunction(() => document.getElementById('print').innerHTML === '');
    assert.match(await baris(page, 'Adi').textContent(), /Rp75\.000/);

    // A withdrawal: the form is filled by typing, the amount formats itself.
    await baris(page, 'Adi').locator('[data-act="tab-tarik"]').click();
    await page.locator('#tb-jml').pressSequentially('25000');
    assert.equal(await page.inputValue('#tb-jml'), '25.000');
    await dialog(page).locator('[data-act="tab-simpan"]').click();
    await dialog(page).locator('.dh', { hasText: 'Bukti tabungan' }).waitFor();
    assert.match(await page.textContent('#print'), /BUKTI PENARIKAN TABUNGAN.*PenarikanRp25\.000Dua puluh lima ribu rupiah.*Saldo setelah transaksiRp50\.000.*Penerima\(\.{30}\)Petugas/s);
    await page.click('dialog [data-act="tutup"]');

    // More than the balance: the server's message, and the form stays for a correction.
    await baris(page, 'Adi').locator('[data-act="tab-tarik"]').click();
    await page.fill('#tb-jml', '50.001');
    await dialog(page).locator('[data-act="tab-simpan"]').click();
    // One failure, one place: the open dialog, not the band behind it.
    await page.locator('dialog #dlgGalat', { hasText: 'Saldo Adi hanya Rp50.000, tidak cukup untuk penarikan ini' }).waitFor();
    assert.equal(await page.locator('#pitaGalat').count(), 0);
    assert.equal(await dialog(page).locator('.dh').textContent(), 'Tarik tabungan');
    assert.equal(await page.inputValue('#tb-jml'), '50.001');
    await page.click('dialog [data-act="tutup"]');

    // Budi's book: opening balance from last school year, then this year's lines.
    await baris(page, 'Budi').locator('[data-act="tab-setor"]').click();
    await page.fill('#tb-jml', '20000');
    await dialog(page).locator('[data-act="tab-simpan"]').click();
    await dialog(page).locator('.dh', { hasText: 'Bukti tabungan' }).waitFor();
    await page.click('dialog [data-act="tutup"]');
    await baris(page, 'Budi').locator('[data-act="tab-tarik"]').click();
    await page.fill('#tb-jml', '10000');
    await dialog(page).locator('[data-act="tab-simpan"]').click();
    await dialog(page).locator('.dh', { hasText: 'Bukti tabungan' }).waitFor();
    await page.click('dialog [data-act="tutup"]');
    await baris(page, 'Budi').locator('[data-act="tab-buku"]').click();
    await dialog(page).locator('.dh', { hasText: 'Buku tabungan' }).waitFor();
    const buku = await page.$$eval('#print tr', (l) => l.map((tr) => [...tr.cells].map((c) => c.textContent)));
    assert.deepEqual(buku.map((r) => r.at(-1)), ['Saldo', 'Rp50.000', 'Rp70.000', 'Rp60.000', 'Rp60.000']);
    assert.deepEqual(buku[0], ['Tanggal', 'No. bukti', 'Keterangan', 'Setor', 'Tarik', 'Saldo']);
    assert.deepEqual(buku[1], ['Saldo awal tahun ajaran', 'Rp50.000']);
    assert.deepEqual(buku[4], ['Saldo akhir', 'Rp60.000']);
    assert.match(await page.textContent('#print'), /BUKU TABUNGAN SISWABudi · NIS 102 · kelas 3A · TA 2025\/2026/);
    const st = await ok(admin.get('/api/state?pay=0'));
    assert.equal(st.tabSaldo[id.Budi], 60000);
    await page.click('dialog [data-act="tutup"]');

    // Today's transactions, newest first; cancelling the withdrawal restores the balance.
    const hariIni = page.locator('.card', { hasText: 'Transaksi hari ini' });
    assert.match(await hariIni.locator('tr').first().textContent(), /^Budi.*TB-000006 · Bu Admin.*− Rp10\.000/);
    assert.match(await page.textContent('main .kpis'), /Setoran hari ini\s*Rp95\.000.*Penarikan hari ini\s*Rp35\.000/s);
    await hariIni.locator('tr', { hasText: 'TB-000006' }).locator('[data-act="tab-batal"]').click();
    await dialog(page).locator('.dh', { hasText: 'Batalkan transaksi tabungan' }).waitFor();
    assert.match(await dialog(page).textContent(), /No\.TB-000006JenisPenarikanJumlahRp10\.000Saldo tabungan siswa akan disesuaikan kembali\./);
    await page.fill('#alasan-isi', 'salah siswa');
    await page.click('#alasan-ok');
    await tungguToast(page, 'Transaksi dibatalkan');
    await hariIni.locator('tr', { hasText: 'TB-000006' }).locator('.tag', { hasText: 'batal' }).waitFor();
    assert.equal(await hariIni.locator('tr', { hasText: 'TB-000006' }).locator('.strike').textContent(), '− Rp10.000');
    assert.match(await baris(page, 'Budi').textContent(), /Rp70\.000/);

    // Voiding a deposit whose money has gone is refused by the server.
    await lupakanToast(page);
    await hariIni.locator('tr', { hasText: 'TB-000003' }).locator('[data-act="tab-batal"]').click();
    await page.fill('#alasan-isi', 'coba batal');
    await page.click('#alasan-ok');
    await page.locator('#pitaGalat', { hasText: 'Setoran ini tidak bisa dibatalkan karena sebagian uangnya sudah ditarik' }).waitFor();

    // Search and class filter, and the export of what is on screen.
    await page.fill('#tab-q', 'bud');
    await page.locator('main .scroll tbody tr').first().locator('text=Budi').waitFor();
    assert.equal(await page.locator('main .scroll tbody tr').count(), 1);
    const x = await unduhXlsx(page, '[data-act="x-tab"]');
    assert.equal(x.nama, 'tabungan-siswa.xlsx');
    assert.deepEqual(x.sheets, ['Data']);
    assert.deepEqual(x.rows, [['NIS', 'Nama', 'Kelas', 'Saldo'], ['102', 'Budi', '3A', 70000]]);
    await page.fill('#tab-q', '');
    await page.selectOption('#tab-k', { label: '5A' });
    await page.locator('main .scroll', { hasText: 'Tidak ada siswa yang cocok.' }).waitFor();
    assert.deepEqual(galat, []);
    assert.deepEqual(dialogBrowser, []);
  } finally {
    await ctx.close();
    await srv.stop();
  }
});

test('attendance: a class and the teachers for a day, changed, and the monthly recap', async () => {
  const srv = await startServer({ faketime: HARI });
  const { admin, ctx, page, galat } = await sekolahSiap(browser, srv);
  try {
    const { k3, id } = await sekolah(admin, [['Adi'], ['Budi'], ['Citra'], ['Dodi', 'lulus']]);
    // Twenty days of July: Adi 1 S and 2 A (85 %), Budi 2 I (90 %), Citra always there.
    for (let d = 1; d <= 20; d++) {
      const status = {};
      if (d === 3) status[id.Adi] = 'S';
      if (d === 4 || d === 5) status[id.Adi] = 'A';
      if (d === 6 || d === 7) status[id.Budi] = 'I';
      await ok(admin.post('/api/absensi', { tgl: `2025-07-${String(d).padStart(2, '0')}`, kelasId: k3, status }));
    }
    await page.reload();
    await page.locator('nav .who').waitFor();
    await goHalaman(page, 'absensi');

    // Today's sheet of 3A: not taken yet, everybody present, the leaver not listed.
    assert.equal(await page.inputValue('#ab-tgl'), '2025-08-17');
    await page.locator('main .tag', { hasText: 'belum diisi' }).waitFor();
    const nama = await page.$$eval('#tb-absen tbody tr td:nth-child(2)', (l) => l.map((td) => td.textContent));
    assert.deepEqual(nama, ['Adi', 'Budi', 'Citra']);
    assert.deepEqual(await page.$$eval('#tb-absen .seg button.on', (l) => l.map((b) => b.dataset.k)), ['H', 'H', 'H']);
    assert.deepEqual(await page.$$eval('#tb-absen tr:first-child .seg button', (l) => l.map((b) => b.title)), ['Hadir', 'Sakit', 'Izin', 'Alpa']);

    const seg = (n, k) => page.locator('#tb-absen tr', { hasText: n }).locator(`.seg [data-k="${k}"]`);
    await seg('Adi', 'S').click();
    await seg('Budi', 'A').click();
    await seg('Budi', 'I').click();
    assert.deepEqual(await page.$$eval('#tb-absen .seg button.on', (l) => l.map((b) => b.dataset.k)), ['S', 'I', 'H']);
    // A redraw before saving (another device's change arriving) keeps the marks.
    await page.evaluate(async () => (await import('/lib/nav.js')).render());
    assert.deepEqual(await page.$$eval('#tb-absen .seg button.on', (l) => l.map((b) => b.dataset.k)), ['S', 'I', 'H']);
    await page.click('[data-act="ab-simpan"]');
    await tungguToast(page, 'Absensi 3A tersimpan: 2 tidak hadir');
    await page.locator('main .tag', { hasText: 'sudah diisi' }).waitFor();
    assert.match(await page.textContent('main .kpis'), /Kelas terisi hari ini\s*1 dari 2.*Sakit \/ izin hari ini\s*2.*Alpa hari ini\s*0.*Absensi guru hari ini\s*belum diisi/s);

    // Changed: Budi was there after all, Citra had gone home.
    await seg('Budi', 'H').click();
    await seg('Citra', 'A').click();
    await lupakanToast(page);
    await page.click('[data-act="ab-simpan"]');
    await tungguToast(page, 'Absensi 3A tersimpan: 2 tidak hadir');
    assert.deepEqual(await page.$$eval('#tb-absen .seg button.on', (l) => l.map((b) => b.dataset.k)), ['S', 'H', 'A']);
    const st = await ok(admin.get('/api/state?pay=0'));
    assert.deepEqual(st.absensi['2025-08-17'].s, { [id.Adi]: 'S', [id.Citra]: 'A' });

    // Another date of the sheet shows that day's record.
    await page.fill('#ab-tgl', '2025-07-04');
    await page.locator('main .tag', { hasText: 'sudah diisi' }).waitFor();
    assert.deepEqual(await page.$$eval('#tb-absen .seg button.on', (l) => l.map((b) => b.dataset.k)), ['A', 'H', 'H']);

    // Teachers: the admin keeps the list, then takes their attendance.
    await page.click('.tabs [data-k="guru"]');
    await page.locator('main p', { hasText: 'Daftar guru masih kosong. Klik "Kelola daftar guru" untuk mengisinya.' }).waitFor();
    await page.click('[data-act="ab-guru-atur"]');
    await dialog(page).locator('.dh', { hasText: 'Daftar guru' }).waitFor();
    await page.fill('#tb-guru tr:nth-child(1) .g-nama', 'Bu Sari');
    await page.fill('#tb-guru tr:nth-child(1) .g-mapel', 'Matematika');
    await page.click('[data-act="ab-guru-baris"]');
    await page.fill('#tb-guru tr:nth-child(2) .g-nama', 'Pak Tono');
    await page.click('[data-act="ab-guru-baris"]');
    await page.fill('#tb-guru tr:nth-child(3) .g-nama', 'Pak Lama');
    await page.uncheck('#tb-guru tr:nth-child(3) .g-aktif');
    await page.click('[data-act="ab-guru-ok"]');
    await tungguToast(page, 'Daftar guru disimpan');
    assert.equal(await dialog(page).count(), 0);
    await page.fill('#ab-tgl', '2025-08-17');
    await page.locator('#tb-absen tr', { hasText: 'Bu Sari' }).waitFor();
    assert.deepEqual(await page.$$eval('#tb-absen tbody tr td:first-child', (l) => l.map((td) => td.textContent)), ['Bu Sari', 'Pak Tono']);
    await page.locator('#tb-absen tr', { hasText: 'Pak Tono' }).locator('.seg [data-k="I"]').click();
    await lupakanToast(page);
    await page.click('[data-act="ab-guru-simpan"]');
    await tungguToast(page, 'Absensi guru tersimpan: 1 tidak hadir');
    assert.match(await page.textContent('main .kpis'), /Absensi guru hari ini\s*1 tidak hadir/);

    // The recap of July for 3A: counts, percentages and their colours.
    await page.click('.tabs [data-k="rekap"]');
    await page.fill('#ab-bln', '2025-07');
    await page.locator('main p', { hasText: 'Juli 2025 · absensi diisi 20 hari' }).waitFor();
    const rekap = await page.$$eval('main .scroll tbody tr', (l) => l.map((tr) =>
      [...tr.cells].map((c) => c.textContent + (c.querySelector('.tag') ? '/' + c.querySelector('.tag').className : ''))));
    assert.deepEqual(rekap, [
      ['Adi', '17', '1', '', '2', '85%/tag y'],
      ['Budi', '18', '', '2', '', '90%/tag g'],
      ['Citra', '20', '', '', '', '100%/tag g'],
    ]);
    assert.ok(await page.locator('main .scroll tbody tr', { hasText: 'Adi' }).locator('td:nth-child(5).red').count());

    const x = await unduhXlsx(page, '[data-act="x-absen"]');
    assert.equal(x.nama, 'rekap-absensi-2025-07.xlsx');
    assert.deepEqual(x.rows, [['Nama', 'Hadir', 'Sakit', 'Izin', 'Alpa', 'Kehadiran %'],
      ['Adi', 17, 1, 0, 2, 85], ['Budi', 18, 0, 2, 0, 90], ['Citra', 20, 0, 0, 0, 100]]);

    await page.click('[data-act="ab-cetak"]');
    await dialog(page).locator('.dh', { hasText: 'Rekap absensi' }).waitFor();
    assert.match(await page.textContent('#print'), /REKAP ABSENSI KELAS 3A · JULI 2025Absensi diisi 20 hari\./);
    assert.deepEqual(await page.$$eval('#print tbody tr', (l) => l.map((tr) => [...tr.cells].map((c) => c.textContent).join('|'))),
      ['1|Adi|17|1|0|2|85', '2|Budi|18|0|2|0|90', '3|Citra|20|0|0|0|100']);
    await page.click('dialog [data-act="tutup"]');

    // August for the teachers: one day, Pak Tono excused; a month without days shows "-".
    await page.fill('#ab-bln', '2025-08');
    await page.selectOption('#ab-rk', 'guru');
    await page.locator('main p', { hasText: 'Agustus 2025 · absensi diisi 1 hari' }).waitFor();
    assert.match(await page.locator('main .scroll tr', { hasText: 'Pak Tono' }).textContent(), /^Pak Tono0\s*1\s*0%$/);
    await page.fill('#ab-bln', '2025-06');
    await page.locator('main p', { hasText: 'Juni 2025 · absensi diisi 0 hari' }).waitFor();
    assert.equal(await page.locator('main .scroll tr', { hasText: 'Bu Sari' }).locator('.tag').textContent(), '-');
    const kosong = await unduhXlsx(page, '[data-act="x-absen"]');
    assert.deepEqual(kosong.rows.slice(1), [['Bu Sari', 0, 0, 0, 0, 0], ['Pak Tono', 0, 0, 0, 0, 0]]);
    assert.deepEqual(galat, []);
  } finally {
    await ctx.close();
    await srv.stop();
  }
});

test('a cashier takes teacher attendance but cannot keep the teacher list', async () => {
  const srv = await startServer({ faketime: HARI });
  const admin = await setupSchool(srv);
  await ok(admin.post('/api/user', { id: 0, nama: 'Pak Kasir', username: 'kasir', password: 'kasir-rahasia', role: 'petugas', aktif: true }));
  const { ctx, page } = await bukaKlien(browser, srv);
  try {
    await masuk(page, 'kasir', 'kasir-rahasia');
    await goHalaman(page, 'absensi');
    await page.click('.tabs [data-k="guru"]');
    await page.locator('main p', { hasText: 'Daftar guru masih kosong. Minta admin mengisinya.' }).waitFor();
    assert.equal(await page.locator('[data-act="ab-guru-atur"]').count(), 0);
    // The class sheet without any class cannot be saved.
    await page.click('.tabs [data-k="siswa"]');
    assert.ok(await page.locator('[data-act="ab-simpan"]').isDisabled());
  } finally {
    await ctx.close();
    await srv.stop();
  }
});

test('admission: register, pay in two parts, proof, accept, and become a student', async () => {
  const srv = await startServer({ faketime: HARI });
  const { admin, ctx, page, galat } = await sekolahSiap(browser, srv);
  try {
    const { k5 } = await sekolah(admin, [['Adi']]);
    await page.reload();
    await page.locator('nav .who').waitFor();
    await goHalaman(page, 'ppdb');
    assert.match(await page.textContent('main .sub'), /^Biaya pendaftaran belum diatur · uang yang diterima otomatis masuk ke buku kas$/);
    await page.locator('main .scroll', { hasText: 'Belum ada pendaftar.' }).waitFor();

    await page.click('[data-act="pp-atur"]');
    assert.equal(await page.inputValue('#pp-biaya'), '0');
    await page.fill('#pp-biaya', '150.000');
    await page.click('[data-act="pp-atur-ok"]');
    await tungguToast(page, 'Biaya pendaftaran disimpan');
    assert.match(await page.textContent('main .sub'), /^Biaya pendaftaran Rp150\.000 ·/);

    // Register an applicant.
    await page.click('[data-act="pp-form"]');
    await dialog(page).locator('.dh', { hasText: 'Tambah pendaftar' }).waitFor();
    assert.deepEqual(await page.$$eval('#pp-st option', (l) => l.map((o) => o.textContent)), ['Mendaftar', 'Diterima', 'Cadangan', 'Tidak diterima']);
    await page.fill('#pp-nama', 'Fajar <Baru>');
    await page.selectOption('#pp-jk', 'P');
    await page.fill('#pp-asal', 'TK Melati');
    await page.selectOption('#pp-kelas', String(k5));
    await page.fill('#pp-wali', 'Bu Rina');
    await page.fill('#pp-wa', '0812-1111');
    await page.click('[data-act="pp-simpan"]');
    await tungguToast(page, 'Pendaftar ditambahkan');
    const row = page.locator('main .scroll tbody tr', { hasText: 'PSB-2025-0001' });
    assert.match(await row.textContent(), /PSB-2025-000117\/08\/2025Fajar <Baru> PTK MelatiBu Rina0812-11115AMendaftarRp0kurang Rp150\.000/);

    // Pay the fee in two parts; the dialog offers what is still owed.
    await row.locator('[data-act="pp-bayar"]').click();
    assert.equal(await page.inputValue('#pp-jml'), '150.000');
    await page.fill('#pp-jml', '100.000');
    await page.click('[data-act="pp-bayar-ok"]');
    await tungguToast(page, 'Biaya diterima dan masuk ke buku kas');
    assert.match(await row.textContent(), /Rp100\.000kurang Rp50\.000/);
    await row.locator('[data-act="pp-bayar"]').click();
    assert.match(await dialog(page).textContent(), /Fajar <Baru> · PSB-2025-0001Sudah dibayar: Rp100\.000/);
    assert.equal(await page.inputValue('#pp-jml'), '50.000');
    await lupakanToast(page);
    await page.click('[data-act="pp-bayar-ok"]');
    await tungguToast(page, 'Biaya diterima dan masuk ke buku kas');
    assert.doesNotMatch(await row.textContent(), /kurang/);
    const kas = (await ok(admin.get('/api/state?pay=0'))).kas.filter((k) => k.kategori === 'Pendaftaran siswa baru');
    assert.deepEqual(kas.map((k) => [k.jenis, k.jumlah, k.ket]), [
      ['masuk', 100000, 'Biaya pendaftaran PSB-2025-0001 Fajar <Baru>'],
      ['masuk', 50000, 'Biaya pendaftaran PSB-2025-0001 Fajar <Baru>']]);

    // Proof of registration.
    await row.locator('[data-act="pp-bukti"]').click();
    await dialog(page).locator('.dh', { hasText: 'Bukti pendaftaran' }).waitFor();
    const bukti = await page.textContent('#print');
    assert.match(bukti, /BUKTI PENDAFTARAN SISWA BARUNo\. pendaftaranPSB-2025-0001Tanggal daftar17\/08\/2025Nama calon siswaFajar <Baru> \(perempuan\)/);
    assert.match(bukti, /WaliBu Rina · 0812-1111Kelas tujuan5AStatusMendaftarBiaya pendaftaran dibayarRp150\.000/);
    assert.match(bukti, /Wali calon siswa\(Bu Rina\)Petugas\(Bu Admin\)/);
    await page.click('dialog [data-act="tutup"]');

    // Accepted, then turned into a student of 5A.
    assert.equal(await row.locator('[data-act="pp-jadi"]').count(), 0);
    await row.locator('[data-act="pp-ubah"]').click();
    assert.equal(await page.inputValue('#pp-nama'), 'Fajar <Baru>');
    await page.selectOption('#pp-st', 'diterima');
    await page.click('[data-act="pp-simpan"]');
    await tungguToast(page, 'Data pendaftar diperbarui');
    await row.locator('[data-act="pp-jadi"]').click();
    await dialog(page).locator('.dh', { hasText: 'Jadikan siswa' }).waitFor();
    assert.equal(await page.inputValue('#pj-kelas'), String(k5));
    await page.fill('#pj-nis', '101');
    await page.click('[data-act="pp-jadi-ok"]');
    await page.locator('dialog #dlgGalat', { hasText: 'NIS 101 sudah dipakai Adi' }).waitFor();
    await page.fill('#pj-nis', '2025001');
    await page.click('[data-act="pp-jadi-ok"]');
    await tungguToast(page, 'Fajar <Baru> sekarang menjadi siswa');
    assert.match(await row.textContent(), /Sudah jadi siswa/);
    assert.deepEqual(await row.locator('button').allTextContents(), ['Bukti', 'hapus']);
    assert.match(await page.textContent('main .kpis'), /Pendaftar\s*1.*Diterima\s*1.*Sudah jadi siswa\s*1.*Biaya pendaftaran diterima\s*Rp150\.000/s);

    // The new student is in the register, in 5A, with the guardian carried over.
    const murid = (await ok(admin.get('/api/state?pay=0'))).students.find((s) => s.nis === '2025001');
    assert.deepEqual([murid.nama, murid.kelasId, murid.wali, murid.wa, murid.status], ['Fajar <Baru>', k5, 'Bu Rina', '0812-1111', 'aktif']);
    // ... and the payment desk finds the new student and opens the fee form.
    await goHalaman(page, 'bayar');
    await page.fill('#b-cari', '2025001');
    await page.locator('#b-hasil', { hasText: 'Fajar <Baru>' }).waitFor();
    await page.keyboard.press('Enter');
    await page.locator('#tb-bayar').waitFor();
    assert.match(await page.textContent('.b-siswa'), /Fajar <Baru>.*NIS 2025001 · Kelas 5A/);
    await goHalaman(page, 'ppdb');

    // A second applicant, rejected with part paid: no shortfall shown, and no deletion.
    const p2 = await ok(admin.post('/api/ppdb', { id: 0, nama: 'Gita', jk: 'L', asal: '', kelasId: 0, wali: '', wa: '', status: 'ditolak', catatan: '' }));
    await ok(admin.post('/api/ppdb/bayar', { id: p2.id, jumlah: 10000 }));
    await page.evaluate(async () => (await import('/lib/nav.js')).segarkan());
    await page.fill('#pp-q', 'gita');
    const row2 = page.locator('main .scroll tbody tr', { hasText: 'Gita' });
    await page.waitForFunction(() => document.querySelectorAll('main .scroll tbody tr').length === 1);
    assert.match(await row2.textContent(), /Tidak diterimaRp10\.000/);
    assert.doesNotMatch(await row2.textContent(), /kurang/);
    assert.equal(await page.locator('main .scroll tbody tr').count(), 1);
    await row2.locator('[data-act="pp-hapus"]').click();
    assert.match(await dialog(page).textContent(), /Pendaftar Gita \(PSB-2025-0002\) akan dihapus\./);
    await page.click('#ya-ok');
    await page.locator('#pitaGalat', { hasText: 'Pendaftar ini sudah membayar biaya pendaftaran.' }).waitFor();

    const x = await unduhXlsx(page, '[data-act="x-ppdb"]');
    assert.equal(x.nama, 'pendaftar-siswa-baru.xlsx');
    assert.deepEqual(x.rows, [
      ['No', 'Tanggal', 'Nama', 'JK', 'Asal sekolah', 'Wali', 'WA', 'Kelas tujuan', 'Status', 'Biaya dibayar', 'Catatan'],
      // The date is a real date cell: 17/08/2025 is the spreadsheet's day 45886.
      ['PSB-2025-0002', 45886, 'Gita', 'L', '', '', '', '', 'Tidak diterima', 10000, '']]);

    // Old data with a status this client does not know still draws.
    await page.fill('#pp-q', '');
    await page.evaluate(async () => {
      const data = await import('/lib/data.js');
      data.S.ppdb.push({ id: 999, no: 'PSB-2020-0001', nama: 'Lama', jk: 'L', status: 'arsip', bayar: 0 });
      data.diubah();
      (await import('/lib/nav.js')).render();
    });
    assert.equal(await page.locator('main .scroll tr', { hasText: 'Lama' }).locator('.tag').textContent(), 'Status tidak dikenal (arsip)');
    assert.deepEqual(galat, []);
  } finally {
    await ctx.close();
    await srv.stop();
  }
});
