// The client shell and its toolbox in a real browser against the real binary:
// the utilities, amount fields, request failures, the busy button, the page-failure
// card, lists, responsive tables, dialogs, printing, history, keys and the refresh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launch, bukaKlien, masuk, sekolahSiap, startServer, setupSchool, Client, tungguToast, lupakanToast, muatUlang, PHONE,
} from './lib.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

// A page registered from the test, drawn by the shell like any other page.
async function halamanUji(page, key, body, setelah) {
  await page.evaluate(({ key, body, setelah }) => {
    // eslint-disable-next-line no-new-func
    VIEWS[key] = new Function(body);
    if (setelah) VIEWS[key].setelah = new Function(setelah);
    go(key);
  }, { key, body, setelah });
}

test('the utilities give the documented answers', async () => {
  const srv = await startServer();
  await setupSchool(srv);
  const { ctx, page, galat } = await bukaKlien(browser, srv);
  try {
    await page.locator('#l-user').waitFor();
    const hasil = await page.evaluate(async () => {
      const out = [];
      const cek = (nama, masukan, fn) => {
        let r;
        try { r = fn(); } catch (e) { r = 'THROW ' + e.message; }
        out.push([nama, JSON.stringify(masukan), r]);
      };
      for (const v of ['Rp150.000,00', '250.000,00', '1.500', '12,5', 'Rp 1.250.000', '-20.000', '', 'abc', 12.6, -4, null, undefined, 2.5, '150000.00', '1,250,000'])
        cek('num', v, () => num(v));
      for (const v of [0, 1234567.6, undefined, null, NaN, -1500, 999, 1000])
        cek('rp', v, () => rp(v));
      const simpanS = S;
      try {
        S = { settings: { taStart: '2024-07' } };
        for (const [i, th] of [[1, false], [6, false], [7, false], [7, true], [1, true], [12, true], [13, false], [0, false]])
          cek('bulanTA 2024-07', [i, th], () => bulanTA(i, th));
        S = { settings: { taStart: '' } };
        for (const [i, th] of [[1, false], [12, true]]) cek('bulanTA kosong', [i, th], () => bulanTA(i, th));
        S = { settings: { taStart: '2025-13' } };
        cek('bulanTA 2025-13', [1, false], () => bulanTA(1, false));
        S = { settings: { taStart: '2024-07' } };
        cek('itemLabel', 'spp 7', () => itemLabel({ jenis: 'spp', bulan: 7 }));
        cek('itemLabel', 'lama', () => itemLabel({ jenis: 'lama' }));
        cek('itemLabel', 'fee hilang', () => itemLabel({ jenis: 'fee', feeId: 99 }));
        cek('kelas', 99, () => kelas(99));
        cek('ring', 5, () => JSON.stringify(ring(5)));
      } finally {
        S = simpanS;
      }
      for (const v of ['0812-3456-7890', '+62 812 3456', '', undefined]) cek('waNum', v, () => waNum(v));
      for (const v of ['2025-03-07', '']) cek('tgl', v, () => tgl(v));
      for (const v of ['2025-03-07', '2025-12-31', '']) cek('tglPanjang', v, () => tglPanjang(v));
      cek('namaBulan', '2025-08', () => namaBulan('2025-08'));
      for (const v of ['<a href="x">&\'</a>', null, undefined, 0]) cek('esc', v, () => esc(v));
      for (const [a, b] of [['kelas 2', 'Kelas 10'], ['Élan', 'elan'], [null, ''], ['b', 'A']])
        cek('bandingkan', [a, b], () => Math.sign(bandingkan(a, b)));
      for (const k of ['', 'zz', 'a4', 'a5', 'struk80', 'struk58']) {
        cek('pasangKertas', k, () => { pasangKertas(k); return document.getElementById('gayaCetak').textContent; });
      }
      cek('gayaCetak', 'count', () => document.querySelectorAll('#gayaCetak').length);
      isiPrint('<table id="t1"><tr><th>No</th></tr><tr><td>1</td></tr></table><table id="t2"><tr><td>a</td></tr></table>');
      cek('theadkan', 't1', () => document.querySelector('#t1 thead th').textContent);
      cek('theadkan', 't2', () => !!document.querySelector('#t2 thead'));
      isiPrint('');
      // tunda runs once, with the last call's arguments, after the pause.
      const dipanggil = [];
      const f = tunda((x) => dipanggil.push([x, performance.now()]));
      const t0 = performance.now();
      f(1); f(2); f(3);
      await new Promise((r) => setTimeout(r, 450));
      cek('tunda', 'calls', () => JSON.stringify(dipanggil.map((d) => d[0])));
      cek('tunda', 'waited', () => dipanggil[0][1] - t0 >= 199);
      return out;
    });
    const harapan = [
      ['num', 150000], ['num', 250000], ['num', 1500], ['num', 12], ['num', 1250000], ['num', 20000], ['num', 0], ['num', 0],
      ['num', 13], ['num', 0], ['num', 0], ['num', 0], ['num', 3], ['num', 150000], ['num', 1250000],
      ['rp', 'Rp0'], ['rp', 'Rp1.234.568'], ['rp', 'Rp0'], ['rp', 'Rp0'], ['rp', 'Rp0'], ['rp', 'Rp-1.500'], ['rp', 'Rp999'], ['rp', 'Rp1.000'],
      ['bulanTA 2024-07', 'Juli'], ['bulanTA 2024-07', 'Desember'], ['bulanTA 2024-07', 'Januari'], ['bulanTA 2024-07', 'Januari 2025'],
      ['bulanTA 2024-07', 'Juli 2024'], ['bulanTA 2024-07', 'Juni 2025'], ['bulanTA 2024-07', 'bulan ke-13'], ['bulanTA 2024-07', 'bulan ke-0'],
      ['bulanTA kosong', 'bulan ke-1'], ['bulanTA kosong', 'bulan ke-12'], ['bulanTA 2025-13', 'bulan ke-1'],
      ['itemLabel', 'SPP Januari 2025'], ['itemLabel', 'Tunggakan tahun lalu'], ['itemLabel', 'Lain-lain'], ['kelas', '-'],
      ['ring', JSON.stringify({ tarif: 0, paid: new Array(13).fill(0), sisaSpp: 0, bulanTunggak: [], fees: [], lamaDibayar: 0, lamaSisa: 0, total: 0 })],
      ['waNum', '6281234567890'], ['waNum', '628123456'], ['waNum', ''], ['waNum', ''],
      ['tgl', '07/03/2025'], ['tgl', ''], ['tglPanjang', '7 Maret 2025'], ['tglPanjang', '31 Desember 2025'], ['tglPanjang', ''],
      ['namaBulan', 'Agustus 2025'],
      ['esc', '&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;'], ['esc', ''], ['esc', ''], ['esc', '0'],
      ['bandingkan', -1], ['bandingkan', 0], ['bandingkan', 0], ['bandingkan', 1],
      ['pasangKertas', '@page{size:A4;margin:10mm}'], ['pasangKertas', '@page{size:A4;margin:10mm}'],
      ['pasangKertas', '@page{size:A4;margin:10mm}'], ['pasangKertas', '@page{size:A5;margin:8mm}'],
      ['pasangKertas', /size:80mm auto;margin:3mm.*font-size:9\.5pt.*max-width:74mm/],
      ['pasangKertas', /size:58mm auto;margin:2mm.*font-size:8\.5pt.*max-width:54mm/],
      ['gayaCetak', 1], ['theadkan', 'No'], ['theadkan', false], ['tunda', '[3]'], ['tunda', true],
    ];
    assert.equal(hasil.length, harapan.length);
    hasil.forEach(([nama, masukan, r], i) => {
      const [n, h] = harapan[i];
      assert.equal(nama, n);
      if (h instanceof RegExp) assert.match(r, h, `${nama}(${masukan})`);
      else assert.deepEqual(r, h, `${nama}(${masukan})`);
    });
    assert.deepEqual(galat, []);
  } finally {
    await ctx.close();
    await srv.stop();
  }
});

