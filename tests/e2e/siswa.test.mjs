// The students page in a real browser against the real binary: the list and its
// filters, the student form, deleting, the fee card printed on every paper size, the
// export, and the import from spreadsheets filled in Node with the client's own
// spreadsheet library.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import * as XLSX from '@e965/xlsx';
import { launch, sekolahData, catatCetak, tungguToast, tempDir, cetakPDF, KERTAS_UJI } from './lib.mjs';
import { school, readStore, ADI, BUDI, DODI, K1A, K2A, BUKU, SERAGAM } from '../http/fees-fixture.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const JAHAT = '<img src=x onerror=alert(1)>';

async function kantor(store, opts = {}) {
  const d = await sekolahData(browser, store, opts);
  await d.page.click('nav [data-go="siswa"]');
  await d.page.locator('#s-cari').waitFor();
  return d;
}

async function namaDaftar(page) {
  return page.$$eval('main table tbody tr', (l) => l.map((tr) => tr.cells[1].textContent));
}

async function unduh(page, tombol) {
  const [d] = await Promise.all([page.waitForEvent('download'), page.click(tombol)]);
  const dir = tempDir('pundira-unduh-');
  const berkas = join(dir, d.suggestedFilename());
  await d.saveAs(berkas);
  return { nama: d.suggestedFilename(), berkas, dir };
}

async function pilihBerkas(page, berkas) {
  await page.setInputFiles('#impor-file', berkas);
}

