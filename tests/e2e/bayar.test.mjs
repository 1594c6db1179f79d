// The payment desk and its receipts in a real browser against the real binary: the
// amount in words, the reminder text, searching and picking a student, the payment
// form, saving without ever charging twice, over-payments, printing with the copy
// mark, WhatsApp, cancelling, and receipts printed to PDF on every paper size.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { launch, sekolahData, startServer, tungguToast, lupakanToast, cetakPDF, goHalaman, KERTAS_UJI, DESKTOP, PHONE } from './lib.mjs';
import { school, readStore, ADI, BUDI, DODI } from '../http/fees-fixture.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const JAHAT = '<img src=x onerror=alert(1)>';

// The fixture school with guardians and WhatsApp numbers; Adi's guardian carries markup.
function sekolah(extra = {}) {
  const s = school(extra);
  s.students.find((x) => x.id === ADI).wali = 'Bu ' + JAHAT;
  s.students.find((x) => x.id === ADI).wa = '0812-3456-7890';
  s.students.find((x) => x.id === BUDI).wali = 'Pak Budi Senior';
  s.settings.bendahara = 'Ibu Sari';
  s.settings.alamat = 'Jl. Merdeka 1';
  return s;
}

function desk(store, opts = {}) {
  return sekolahData(browser, store, { username: 'kasir', ...opts });
}

async function bukaDesk(page) {
  await goHalaman(page, 'bayar');
  await page.locator('#b-cari').waitFor();
}

test('terbilang and the reminder text read as the office writes them', async () => {
  const d = await desk(sekolah());
  try {
    const hasil = await d.page.evaluate(async () => {
      const { terbilang } = await import('/lib/format.js');
      return [0, 1, 11, 12, 19, 100, 110, 1000, 1100, 12500, 150000, 1250000, 2011000,
        1000000000, 1000000000000, 12499.5, 1e6 + 0.4, -5].map((n) => [n, terbilang(n)]);
    });
    assert.deepEqual(hasil, [
      [0, 'Nol rupiah'], [1, 'Satu rupiah'], [11, 'Sebelas rupiah'], [12, 'Dua belas rupiah'],
      [19, 'Sembilan belas rupiah'], [100, 'Seratus rupiah'], [110, 'Seratus sepuluh rupiah'],
      [1000, 'Seribu rupiah'], [1100, 'Seribu seratus rupiah'], [12500, 'Dua belas ribu lima ratus rupiah'],
      [150000, 'Seratus lima puluh ribu rupiah'], [1250000, 'Satu juta dua ratus lima puluh ribu rupiah'],
      [2011000, 'Dua juta sebelas ribu rupiah'], [1000000000, 'Satu miliar rupiah'],
      [1000000000000, 'Seribu miliar rupiah'], [12499.5, 'Dua belas ribu lima ratus rupiah'],
      [1e6 + 0.4, 'Satu juta rupiah'], [-5, 'Nol rupiah'],
    ]);

    // Adi owes July and August; Dodi, billed from month 3 and without a guardian,
    // owes no SPP yet but last year's arrears and the fee types.
    const pesan = await d.page.evaluate(async ({ ADI, DODI }) => {
      const { S, siswa } = await import('/lib/data.js');
      const { pesanTagihan } = await import('/lib/akun.js');
      const out = { adi: pesanTagihan(siswa(ADI)), dodi: pesanTagihan(siswa(DODI)) };
      S.settings.rekening = 'BRI 123';
      S.settings.bendahara = '';
      out.rek = pesanTagihan(siswa(ADI));
      return out;
    }, { ADI, DODI });
    assert.equal(pesan.adi, [
      `Yth. Bu ${JAHAT}, wali dari ananda Adi (kelas 1A).`, '',
      'Kami informasikan administrasi SD Contoh yang belum kami terima:',
      '- SPP bulan Juli, Agustus: Rp200.000', '- Buku: Rp200.000', '- Seragam: Rp300.000', '',
      'Total: Rp700.000', '', 'Mohon abaikan pesan ini apabila sudah membayar. Terima kasih.', 'Ibu Sari, Bendahara',
    ].join('\n'));
    assert.match(pesan.dodi, /^Yth\. Bapak\/Ibu, wali dari ananda Dodi \(kelas 1A\)\./);
    assert.match(pesan.dodi, /\n- Tunggakan tahun lalu: Rp100\.000\n/);
    assert.doesNotMatch(pesan.dodi, /SPP bulan/);
    assert.doesNotMatch(pesan.adi, /Pembayaran dapat melalui/);
    assert.match(pesan.rek, /\nTotal: Rp700\.000\nPembayaran dapat melalui BRI 123\.\n\n/);
    assert.match(pesan.rek, /\nBendahara$/);
    assert.deepEqual(d.galat, []);
  } finally {
    await d.selesai();
  }
});

