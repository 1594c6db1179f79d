// The client shell and its toolbox in a real browser against the real binary:
// the modules and the no-globals rule, the utilities, the SPP month states, amount
// fields, request failures, the busy button, the failure card, lists, responsive
// tables, dialogs, printing, history, keys and the refresh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launch, bukaKlien, masuk, sekolahSiap, startServer, setupSchool, Client, tungguToast, lupakanToast, muatUlang, goHalaman, PHONE, DESKTOP,
} from './lib.mjs';
import { school, dataDirWith, TODAY } from '../http/fees-fixture.mjs';
import { rmSync } from 'node:fs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const ok = async (p) => {
  const r = await p;
  assert.equal(r.status, 200, JSON.stringify(r.body));
  return r.body;
};

// Classes 1A and 2A with students (name, class) over HTTP; their ids by name.
async function kelasDanSiswa(admin, murid) {
  await ok(admin.post('/api/settings', {
    settings: { nama: 'SD Contoh' },
    classes: [{ id: 0, nama: '1A', spp: 100000 }, { id: 0, nama: '2A', spp: 150000 }],
    fees: [],
  }));
  const st = await ok(admin.get('/api/state?pay=0'));
  const kelas = Object.fromEntries(st.classes.map((c) => [c.nama, c.id]));
  const id = {};
  for (const [i, [nama, k]] of murid.entries()) {
    id[nama] = (await ok(admin.post('/api/student', { nis: String(1001 + i), nama, kelasId: kelas[k || '1A'], status: 'aktif' }))).id;
  }
  return id;
}

// Replaces a module of the client with the given text for this browser context, as
// served by a faulty or partial installation.
async function ganti(ctx, path, body, status = 200) {
  await ctx.route('**' + path, (r) => r.fulfill({ status, contentType: 'text/javascript', body }));
}

