// The reminder queue of the arrears page in a real browser against the real binary:
// working through it with the keyboard, the pause between reminders, snoozing, the
// steps starting over after a payment, letters printed on A4 and logged, and markup
// in names shown as text. "Today" is 2025-08-17, month 2 of the school year.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, sekolahData, tungguToast, cetakPDF } from './lib.mjs';
import { school, readStore, ADMIN } from '../http/fees-fixture.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const JAHAT = '<img src=x onerror=alert(1)>';
const K = 3; // class 1A of the fixture, SPP 100 000

// Twelve students in arrears (ids 101..112, owing 200 000 of SPP plus 10 000 times
// their number from last year, so 112 leads the queue); 109 has no WhatsApp number.
// 113 was reminded two days ago, 114 is snoozed, 115 has paid everything.
function sekolah() {
  const s = school({ nextId: 500 });
  s.fees = [];
  s.settings.bendahara = 'Ibu Sari';
  s.settings.alamat = 'Jl. Merdeka 1';
  const murid = (i, more = {}) => ({
    id: 100 + i, nis: `S${String(i).padStart(3, '0')}`, nama: `Siswa ${i}`, kelasId: K, wali: `Wali ${i}`,
    wa: `08120000${String(i).padStart(4, '0')}`, status: 'aktif', mulai: 1, potongan: 0, ketPotongan: '',
    tunggakanLama: i * 10000, catatan: '', ...more,
  });
  s.students = [];
  for (let i = 1; i <= 15; i++) s.students.push(murid(i));
  s.students[11].nama = `${JAHAT} Ani`;
  s.students[8].wa = '';
  s.students[13].tundaSampai = '2025-08-20';
  s.pengingat = [{ id: 400, studentId: 113, tgl: '2025-08-15', waktu: '2025-08-15 09:00:00', tahap: 1, via: 'wa',
    total: 330000, userId: ADMIN, userNama: 'Bu Admin' }];
  s.students[14].tunggakanLama = 0;
  s.payments = [{
    id: 450, no: 'KW-2526-00001', tgl: '2025-08-01', waktu: '2025-08-01 08:00:00', studentId: 115,
    items: [{ jenis: 'spp', bulan: 1, jumlah: 100000 }, { jenis: 'spp', bulan: 2, jumlah: 100000 }], total: 200000,
    metode: 'Tunai', catatan: '', userId: ADMIN, userNama: 'Bu Admin', ta: '2025/2026',
  }];
  s.seq = { 'KW-2526': 1 };
  return s;
}

async function bukaAntrian(page) {
  await page.click('nav [data-go="tunggakan"]');
  await page.click('[data-act="t-tab"][data-k="antrian"]');
  await page.locator('#tb-antrian').waitFor();
}

const hitung = (page) => page.locator('#a-hitung').textContent();
const baris = (page) => page.locator('#tb-antrian tbody tr').evaluateAll((rs) => rs.map((r) => Number(r.dataset.id)));