test('amount fields format while typing and keep the caret after the same digit', async () => {
  const srv = await startServer();
  const { ctx, page } = await sekolahSiap(browser, srv);
  try {
    await ctx.grantPermissions(['clipboard-read', 'clipboard-write']);
    await page.click('nav [data-go="pengaturan"]');
    await page.click('button[data-act="add-kelas"]');
    // Action buttons carry their icon; the small row-delete buttons stay plain.
    assert.equal(await page.locator('button[data-act="set-simpan"] svg.ic').count(), 1);
    assert.equal(await page.locator('button[data-act="del-row"] svg').count(), 0);
    const f = page.locator('#tb-kelas .k-spp').last();
    const caret = () => f.evaluate((el) => el.selectionStart);
    await f.pressSequentially('1500000');
    assert.equal(await f.inputValue(), '1.500.000');
    // A digit typed in the middle: the caret stays right after it.
    await f.evaluate((el) => el.setSelectionRange(3, 3)); // after "1.5"
    await page.keyboard.type('2');
    assert.equal(await f.inputValue(), '15.200.000');
    assert.equal(await caret(), 4);
    // Deleting the last digit of "1.500" leaves 150, not 1 (the dot is ours, not cents).
    await f.fill('');
    await f.pressSequentially('1500');
    assert.equal(await f.inputValue(), '1.500');
    await page.keyboard.press('End');
    await page.keyboard.press('Backspace');
    assert.equal(await f.inputValue(), '150');
    // Only 0 leaves the field empty.
    await f.fill('');
    await f.pressSequentially('0');
    assert.equal(await f.inputValue(), '');
    // A pasted transfer amount drops its cents.
    await page.evaluate(() => navigator.clipboard.writeText('Rp150.000,00'));
    await f.focus();
    await page.keyboard.press('Control+V');
    assert.equal(await f.inputValue(), '150.000');
  } finally {
    await ctx.close();
    await srv.stop();
  }
});