// The rows of the payment table: key, tick, tag text and the amount field.
async function barisTabel(page) {
  return page.$$eval('#tb-bayar tbody tr', (l) => l.map((tr) => [
    tr.dataset.k, tr.querySelector('.b-cek').checked, (tr.querySelector('.tag') || {}).textContent || '',
    tr.querySelector('.am').value,
  ]));
}

async function hasilCari(page) {
  return page.$$eval('#b-hasil .hasil', (l) => l.map((r) => r.textContent));
}

// A button carrying an action, put into the page the way the receipt history does.
async function tombolAksi(page, act, id) {
  await page.evaluate(({ act, id }) => {
    document.getElementById('main').insertAdjacentHTML('beforeend', `<button class="b" id="uji-${act}" data-act="${act}" data-id="${id}">x</button>`);
  }, { act, id });
  await page.click(`#uji-${act}`);
}

test('a cashier finds a student, pays, prints, sends the proof and cancels', async () => {
  const d = await desk(sekolah());
  const { page } = d;
  try {
    await bukaDesk(page);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'b-cari');
    // Active students only (Cici has left); words in any order; guardian names count.
    assert.equal((await hasilCari(page)).length, 3);
    await page.fill('#b-cari', 'senior pak');
    assert.deepEqual(await hasilCari(page), ['Budi · 002 · 2A Rp500.000']);
    await page.fill('#b-cari', 'cici');
    assert.equal(await page.textContent('#b-hasil'), 'Tidak ada siswa yang cocok.');
    await page.keyboard.press('Escape');
    assert.equal(await page.inputValue('#b-cari'), '');
    assert.equal((await hasilCari(page)).length, 3);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    assert.match(await page.textContent('#b-hasil .sorot'), /^Dodi/);
    await page.keyboard.press('ArrowUp');
    assert.match(await page.textContent('#b-hasil .sorot'), /^Budi/);

    // Part of the name, then Enter.
    await page.fill('#b-cari', 'ad');
    await page.keyboard.press('Enter');
    await page.locator('#tb-bayar').waitFor();
    assert.match(await page.textContent('.b-siswa'), /Adi.*NIS 001 · Kelas 1A.*0812-3456-7890.*Rp700\.000.*SPP Rp100\.000\/bulan/);
    // In August two months are due; the later ones are offered unticked.
    const rows = await barisTabel(page);
    assert.deepEqual(rows.slice(0, 3), [
      ['spp-1', true, 'jatuh tempo', '100.000'], ['spp-2', true, 'jatuh tempo', '100.000'], ['spp-3', false, 'bulan depan', '100.000']]);
    assert.deepEqual(rows.slice(-2), [['fee-5', false, '', '200.000'], ['fee-6', false, '', '300.000']]);
    assert.equal(rows.length, 14);
    assert.equal(await page.textContent('#b-total'), 'Rp200.000');
    // The cursor waits in the first amount, its text selected.
    assert.deepEqual(await page.evaluate(() => [document.activeElement.closest('tr').dataset.k,
      document.activeElement.selectionStart, document.activeElement.selectionEnd]), ['spp-1', 0, 7]);
    assert.equal(await page.getAttribute('#b-tgl', 'max'), '2025-08-17');
    assert.equal(await page.getAttribute('#b-tgl', 'min'), '2025-07-01');
    assert.equal(await page.inputValue('#b-tgl'), '2025-08-17');

    // August: 75000 typed over the selection, grouped while typing, the total follows.
    const agustus = '#tb-bayar tr[data-k="spp-2"] .am';
    await page.click(agustus, { clickCount: 3 });
    await page.keyboard.type('75000');
    assert.equal(await page.inputValue(agustus), '75.000');
    assert.equal(await page.textContent('#b-total'), 'Rp175.000');
    // A digit put in the middle keeps the caret right after it.
    await page.evaluate((sel) => document.querySelector(sel).setSelectionRange(1, 1), agustus);
    await page.keyboard.type('0');
    assert.equal(await page.inputValue(agustus), '705.000');
    assert.equal(await page.evaluate(() => document.activeElement.selectionStart), 2);
    await page.keyboard.press('Backspace');
    assert.equal(await page.inputValue(agustus), '75.000');
    assert.equal(await page.textContent('#b-total'), 'Rp175.000');
    // Ticking the book fee adds it.
    await page.check('#tb-bayar tr[data-k="fee-5"] .b-cek');
    assert.equal(await page.textContent('#b-total'), 'Rp375.000');
    await page.fill('#b-catatan', 'titipan kakak');

    await page.keyboard.press('Control+Enter');
    await page.locator('dialog[open] .kw').waitFor();
    await tungguToast(page, 'Tersimpan: KW-');
    const no = (await page.textContent('dialog .dh')).replace('Kuitansi ', '');
    assert.match(no, /^KW-\S+-00001$/);
    const kw = await page.textContent('dialog .kw');
    assert.match(kw, /KUITANSI PEMBAYARAN/);
    assert.doesNotMatch(kw, /SALINAN/);
    assert.match(kw, new RegExp(`Telah terima dari\\s*Bu ${JAHAT.replace(/[()]/g, '\\$&')}`));
    assert.match(kw, /SPP Juli 2025\s*Rp100\.000\s*SPP Agustus 2025\s*Rp75\.000\s*Buku\s*Rp200\.000\s*Total\s*Rp375\.000/);
    assert.match(kw, /Terbilang: Tiga ratus tujuh puluh lima ribu rupiah/);
    assert.match(kw, /Metode: Tunai · titipan kakak · TA 2025\/2026/);
    // What is left after it, and the cashier who took the money signs beside the bursar.
    assert.match(kw, /Sisa tunggakan setelah pembayaran ini\s*Rp325\.000/);
    assert.match(kw, /Bandung, 17\/08\/2025\s*Bendahara,\s*Ibu Sari\s*Penerima,\s*Pak Kasir/);
    assert.equal(await page.$$eval('dialog img, #print img', (l) => l.length), 0, 'markup in a name stays text');

    // WhatsApp: the guardian's number in international form and the proof text.
    const href = await page.getAttribute('#kw-wa', 'href');
    const url = new URL(href);
    assert.equal(url.pathname, '/6281234567890');
    assert.equal(url.searchParams.get('text'), [
      'Terima kasih. Pembayaran ananda Adi telah kami terima.', `No: ${no}`, 'Tanggal: 17/08/2025',
      '- SPP Juli 2025: Rp100.000', '- SPP Agustus 2025: Rp75.000', '- Buku: Rp200.000', 'Total: Rp375.000', 'SD Contoh',
    ].join('\n'));
    await d.ctx.route(/wa\.me/, (r) => r.fulfill({ contentType: 'text/html', body: '<p>wa</p>' }));
    const [tab] = await Promise.all([d.ctx.waitForEvent('page'), page.click('#kw-wa')]);
    await tab.waitForLoadState();
    assert.equal(tab.url(), href);
    assert.equal(await tab.evaluate(() => window.opener), null);
    await tab.close();

    // Printing: saving printed the receipt itself, unmarked; every later print carries
    // the copy mark.
    await page.waitForFunction(() => window.cetakan.length === 1);
    await page.click('dialog [data-act="cetak-kw"]');
    await page.waitForFunction(() => window.cetakan.length === 2);
    const [satu, dua] = await page.evaluate(() => window.cetakan);
    assert.doesNotMatch(satu, /SALINAN|salinan/);
    assert.match(satu, new RegExp(no));
    assert.match(dua, /class="kw salinan/);
    assert.match(dua, /SALINAN/);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.getElementById('print').innerHTML === '');

    // Back at the search, Adi's figure follows the payment.
    await page.locator('#b-cari').waitFor();
    await page.fill('#b-cari', '001');
    assert.deepEqual(await hasilCari(page), ['Adi · 001 · 1A Rp325.000']);
    // Shown again, the receipt carries the copy label: it has been printed before.
    const id = readStore(d.dir).payments[0].id;
    await tombolAksi(page, 'kw', id);
    await page.locator('dialog[open] .kw.salinan').waitFor();
    assert.match(await page.textContent('dialog .kw'), /SALINAN/);
    await page.keyboard.press('Escape');

    // Cancelling asks for a reason of at least five letters, then the figure returns.
    await tombolAksi(page, 'batal', id);
    await page.locator('#alasan-isi').waitFor();
    assert.match(await page.textContent('dialog .db'), new RegExp(`Kuitansi\\s*${no}\\s*Siswa\\s*Adi\\s*Tanggal\\s*17/08/2025\\s*Jumlah\\s*Rp375\\.000`));
    // Fewer than five characters, the spaces around them not counted, cannot be saved.
    for (const [teks, tertutup] of [['', true], ['sala', true], ['  sal  ', true], ['    a    ', true], ['sal a', false]]) {
      await page.fill('#alasan-isi', teks);
      assert.equal(await page.isDisabled('#alasan-ok'), tertutup, JSON.stringify(teks));
    }
    await page.fill('#alasan-isi', 'salah');
    assert.equal(await page.isEnabled('#alasan-ok'), true);
    assert.equal(readStore(d.dir).payments[0].batal, undefined);
    await page.fill('#alasan-isi', 'salah siswa');
    await page.click('#alasan-ok');
    await tungguToast(page, 'Kuitansi dibatalkan');
    await page.fill('#b-cari', '001');
    assert.deepEqual(await hasilCari(page), ['Adi · 001 · 1A Rp700.000']);
    const p = readStore(d.dir).payments[0];
    assert.equal(p.batal.alasan, 'salah siswa');
    // A cancelled receipt says so and offers no WhatsApp proof.
    await tombolAksi(page, 'kw', id);
    await page.locator('dialog[open] .kw').waitFor();
    assert.match(await page.textContent('dialog .kw'), /DIBATALKAN.*Dibatalkan oleh Pak Kasir \(.*\): salah siswa/s);
    assert.equal(await page.locator('#kw-wa').count(), 0);
    await page.keyboard.press('Escape');

    // A scanner types the NIS and Enter in one go.
    await page.click('#b-cari');
    await page.fill('#b-cari', '');
    await page.keyboard.type('002\n', { delay: 5 });
    await page.locator('#tb-bayar').waitFor();
    assert.match(await page.textContent('.b-siswa'), /Budi/);
    // Budi has no WhatsApp number: his receipt will carry no WhatsApp button.
    await page.keyboard.press('Control+Enter');
    await page.locator('dialog[open] .kw').waitFor();
    assert.equal(await page.locator('#kw-wa').count(), 0);
    assert.match(await page.textContent('dialog .kw'), /Telah terima dari\s*Pak Budi Senior/);
    assert.deepEqual(d.galat, []);
    assert.deepEqual(d.dialogBrowser, []);
  } finally {
    await d.selesai();
  }
});