test('a bursar works through the queue with the keyboard; the log and the desk show it', async () => {
  const d = await sekolahData(browser, sekolah(), { username: 'kasir' });
  const { page, ctx } = d;
  try {
    // WhatsApp is not reached from here: its address is answered locally.
    await ctx.route('https://wa.me/**', (r) => r.fulfill({ body: 'wa' }));
    await bukaAntrian(page);
    // Reminded two days ago (pause 7 days), snoozed, or paid up: not in the queue.
    assert.deepEqual(await baris(page), [112, 111, 110, 109, 108, 107, 106, 105, 104, 103, 102, 101]);
    assert.equal(await hitung(page), '0 selesai · 12 lagi');
    assert.equal(await page.locator('#tb-antrian tr.kini').getAttribute('data-id'), '112');
    // The name with markup is text.
    assert.equal(await page.locator('#tb-antrian img').count(), 0);
    assert.ok((await page.locator('#tb-antrian tr.kini').textContent()).includes(JAHAT));

    const teks = {};
    for (const id of [112, 111, 110]) {
      teks[id] = await page.evaluate(async (id) => {
        const { siswa } = await import('/lib/data.js');
        return (await import('/lib/pengingat.js')).teksPengingat(siswa(id), 1);
      }, id);
    }
    assert.ok(teks[112].startsWith(`Yth. Wali 12, wali dari ananda ${JAHAT} Ani (kelas 1A).`), teks[112]);
    assert.ok(teks[112].includes('- SPP Juli: Rp100.000\n- SPP Agustus: Rp100.000\n- Tunggakan tahun lalu: Rp120.000'), teks[112]);
    assert.ok(teks[112].includes('sebesar Rp320.000'), teks[112]);

    let selesai = 0;
    for (const id of [112, 111, 110]) {
      const [wa] = await Promise.all([ctx.waitForEvent('page'), page.keyboard.press('Enter')]);
      await wa.waitForLoadState();
      const url = new URL(wa.url());
      assert.equal(url.origin + url.pathname, `https://wa.me/628120000${String(id - 100).padStart(4, '0')}`);
      assert.equal(url.searchParams.get('text'), teks[id]);
      await wa.close();
      selesai++;
      await page.locator('#a-hitung', { hasText: `${selesai} selesai (${selesai} WA) · ${12 - selesai} lagi` }).waitFor();
    }
    // 109 has no number: T puts it off a week, 108 three days; S skips 107.
    assert.equal(await page.locator('#tb-antrian tr.kini').getAttribute('data-id'), '109');
    assert.ok((await page.locator('#tb-antrian tr.kini').textContent()).includes('tanpa WA'));
    await page.keyboard.press('t');
    await page.click('dialog [data-act="a-tunda-hari"][data-k="7"]');
    await page.locator('#a-hitung', { hasText: '4 selesai (3 WA, 1 ditunda) · 8 lagi' }).waitFor();
    await page.keyboard.press('t');
    await page.click('dialog [data-act="a-tunda-hari"][data-k="3"]');
    await page.locator('#a-hitung', { hasText: '5 selesai (3 WA, 2 ditunda) · 7 lagi' }).waitFor();
    await page.keyboard.press('s');
    await page.locator('#a-hitung', { hasText: '6 selesai (3 WA, 2 ditunda, 1 dilewati) · 6 lagi' }).waitFor();
    assert.deepEqual(await baris(page), [106, 105, 104, 103, 102, 101]);
    assert.equal(await page.locator('#tb-antrian tr.kini').getAttribute('data-id'), '106');

    const file = readStore(d.dir);
    assert.deepEqual(file.pengingat.slice(1).map((p) => [p.studentId, p.tahap, p.via, p.total, p.userNama, p.tgl]), [
      [112, 1, 'wa', 320000, 'Pak Kasir', '2025-08-17'],
      [111, 1, 'wa', 310000, 'Pak Kasir', '2025-08-17'],
      [110, 1, 'wa', 300000, 'Pak Kasir', '2025-08-17'],
    ]);
    assert.equal(file.students.find((s) => s.id === 109).tundaSampai, '2025-08-24');
    assert.equal(file.students.find((s) => s.id === 108).tundaSampai, '2025-08-20');

    // The log: newest first, the one from two days ago last.
    await page.click('[data-act="t-tab"][data-k="log"]');
    const log = await page.locator('#tb-log-pengingat tbody tr').evaluateAll((rs) => rs.map((r) => r.innerText.replace(/\s+/g, ' ').trim()));
    assert.equal(log.length, 4);
    assert.match(log[0], /^17\/08\/2025 \d\d:\d\d Siswa 10 1A tahap 1 WhatsApp Rp300\.000 Pak Kasir$/);
    assert.match(log[2], /^17\/08\/2025 \d\d:\d\d <img src=x onerror=alert\(1\)> Ani 1A tahap 1 WhatsApp Rp320\.000 Pak Kasir$/);
    assert.match(log[3], /^15\/08\/2025 09:00 Siswa 13 1A tahap 1 WhatsApp Rp330\.000 Bu Admin$/);

    // The desk shows the last reminder of the student it serves.
    await page.click('[data-act="t-tab"][data-k="daftar"]');
    await page.locator('#tb-tunggakan tr', { hasText: 'Siswa 11' }).locator('[data-act="bayar-pilih"]').click();
    await page.locator('.b-pengingat').waitFor();
    assert.equal((await page.locator('.b-pengingat').textContent()).trim(), 'Pengingat terakhir: 17 Agu · tahap 1 · Pak Kasir');
  } finally {
    await d.selesai();
  }
});