test('request failures show their texts and the client stays usable', async () => {
  const srv = await startServer();
  const { ctx, page, admin } = await sekolahSiap(browser, srv);
  try {
    const gagalnya = (path, body) => page.evaluate(async ({ path, body }) => {
      try { await api(path, body); return 'berhasil'; } catch (e) { return e.message; }
    }, { path, body });
    assert.equal(await gagalnya('../app.js'), 'Jawaban dari komputer utama tidak terbaca. Coba lagi.');
    assert.equal(await gagalnya('../tidak-ada'), 'Gagal');
    assert.equal(await gagalnya('settings'), 'metode tidak diizinkan');
    assert.equal(await gagalnya('settings', { settings: { nama: '' }, classes: [], fees: [] }), 'Nama sekolah wajib diisi');
    assert.equal(await page.getAttribute('body', 'data-sibuk'), '', 'the busy counter is back at 0');

    // 401 while signed in: the session ends elsewhere and the sign-in page comes back.
    await page.click('nav [data-go="pengaturan"]');
    const r = await admin.post('/api/user', { id: 1, nama: 'Bu Admin', username: 'admin', password: 'rahasia456', role: 'admin', aktif: true });
    assert.equal(r.status, 200);
    await page.click('button[data-act="audit-muat"]');
    await page.locator('#l-user').waitFor();
    assert.equal(await page.evaluate(() => S), null);
    await masuk(page, 'admin', 'rahasia456');

    // The server goes away: the action fails with the network text and its button works again.
    await page.click('nav [data-go="pengaturan"]');
    await page.locator('#audit-box').waitFor();
    await srv.stop({ keepData: true });
    await page.click('button[data-act="set-simpan"]');
    await page.locator('#pitaGalat', { hasText: 'Tidak bisa menghubungi program Pundira di komputer utama. Periksa apakah programnya masih berjalan dan jaringan/Wi-Fi tersambung.' }).waitFor();
    assert.ok(await page.isEnabled('button[data-act="set-simpan"]'));
    assert.match(await page.textContent('button[data-act="set-simpan"]'), /Simpan pengaturan/);
    // The band stays through page switches until closed.
    await page.click('nav [data-go="tunggakan"]');
    assert.ok(await page.locator('#pitaGalat').isVisible());
    await page.click('button[data-act="tutup-galat"]');
    assert.equal(await page.locator('#pitaGalat').count(), 0);
    await page.click('nav [data-go="pengaturan"]');
    assert.equal(await page.locator('#pitaGalat').count(), 0);
    // A start without the server shows the one card.
    await page.evaluate(() => boot());
    await page.getByText('Server aplikasi tidak bisa dihubungi. Pastikan program Pundira di komputer utama sedang berjalan.').waitFor();
  } finally {
    await ctx.close();
    await srv.stop();
  }
});