test('the utilities give the documented answers', async () => {
  const srv = await startServer();
  await setupSchool(srv);
  const { ctx, page } = await bukaKlien(browser, srv);
  try {
    await page.locator('#l-user').waitFor();
    // Formatting and printing need no snapshot: tried on the sign-in page.
    const hasil = await page.evaluate(async () => {
      const { num, rp, bulanDari, waNum, tgl, tglPanjang, namaBulan, esc, bandingkan, tunda } = await import('/lib/format.js');
      const { pasangKertas, isiPrint } = await import('/lib/cetak.js');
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
      for (const [i, th] of [[1, false], [6, false], [7, false], [7, true], [1, true], [12, true], [13, false], [0, false]])
        cek('bulanDari 2024-07', [i, th], () => bulanDari('2024-07', i, th));
      for (const [i, th] of [[1, false], [12, true]]) cek('bulanDari kosong', [i, th], () => bulanDari('', i, th));
      cek('bulanDari 2025-13', [1, false], () => bulanDari('2025-13', 1, false));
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
      ['bulanDari 2024-07', 'Juli'], ['bulanDari 2024-07', 'Desember'], ['bulanDari 2024-07', 'Januari'], ['bulanDari 2024-07', 'Januari 2025'],
      ['bulanDari 2024-07', 'Juli 2024'], ['bulanDari 2024-07', 'Juni 2025'], ['bulanDari 2024-07', 'bulan ke-13'], ['bulanDari 2024-07', 'bulan ke-0'],
      ['bulanDari kosong', 'bulan ke-1'], ['bulanDari kosong', 'bulan ke-12'], ['bulanDari 2025-13', 'bulan ke-1'],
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

    // A narrowing search gives what a search over the whole list would, whatever came
    // before it: more letters, fewer letters, other filters, a new list.
    const sempit = await page.evaluate(async () => {
      const { cariMenyempit } = await import('/lib/daftar.js');
      const cari = cariMenyempit();
      const lama = ['adi', 'budi', 'abdul', 'dani', 'badu'];
      const baru = [...lama, 'abdi'];
      const langkah = [[lama, '', ''], [lama, '', 'a'], [lama, '', 'ab'], [lama, '', 'abd'], [lama, '', 'a'], [lama, '', 'ad'],
        [lama, 'b', 'd'], [lama, 'b', 'du'], [lama, '', 'du'], [lama, '', 'ab'], [baru, '', 'abd'], [baru, '', 'abdx'], [baru, '', '']];
      return langkah.map(([list, awal, q]) => cari(list, awal, q, (i) => list[i].startsWith(awal), (i) => list[i].includes(q)).join());
    });
    assert.deepEqual(sempit, ['adi,budi,abdul,dani,badu', 'adi,abdul,dani,badu', 'abdul', 'abdul', 'adi,abdul,dani,badu', 'adi,badu',
      'budi,badu', 'badu', 'abdul,badu', 'abdul', 'abdul,abdi', '', 'adi,budi,abdul,dani,badu,abdi']);

    // The look-ups of the snapshot, signed in to a school whose year starts in July 2025.
    await masuk(page, 'admin', 'rahasia123');
    const data = await page.evaluate(async () => {
      const { itemLabel, kelas, ring, bulanTA } = await import('/lib/data.js');
      return [itemLabel({ jenis: 'spp', bulan: 7 }), itemLabel({ jenis: 'lama' }), itemLabel({ jenis: 'fee', feeId: 99 }),
        kelas(99), JSON.stringify(ring(5)), bulanTA(6, true), bulanTA(13)];
    });
    assert.deepEqual(data, ['SPP Januari 2026', 'Tunggakan tahun lalu', 'Lain-lain', '-',
      JSON.stringify({ tarif: 0, paid: new Array(13).fill(0), sisaSpp: 0, bulanTunggak: [], fees: [], lamaDibayar: 0, lamaSisa: 0, total: 0 }),
      'Desember 2025', 'bulan ke-13']);
  } finally {
    await ctx.close();
    await srv.stop();
  }
});

test('the state of an SPP month is decided in one place, with one label, colour and desk tag each', async () => {
  const srv = await startServer();
  const { ctx, page } = await sekolahSiap(browser, srv);
  try {
    // month, first billed month, months due, tariff, paid -> state
    const kasus = [
      [1, 3, 5, 100000, 0, 'sebelum'], // before the student's first month, whatever was paid
      [2, 3, 5, 100000, 100000, 'sebelum'],
      [3, 3, 5, 100000, 100000, 'lunas'], // paid up to the tariff
      [4, 3, 5, 100000, 150000, 'lunas'], // over-paid
      [5, 3, 5, 0, 0, 'lunas'], // nothing billed for a tariff of 0
      [9, 3, 5, 100000, 100000, 'lunas'], // paid ahead in full
      [5, 3, 5, 100000, 40000, 'kurang'], // due and partly paid
      [5, 3, 5, 100000, 0, 'belum'], // due, nothing paid
      [1, 1, 1, 100000, 0, 'belum'],
      [6, 3, 5, 100000, 40000, 'dimuka'], // partly paid ahead of its time
      [6, 3, 5, 100000, 0, 'nanti'], // not due yet
      [1, 1, 0, 100000, 0, 'nanti'], // before the school year starts nothing is due
      [5, 3, 5, 100000, 0, 'tidak', false], // a student who left or graduated is billed nothing
      [6, 3, 5, 100000, 0, 'tidak', false],
      [5, 3, 5, 100000, 100000, 'lunas', false], // what they paid still shows
    ];
    const hasil = await page.evaluate(async (kasus) => {
      const { keadaanBulan, KEADAAN } = await import('/lib/akun.js');
      return {
        keadaan: kasus.map(([m, mulai, n, tarif, dibayar, , ditagih = true]) => keadaanBulan(m, { mulai, n, tarif, dibayar, ditagih })),
        tabel: Object.fromEntries(Object.entries(KEADAAN).map(([k, v]) => [k, [v.label, v.warna, v.tag, v.bayar]])),
      };
    }, kasus);
    kasus.forEach((k, i) => assert.equal(hasil.keadaan[i], k[5], `month ${k[0]}, first ${k[1]}, due ${k[2]}, tariff ${k[3]}, paid ${k[4]}`));
    // The fee card's label, the colour of the card and the recap, the desk's tag, and
    // whether the desk offers the month.
    assert.deepEqual(hasil.tabel, {
      sebelum: ['-', 'cn', '', false],
      tidak: ['-', 'cn', '', false],
      lunas: ['Lunas', 'cg', '', false],
      dimuka: ['Belum jatuh tempo', 'cy', 'bulan depan', true],
      nanti: ['Belum jatuh tempo', '', 'bulan depan', true],
      kurang: ['Kurang', 'cy', 'jatuh tempo', true],
      belum: ['Belum bayar', 'cr', 'jatuh tempo', true],
    });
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
    assert.equal(await page.locator('button[data-act="set-simpan"] .ic').count(), 1);
    assert.equal(await page.locator('button[data-act="del-row"] .ic').count(), 0);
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
      const { api } = await import('/lib/api.js');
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
    // The click meets the 401, or the 8-second look at the snapshot meets it first and
    // the button is gone: either way the sign-in page comes back.
    await page.locator('button[data-act="audit-muat"]').click({ timeout: 5000 }).catch(() => {});
    await page.locator('#l-user').waitFor();
    assert.equal(await page.evaluate(async () => (await import('/lib/data.js')).S), null);
    await masuk(page, 'admin', 'rahasia456');

    // The server goes away: the action fails with the network text and its button works again.
    await page.click('nav [data-go="pengaturan"]');
    await page.locator('#audit-box').waitFor();
    await srv.stop({ keepData: true });
    await page.click('button[data-act="set-simpan"]');
    await page.locator('#pitaGalat', { hasText: 'Tidak bisa menghubungi program Pundira di komputer utama. Periksa apakah programnya masih berjalan dan jaringan/Wi-Fi tersambung.' }).waitFor();
    assert.ok(await page.isEnabled('button[data-act="set-simpan"]'));
    assert.match(await page.textContent('button[data-act="set-simpan"]'), /Simpan pengaturan/);
    // The band belongs to its page: another page starts without it; closed, it goes.
    await page.click('nav [data-go="tunggakan"]');
    await page.locator('#t-cari').waitFor();
    assert.equal(await page.locator('#pitaGalat').count(), 0);
    await page.click('nav [data-go="pengaturan"]');
    await page.click('button[data-act="set-simpan"]');
    await page.locator('#pitaGalat').waitFor();
    await page.click('button[data-act="tutup-galat"]');
    assert.equal(await page.locator('#pitaGalat').count(), 0);
    // A start without the server shows the one card.
    await page.evaluate(async () => (await import('/app.js')).boot());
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

test('a page or module that fails shows the failure card, never a blank page; the menu stays usable', async () => {
  const srv = await startServer();
  await setupSchool(srv);
  const { ctx, page, galat } = await bukaKlien(browser, srv, { path: null });
  const konsol = [];
  page.on('console', (m) => { if (m.type() === 'error') konsol.push(m.text()); });
  try {
    // Three pages of a faulty installation: one whose drawing fails, one whose module
    // throws as it loads, one missing; and a page whose after-hook fails.
    await ganti(ctx, '/pages/arsip.js', 'export function view() { throw new Error("rusak <b>tebal</b>"); }');
    await ganti(ctx, '/pages/tunggakan.js', 'throw new Error("modul rusak");');
    await ganti(ctx, '/pages/riwayat.js', 'tidak ada', 404);
    await ganti(ctx, '/pages/ppdb.js', 'export const view = () => \'<p id="jadi">jadi</p>\'; export function setelah() { throw new Error("kait rusak"); }');
    await page.goto(srv.url + '/');
    await masuk(page, 'admin', 'rahasia123');
    const kartu = async (key) => {
      await page.click(`nav [data-go="${key}"]`);
      await page.getByRole('heading', { name: 'Halaman ini gagal ditampilkan' }).waitFor();
      assert.match(await page.textContent('.gagal-hal'), /Data tetap aman\. Coba muat ulang halaman/);
      return page.textContent('.gagal-hal .mono');
    };
    assert.equal(await kartu('arsip'), 'arsip: rusak <b>tebal</b>');
    assert.equal(await kartu('tunggakan'), 'tunggakan: modul rusak');
    assert.match(await kartu('riwayat'), /^riwayat: .*pages\/riwayat\.js/);
    await page.click('nav [data-go="pengaturan"]');
    await page.getByRole('heading', { name: 'Pengaturan' }).waitFor();
    assert.equal(await page.locator('.gagal-hal').count(), 0);
    // A failing after-hook leaves the page drawn and only logs.
    await page.click('nav [data-go="ppdb"]');
    await page.locator('#jadi').waitFor();
    assert.equal(await page.locator('.gagal-hal').count(), 0);
    assert.ok(konsol.some((k) => k.includes('kait rusak')), JSON.stringify(konsol));
    // "Muat ulang" reloads the browser page.
    await page.click('nav [data-go="arsip"]');
    await Promise.all([page.waitForEvent('load'), page.click('.gagal-hal [data-act="muat-ulang"]')]);
    await page.locator('nav .who').waitFor();

    // The Drive warning band, drawn from the snapshot's backup summary.
    await page.click('nav [data-go="pengaturan"]');
    const pita = (cadangan, role) => page.evaluate(async ({ cadangan, role }) => {
      const { S } = await import('/lib/data.js');
      S.cadangan = cadangan;
      S.user.role = role;
      (await import('/lib/nav.js')).render();
      const el = document.getElementById('pitaCadangan');
      return el ? el.textContent : null;
    }, { cadangan, role });
    assert.equal(await pita({ aktif: true, basi: false, hari: 9 }, 'admin'), null);
    assert.equal(await pita({ aktif: false, basi: true, hari: 9 }, 'admin'), null);
    await page.click('nav [data-go="dashboard"]');
    let t = await pita({ aktif: true, basi: true, hari: -1 }, 'admin');
    assert.match(t, /^Pencadangan ke Google Drive belum pernah berhasil sama sekali\. Data di komputer ini masih utuh/);
    assert.match(t, /Buka Pengaturan → Cadangan Google Drive untuk melihat sebabnya\. Buka Pengaturan$/);
    t = await pita({ aktif: true, basi: true, hari: 4 }, 'petugas');
    assert.match(t, /sudah 4 hari tidak berhasil\./);
    assert.match(t, /Beri tahu admin sekolah\.$/);
    assert.deepEqual(galat, []);
  } finally {
    await ctx.close();
  }

  // A module the shell itself needs cannot be loaded: the loader shows the card.
  for (const [path, body, status] of [['/lib/format.js', 'tidak ada', 404], ['/app.js', 'export const x = ;', 200]]) {
    const k = await bukaKlien(browser, srv, { path: null });
    try {
      await ganti(k.ctx, path, body, status);
      await k.page.goto(srv.url + '/');
      await k.page.getByRole('heading', { name: 'Halaman ini gagal ditampilkan' }).waitFor();
      assert.match(await k.page.textContent('.gagal-hal .mono'), /^aplikasi: /, path);
      await Promise.all([k.page.waitForEvent('load'), k.page.click('.gagal-hal [data-act="muat-ulang"]')]);
      // A syntax error is reported by the browser as a page error: that is this case's point.
      k.galat.length = 0;
    } finally {
      await k.ctx.close();
    }
  }
  await srv.stop();
});

test('the client leaves no name of its own on the window, and loads the spreadsheet library only when it is used', async () => {
  const srv = await startServer();
  const admin = await setupSchool(srv);
  await kelasDanSiswa(admin, [['Adi'], ['Budi', '2A']]);
  const { ctx, page } = await bukaKlien(browser, srv, { path: null });
  try {
    // The window's own names before any script of the page runs, kept on the document
    // so that taking them adds none.
    await page.addInitScript(() => {
      document.namaAwal = Object.getOwnPropertyNames(window);
    });
    const pustaka = [];
    page.on('request', (r) => { if (/xlsx\.min\.js/.test(r.url())) pustaka.push(r.url()); });
    await page.goto(srv.url + '/');
    await masuk(page, 'admin', 'rahasia123');
    // Every page draws with its title (the dashboard with its banner), none fails.
    for (const [key, judul] of [['dashboard', ''], ['bayar', 'Terima Pembayaran'], ['tunggakan', 'Tunggakan'], ['siswa', 'Data Siswa'],
      ['riwayat', 'Riwayat Kuitansi'], ['kas', 'Kas & Pengeluaran'], ['tabungan', 'Tabungan Siswa'], ['absensi', 'Absensi'],
      ['ppdb', 'Penerimaan Siswa Baru'], ['laporan', 'Laporan'], ['arsip', 'Arsip Tahun Lalu'], ['pengaturan', 'Pengaturan']]) {
      await page.click(`nav [data-go="${key}"]`);
      await page.locator(`nav [data-go="${key}"].on`).waitFor();
      if (judul) await page.locator('main h1', { hasText: judul }).waitFor();
      else await page.locator('main .spanduk').waitFor();
      assert.equal(await page.locator('.gagal-hal').count(), 0, key);
    }
    await page.click('a[data-act="sandi"]');
    await page.locator('dialog[open] #s-lama').waitFor();
    await page.keyboard.press('Escape');
    await page.waitForTimeout(300);
    const baru = () => page.evaluate(() => {
      const awal = new Set(document.namaAwal);
      return Object.getOwnPropertyNames(window).filter((n) => !awal.has(n));
    });
    assert.deepEqual(await baru(), []);
    assert.deepEqual(pustaka, [], 'no page asks for the spreadsheet library');

    // The first export loads it and downloads; the library's own globals come with it,
    // and nothing else.
    await page.click('nav [data-go="siswa"]');
    const [dl] = await Promise.all([page.waitForEvent('download'), page.click('[data-act="x-siswa"]')]);
    assert.equal(dl.suggestedFilename(), 'data-siswa.xlsx');
    assert.equal(pustaka.length, 1);
    assert.match(pustaka[0], /\/xlsx\.min\.js$/);
    assert.deepEqual((await baru()).sort(), ['DO_NOT_EXPORT_CODEPAGE', 'XLSX', 'cptable', 'make_xlsx_lib']);
    // A second export uses what is loaded.
    const [dl2] = await Promise.all([page.waitForEvent('download'), page.click('[data-act="x-siswa"]')]);
    assert.equal(dl2.suggestedFilename(), 'data-siswa.xlsx');
    assert.equal(pustaka.length, 1);
  } finally {
    await ctx.close();
    await srv.stop();
  }
});

test('long lists build their first screen of rows, draw 200 at a time and reset when the page changes', async () => {
  const srv = await startServer();
  const admin = await setupSchool(srv);
  await kelasDanSiswa(admin, []);
  const rows = Array.from({ length: 450 }, (_, i) => ({ nis: String(5000 + i), nama: `Siswa ${String(i).padStart(3, '0')}`, kelas: '1A', wali: '', wa: '', potongan: 0, lama: 0 }));
  await ok(admin.post('/api/students/import', { rows }));
  const { ctx, page } = await bukaKlien(browser, srv);
  try {
    await masuk(page, 'admin', 'rahasia123');
    await page.click('nav [data-go="siswa"]');
    await page.locator('#s-cari').waitFor();
    const baris = () => page.locator('main table tbody tr').count();
    // Only what fills the first screen is built at first.
    const awal = await baris();
    assert.ok(awal >= 12 && awal < 100, `${awal} rows built at first`);
    assert.match(await page.textContent('.lebih'), /Menampilkan 200 dari 450\. Gunakan pencarian untuk mempersempit, atau/);
    // Scrolling to the end of the list builds the rest of the 200, and no more.
    const gulirSampai = async (n) => {
      for (let i = 0; i < 40 && (await baris()) < n; i++) {
        await page.$eval('main .scroll', (el) => { el.scrollTop = el.scrollHeight; });
        await page.waitForTimeout(50);
      }
      return baris();
    };
    assert.equal(await gulirSampai(200), 200);
    await page.waitForTimeout(200);
    assert.equal(await baris(), 200);
    await page.click('button[data-act="lebih"]');
    await page.locator('.lebih', { hasText: 'Menampilkan 400 dari 450' }).waitFor();
    assert.equal(await gulirSampai(400), 400);
    await page.click('button[data-act="lebih"]');
    await page.locator('.lebih').waitFor({ state: 'detached' });
    assert.equal(await gulirSampai(450), 450);
    // The rows come in the list's order, and each carries its column titles.
    assert.deepEqual(await page.$$eval('main table tbody tr', (l) => [l[0].cells[1].textContent, l[449].cells[1].textContent]),
      ['Siswa 000', 'Siswa 449']);
    assert.equal(await page.getAttribute('main table tbody tr:nth-child(449) td:nth-child(3)', 'data-label'), 'Kelas');
    await page.click('nav [data-go="pengaturan"]');
    await page.click('nav [data-go="siswa"]');
    await page.locator('.lebih', { hasText: 'Menampilkan 200 dari 450' }).waitFor();
    assert.ok(await baris() < 100);
    // The reports' SPP recap lies in the page below the groupings: its rows are built
    // as the page scrolls to them, every one of the class in the end.
    await page.click('nav [data-go="laporan"]');
    const rekap = () => page.locator('#tb-rekap tbody tr').count();
    await page.locator('#tb-rekap tbody tr').first().waitFor();
    assert.ok(await rekap() < 100, `${await rekap()} recap rows built at first`);
    for (let i = 0; i < 40 && (await rekap()) < 450; i++) {
      await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
      await page.waitForTimeout(50);
    }
    assert.equal(await rekap(), 450);
    assert.equal(await page.textContent('#tb-rekap tbody tr:nth-child(450) td'), 'Siswa 449');
  } finally {
    await ctx.close();
    await srv.stop();
  }
});

test('list tables become cards on a phone, and a search redraws its list, once, after a pause', async () => {
  const srv = await startServer({ faketime: '2025-08-17 10:00:00' });
  const admin = await setupSchool(srv);
  const id = await kelasDanSiswa(admin, [['Adi'], ['Budi'], ['Abdul', '2A']]);
  await ok(admin.post('/api/payment', { studentId: id.Adi, tgl: '2025-08-17', metode: 'Tunai', catatan: '', lebih: false, idem: 'k1', items: [{ jenis: 'spp', bulan: 1, jumlah: 100000 }] }));
  await ok(admin.post('/api/kas', { jenis: 'keluar', tgl: '2025-08-16', jumlah: 25000, kategori: 'ATK', ket: 'kertas' }));
  const { ctx, page } = await bukaKlien(browser, srv, { viewport: PHONE });
  try {
    await masuk(page, 'admin', 'rahasia123');
    // The cash book: the opening balance spans the row, an entry has its button, the
    // day's receipts have none.
    await goHalaman(page, 'kas');
    await page.locator('#tb-kas').waitFor();
    const cs = (sel, p) => page.$eval(sel, (el, p) => getComputedStyle(el)[p], p);
    assert.equal(await cs('#tb-kas', 'display'), 'block');
    assert.equal(await cs('#tb-kas tr.kepala', 'display'), 'none');
    assert.ok(await page.$('#tb-kas tr.awal td.full'));
    const entri = page.locator('#tb-kas tbody tr', { hasText: 'kertas' });
    assert.equal(await entri.locator('td').nth(2).getAttribute('data-label'), 'Kategori');
    assert.equal(await entri.locator('td.aksi').evaluate((el) => getComputedStyle(el).display), 'flex');
    const lebarTombol = await entri.locator('td.aksi .b').evaluate((b) => b.getBoundingClientRect().width);
    const lebarKartu = await entri.evaluate((r) => r.getBoundingClientRect().width);
    assert.ok(lebarTombol > lebarKartu * 0.8, `button ${lebarTombol} of ${lebarKartu}`);
    const otomatis = page.locator('#tb-kas tbody tr', { hasText: 'otomatis' });
    assert.equal(await otomatis.locator('td.aksi').evaluate((el) => getComputedStyle(el).display), 'none', 'an empty action cell takes no line');
    assert.equal(await cs('.shell', 'flexDirection'), 'column');

    // A search: the field stays the one typed in, the list is redrawn once after the
    // pause, and the page around it not at all.
    await goHalaman(page, 'siswa');
    await page.locator('#s-cari').waitFor();
    await page.evaluate(() => {
      document.getElementById('s-cari').dataset.asli = '1';
      document.querySelector('h1').dataset.asli = '1';
      window.gambarDaftar = 0;
      new MutationObserver(() => { window.gambarDaftar++; }).observe(document.getElementById('daftar-siswa'), { childList: true });
    });
    await page.locator('#s-cari').pressSequentially('ab', { delay: 30 });
    await page.waitForTimeout(450);
    assert.equal(await page.evaluate(() => window.gambarDaftar), 1, 'one redraw after the pause');
    assert.deepEqual(await page.$$eval('main table tbody tr', (l) => l.map((tr) => tr.cells[1].textContent)), ['Abdul']);
    assert.equal(await page.textContent('#s-jumlah'), '1 siswa ditampilkan dari 3');
    assert.equal(await page.evaluate(() => [document.activeElement.id, document.activeElement.selectionStart, document.activeElement.dataset.asli,
      document.querySelector('h1').dataset.asli].join()), 's-cari,2,1,1');
    // A filter redraws the list at once, the same way.
    await page.selectOption('#s-kelas', { label: '1A' });
    await page.waitForFunction(() => window.gambarDaftar === 2);
    assert.equal(await page.textContent('#daftar-siswa'), 'Belum ada siswa. Tambah satu per satu atau impor dari Excel.');
    await page.fill('#s-cari', '');
    await page.waitForFunction(() => document.querySelectorAll('main table tbody tr').length === 2);
    await page.evaluate(() => { delete window.gambarDaftar; });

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

test('figures of nine and more digits stay whole in their tiles, in every theme, on a desktop and a phone', async () => {
  const srv = await startServer({ faketime: '2025-08-17 10:00:00' });
  const admin = await setupSchool(srv);
  const id = await kelasDanSiswa(admin, [['Adi'], ['Budi']]);
  // Last year's arrears of billions, and a cash book that opened with billions.
  const st = (await ok(admin.get('/api/state?pay=0'))).students.find((x) => x.id === id.Adi);
  await ok(admin.post('/api/student', { ...st, tunggakanLama: 6204225000 }));
  await ok(admin.post('/api/kas/atur', { awal: 2381885000, kat: ['ATK'] }));
  await ok(admin.post('/api/payment', { studentId: id.Budi, tgl: '2025-08-17', metode: 'Tunai', catatan: '', lebih: false, idem: 'k', items: [{ jenis: 'spp', bulan: 1, jumlah: 100000 }] }));
  try {
    for (const viewport of [DESKTOP, PHONE]) {
      const { ctx, page } = await bukaKlien(browser, srv, { viewport });
      try {
        await masuk(page, 'admin', 'rahasia123');
        for (const key of ['dashboard', 'kas']) {
          await goHalaman(page, key);
          // Total tunggakan Rp6.204.x, saldo kas Rp2.381.x: ten digits.
          await page.locator('.kpi .v', { hasText: /^Rp\d\.\d{3}\.\d{3}\.\d{3}$/ }).first().waitFor();
          for (const tema of ['biru', 'merah', 'hijau', 'abu']) {
            await page.evaluate((t) => { document.body.dataset.tema = t; }, tema);
            const terpotong = await page.$$eval('.kpi', (ks) => ks.flatMap((k) => {
              const v = k.querySelector('.v');
              const kv = v.getBoundingClientRect();
              const kk = k.getBoundingClientRect();
              const luber = v.scrollWidth > v.clientWidth || kv.right > kk.right - 1 || kv.left < kk.left;
              return luber ? [v.textContent] : [];
            }));
            assert.deepEqual(terpotong, [], `${key}, ${tema}, ${viewport.width} px`);
            assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), `${key}, ${tema}: nothing runs off to the side`);
          }
        }
      } finally {
        await ctx.close();
      }
    }
  } finally {
    await srv.stop();
  }
});

test('dialogs ask for typed words and reasons; closing empties the print area', async () => {
  const srv = await startServer();
  const { ctx, page } = await sekolahSiap(browser, srv);
  try {
    // Asks with tanyaYa or tanyaAlasan of the dialog module; jawaban() waits for the answer.
    const tanya = (fungsi, arg) => page.evaluate(async ({ fungsi, arg }) => {
      const dialog = await import('/lib/dialog.js');
      window.jawab = 'menunggu';
      dialog[fungsi](arg).then((r) => { window.jawab = r === undefined ? 'tidak ada' : r; });
    }, { fungsi, arg });
    const jawaban = async () => { await page.waitForFunction(() => window.jawab !== 'menunggu'); return page.evaluate(() => window.jawab); };

    await tanya('tanyaYa', { judul: 'Hapus <semua>', isi: '<p>Ringkasan</p>', ketik: 'TUTUP', tombol: 'Tutup buku' });
    await page.locator('dialog[open] .dh', { hasText: 'Hapus <semua>' }).waitFor();
    assert.match(await page.textContent('dialog .db label'), /Ketik TUTUP untuk melanjutkan/);
    assert.ok(await page.isDisabled('#ya-ok'));
    await page.fill('#ya-ketik', ' tutup ');
    assert.ok(await page.isEnabled('#ya-ok'));
    await page.click('#ya-ok');
    assert.equal(await jawaban(), true);

    // The typed word has the focus as soon as the dialog opens.
    await tanya('tanyaYa', { judul: 'Ketik', ketik: 'YA' });
    assert.equal(await page.evaluate(() => document.activeElement.id), 'ya-ketik');
    await page.keyboard.press('Escape');
    assert.equal(await jawaban(), false);

    await tanya('tanyaYa', { judul: 'Yakin' });
    await page.locator('#ya-ok', { hasText: 'Lanjutkan' }).waitFor();
    await page.keyboard.press('Escape');
    assert.equal(await jawaban(), false);

    await tanya('tanyaAlasan', { judul: 'Batalkan kuitansi' });
    await page.locator('#alasan-isi').waitFor();
    assert.equal(await page.getAttribute('#alasan-isi', 'placeholder'), 'Tulis alasannya, minimal 5 huruf');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'alasan-isi');
    await page.keyboard.type('  sal ');
    assert.ok(await page.isDisabled('#alasan-ok'));
    await page.keyboard.type('ah ketik  ');
    assert.ok(await page.isEnabled('#alasan-ok'));
    await page.click('#alasan-ok');
    assert.equal(await jawaban(), 'sal ah ketik');

    await tanya('tanyaAlasan', { judul: 'x', minimal: 3 });
    await page.click('#alasan-batal');
    assert.equal(await jawaban(), 'tidak ada');
    await page.evaluate(() => { delete window.jawab; });

    // A document shown in the dialog is the only thing printed, and only while it is open.
    await page.evaluate(async () => {
      (await import('/lib/dialog.js')).cetakModal('Kuitansi', '<div class="kw">KUITANSI KW-1</div>');
    });
    assert.equal(await page.textContent('#print'), 'KUITANSI KW-1');
    await page.emulateMedia({ media: 'print' });
    assert.equal(await page.$eval('#app', (el) => getComputedStyle(el).display), 'none');
    assert.equal(await page.$eval('#print', (el) => getComputedStyle(el).display), 'block');
    await page.emulateMedia({ media: 'screen' });
    await page.keyboard.press('Escape');
    await page.locator('dialog[open]').waitFor({ state: 'hidden' });
    // The dialog's close event comes in a task of its own after the dialog is hidden.
    await page.waitForFunction(() => document.getElementById('print').innerHTML === '');
    assert.deepEqual(await page.$$eval('dialog .df button', (l) => l.map((b) => b.textContent)), ['Cetak', 'Tutup']);
    assert.equal(await page.$$eval('dialog .df button .ic', (l) => l.length), 2, 'dialog buttons carry their icons');
  } finally {
    await ctx.close();
    await srv.stop();
  }
});

test('history, F2 and the automatic refresh that never redraws under the user', async () => {
  const srv = await startServer({ faketime: '2025-08-17 10:00:00' });
  const admin = await setupSchool(srv);
  const id = await kelasDanSiswa(admin, [['Adi']]);
  const { ctx, page } = await bukaKlien(browser, srv);
  try {
    await masuk(page, 'admin', 'rahasia123');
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
    const kuitansi = async () => (await ok(admin.get('/api/state'))).payments.filter((p) => p.studentId === id.Adi).length;
    await page.fill('#b-cari', 'adi');
    await page.keyboard.press('Enter');
    await page.locator('#tb-bayar').waitFor();
    await page.keyboard.press('Control+Enter');
    await page.locator('dialog[open] .kw').waitFor();
    assert.equal(await kuitansi(), 1);
    await page.keyboard.press('Escape');
    await page.locator('#b-cari').waitFor();
    await page.fill('#b-cari', 'adi');
    await page.keyboard.press('Enter');
    await page.locator('#tb-bayar').waitFor();
    await page.evaluate(() => { document.querySelector('[data-act="bayar-simpan"]').disabled = true; });
    await page.keyboard.press('Control+Enter');
    await page.waitForTimeout(300);
    assert.equal(await page.locator('dialog[open]').count(), 0);
    assert.equal(await kuitansi(), 1);
    // Escape outside a field closes the form; F2 from a form opens the empty search.
    await page.locator('h1').click();
    await page.keyboard.press('Escape');
    await page.locator('#b-cari').waitFor();
    await page.keyboard.press('Enter');
    await page.locator('#tb-bayar').waitFor();
    await page.keyboard.press('F2');
    await page.locator('#b-cari').waitFor();

    // Typing on the settings page: another device's change loads but does not redraw.
    await page.click('nav [data-go="pengaturan"]');
    await page.fill('#p-kota', 'Depok');
    const { classes } = await ok(admin.get('/api/state?pay=0'));
    const ubah = (nama) => admin.post('/api/settings', { settings: { nama }, classes, fees: [] });
    assert.equal((await ubah('SD Baru')).status, 200);
    const dimuat = () => page.evaluate(async () => {
      const { S } = await import('/lib/data.js');
      return !!S && S.settings.nama === 'SD Baru';
    });
    for (let i = 0; i < 100 && !(await dimuat()); i++) await page.waitForTimeout(200);
    assert.ok(await dimuat(), 'the refresh loaded the change');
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

test('a page whose data is still coming, drawn meanwhile by the refresh, is not drawn again under the user', async () => {
  const srv = await startServer({ faketime: '2025-08-17 10:00:00' });
  const admin = await setupSchool(srv);
  await kelasDanSiswa(admin, [['Budi']]);
  const { ctx, page } = await bukaKlien(browser, srv);
  try {
    await page.locator('#l-user').waitFor();
    // A busy main computer: after signing in the status is slow, so the 8-second
    // refresh is already asking for the whole snapshot when the dashboard is drawn
    // from its first part; the page then opened asks for it too, and its answer comes
    // last.
    const tahan = () => { let lepas; const p = new Promise((r) => { lepas = r; }); return { p, lepas }; };
    const status = tahan();
    const refresh = tahan();
    const halaman = tahan();
    const penuh = [];
    let selesai = 0;
    await page.route('**/api/status', async (r) => { await status.p; await r.continue(); });
    await page.route(/\/api\/state(\?pay=0)?$/, async (r) => {
      penuh.push(r.request().url());
      await (penuh.length === 1 ? refresh.p : halaman.p);
      await r.continue();
    });
    page.on('requestfinished', (r) => { if (/\/api\/state(\?pay=0)?$/.test(r.url())) selesai++; });
    await page.fill('#l-user', 'admin');
    await page.fill('#l-pass', 'rahasia123');
    await page.click('button[data-act="masuk"]');
    while (penuh.length < 1) await page.waitForTimeout(50);
    status.lepas();
    await page.locator('nav .who').waitFor({ state: 'attached' });
    await page.click('nav [data-go="pengaturan"]');
    while (penuh.length < 2) await page.waitForTimeout(50);
    // The refresh's answer draws the settings page; the user starts typing in it.
    refresh.lepas();
    await page.locator('#p-kota').waitFor();
    await page.click('#p-kota');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('Cian');
    halaman.lepas();
    while (selesai < 2) await page.waitForTimeout(50);
    await page.waitForFunction(() => !document.body.dataset.sibuk);
    await page.waitForTimeout(300);
    await page.keyboard.type('jur');
    assert.equal(await page.inputValue('#p-kota'), 'Cianjur');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'p-kota');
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

test('a stored logo the browser cannot show gives way to the drawn one, on the sign-in page and in the menu', async () => {
  const store = school();
  // It reads as a PNG by its first bytes, and nothing after them is a picture.
  store.settings.logo = 'data:image/png;base64,' +
    Buffer.concat([Buffer.from('89504e470d0a1a0a', 'hex'), Buffer.alloc(300, 7)]).toString('base64');
  const dir = dataDirWith(store);
  const srv = await startServer({ dataDir: dir, faketime: TODAY });
  const k = await bukaKlien(browser, srv);
  try {
    await k.page.locator('.sampul .logo-d.besar').waitFor();
    assert.equal(await k.page.locator('img.logo').count(), 0);
    await masuk(k.page, 'admin', 'rahasia123');
    await k.page.locator('nav .merek .logo-d').waitFor();
    assert.equal(await k.page.locator('img.logo').count(), 0);
  } finally {
    await k.ctx.close();
    await srv.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});