test('a payment brings the next step back to 1; the students page opens the history', async () => {
  const s = sekolah();
  // 105 was reminded twice, the last time 9 days ago: step 3 is next.
  s.pengingat.push(
    { id: 401, studentId: 105, tgl: '2025-08-01', waktu: '2025-08-01 09:00:00', tahap: 1, via: 'wa', total: 250000, userId: ADMIN, userNama: 'Bu Admin' },
    { id: 402, studentId: 105, tgl: '2025-08-08', waktu: '2025-08-08 09:00:00', tahap: 2, via: 'surat', total: 250000, userId: ADMIN, userNama: 'Bu Admin' });
  const d = await sekolahData(browser, s);
  const { page } = d;
  try {
    await bukaAntrian(page);
    const langkah = () => page.locator('#tb-antrian tr[data-id="105"] td').nth(3).textContent();
    assert.equal(await langkah(), 'tahap 3');
    assert.equal((await page.locator('#tb-antrian tr[data-id="105"] td').nth(4).textContent()), '8 Agu · tahap 2 · surat · Bu Admin');
    // A payment of part of the arrears at the desk.
    await page.locator('#tb-antrian tr[data-id="105"]').waitFor();
    const r = await page.evaluate(async () => (await import('/lib/api.js')).api('payment', {
      studentId: 105, tgl: '2025-08-17', metode: 'Tunai', idem: 'bayar-105', items: [{ jenis: 'spp', bulan: 1, jumlah: 100000 }],
    }));
    assert.ok(r.no);
    await page.evaluate(async () => (await import('/lib/nav.js')).segarkan());
    await page.locator('#tb-antrian tr[data-id="105"] td', { hasText: 'tahap 1' }).waitFor();
    assert.equal(await langkah(), 'tahap 1');

    await page.click('nav [data-go="siswa"]');
    await page.fill('#s-cari', 'Siswa 5');
    await page.locator('tr', { hasText: 'S005' }).locator('[data-act="pengingat-riwayat"]').click();
    await page.locator('dialog .dh', { hasText: 'Riwayat pengingat Siswa 5' }).waitFor();
    const rows = await page.locator('dialog tbody tr').evaluateAll((rs) => rs.map((r) => r.innerText.replace(/\s+/g, ' ').trim()));
    assert.deepEqual(rows, [
      '08/08/2025 09:00 Siswa 5 1A tahap 2 Surat Rp250.000 Bu Admin',
      '01/08/2025 09:00 Siswa 5 1A tahap 1 WhatsApp Rp250.000 Bu Admin',
    ]);
    assert.ok((await page.locator('dialog').textContent()).includes('Langkah berikutnya: tahap 1.'));
  } finally {
    await d.selesai();
  }
});