async function bukaSiswa(page, q) {
  await bukaDesk(page);
  await page.fill('#b-cari', q);
  await page.keyboard.press('Enter');
  await page.locator('#tb-bayar').waitFor();
}

test('no double charge: a double click and a save whose answer was lost make one receipt each', async () => {
  const d = await desk(sekolah());
  const { page } = d;
  try {
    await bukaSiswa(page, 'budi');
    await page.dblclick('[data-act="bayar-simpan"]');
    await page.locator('dialog[open] .kw').waitFor();
    await page.waitForTimeout(300);
    assert.equal(readStore(d.dir).payments.length, 1);
    await page.keyboard.press('Escape');

    // The server stores the payment but its answer never reaches the browser.
    await bukaSiswa(page, 'adi');
    let dikirim = [];
    await page.route('**/api/payment', async (r) => {
      dikirim.push(r.request().postDataJSON());
      await r.fetch();
      await r.abort('connectionreset');
    });
    await page.click('[data-act="bayar-simpan"]');
    await page.locator('#pitaGalat', { hasText: 'Tidak bisa menghubungi program Pundira' }).waitFor();
    assert.equal(readStore(d.dir).payments.length, 2);
    // The form stays as it was; saving again sends the same key and gets that receipt.
    assert.equal(await page.textContent('#b-total'), 'Rp200.000');
    await page.unroute('**/api/payment');
    await page.route('**/api/payment', async (r) => { dikirim.push(r.request().postDataJSON()); await r.continue(); });
    await page.click('[data-act="bayar-simpan"]');
    await page.locator('dialog[open] .kw').waitFor();
    const simpan = readStore(d.dir).payments;
    assert.equal(simpan.length, 2);
    assert.equal(await page.textContent('dialog .dh'), `Kuitansi ${simpan[1].no}`);
    assert.equal(dikirim.length, 2);
    assert.ok(dikirim[0].idem.length >= 10);
    assert.equal(dikirim[1].idem, dikirim[0].idem);
    await page.keyboard.press('Escape');
    // A form opened afresh makes a new key.
    dikirim = [];
    await bukaSiswa(page, 'dodi');
    await page.check('#tb-bayar tr[data-k="lama-0"] .b-cek');
    await page.click('[data-act="bayar-simpan"]');
    await page.locator('dialog[open] .kw').waitFor();
    assert.equal(readStore(d.dir).payments.length, 3);
    assert.notEqual(dikirim[0].idem, simpan[1].idem);
    assert.deepEqual(d.galat, []);
  } finally {
    await d.selesai();
  }
});