test('the list filters, the form saves, deleting follows the rules', async () => {
  const s = school();
  s.students.find((x) => x.id === BUDI).potongan = 50000;
  s.students.find((x) => x.id === BUDI).ketPotongan = 'anak guru';
  s.students.find((x) => x.id === DODI).wali = JAHAT;
  s.payments.push({ id: 20, no: 'KW-2526-00001', tgl: '2025-07-10', waktu: '2025-07-10 09:00:00', studentId: ADI,
    items: [{ jenis: 'spp', bulan: 1, jumlah: 100000 }], total: 100000, metode: 'Tunai', catatan: '', userId: 1, userNama: 'Bu Admin', ta: '2025/2026' });
  s.nextId = 21;
  const d = await kantor(s);
  const { page } = d;
  try {
    // Active students by class, then name; Cici has left.
    assert.deepEqual(await namaDaftar(page), ['Adi', 'Dodi', 'Budi potongan']);
    assert.match(await page.textContent('main .sub'), /^3 siswa ditampilkan dari 4$/);
    assert.equal(await page.getAttribute('main table tbody tr:nth-child(3) .tag.y', 'title'), 'anak guru');
    assert.match(await page.textContent('main table tbody tr:nth-child(3)'), /Rp100\.000.*Rp400\.000.*aktif/);
    await page.selectOption('#s-status', '');
    assert.equal((await namaDaftar(page)).length, 4);
    await page.selectOption('#s-status', 'keluar');
    assert.deepEqual(await namaDaftar(page), ['Cici']);
    await page.selectOption('#s-status', 'aktif');
    await page.selectOption('#s-kelas', String(K2A));
    assert.deepEqual(await namaDaftar(page), ['Budi potongan']);
    await page.selectOption('#s-kelas', '');
    // The search looks in name, NIS and guardian; it waits for a pause in typing.
    await page.fill('#s-cari', 'onerror');
    await page.waitForFunction(() => document.querySelectorAll('main table tbody tr').length === 1);
    assert.deepEqual(await namaDaftar(page), ['Dodi']);
    assert.equal(await page.locator('main img[src="x"]').count(), 0);
    await page.fill('#s-cari', '');
    await page.waitForFunction(() => document.querySelectorAll('main table tbody tr').length === 3);

    // A new student with a per-student fee and an exemption.
    await page.click('[data-act="siswa-form"][data-id="0"]');
    await page.locator('#sf-nis').waitFor();
    assert.equal(await page.textContent('dialog .dh'), 'Tambah siswa');
    assert.deepEqual(await page.$$eval('#sf-kelas option', (l) => l.map((o) => o.textContent)), ['1A (Rp100.000)', '2A (Rp150.000)']);
    assert.equal(await page.textContent('#sf-mulai option:first-child'), 'Juli');
    assert.equal(await page.locator('dialog [data-act="siswa-hapus"]').count(), 0);
    await page.fill('#sf-nis', '005');
    await page.fill('#sf-nama', 'Eka ' + JAHAT);
    await page.selectOption('#sf-kelas', String(K1A));
    await page.fill('#sf-wali', 'Bu Eka');
    await page.fill('#sf-wa', '0813 1111 2222');
    await page.selectOption('#sf-mulai', '2');
    await page.fill('#sf-pot', '25000');
    assert.equal(await page.inputValue('#sf-pot'), '25.000');
    await page.fill('#sf-lama', '1500000');
    assert.equal(await page.inputValue('#sf-lama'), '1.500.000');
    await page.fill(`#sf-ov-${BUKU}`, '150.000');
    await page.fill(`#sf-ov-${SERAGAM}`, '0');
    await page.click('dialog [data-act="siswa-simpan"]');
    await tungguToast(page, 'Siswa ditambahkan');
    const eka = readStore(d.dir).students.find((x) => x.nis === '005');
    assert.equal(eka.nama, 'Eka ' + JAHAT);
    assert.equal(eka.mulai, 2);
    assert.equal(eka.potongan, 25000);
    assert.equal(eka.tunggakanLama, 1500000);
    assert.deepEqual(eka.override, { [BUKU]: 150000, [SERAGAM]: 0 });
    assert.equal(await page.locator('main img[src="x"]').count(), 0);

    // Changing her: the form shows the stored values; an emptied fee field drops its entry.
    await page.click(`[data-act="siswa-form"][data-id="${eka.id}"]`);
    await page.locator('#sf-nis').waitFor();
    assert.equal(await page.textContent('dialog .dh'), 'Ubah siswa');
    assert.equal(await page.inputValue('#sf-pot'), '25.000');
    assert.equal(await page.inputValue(`#sf-ov-${BUKU}`), '150000');
    assert.equal(await page.inputValue(`#sf-ov-${SERAGAM}`), '0');
    await page.fill(`#sf-ov-${BUKU}`, '');
    // A refusal of the server keeps the dialog open and shows the message in it.
    await page.fill('#sf-nis', '001');
    await page.click('dialog [data-act="siswa-simpan"]');
    await page.locator('dialog .pita.merah', { hasText: 'NIS 001 sudah dipakai Adi' }).waitFor();
    await page.fill('#sf-nis', '005');
    await page.click('dialog [data-act="siswa-simpan"]');
    await tungguToast(page, 'Siswa diperbarui');
    assert.deepEqual(readStore(d.dir).students.find((x) => x.nis === '005').override, { [SERAGAM]: 0 });

    // Adi has paid: the question is asked, then the server refuses.
    await page.click(`[data-act="siswa-form"][data-id="${ADI}"]`);
    await page.click('dialog [data-act="siswa-hapus"]');
    assert.match(await page.textContent('dialog .db'), /Siswa Adi \(NIS 001\) akan dihapus dari data\./);
    await page.click('#ya-ok');
    await page.locator('#pitaGalat', { hasText: 'sudah punya riwayat pembayaran' }).waitFor();
    assert.equal(readStore(d.dir).students.length, 5);
    await page.click(`[data-act="siswa-form"][data-id="${eka.id}"]`);
    await page.click('dialog [data-act="siswa-hapus"]');
    await page.click('#ya-ok');
    await tungguToast(page, 'Siswa dihapus');
    assert.equal(readStore(d.dir).students.length, 4);

    // The export holds every student, unfiltered, with the figures of the snapshot.
    const x = await unduh(page, '[data-act="x-siswa"]');
    assert.equal(x.nama, 'data-siswa.xlsx');
    const wb = XLSX.read(readFileSync(x.berkas));
    assert.deepEqual(wb.SheetNames, ['Data']);
    const rows = XLSX.utils.sheet_to_json(wb.Sheets.Data, { header: 1 });
    rmSync(x.dir, { recursive: true, force: true });
    assert.deepEqual(rows[0], ['NIS', 'Nama', 'Kelas', 'Wali', 'WA', 'Status', 'SPP/bulan', 'Potongan', 'Tunggakan Lama', 'Total Tunggakan']);
    assert.equal(rows.length, 5);
    assert.deepEqual(rows[2], ['002', 'Budi', '2A', '', '', 'aktif', 100000, 50000, 0, 400000]);
    assert.deepEqual(d.galat, []);
    assert.deepEqual(d.dialogBrowser, []);
  } finally {
    await d.selesai();
  }
});