test('letters for three ticked students print as three A4 pages and are logged', async () => {
  const d = await sekolahData(browser, sekolah());
  const { page } = d;
  try {
    await bukaAntrian(page);
    for (const id of [112, 109, 101]) await page.check(`#tb-antrian input[data-act="a-cek"][data-id="${id}"]`);
    await page.click('[data-act="a-surat"]');
    await page.locator('dialog .dh', { hasText: 'Surat pengingat (3)' }).waitFor();
    assert.equal(await page.locator('dialog .surat').count(), 3);
    assert.equal(await page.locator('dialog .surat img').count(), 0);
    // The dialog is closed while the letters are being recorded: they still all print.
    let lepas;
    const ditahan = new Promise((r) => { lepas = r; });
    await page.route('**/api/pengingat', async (r) => { await ditahan; await r.continue(); });
    await page.click('dialog [data-act="a-surat-cetak"]');
    await page.keyboard.press('Escape');
    await page.locator('dialog[open]').waitFor({ state: 'detached' });
    lepas();
    await tungguToast(page, '3 surat dicatat');
    await page.unroute('**/api/pengingat');
    const cetakan = await page.evaluate(() => window.cetakan);
    assert.equal(cetakan.length, 1);
    assert.equal((cetakan[0].match(/class="surat"/g) || []).length, 3);
    const file = readStore(d.dir);
    assert.deepEqual(file.pengingat.slice(1).map((p) => [p.studentId, p.tahap, p.via, p.total]),
      [[112, 1, 'surat', 320000], [109, 1, 'surat', 290000], [101, 1, 'surat', 210000]]);
    // Printed: one A4 page per letter, the name with markup as text.
    await page.evaluate(async (h) => (await import('/lib/cetak.js')).isiPrint(h), cetakan[0]);
    const teks = await page.locator('#print').textContent();
    assert.ok(teks.includes(`${JAHAT} Ani`));
    assert.equal(await page.locator('#print .surat img').count(), 0);
    assert.ok(teks.includes('Tiga ratus dua puluh ribu rupiah'));
    const pdf = await cetakPDF(page, 'a4', 'surat');
    assert.equal(pdf.halaman, 3);
    assert.equal(Math.round(pdf.lebarPt), 595);
    // Those letters are done: the queue holds the other nine.
    assert.equal(await page.locator('#tb-antrian tbody tr').count(), 9);
  } finally {
    await d.selesai();
  }
});

test('a fee type not yet due shows as such on the desk and stays out of the arrears', async () => {
  // Buku is owed from month 3 (September); today is month 2.
  const s = school();
  s.fees[0].jatuhTempo = 3;
  const d = await sekolahData(browser, s);
  const { page } = d;
  try {
    // Whether a fee type is due: decided in one place. [jatuhTempo, months due, due]
    const kasus = [[undefined, 0, true], [0, 0, true], [0, 5, true], [1, 0, false], [1, 1, true], [4, 3, false], [4, 4, true],
      [12, 11, false], [12, 12, true], [13, 11, false], [13, 12, true]];
    const hasil = await page.evaluate(async (kasus) => {
      const { feeJatuh } = await import('/lib/akun.js');
      return kasus.map(([jt, n]) => feeJatuh(jt === undefined ? { id: 1 } : { id: 1, jatuhTempo: jt }, n));
    }, kasus);
    kasus.forEach((k, i) => assert.equal(hasil[i], k[2], `jatuhTempo ${k[0]}, due ${k[1]}`));

    await page.click('nav [data-go="tunggakan"]');
    const total = await page.locator('#tb-tunggakan tr', { hasText: 'Adi' }).locator('td.red').textContent();
    assert.equal(total, 'Rp500.000'); // SPP 200 000 and Seragam 300 000; Buku waits
    await page.locator('#tb-tunggakan tr', { hasText: 'Adi' }).locator('[data-act="bayar-pilih"]').click();
    await page.locator('#tb-bayar').waitFor();
    const buku = page.locator('#tb-bayar tr', { hasText: 'Buku' });
    assert.equal((await buku.locator('td').nth(1).textContent()).trim(), 'Buku belum jatuh tempo · September');
    assert.equal(await buku.locator('td').nth(2).textContent(), 'Rp200.000');
    assert.equal(await page.locator('.b-tunggak').textContent(), 'Rp500.000');

    // The settings page's fee table carries the month.
    await page.click('nav [data-go="pengaturan"]');
    assert.deepEqual(await page.locator('#tb-fee .f-jt').evaluateAll((ss) => ss.map((x) => x.value)), ['3', '0']);
    await page.selectOption('#tb-fee tr:nth-child(2) .f-jt', '12');
    await page.click('[data-act="set-simpan"]');
    await tungguToast(page, 'Pengaturan disimpan');
    const file = readStore(d.dir);
    assert.deepEqual(file.fees.map((f) => f.jatuhTempo), [3, 12]);
    // Saving other settings leaves the reminder texts out of the file.
    assert.ok(!('pengingat' in file.settings));
  } finally {
    await d.selesai();
  }
});