test('an over-payment is refused in place unless accepted; nothing ticked says so', async () => {
  const d = await desk(sekolah());
  const { page } = d;
  try {
    // Dodi is billed from month 3: months 1 and 2 never show.
    await bukaSiswa(page, 'dodi');
    assert.deepEqual((await barisTabel(page)).map((r) => r[0]).slice(0, 2), ['spp-3', 'spp-4']);
    assert.equal((await barisTabel(page)).filter((r) => r[1]).length, 0);
    await page.keyboard.press('Control+Enter');
    await tungguToast(page, 'Centang dulu yang dibayar, dan isi jumlahnya');

    await bukaSiswa(page, 'adi');
    const juli = '#tb-bayar tr[data-k="spp-1"] .am';
    await page.fill(juli, '');
    await page.uncheck('#tb-bayar tr[data-k="spp-2"] .b-cek');
    await lupakanToast(page);
    await page.keyboard.press('Control+Enter');
    await tungguToast(page, 'Centang dulu yang dibayar, dan isi jumlahnya');
    assert.equal(readStore(d.dir).payments.length, 0);

    await page.fill(juli, '150000');
    assert.equal(await page.inputValue(juli), '150.000');
    await page.keyboard.press('Control+Enter');
    // Beside the save button, on the row it is about, and nowhere else.
    await page.locator('#b-galat', { hasText: 'Terima kelebihan bayar' }).waitFor();
    assert.equal(await page.locator('#tb-bayar tr.salah').getAttribute('data-k'), 'spp-1');
    assert.equal(await page.locator('#pitaGalat').count(), 0);
    assert.equal(await page.inputValue(juli), '150.000');
    assert.equal(await page.locator('#tb-bayar').count(), 1);
    assert.equal(readStore(d.dir).payments.length, 0);
    await page.check('#b-lebih');
    await page.keyboard.press('Control+Enter');
    await page.locator('dialog[open] .kw').waitFor();
    assert.match(await page.textContent('dialog .kw'), /SPP Juli 2025\s*Rp150\.000/);
    // The stale refusal does not outlive the success.
    assert.equal(await page.locator('#pitaGalat').count(), 0);
    assert.equal(readStore(d.dir).payments[0].lebih, true);
    assert.deepEqual(d.galat, []);
  } finally {
    await d.selesai();
  }
});