test('a cashier adds students but is not offered the import; no class means no form', async () => {
  const s = school({ classes: [] });
  s.students = [];
  const d = await kantor(s, { username: 'kasir' });
  const { page } = d;
  try {
    assert.equal(await page.locator('[data-act="impor"]').count(), 0);
    assert.match(await page.textContent('main'), /Belum ada siswa\. Tambah satu per satu atau impor dari Excel\./);
    await page.click('[data-act="siswa-form"][data-id="0"]');
    await tungguToast(page, 'Tambahkan kelas dulu di menu Pengaturan');
    assert.equal(await page.locator('dialog[open]').count(), 0);
  } finally {
    await d.selesai();
  }
});

test('the admin imports 30 students from the template; a bad row imports nothing', async () => {
  const d = await kantor(school());
  const { page } = d;
  const dir = tempDir('pundira-impor-');
  try {
    await page.click('[data-act="impor"]');
    await page.locator('#impor-file').waitFor();
    assert.equal(await page.isDisabled('#impor-kirim'), true);
    const t = await unduh(page, 'dialog [data-act="templat"]');
    assert.equal(t.nama, 'contoh-impor-siswa.xlsx');
    const wb = XLSX.read(readFileSync(t.berkas));
    rmSync(t.dir, { recursive: true, force: true });
    const ws = wb.Sheets[wb.SheetNames[0]];
    assert.deepEqual(XLSX.utils.sheet_to_json(ws, { header: 1 }),
      [['NIS', 'Nama', 'Kelas', 'Wali', 'WA', 'Potongan', 'Tunggakan Lama'], ['26001', 'Ahmad Contoh', '1A', 'Bpk. Contoh', '081200001111', 0, 0]]);
    assert.equal(ws.E2.t, 's', 'the example number is a text cell');

    // Thirty students, written under the template's titles; one updates Adi.
    const baris = [['001', 'Adi Pratama', '1a', 'Pak Adi', '0811', '', '']];
    for (let i = 1; i < 30; i++) baris.push([`26${String(i).padStart(3, '0')}`, `Siswa Impor ${i}`, i % 2 ? '1A' : '2A', `Wali ${i}`, `0812${i}`, i === 3 ? '25.000' : 0, i === 4 ? 300000 : 0]);
    XLSX.utils.sheet_add_aoa(ws, baris, { origin: 'A2' });
    const isi = join(dir, 'isi.xlsx');
    writeFileSync(isi, XLSX.write(wb, { type: 'buffer', bookType: 'xlsx' }));
    await pilihBerkas(page, isi);
    await page.locator('#impor-pratinjau', { hasText: '30 baris terbaca.' }).waitFor();
    assert.match(await page.textContent('#impor-pratinjau'), /Contoh 5 pertama:/);
    assert.equal(await page.locator('#impor-pratinjau tr').count(), 5);
    await page.click('#impor-kirim');
    await tungguToast(page, 'Impor selesai: 29 baru, 1 diperbarui');
    let st = readStore(d.dir).students;
    assert.equal(st.length, 33);
    assert.equal(st.find((x) => x.id === ADI).nama, 'Adi Pratama');
    assert.equal(st.find((x) => x.nis === '26003').potongan, 25000);
    assert.equal(st.find((x) => x.nis === '26004').tunggakanLama, 300000);
    assert.equal(st.find((x) => x.nis === '26004').kelasId, K2A);

    // Other titles, a row with only a class, "Kelas 2A" for 2A, and a class that does not
    // exist on row 5 of the sheet: marked before anything is sent, by its own row number.
    const csv = join(dir, 'salah.csv');
    writeFileSync(csv, 'No. Induk,Nama Siswa,Kelas,Orang Tua,HP,WA,Potongan\n' +
      '27001,Baru Satu,1A,Ibu Satu,0811,0899,0\n,,2A,,,,\n27002,Baru Dua,Kelas 2A,,,,0\n27003,Baru Tiga,3C,,,,0\n');
    await page.click('[data-act="impor"]');
    await pilihBerkas(page, csv);
    await page.locator('#impor-pratinjau', { hasText: '3 baris terbaca.' }).waitFor();
    // HP stands left of WA, so it gives the number; each row says its row in the sheet.
    assert.match(await page.textContent('#impor-pratinjau tr:first-child'), /^227001Baru Satu1AIbu Satu0811/);
    assert.match(await page.textContent('#impor-kelas'), /^1 baris memakai kelas yang belum ada di Pengaturan .*: baris 5 \(3C\)\.$/);
    assert.equal(await page.locator('#impor-pratinjau tr.impor-salah').count(), 1);
    assert.equal(await page.isDisabled('#impor-kirim'), true);
    await page.screenshot({ path: '/tmp/pundira-impor-kelas.png' });
    await page.keyboard.press('Escape');

    // The class put right, two rows the server refuses: both are listed, each by its row.
    writeFileSync(csv, 'No. Induk,Nama Siswa,Kelas,Orang Tua,HP,WA,Potongan\n' +
      '27001,Baru Satu,1A,Ibu Satu,0811,0899,0\n,,2A,,,,\n27002,Baru Dua,Kelas 2A,,,,0\n27003,Baru Tiga,1A,,,,200000\n27004,Baru Empat,1A,,,,300000\n');
    await page.click('[data-act="impor"]');
    await pilihBerkas(page, csv);
    await page.locator('#impor-pratinjau', { hasText: '4 baris terbaca.' }).waitFor();
    assert.equal(await page.locator('#impor-kelas').count(), 0);
    await page.click('#impor-kirim');
    await page.locator('dialog #dlgGalat', { hasText: 'Tidak ada data yang diimpor.' }).waitFor();
    assert.equal(await page.textContent('dialog #dlgGalat'), [
      'Baris 5: Potongan Rp200.000 melebihi tarif SPP kelas 1A (Rp100.000). Potongan paling banyak sebesar tarifnya.',
      'Baris 6: Potongan Rp300.000 melebihi tarif SPP kelas 1A (Rp100.000). Potongan paling banyak sebesar tarifnya.',
      'Tidak ada data yang diimpor.'].join('\n'));
    st = readStore(d.dir).students;
    assert.equal(st.length, 33);
    assert.equal(st.some((x) => x.nis === '27001'), false);

    // A file that is no spreadsheet at all.
    await page.keyboard.press('Escape');
    await page.click('[data-act="impor"]');
    const rusak = join(dir, 'rusak.xlsx');
    writeFileSync(rusak, Buffer.from('PK\x03\x04 bukan zip sama sekali'));
    await pilihBerkas(page, rusak);
    await page.locator('dialog #dlgGalat', { hasText: 'File tidak bisa dibaca: ' }).waitFor();
    assert.equal(await page.isDisabled('#impor-kirim'), true);
    assert.deepEqual(d.galat, []);
  } finally {
    rmSync(dir, { recursive: true, force: true });
    await d.selesai();
  }
});