test('a hanging request fails after 20 seconds; a second click meanwhile does nothing', async () => {
  const srv = await startServer();
  const { ctx, page, admin } = await sekolahSiap(browser, srv);
  try {
    await page.click('nav [data-go="pengaturan"]');
    await page.fill('#p-kota', 'Cianjur');
    const tombol = page.locator('button[data-act="set-simpan"]');
    srv.child.kill('SIGSTOP');
    const t0 = Date.now();
    await tombol.click();
    assert.ok(await tombol.isDisabled());
    assert.equal((await tombol.textContent()).trim(), 'Menyimpan…');
    assert.equal(await page.getAttribute('body', 'data-sibuk'), '1');
    await tombol.click({ force: true });
    await page.locator('#pitaGalat', { hasText: 'Komputer utama tidak menjawab. Periksa apakah program Pundira di sana masih berjalan.' })
      .waitFor({ timeout: 40000 });
    assert.ok(Date.now() - t0 >= 19500, `failed after ${Date.now() - t0} ms`);
    assert.ok(await tombol.isEnabled());
    assert.match(await tombol.textContent(), /Simpan pengaturan/);
    // The 8-second look at the version hangs as well and gives up on its own timer;
    // then the busy line goes out.
    await page.waitForFunction(() => document.body.dataset.sibuk === '', null, { timeout: 30000 });
    srv.child.kill('SIGCONT');
    // The server takes up the one request that reached it; there never was a second.
    await new Promise((r) => setTimeout(r, 1500));
    const audit = await admin.get('/api/audit?bulan=' + new Date().toISOString().slice(0, 7));
    assert.equal(audit.body.entri.filter((e) => e.aksi === 'Ubah pengaturan').length, 1);
  } finally {
    srv.child.kill('SIGCONT');
    await ctx.close();
    await srv.stop();
  }
});

test('a page that fails to draw shows the failure card; the menu stays usable', async () => {
  const srv = await startServer();
  const { ctx, page } = await sekolahSiap(browser, srv);
  const konsol = [];
  page.on('console', (m) => { if (m.type() === 'error') konsol.push(m.text()); });
  try {
    await halamanUji(page, 'uji', 'throw new Error("rusak <b>tebal</b>")');
    await page.getByRole('heading', { name: 'Halaman ini gagal ditampilkan' }).waitFor();
    assert.equal(await page.textContent('.gagal-hal .mono'), 'uji: rusak <b>tebal</b>');
    assert.match(await page.textContent('.gagal-hal'), /Data tetap aman\. Coba muat ulang halaman/);
    await page.click('nav [data-go="pengaturan"]');
    await page.getByRole('heading', { name: 'Pengaturan' }).waitFor();
    // A failing after-hook leaves the page drawn and only logs.
    await halamanUji(page, 'uji2', 'return "<p id=\\"jadi\\">jadi</p>"', 'throw new Error("kait rusak")');
    await page.locator('#jadi').waitFor();
    assert.equal(await page.locator('.gagal-hal').count(), 0);
    assert.ok(konsol.some((k) => k.includes('kait rusak')), JSON.stringify(konsol));

    // The Drive warning band, drawn from the snapshot's backup summary.
    const pita = (cadangan, role) => page.evaluate(({ cadangan, role }) => {
      S.cadangan = cadangan;
      S.user.role = role;
      render();
      const el = document.getElementById('pitaCadangan');
      return el ? el.textContent : null;
    }, { cadangan, role });
    assert.equal(await pita({ aktif: true, basi: false, hari: 9 }, 'admin'), null);
    assert.equal(await pita({ aktif: false, basi: true, hari: 9 }, 'admin'), null);
    let t = await pita({ aktif: true, basi: true, hari: -1 }, 'admin');
    assert.match(t, /^Pencadangan ke Google Drive belum pernah berhasil sama sekali\. Data di komputer ini masih utuh/);
    assert.match(t, /Buka Pengaturan → Cadangan Google Drive untuk melihat sebabnya\. Buka Pengaturan$/);
    t = await pita({ aktif: true, basi: true, hari: 4 }, 'petugas');
    assert.match(t, /sudah 4 hari tidak berhasil\./);
    assert.match(t, /Beri tahu admin sekolah\.$/);

    // A spreadsheet export downloads one sheet named after its file.
    const [dl] = await Promise.all([page.waitForEvent('download'), page.evaluate(() => xlsx('uji-ekspor', [['Nama', 'Jumlah'], ['Ani', 1500]]))]);
    assert.equal(dl.suggestedFilename(), 'uji-ekspor.xlsx');
  } finally {
    await ctx.close();
    await srv.stop();
  }
});