test('receipts print on one page of every paper, inside the roll', async () => {
  const s = sekolah();
  // A long name, a note and many lines: the hardest receipt for a 58 mm roll.
  s.students.find((x) => x.id === BUDI).nama = 'Bartholomeus Budi Setiawan Kusumawardhana';
  s.settings.npsn = '20212345';
  s.settings.telp = '022-123456';
  const d = await desk(s, { username: 'admin' });
  const { page } = d;
  try {
    await bukaSiswa(page, 'budi');
    for (let m = 3; m <= 12; m++) await page.check(`#tb-bayar tr[data-k="spp-${m}"] .b-cek`);
    await page.check('#tb-bayar tr[data-k="fee-5"] .b-cek');
    await page.fill('#b-catatan', 'lunas satu tahun sekaligus via transfer bank');
    // The print count answers only after the cashier closed the dialog (a busy main PC):
    // the receipt still prints, and the print area is left empty for the next Ctrl+P.
    let lepas;
    const ditahan = new Promise((r) => { lepas = r; });
    await page.route('**/api/payment/cetak', async (r) => { await ditahan; await r.continue(); });
    await page.keyboard.press('Control+Enter');
    await page.locator('dialog[open] .kw').waitFor();
    const id = readStore(d.dir).payments[0].id;
    await page.keyboard.press('Escape');
    await page.locator('dialog[open]').waitFor({ state: 'detached' });
    lepas();
    await page.waitForFunction(() => window.cetakan.length === 1);
    assert.match(await page.evaluate(() => window.cetakan[0]), /Bartholomeus/);
    assert.equal(await page.evaluate(() => document.getElementById('print').innerHTML), '');
    await page.unroute('**/api/payment/cetak');
    for (const [kertas, lebar, tepi] of KERTAS_UJI) {
      for (const salinan of [false, true]) {
        await page.evaluate(async ({ id, salinan }) => {
          const { isiPrint } = await import('/lib/cetak.js');
          const { kuitansiHTML, cariKuitansi } = await import('/lib/kuitansi.js');
          isiPrint(kuitansiHTML(cariKuitansi(id), salinan));
        }, { id, salinan });
        const r = await cetakPDF(page, kertas, `kuitansi-${kertas}${salinan ? '-salinan' : ''}`);
        assert.equal(r.halaman, 1, `${kertas}: one page per receipt`);
        assert.ok(Math.abs(r.lebarPt - lebar) < 2, `${kertas}: page ${r.lebarPt} pt wide`);
        // The amounts, right-aligned, end just inside the right margin: nothing is cut
        // off at it, and the page was not shrunk to fit something too wide.
        const tepiPx = (tepi / 25.4) * 110;
        assert.ok(r.luber <= 0.5 && r.kanan < r.w - tepiPx + 1 && r.kanan > r.w - tepiPx - 20, `${kertas}: ink reaches ${r.kanan} of ${r.w}, ${r.luber} px too wide`);
      }
    }
  } finally {
    await d.selesai();
  }
});