test('the fee card shows each month and prints on one page of every paper', async () => {
  const s = school();
  s.settings.kota = 'Bandung';
  const dodi = s.students.find((x) => x.id === DODI);
  dodi.wali = 'Bu Dodi';
  s.payments.push(
    { id: 20, no: 'KW-2526-00001', tgl: '2025-08-02', waktu: '', studentId: DODI, items: [{ jenis: 'spp', bulan: 3, jumlah: 40000 }, { jenis: 'lama', jumlah: 30000 }], total: 70000, metode: 'Tunai', catatan: '', userId: 1, userNama: 'Bu Admin', ta: '2025/2026' },
    { id: 21, no: 'KW-2526-00002', tgl: '2025-08-05', waktu: '', studentId: ADI, items: [{ jenis: 'spp', bulan: 1, jumlah: 100000 }, { jenis: 'spp', bulan: 2, jumlah: 60000 }, { jenis: 'fee', feeId: BUKU, jumlah: 50000 }], total: 210000, metode: 'Tunai', catatan: '', userId: 1, userNama: 'Bu Admin', ta: '2025/2026' },
  );
  s.nextId = 22;
  const d = await kantor(s);
  const { page } = d;
  try {
    await page.click(`[data-act="kartu"][data-id="${ADI}"]`);
    await page.locator('dialog[open] .kartu-spp').waitFor();
    assert.equal(await page.textContent('dialog .dh'), 'Kartu SPP');
    const bulan = await page.$$eval('dialog .kartu-bulan tbody tr', (l) => l.map((tr) => [...tr.cells].map((c) => c.textContent + (c.className ? '/' + c.className : '')).join('|')));
    assert.deepEqual(bulan.slice(0, 3), ['Juli 2025|Rp100.000/num|05/08/2025|Lunas/cg', 'Agustus 2025|Rp60.000/num|05/08/2025|Kurang/cy', 'September 2025|Rp0/num||Belum jatuh tempo']);
    assert.equal(bulan[11], 'Juni 2026|Rp0/num||Belum jatuh tempo');
    assert.match(await page.textContent('dialog .kartu-lain'), /Buku\s*Rp200\.000\s*Rp50\.000\s*Rp150\.000\s*Seragam\s*Rp300\.000\s*Rp0\s*Rp300\.000\s*Total tunggakan saat ini\s*Rp490\.000/);
    await page.keyboard.press('Escape');

    await page.click(`[data-act="kartu"][data-id="${DODI}"]`);
    await page.locator('dialog[open] .kartu-spp').waitFor();
    const dodiBulan = await page.$$eval('dialog .kartu-bulan tbody tr', (l) => l.map((tr) => tr.cells[3].textContent + '/' + tr.cells[3].className));
    // Before the first billed month "-"; a month not yet due but partly paid ahead
    // reads as not due, in the yellow of part payment (as in the recap).
    assert.deepEqual(dodiBulan.slice(0, 4), ['-/cn', '-/cn', 'Belum jatuh tempo/cy', 'Belum jatuh tempo/']);
    assert.match(await page.textContent('dialog .kartu-lain'), /Tunggakan tahun lalu\s*Rp100\.000\s*Rp30\.000\s*Rp70\.000/);
    assert.match(await page.textContent('dialog .kartu-info'), /Nama\s*Dodi\s*NIS \/ Kelas\s*004 \/ 1A\s*Wali\s*Bu Dodi\s*SPP \/ bulan\s*Rp100\.000/);
    for (const [kertas, lebar, tepi] of KERTAS_UJI) {
      const r = await cetakPDF(page, kertas, `kartu-${kertas}`);
      assert.equal(r.halaman, 1, `${kertas}: one page per card`);
      assert.ok(Math.abs(r.lebarPt - lebar) < 2, `${kertas}: page ${r.lebarPt} pt wide`);
      const tepiPx = (tepi / 25.4) * 110;
      assert.ok(r.luber <= 0.5 && r.kanan < r.w - tepiPx + 1 && r.kanan > r.w - tepiPx - 20, `${kertas}: ink reaches ${r.kanan} of ${r.w}, ${r.luber} px too wide`);
    }
    // The dialog's print button puts the school's paper in force and prints the card.
    await catatCetak(page);
    await page.click('dialog [data-act="cetak"]');
    await page.waitForFunction(() => window.cetakan.length === 1);
    assert.match(await page.evaluate(() => window.cetakan[0]), /KARTU SPP · TA 2025\/2026/);
    assert.deepEqual(d.galat, []);
  } finally {
    await d.selesai();
  }
});