test('long lists draw 200 rows at a time and reset when the page changes', async () => {
  const srv = await startServer();
  const { ctx, page } = await sekolahSiap(browser, srv);
  try {
    const body = `const l = Array.from({ length: 450 }, (_, i) => i + 1);
      return '<div class="scroll"><table><tr><th>No</th><th></th></tr>' +
        potong(l, 'u').map((i) => '<tr><td>' + i + '</td><td></td></tr>').join('') + '</table></div>' + lebih(l, 'u');`;
    await halamanUji(page, 'daftar', body);
    const baris = () => page.locator('main table tr:not(.kepala)').count();
    assert.equal(await baris(), 200);
    assert.match(await page.textContent('.lebih'), /Menampilkan 200 dari 450\. Gunakan pencarian untuk mempersempit, atau/);
    await page.click('button[data-act="lebih"]');
    await page.locator('.lebih', { hasText: 'Menampilkan 400 dari 450' }).waitFor();
    assert.equal(await baris(), 400);
    await page.click('button[data-act="lebih"]');
    await page.locator('.lebih').waitFor({ state: 'detached' });
    assert.equal(await baris(), 450);
    await page.click('nav [data-go="pengaturan"]');
    await page.evaluate(() => go('daftar'));
    await page.locator('.lebih', { hasText: 'Menampilkan 200 dari 450' }).waitFor();
    assert.equal(await baris(), 200);
  } finally {
    await ctx.close();
    await srv.stop();
  }
});

test('list tables become cards on a phone, and search fields wait for a pause', async () => {
  const srv = await startServer();
  const { ctx, page } = await sekolahSiap(browser, srv, { viewport: PHONE });
  try {
    const body = `window.nGambar = (window.nGambar || 0) + 1;
      return '<input id="cari" value="' + esc(ui.filter.q || '') + '">' +
        '<div class="scroll"><table><tr><th>Nama</th><th>Kelas</th><th></th></tr>' +
        '<tr><td>Budi</td><td>7A</td><td><button class="b s" data-act="kw">Lihat</button></td></tr>' +
        '<tr><td>Ani</td><td>7B</td><td></td></tr>' +
        '<tr><td colspan="3">catatan</td></tr></table></div>';`;
    await halamanUji(page, 'kartu', body, 'cariKe("cari", "q")');
    const cs = (sel, p) => page.$eval(sel, (el, p) => getComputedStyle(el)[p], p);
    assert.equal(await cs('main table', 'display'), 'block');
    assert.equal(await cs('main tr.kepala', 'display'), 'none');
    assert.equal(await page.getAttribute('main tr:nth-child(2) td:nth-child(2)', 'data-label'), 'Kelas');
    assert.equal(await cs('main tr:nth-child(2) td.aksi', 'display'), 'flex');
    const lebarTombol = await page.$eval('main td.aksi .b', (b) => b.getBoundingClientRect().width);
    const lebarKartu = await page.$eval('main tr:nth-child(2)', (r) => r.getBoundingClientRect().width);
    assert.ok(lebarTombol > lebarKartu * 0.8, `button ${lebarTombol} of ${lebarKartu}`);
    assert.equal(await cs('main tr:nth-child(3) td.aksi', 'display'), 'none', 'an empty action cell takes no line');
    assert.ok(await page.$('main tr:nth-child(4) td.full'));
    assert.equal(await cs('.shell', 'flexDirection'), 'column');

    const n0 = await page.evaluate(() => window.nGambar);
    await page.locator('#cari').pressSequentially('abc', { delay: 30 });
    await page.waitForTimeout(450);
    assert.equal(await page.evaluate(() => window.nGambar), n0 + 1, 'one redraw after the pause');
    assert.equal(await page.evaluate(() => ui.filter.q), 'abc');
    assert.equal(await page.evaluate(() => [document.activeElement.id, document.activeElement.selectionStart].join()), 'cari,3');

    // 820 px is still narrow; 821 px brings back the fixed menu column.
    await page.setViewportSize({ width: 820, height: 800 });
    assert.equal(await cs('.shell', 'flexDirection'), 'column');
    await page.setViewportSize({ width: 821, height: 800 });
    assert.equal(await cs('.shell', 'flexDirection'), 'row');
    assert.equal(await cs('nav', 'position'), 'sticky');
    assert.equal(await cs('main table', 'display'), 'table');
  } finally {
    await ctx.close();
    await srv.stop();
  }
});