test('screenshots of the desk, students and archive pages on a desktop and a phone', async () => {
  for (const [nama, viewport] of [['desktop', DESKTOP], ['hp', PHONE]]) {
    const d = await desk(sekolah(), { username: 'admin', viewport });
    const { page } = d;
    try {
      // Nothing of a page may stand off-screen to the side.
      const lebar = () => page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      await bukaDesk(page);
      await page.screenshot({ path: `/tmp/pundira-bayar-cari-${nama}.png` });
      assert.ok(await lebar() <= 0, `${nama}: desk search`);
      await page.keyboard.press('Enter');
      await page.locator('#tb-bayar').waitFor();
      await page.screenshot({ path: `/tmp/pundira-bayar-form-${nama}.png`, fullPage: true });
      assert.ok(await lebar() <= 0, `${nama}: payment form`);
      await page.keyboard.press('Control+Enter');
      await page.locator('dialog[open] .kw').waitFor();
      await page.screenshot({ path: `/tmp/pundira-kuitansi-dialog-${nama}.png` });
      await page.keyboard.press('Escape');
      await goHalaman(page, 'siswa');
      await page.locator('#s-cari').waitFor();
      await page.screenshot({ path: `/tmp/pundira-siswa-${nama}.png`, fullPage: true });
      assert.ok(await lebar() <= 0, `${nama}: students`);
      await page.click('[data-act="siswa-form"][data-id="0"]');
      await page.locator('#sf-nis').waitFor();
      await page.screenshot({ path: `/tmp/pundira-siswa-form-${nama}.png` });
      await page.keyboard.press('Escape');
      await goHalaman(page, 'arsip');
      await page.locator('main h3', { hasText: 'Belum ada arsip' }).waitFor();
      await page.screenshot({ path: `/tmp/pundira-arsip-${nama}.png` });
      assert.deepEqual(d.galat, []);
    } finally {
      await d.selesai();
    }
  }
});

// A third fee type billed to every class, so a student has twelve months and three fees.
function sekolahJuni() {
  const s = sekolah();
  s.fees.push({ id: 11, nama: 'Study tour', tarif: 450000, kelas: [] });
  s.nextId = 12;
  return s;
}