test('dialogs ask for typed words and reasons; closing empties the print area', async () => {
  const srv = await startServer();
  const { ctx, page } = await sekolahSiap(browser, srv);
  try {
    const tanya = (kode) => page.evaluate((kode) => { window.jawab = 'menunggu'; (0, eval)(kode).then((r) => { window.jawab = r === undefined ? 'tidak ada' : r; }); }, kode);
    const jawaban = async () => { await page.waitForFunction(() => window.jawab !== 'menunggu'); return page.evaluate(() => window.jawab); };

    await tanya('tanyaYa({ judul: "Hapus <semua>", isi: "<p>Ringkasan</p>", ketik: "TUTUP", tombol: "Tutup buku" })');
    await page.locator('dialog[open] .dh', { hasText: 'Hapus <semua>' }).waitFor();
    assert.match(await page.textContent('dialog .db label'), /Ketik TUTUP untuk melanjutkan/);
    assert.ok(await page.isDisabled('#ya-ok'));
    await page.fill('#ya-ketik', ' tutup ');
    assert.ok(await page.isEnabled('#ya-ok'));
    await page.click('#ya-ok');
    assert.equal(await jawaban(), true);

    await tanya('tanyaYa({ judul: "Yakin" })');
    await page.locator('#ya-ok', { hasText: 'Lanjutkan' }).waitFor();
    await page.keyboard.press('Escape');
    assert.equal(await jawaban(), false);

    await tanya('tanyaAlasan({ judul: "Batalkan kuitansi" })');
    await page.locator('#alasan-isi').waitFor();
    assert.equal(await page.getAttribute('#alasan-isi', 'placeholder'), 'Tulis alasannya, minimal 5 huruf');
    await page.waitForFunction(() => document.activeElement.id === 'alasan-isi');
    await page.keyboard.type('  sal ');
    assert.ok(await page.isDisabled('#alasan-ok'));
    await page.keyboard.type('ah ketik  ');
    assert.ok(await page.isEnabled('#alasan-ok'));
    await page.click('#alasan-ok');
    assert.equal(await jawaban(), 'sal ah ketik');

    await tanya('tanyaAlasan({ judul: "x", minimal: 3 })');
    await page.click('#alasan-batal');
    assert.equal(await jawaban(), 'tidak ada');

    // A document shown in the dialog is the only thing printed, and only while it is open.
    await page.evaluate(() => { isiPrint('<div class="kw">KUITANSI KW-1</div>'); modal('Kuitansi', '<div class="kw">KUITANSI KW-1</div>', '<button class="b" data-act="cetak">Cetak</button>'); });
    await page.emulateMedia({ media: 'print' });
    assert.equal(await page.$eval('#app', (el) => getComputedStyle(el).display), 'none');
    assert.equal(await page.$eval('#print', (el) => getComputedStyle(el).display), 'block');
    await page.emulateMedia({ media: 'screen' });
    await page.keyboard.press('Escape');
    await page.locator('dialog[open]').waitFor({ state: 'hidden' });
    // The dialog's close event comes in a task of its own after the dialog is hidden.
    await page.waitForFunction(() => document.getElementById('print').innerHTML === '');
    assert.deepEqual(await page.$$eval('dialog .df button', (l) => l.map((b) => b.textContent)), ['Cetak', 'Tutup']);
    assert.equal(await page.$$eval('dialog .df button svg.ic', (l) => l.length), 2, 'dialog buttons carry their icons');
  } finally {
    await ctx.close();
    await srv.stop();
  }
});

test('history, F2 and the automatic refresh that never redraws under the user', async () => {
  const srv = await startServer();
  const { ctx, page, admin } = await sekolahSiap(browser, srv);
  try {
    await page.click('nav [data-go="pengaturan"]');
    await page.click('nav [data-go="tunggakan"]');
    assert.equal(new URL(page.url()).hash, '#tunggakan');
    await page.goBack();
    await page.locator('nav [data-go="pengaturan"].on').waitFor();
    await page.goForward();
    await page.locator('nav [data-go="tunggakan"].on').waitFor();
    await page.keyboard.press('F2');
    await page.locator('nav [data-go="bayar"].on').waitFor();
    // Ctrl+Enter presses the payment form's save button when it is there and enabled.
    await halamanUji(page, 'formuji', 'return \'<button class="b" data-act="bayar-simpan" data-sibuk="diam">Simpan</button>\'');
    await page.evaluate(() => { window.ditekan = 0; ACT['bayar-simpan'] = () => { window.ditekan++; }; });
    await page.keyboard.press('Control+Enter');
    await page.waitForFunction(() => window.ditekan === 1);
    await page.evaluate(() => { document.querySelector('[data-act="bayar-simpan"]').disabled = true; });
    await page.keyboard.press('Control+Enter');
    await page.waitForTimeout(100);
    assert.equal(await page.evaluate(() => window.ditekan), 1);

    // Typing on the settings page: another device's change loads but does not redraw.
    await page.click('nav [data-go="pengaturan"]');
    await page.fill('#p-kota', 'Depok');
    const ubah = (nama) => admin.post('/api/settings', { settings: { nama }, classes: [], fees: [] });
    assert.equal((await ubah('SD Baru')).status, 200);
    await page.waitForFunction(() => S && S.settings.nama === 'SD Baru', null, { timeout: 20000 });
    await page.waitForTimeout(300);
    assert.equal(await page.inputValue('#p-kota'), 'Depok');
    assert.doesNotMatch(await page.textContent('nav .merek'), /SD Baru/);

    // Away from unsaved input, the next change redraws by itself.
    await page.click('nav [data-go="siswa"]');
    await page.click('dialog #ya-ok');
    await page.locator('nav .merek', { hasText: 'SD Baru' }).waitFor();
    assert.equal((await ubah('SD Lebih Baru')).status, 200);
    await page.locator('nav .merek', { hasText: 'SD Lebih Baru' }).waitFor({ timeout: 20000 });
  } finally {
    await ctx.close();
    await srv.stop();
  }
});

test('set-up proposes the school year from the browser clock', async () => {
  const srv = await startServer();
  try {
    for (const [waktu, ta, mulai] of [['2026-06-30T12:00:00', '2025/2026', '2025-07'], ['2026-07-01T08:00:00', '2026/2027', '2026-07']]) {
      const { ctx, page } = await bukaKlien(browser, srv, { path: null });
      await page.clock.setFixedTime(new Date(waktu));
      await page.goto(srv.url + '/');
      await page.locator('#s-ta').waitFor();
      assert.equal(await page.inputValue('#s-ta'), ta, waktu);
      assert.equal(await page.inputValue('#s-mulai'), mulai, waktu);
      await ctx.close();
    }
  } finally {
    await srv.stop();
  }
});