test('the desk follows the keyboard and the scanner; the total stays in view; a refusal lands on its row', async () => {
  // June: all twelve months are due.
  const d = await desk(sekolahJuni(), { faketime: '2026-06-10 10:00:00', viewport: { width: 1280, height: 800 } });
  const { page } = d;
  try {
    await bukaDesk(page);
    // A scan that finds nobody leaves its text selected: the next scan replaces it.
    await page.keyboard.type('99887766');
    await page.keyboard.press('Enter');
    assert.deepEqual(await page.evaluate(() => { const e = document.getElementById('b-cari'); return [e.value, e.selectionStart, e.selectionEnd]; }),
      ['99887766', 0, 8]);
    await page.keyboard.type('001');
    assert.equal(await page.inputValue('#b-cari'), '001');
    await page.keyboard.press('Enter');
    await page.locator('#tb-bayar').waitFor();

    // Twelve months and three fees: the total and the save button stay in view.
    const rows = await barisTabel(page);
    assert.equal(rows.length, 15);
    assert.deepEqual(rows.filter((r) => r[1]).map((r) => r[0]), Array.from({ length: 12 }, (_, i) => `spp-${i + 1}`));
    assert.equal(await page.evaluate(() => document.activeElement.closest('tr').dataset.k), 'spp-1', 'the caret in the first ticked amount');
    const dalamLayar = () => page.evaluate(() => {
      const kaki = document.getElementById('b-kaki').getBoundingClientRect();
      const tombol = document.querySelector('[data-act="bayar-simpan"]').getBoundingClientRect();
      return kaki.top >= 0 && kaki.bottom <= window.innerHeight && tombol.bottom <= window.innerHeight && tombol.top >= 0;
    });
    assert.ok(await page.evaluate(() => document.querySelector('#tb-bayar tbody tr:last-child').getBoundingClientRect().top > window.innerHeight),
      'the table runs below the window');
    assert.ok(await dalamLayar(), 'at the top of the page');
    await page.screenshot({ path: '/tmp/pundira-bayar-kaki-atas.png' });
    await page.mouse.wheel(0, 300);
    await page.waitForTimeout(100);
    assert.ok(await dalamLayar(), 'scrolled halfway');
    await page.screenshot({ path: '/tmp/pundira-bayar-kaki-tengah.png' });

    // Typing an amount ticks its row.
    const tour = '#tb-bayar tr[data-k="fee-11"]';
    assert.equal(await page.isChecked(`${tour} .b-cek`), false);
    await page.fill(`${tour} .am`, '100000');
    assert.equal(await page.isChecked(`${tour} .b-cek`), true);
    assert.equal(await page.textContent('#b-total'), 'Rp1.300.000');

    // Too much on a row: refused beside the button, the row marked, the caret on it;
    // nothing in the red band, nothing sent.
    let dikirim = 0;
    await page.route('**/api/payment', (r) => { dikirim++; return r.continue(); });
    await page.fill('#tb-bayar tr[data-k="spp-3"] .am', '150000');
    await page.click('#tb-bayar tr[data-k="spp-1"] .am');
    await page.keyboard.press('Control+Enter');
    await page.locator('#b-galat', { hasText: 'SPP September untuk Adi sisanya Rp100.000, tetapi yang diketik Rp150.000. Periksa lagi jumlahnya. Bila memang menerima kelebihan bayar, centang "Terima kelebihan bayar".' }).waitFor();
    assert.deepEqual(await page.$$eval('#tb-bayar tr.salah', (l) => l.map((tr) => tr.dataset.k)), ['spp-3']);
    assert.equal(await page.evaluate(() => document.activeElement.closest('tr').dataset.k), 'spp-3');
    assert.equal(await page.locator('#pitaGalat').count(), 0);
    assert.equal(await page.locator('#toast.on.err').count(), 0);
    assert.ok(await dalamLayar(), 'the refusal is where the cashier looks');
    await page.screenshot({ path: '/tmp/pundira-bayar-tolak.png' });
    assert.equal(dikirim, 0);
    // Put right, the mark goes with the typing; the refusal with the next success.
    await page.fill('#tb-bayar tr[data-k="spp-3"] .am', '100000');
    assert.equal(await page.locator('#tb-bayar tr.salah').count(), 0);

    // F2 with a half-typed payment asks first, as the menu does.
    await page.keyboard.press('F2');
    await page.locator('dialog[open] .dh', { hasText: 'Tinggalkan pembayaran ini?' }).waitFor();
    await page.click('#ya-batal');
    assert.equal(await page.inputValue('#tb-bayar tr[data-k="spp-3"] .am'), '100.000');

    // Saving prints the receipt itself at once; "Cetak" prints copies.
    await page.click('[data-act="bayar-simpan"]');
    await page.locator('dialog[open] .kw').waitFor();
    await page.waitForFunction(() => window.cetakan.length === 1);
    const [kw] = await page.evaluate(() => window.cetakan);
    const simpan = readStore(d.dir).payments;
    assert.equal(simpan.length, 1);
    assert.ok(kw.includes(simpan[0].no));
    assert.doesNotMatch(kw, /SALINAN/);
    assert.equal(simpan[0].cetak, 1);
    assert.equal(await page.locator('#b-galat.on').count(), 0);
    await page.click('dialog [data-act="cetak-kw"]');
    await page.waitForFunction(() => window.cetakan.length === 2);
    assert.match(await page.evaluate(() => window.cetakan[1]), /SALINAN/);
    await page.keyboard.press('Escape');

    // F2 from another page with nothing typed opens the empty desk without asking.
    await page.click('nav [data-go="riwayat"]');
    await page.keyboard.press('F2');
    await page.locator('#b-cari').waitFor();
    assert.deepEqual(d.galat, []);
  } finally {
    await d.selesai();
  }
});

test('a payment typed while the main computer was away is saved once it is back, and the red band goes by itself', async () => {
  const d = await desk(sekolah());
  const { page } = d;
  let srv = d.srv;
  try {
    await bukaDesk(page);
    await page.keyboard.type('budi');
    await page.keyboard.press('Enter');
    await page.locator('#tb-bayar').waitFor();
    await srv.stop({ keepData: true });
    await page.click('[data-act="bayar-simpan"]');
    await page.locator('#pitaGalat', { hasText: 'Tidak bisa menghubungi program Pundira di komputer utama.' }).waitFor();
    assert.equal(await page.textContent('#b-total'), 'Rp300.000');

    // Back on the same port and folder: the session held, the band goes at the next look.
    srv = await startServer({ dataDir: d.dir, port: d.srv.port, faketime: '2025-08-17 10:05:00' });
    await page.locator('#pitaGalat').waitFor({ state: 'detached', timeout: 20000 });
    await page.click('[data-act="bayar-simpan"]');
    await page.locator('dialog[open] .kw').waitFor();
    assert.equal(readStore(d.dir).payments.length, 1);
    assert.equal(await page.locator('#l-user').count(), 0, 'nobody was signed out');
    assert.deepEqual(d.galat, []);
  } finally {
    await d.ctx.close();
    await srv.stop({ keepData: true });
    rmSync(d.dir, { recursive: true, force: true });
  }
});

test('a graduate who still owes is found at the desk with their status and can pay; the receipt says what is left', async () => {
  const s = sekolah();
  Object.assign(s.students.find((x) => x.id === DODI), { status: 'lulus', tunggakanLama: 250000 });
  const d = await desk(s);
  const { page } = d;
  try {
    await bukaDesk(page);
    await page.keyboard.type('dodi');
    assert.match((await hasilCari(page))[0], /Dodi · 004 · 1A lulus Rp250\.000/);
    await page.keyboard.press('Enter');
    await page.locator('#tb-bayar').waitFor();
    // Only the old arrears can be paid: a graduate is billed nothing new.
    assert.deepEqual((await barisTabel(page)).map((r) => r[0]), ['lama-0']);
    assert.match(await page.textContent('.b-siswa'), /Dodi lulus/);
    await page.check('#tb-bayar tr[data-k="lama-0"] .b-cek');
    await page.fill('#tb-bayar tr[data-k="lama-0"] .am', '100000');
    await page.click('[data-act="bayar-simpan"]');
    await page.locator('dialog[open] .kw').waitFor();
    const kw = (await page.textContent('dialog .kw')).replace(/\s+/g, ' ');
    assert.match(kw, /Tunggakan tahun lalu ?Rp100\.000 ?Total ?Rp100\.000/);
    assert.match(kw, /Sisa tunggakan setelah pembayaran ini ?Rp150\.000/);
    assert.match(kw, /Bandung, 17\/08\/2025 ?Bendahara, ?Ibu Sari ?Penerima, ?Pak Kasir/);
    await page.keyboard.press('Escape');

    // The arrears list shows them under their own filter.
    await page.click('nav [data-go="tunggakan"]');
    await page.locator('#t-status').waitFor();
    assert.equal(await page.locator('#tb-tunggakan tbody tr', { hasText: 'Dodi' }).count(), 0);
    await page.selectOption('#t-status', 'lepas');
    await page.locator('#tb-tunggakan tbody tr', { hasText: 'Dodi' }).waitFor();
    assert.match(await page.textContent('#t-jumlah'), /^1 siswa · total Rp150\.000/);
    assert.deepEqual(d.galat, []);
  } finally {
    await d.selesai();
  }
});

test('a cashier is offered "Batalkan" only on their own receipts of today', async () => {
  const s = sekolah();
  const kw = (id, no, tgl, userId, userNama) => ({
    id, no, tgl, waktu: tgl + ' 09:00:00', studentId: BUDI, items: [{ jenis: 'fee', feeId: 5, jumlah: 1000 }], total: 1000,
    metode: 'Tunai', catatan: '', userId, userNama, ta: '2025/2026',
  });
  s.payments = [kw(21, 'KW-2526-00001', '2025-08-16', 2, 'Pak Kasir'), kw(22, 'KW-2526-00002', '2025-08-17', 2, 'Pak Kasir'),
    kw(23, 'KW-2526-00003', '2025-08-17', 1, 'Bu Admin')];
  s.seq = { '2025/2026': 3 };
  s.nextId = 30;
  const d = await desk(s);
  const { page } = d;
  try {
    await page.click('nav [data-go="riwayat"]');
    await page.locator('#tb-riwayat').waitFor();
    const batal = () => page.$$eval('#tb-riwayat tbody tr', (l) => l.map((tr) => [tr.cells[0].textContent, !!tr.querySelector('[data-act="batal"]')]));
    assert.deepEqual(await batal(), [['KW-2526-00003', false], ['KW-2526-00002', true], ['KW-2526-00001', false]]);
    await d.ctx.clearCookies();
    await page.reload();
    await page.fill('#l-user', 'admin');
    await page.fill('#l-pass', 'rahasia123');
    await page.click('button[data-act="masuk"]');
    await page.locator('nav .who').waitFor({ state: 'attached' });
    await goHalaman(page, 'riwayat');
    await page.locator('#tb-riwayat').waitFor();
    assert.deepEqual(await batal(), [['KW-2526-00003', true], ['KW-2526-00002', true], ['KW-2526-00001', true]]);
    assert.deepEqual(d.galat, []);
  } finally {
    await d.selesai();
  }
});
