// The administrative pages in a real browser against the real binary: first-run
// set-up, sign-in, the settings page with pictures, classes, fee types and users,
// themes, the unsaved-changes guard, backup and restore, closing the school year and
// the audit log.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  launch, bukaKlien, masuk, sekolahSiap, startServer, setupSchool, tungguToast, lupakanToast, muatUlang, tempDir, goHalaman,
  PHONE, DESKTOP,
} from './lib.mjs';

const WAKTU = '2025-08-17 10:00:00';
const JAHAT = '<img src=x onerror=alert(1)>';
let browser;

before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

// Reads the width and height from a PNG's header.
function ukuranPNG(buf) {
  assert.equal(buf.subarray(1, 4).toString(), 'PNG');
  return [buf.readUInt32BE(16), buf.readUInt32BE(20)];
}

const rp = (n) => 'Rp' + String(n).replace(/\B(?=(\d{3})+(?!\d))/g, '.');

async function snapshot(page) {
  return page.evaluate(async () => (await fetch('/api/state?pay=0')).json());
}

async function pilihBerkas(page, tombol, berkas) {
  const [fc] = await Promise.all([page.waitForEvent('filechooser'), page.click(tombol)]);
  await fc.setFiles(berkas);
}

test('a new school is set up, furnished and handed to a cashier', async () => {
  const srv = await startServer({ faketime: WAKTU });
  const { ctx, page, galat, dialogBrowser } = await bukaKlien(browser, srv);
  try {
    await page.getByRole('heading', { name: 'Selamat datang' }).waitFor();
    await page.fill('#s-sekolah', 'SD Negeri 1 Sukamaju');
    await page.fill('#s-ta', '2025/2026');
    await page.fill('#s-mulai', '2025-07');
    await page.fill('#s-nama', 'Bu Ratna');
    assert.equal(await page.inputValue('#s-user'), 'admin');
    await page.fill('#s-pass', 'rahasia123');
    await page.click('button[data-act="setup"]');

    // The new administrator lands on the settings page, signed in.
    await page.locator('nav [data-go="pengaturan"].on').waitFor();
    await page.getByRole('heading', { name: 'Pengaturan' }).waitFor();
    assert.match(await page.textContent('nav .merek'), /SD Negeri 1 Sukamaju/);

    await page.fill('#p-npsn', '20212345');
    await page.fill('#p-bend', 'Ibu Sari');
    await page.fill('#p-alamat', 'Jl. Merdeka 1');
    await page.fill('#p-kota', 'Bandung');
    await page.fill('#p-telp', '022-123456');
    await page.fill('#p-rek', 'BRI 1234 a.n. SD');
    assert.match(await page.textContent('#bilah-simpan'), /Ada perubahan yang belum disimpan\./);
    assert.ok(await page.locator('#bilah-simpan.kotor').isVisible());

    // A large logo is scaled down in the browser before it is sent.
    const dir = tempDir('pundira-img-');
    const besar = join(dir, 'logo.png');
    const png = await page.evaluate(() => {
      const c = document.createElement('canvas');
      c.width = 2000; c.height = 1000;
      const g = c.getContext('2d');
      g.fillStyle = '#c0392b'; g.fillRect(0, 0, 2000, 1000);
      return c.toDataURL('image/png').split(',')[1];
    });
    writeFileSync(besar, Buffer.from(png, 'base64'));
    await pilihBerkas(page, 'button[data-act="pilih-gbr"][data-k="logo"]', besar);
    await tungguToast(page, 'Gambar siap. Klik "Simpan pengaturan" untuk menerapkan.');
    assert.ok(await page.locator('#pv-logo img').isVisible());

    for (const [nama, spp] of [['Kelas 1', '150000'], ['Kelas 2', '155000'], ['Kelas 3', '160000']]) {
      await page.click('button[data-act="add-kelas"]');
      const row = page.locator('#tb-kelas tbody tr').last();
      await row.locator('.k-nama').fill(nama);
      await row.locator('.k-spp').pressSequentially(spp);
    }
    assert.equal(await page.locator('#tb-kelas tbody tr .k-spp').first().inputValue(), '150.000');
    for (const [nama, tarif] of [['Uang gedung', '500000'], ['Seragam', '250000']]) {
      await page.click('button[data-act="add-fee"]');
      const row = page.locator('#tb-fee tbody tr').last();
      await row.locator('.f-nama').fill(nama);
      await row.locator('.f-tarif').pressSequentially(tarif);
    }

    // Adding a cashier in between keeps everything typed above.
    await page.click('button[data-act="user-form"][data-id="0"]');
    await page.getByText('Tambah pengguna').waitFor();
    assert.equal(await page.isChecked('#u-aktif'), true);
    assert.equal(await page.inputValue('#u-role'), 'petugas');
    await page.fill('#u-nama', 'Pak Dedi');
    await page.fill('#u-user', 'kasir');
    await page.fill('#u-pass', 'kasir12345');
    await page.click('button[data-act="user-simpan"]');
    await tungguToast(page, 'Pengguna disimpan');
    await page.locator('#kartu-pengguna td', { hasText: 'kasir' }).waitFor();
    assert.equal(await page.inputValue('#p-kota'), 'Bandung');
    assert.equal(await page.locator('#tb-kelas tbody tr').count(), 3);
    assert.ok(await page.locator('#bilah-simpan.kotor').isVisible());

    await page.click('button[data-act="set-simpan"]');
    await tungguToast(page, 'Pengaturan disimpan');
    assert.equal(await page.locator('#bilah-simpan.kotor').count(), 0);

    const s = await snapshot(page);
    assert.deepEqual(s.classes.map((c) => [c.nama, c.spp]), [['Kelas 1', 150000], ['Kelas 2', 155000], ['Kelas 3', 160000]]);
    assert.deepEqual(s.fees.map((f) => [f.nama, f.tarif, f.kelas]), [['Uang gedung', 500000, []], ['Seragam', 250000, []]]);
    assert.equal(s.settings.npsn, '20212345');
    assert.equal(s.settings.kota, 'Bandung');
    assert.equal(s.settings.kertas, 'a4');
    assert.equal(s.settings.tema, 'biru');
    assert.equal(s.adaLogo, true);
    const logo = Buffer.from(await (await fetch(srv.url + '/img/logo')).arrayBuffer());
    assert.deepEqual(ukuranPNG(logo), [320, 160]);
    // The menu shows the stored logo.
    await page.locator('nav .merek img.logo').waitFor();

    // The fee rows now offer the saved classes.
    assert.equal(await page.locator('#tb-fee tbody tr').first().locator('.f-kelas input').count(), 3);

    await page.click('a[data-act="keluar"]');
    await page.locator('#l-user').waitFor();
    assert.equal(await page.textContent('h1'), 'SD Negeri 1 Sukamaju');

    // A wrong password is refused with the server's words and the page stays.
    await page.fill('#l-user', 'kasir');
    await page.fill('#l-pass', 'salah-sekali');
    await page.click('button[data-act="masuk"]');
    await page.locator('#pitaGalat', { hasText: 'Nama pengguna atau kata sandi salah' }).waitFor();
    assert.ok(await page.locator('#l-user').isVisible());

    await masuk(page, ' Kasir ', 'kasir12345');
    assert.match(await page.textContent('nav .who'), /Pak Dedi/);
    assert.match(await page.textContent('nav .who'), /\(petugas\)/);
    assert.equal(await page.locator('nav [data-go="pengaturan"]').count(), 0);
    assert.equal(await page.locator('#pitaGalat').count(), 0, 'the old sign-in error is gone');
    assert.deepEqual(galat, []);
    assert.deepEqual(dialogBrowser, []);
  } finally {
    await ctx.close();
    await srv.stop();
  }
});

test('the theme changes the main colours and nothing else', async () => {
  const srv = await startServer({ faketime: WAKTU });
  const { ctx, page } = await sekolahSiap(browser, srv);
  try {
    // The school was set up without a theme: biru.
    assert.equal(await page.getAttribute('body', 'data-tema'), 'biru');
    await page.click('nav [data-go="pengaturan"]');
    await page.locator('#tb-kelas').waitFor();
    const warna = () => page.evaluate(() => {
      const cs = (sel, p) => getComputedStyle(document.querySelector(sel))[p];
      return {
        menu: cs('nav', 'backgroundColor'),
        aktif: cs('nav .m.on', 'backgroundColor'),
        kepala: cs('#kartu-pengguna th', 'backgroundColor'),
        tombol: cs('button[data-act="set-simpan"]', 'backgroundColor'),
        pola: cs('main', 'backgroundImage'),
        halaman: cs('main', 'backgroundColor'),
        tagHijau: cs('#kartu-pengguna .tag.g', 'color'),
      };
    });
    const biru = await warna();
    assert.equal(biru.menu, 'rgb(31, 58, 95)');
    assert.equal(biru.aktif, 'rgb(27, 129, 117)');
    const harapan = { merah: ['rgb(122, 31, 31)', 'rgb(192, 57, 43)'], hijau: ['rgb(20, 83, 45)', 'rgb(21, 128, 61)'], abu: ['rgb(51, 65, 85)', 'rgb(14, 116, 144)'] };
    for (const [tema, [nv, tl]] of Object.entries(harapan)) {
      await page.check(`input[name="tema"][value="${tema}"]`);
      await lupakanToast(page);
      await page.click('button[data-act="set-simpan"]');
      await tungguToast(page, 'Pengaturan disimpan');
      assert.equal(await page.getAttribute('body', 'data-tema'), tema);
      const w = await warna();
      assert.deepEqual([w.menu, w.kepala, w.aktif, w.tombol], [nv, nv, tl, tl], tema);
      assert.equal(w.pola, biru.pola, 'the background pattern stays navy');
      assert.equal(w.halaman, biru.halaman);
      assert.equal(w.tagHijau, biru.tagHijau);
    }
    // Every other user sees the theme too, already on the sign-in page.
    const lain = await bukaKlien(browser, srv);
    await lain.page.locator('#l-user').waitFor();
    assert.equal(await lain.page.getAttribute('body', 'data-tema'), 'abu');
    await lain.ctx.close();
  } finally {
    await ctx.close();
    await srv.stop();
  }
});

test('leaving the settings page with unsaved changes asks first', async () => {
  const srv = await startServer({ faketime: WAKTU });
  const { ctx, page, dialogBrowser } = await sekolahSiap(browser, srv);
  try {
    await page.click('nav [data-go="pengaturan"]');
    await page.locator('#p-kota').waitFor();
    await page.fill('#p-kota', 'Garut');

    // Menu click: "Batal" keeps the page and what was typed.
    await page.click('nav [data-go="tunggakan"]');
    await page.locator('dialog[open] .dh', { hasText: 'Perubahan pengaturan belum disimpan' }).waitFor();
    assert.match(await page.textContent('dialog .db'), /belum disimpan/);
    await page.click('dialog #ya-batal');
    await page.locator('dialog[open]').waitFor({ state: 'detached' }).catch(() => {});
    assert.equal(await page.locator('dialog[open]').count(), 0);
    assert.equal(await page.inputValue('#p-kota'), 'Garut');
    assert.ok(await page.locator('nav [data-go="pengaturan"].on').count());

    // The browser's back button asks the same and stays on no.
    await page.goBack();
    await page.locator('dialog[open] .dh', { hasText: 'Perubahan pengaturan belum disimpan' }).waitFor();
    await page.click('dialog #ya-batal');
    await page.waitForTimeout(100);
    assert.equal(await page.inputValue('#p-kota'), 'Garut');

    // Reloading the browser page asks through the browser's own warning.
    await page.close({ runBeforeUnload: true });
    // The warning comes as an event some time after the close, later on a loaded machine.
    for (let t = 0; t < 100 && !dialogBrowser.some((d) => d.startsWith('beforeunload')); t++) await new Promise((r) => setTimeout(r, 50));
    assert.ok(dialogBrowser.some((d) => d.startsWith('beforeunload')), JSON.stringify(dialogBrowser));
    dialogBrowser.length = 0; // provoked on purpose: the check after each test leaves it out
  } finally {
    await ctx.close();
    await srv.stop();
  }

  // Choosing a logo and leaving without saving forgets the logo for good.
  const srv2 = await startServer({ faketime: WAKTU });
  const k = await sekolahSiap(browser, srv2);
  try {
    const p = k.page;
    await p.click('nav [data-go="pengaturan"]');
    const dir = tempDir('pundira-img-');
    const f = join(dir, 'logo.png');
    writeFileSync(f, Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==', 'base64'));
    await pilihBerkas(p, 'button[data-act="pilih-gbr"][data-k="logo"]', f);
    await tungguToast(p, 'Gambar siap');
    await p.click('nav [data-go="siswa"]');
    await p.click('dialog #ya-ok');
    await p.locator('nav [data-go="siswa"].on').waitFor();
    assert.equal(await p.locator('dialog[open]').count(), 0);
    await p.click('nav [data-go="pengaturan"]');
    await p.fill('#p-kota', 'Bogor');
    await p.click('button[data-act="set-simpan"]');
    await tungguToast(p, 'Pengaturan disimpan');
    const s = await snapshot(p);
    assert.equal(s.settings.kota, 'Bogor');
    assert.equal(s.adaLogo, false);
    assert.match(await p.textContent('#pv-logo'), /Belum ada logo/);
  } finally {
    await k.ctx.close();
    await srv2.stop();
  }
});

test('changing tariffs and removing classes is confirmed with the impact first', async () => {
  const srv = await startServer({ faketime: WAKTU });
  const { ctx, page, admin } = await sekolahSiap(browser, srv);
  try {
    const r = await admin.post('/api/settings', {
      settings: { nama: 'SD Contoh' },
      classes: [{ id: 0, nama: '7', spp: 150000 }, { id: 0, nama: '8', spp: 150000 }, { id: 0, nama: '9', spp: 100000 }],
      fees: [],
    });
    assert.equal(r.status, 200, JSON.stringify(r.body));
    await muatUlang(page);
    await page.click('nav [data-go="pengaturan"]');
    await page.locator('#tb-kelas tbody tr').first().waitFor();
    const spp = page.locator('#tb-kelas tbody tr').nth(0).locator('.k-spp');
    await spp.fill('');
    await spp.pressSequentially('1500000');
    await page.locator('#tb-kelas tbody tr').nth(2).locator('button[data-act="del-row"]').click();
    await page.click('button[data-act="set-simpan"]');
    await page.locator('dialog[open] .dh', { hasText: 'Periksa perubahan tarif' }).waitFor();
    const isi = await page.textContent('dialog .db');
    assert.match(isi, /Rp150\.000/);
    assert.match(isi, /Tarif berlaku untuk SELURUH bulan/);
    assert.match(isi, /Kelas berikut akan dihapus: 9\./);
    assert.equal(await page.textContent('dialog .db b.red'), 'Rp1.500.000', 'more than three times the old tariff is red');
    await page.click('dialog #ya-batal');
    await page.waitForTimeout(200);
    let s = await snapshot(page);
    assert.deepEqual(s.classes.map((c) => c.spp), [150000, 150000, 100000], 'Batal saves nothing');

    await page.click('button[data-act="set-simpan"]');
    await lupakanToast(page);
    await page.click('dialog #ya-ok');
    await tungguToast(page, 'Pengaturan disimpan');
    s = await snapshot(page);
    assert.deepEqual(s.classes.map((c) => [c.nama, c.spp]), [['7', 1500000], ['8', 150000]]);

    // A refusal of the server arrives in the red band and keeps the page unsaved.
    await page.locator('#tb-kelas tbody tr').nth(1).locator('.k-nama').fill('7');
    await page.click('button[data-act="set-simpan"]');
    await page.locator('#pitaGalat', { hasText: 'Nama kelas 7 tertulis dua kali' }).waitFor();
    assert.equal(await page.inputValue('#tb-kelas tbody tr:nth-child(2) .k-nama'), '7');
    assert.ok(await page.locator('#bilah-simpan.kotor').count());
  } finally {
    await ctx.close();
    await srv.stop();
  }
});

test('a backup downloads and restores, and foreign files are refused before any question', async () => {
  const srv = await startServer({ faketime: WAKTU });
  const { ctx, page, admin } = await sekolahSiap(browser, srv);
  try {
    await admin.post('/api/settings', { settings: { nama: 'SD Contoh' }, classes: [{ id: 0, nama: 'Kelas A', spp: 1000 }], fees: [] });
    await muatUlang(page);
    await page.click('nav [data-go="pengaturan"]');
    await page.locator('#unduh-backup').waitFor();
    const [dl] = await Promise.all([page.waitForEvent('download'), page.click('#unduh-backup button')]);
    assert.match(dl.suggestedFilename(), /^backup-pundira-\d{4}-\d{2}-\d{2}-\d{4}\.json$/);
    const berkas = await dl.path();
    const isi = JSON.parse(readFileSync(berkas, 'utf8'));
    assert.equal(isi.classes[0].nama, 'Kelas A');

    // The data moves on after the backup.
    const r = await admin.post('/api/settings', { settings: { nama: 'SD Contoh' }, classes: [{ id: 0, nama: 'Kelas A', spp: 1000 }, { id: 0, nama: 'Kelas B', spp: 2000 }], fees: [] });
    assert.equal(r.status, 200);

    const dir = tempDir('pundira-bk-');
    const bukanJson = join(dir, 'rusak.json');
    writeFileSync(bukanJson, 'ini bukan json');
    const tanpaUser = join(dir, 'lain.json');
    writeFileSync(tanpaUser, JSON.stringify({ settings: { ta: '2025/2026' }, students: [] }));
    for (const [f, pesan] of [
      [bukanJson, 'Berkas ini bukan JSON yang bisa dibaca. Pilih berkas backup dari aplikasi ini.'],
      [tanpaUser, 'Berkas ini bukan backup Aplikasi Pundira (tidak ada data pengguna / tahun ajaran).'],
    ]) {
      await pilihBerkas(page, 'button[data-act="pulih"]', f);
      await page.locator('#pitaGalat', { hasText: pesan }).waitFor();
      assert.equal(await page.locator('dialog[open]').count(), 0);
      await page.click('button[data-act="tutup-galat"]');
    }

    // A backup of another school year is marked; the typed word unlocks the button.
    const lain = join(dir, 'lama.json');
    writeFileSync(lain, JSON.stringify({ ...isi, settings: { ...isi.settings, ta: '2024/2025' } }));
    await pilihBerkas(page, 'button[data-act="pulih"]', lain);
    await page.locator('dialog[open] .dh', { hasText: 'Pulihkan data dari berkas backup' }).waitFor();
    assert.match(await page.textContent('dialog .db'), /tahun ajaran di berkas berbeda/);
    await page.click('dialog #ya-batal');

    await pilihBerkas(page, 'button[data-act="pulih"]', berkas);
    await page.locator('dialog[open] .dh', { hasText: 'Pulihkan data dari berkas backup' }).waitFor();
    const teks = await page.textContent('dialog .db');
    assert.match(teks, /Data sekarang akan DIHAPUS dan diganti\./);
    assert.doesNotMatch(teks, /berbeda/);
    assert.ok(await page.isDisabled('dialog #ya-ok'));
    await page.fill('#ya-ketik', 'gant');
    assert.ok(await page.isDisabled('dialog #ya-ok'));
    await page.fill('#ya-ketik', 'ganti');
    assert.ok(await page.isEnabled('dialog #ya-ok'));
    await page.click('dialog #ya-ok');
    await tungguToast(page, 'Data dipulihkan');
    // The browser that restored goes on with the fresh session of its answer; every
    // other session ended with the restore.
    await page.locator('nav .who').waitFor();
    const s = await snapshot(page);
    assert.deepEqual(s.classes.map((c) => c.nama), ['Kelas A']);
    assert.equal((await admin.get('/api/audit')).status, 401);
    await admin.post('/api/login', { username: 'admin', password: 'rahasia123' });
    const audit = await admin.get('/api/audit');
    assert.ok(audit.body.entri.some((e) => e.aksi === 'Memulihkan data dari file backup'));
  } finally {
    await ctx.close();
    await srv.stop();
  }
});

test('a school year closes with the class promotion dialog and the audit lists it', async () => {
  const srv = await startServer({ faketime: WAKTU });
  const { ctx, page, admin } = await sekolahSiap(browser, srv);
  try {
    await admin.post('/api/settings', {
      settings: { nama: 'SD Contoh' },
      classes: [{ id: 0, nama: '7', spp: 100000 }, { id: 0, nama: '8', spp: 100000 }, { id: 0, nama: '9', spp: 100000 }],
      fees: [],
    });
    await muatUlang(page);
    await page.click('nav [data-go="pengaturan"]');
    await page.click('button[data-act="tutup-tahun"]');
    await page.locator('dialog[open] .dh', { hasText: 'Tutup tahun ajaran 2025/2026' }).waitFor();
    assert.equal(await page.inputValue('#ty-ta'), '2026/2027');
    assert.equal(await page.inputValue('#ty-mulai'), '2026-07');
    const ids = Object.fromEntries((await snapshot(page)).classes.map((c) => [c.nama, String(c.id)]));
    const tujuan = () => page.$$eval('dialog select.naik', (l) => l.map((s) => s.selectedOptions[0].textContent));
    assert.deepEqual(await tujuan(), ['8', '9', 'Lulus']);

    // Mapping 8 to 8 is flagged in the preview.
    await page.selectOption(`dialog select.naik[data-kelas="${ids['8']}"]`, ids['8']);
    await page.click('button[data-act="tutup-tahun-ok"]');
    await page.locator('dialog[open] .dh', { hasText: 'Periksa dulu sebelum menutup tahun 2025/2026' }).waitFor();
    assert.match(await page.textContent('dialog #tinjau-tanda'), /8 → 8: murid kelas ini tidak naik kelas\./);
    assert.match(await page.textContent('dialog .db'), /2026\/2027 mulai 2026-07/);
    await page.click('dialog #ya-batal');

    await page.click('button[data-act="tutup-tahun"]');
    await page.fill('#ty-mulai', '2026-08');
    await page.click('button[data-act="tutup-tahun-ok"]');
    await page.locator('#ya-ketik').waitFor();
    assert.equal(await page.locator('dialog #tinjau-tanda').count(), 0);
    assert.match(await page.textContent('dialog .db'), /LULUS/);
    await page.fill('#ya-ketik', 'TUTUP');
    await page.click('dialog #ya-ok');
    await tungguToast(page, 'Tahun ajaran baru dimulai');
    assert.match(await page.textContent('nav .merek'), /TA 2026\/2027/);
    const s = await snapshot(page);
    assert.equal(s.settings.ta, '2026/2027');
    assert.equal(s.settings.taStart, '2026-08');

    await page.fill('#a-bulan', '2025-08');
    await page.click('button[data-act="audit-muat"]');
    await tungguToast(page, 'catatan pada Agustus 2025');
    const baris = await page.$$eval('#audit-box tr', (l) => l.map((tr) => tr.cells[2].textContent));
    assert.equal(baris[0], 'Tutup tahun ajaran 2025/2026 -> 2026/2027', 'newest first');
    // The settings change names the amounts it changed after the colon.
    assert.ok(baris.some((b) => /^Ubah pengaturan(:|$)/.test(b)), JSON.stringify(baris));
    assert.ok(baris.includes('Menyiapkan aplikasi'));
    await page.fill('#a-bulan', '2025-01');
    await page.click('button[data-act="audit-muat"]');
    await page.locator('#audit-box', { hasText: 'Belum ada catatan untuk bulan ini.' }).waitFor();
  } finally {
    await ctx.close();
    await srv.stop();
  }
});

test('the year closing proposes the next grade, flags a wrong mapping and will not take it with a click', async () => {
  // March 2026: month 9 of the school year, so the remaining SPP is carried early.
  const srv = await startServer({ faketime: '2026-03-15 10:00:00' });
  const { ctx, page, admin } = await sekolahSiap(browser, srv);
  try {
    const nama = ['1A', '1B', '2A', '2B', '3A', '3B', '4A', '4B', '5A', '5B', '6A', '6B', 'Melati'];
    let r = await admin.post('/api/settings', { settings: { nama: 'SD Contoh' }, classes: nama.map((n) => ({ id: 0, nama: n, spp: 100000 })), fees: [] });
    assert.equal(r.status, 200);
    const ids = Object.fromEntries((await admin.get('/api/state?pay=0')).body.classes.map((c) => [c.nama, c.id]));
    r = await admin.post('/api/settings', {
      settings: { nama: 'SD Contoh' }, classes: nama.map((n) => ({ id: ids[n], nama: n, spp: 100000 })),
      fees: [{ id: 0, nama: 'Uang pangkal', tarif: 6050000, kelas: [ids['1A'], ids['1B']] }],
    });
    assert.equal(r.status, 200);
    for (const [nis, n] of [['1', 'Ani'], ['2', 'Budi']]) {
      r = await admin.post('/api/student', { nis, nama: n, kelasId: ids['1A'], mulai: 1 });
      assert.equal(r.status, 200);
    }
    await muatUlang(page);
    await page.click('nav [data-go="pengaturan"]');
    await page.click('button[data-act="tutup-tahun"]');
    await page.locator('dialog[open] .naik-tb').waitFor();
    const tujuan = () => page.$$eval('dialog select.naik', (l) => l.map((s) => s.selectedOptions[0].textContent));
    const pilih = (dari, ke) => page.selectOption(`dialog select.naik[data-kelas="${ids[dari]}"]`, ke === 'Lulus' ? '0' : String(ids[ke]));
    // The next grade with the same letter; the highest grade graduates; a name with no
    // grade waits for a choice.
    assert.deepEqual(await tujuan(), ['2A', '2B', '3A', '3B', '4A', '4B', '5A', '5B', '6A', '6B', 'Lulus', 'Lulus', '— pilih —']);
    assert.equal(await page.textContent('#naik-tanda'), '');
    await page.click('button[data-act="tutup-tahun-ok"]');
    await page.locator('dialog #dlgGalat', { hasText: 'Pilih dulu tujuan naik kelas untuk Melati.' }).waitFor();
    assert.equal(await page.locator('#pitaGalat').count(), 0, 'one failure, one place');
    await pilih('Melati', 'Lulus');

    // The mapping that once billed 1A's pupils 1B's entry fees again, and two classes merged.
    await pilih('1A', '1B');
    await pilih('2B', '3A');
    const tanda = await page.$$eval('#naik-tanda li', (l) => l.map((x) => x.textContent));
    assert.deepEqual(tanda, [
      '1A → 1B: naik ke tingkat yang sama, bukan ke tingkat berikutnya.',
      '2A dan 2B digabung menjadi satu kelas 3A.',
      'Murid 1A akan ditagih lagi di 1B: Uang pangkal. Rp6.050.000 per murid, 2 murid.',
    ]);
    assert.equal(await page.locator('.naik-tb tr.naik-periksa').count(), 3);
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.screenshot({ path: '/tmp/pundira-naik-tanda-1280.png' });

    await page.click('button[data-act="tutup-tahun-ok"]');
    await page.locator('dialog[open] .dh', { hasText: 'Periksa dulu sebelum menutup tahun 2025/2026' }).waitFor();
    assert.match(await page.textContent('#tinjau-tanda'), /1A → 1B: naik ke tingkat yang sama[\s\S]*2A dan 2B digabung[\s\S]*Uang pangkal/);
    // Closing in month 9 carries three months of SPP that are not yet due.
    const pr = (await admin.get('/api/closeyear/pratinjau')).body;
    assert.equal(pr.belumJatuh, 2 * 3 * 100000);
    assert.match(await page.textContent('#tinjau-dini'), /Tahun ajaran belum sampai bulan terakhirnya\./);
    assert.ok((await page.textContent('#tinjau-dini')).includes(
      `SPP 3 bulan yang belum jatuh tempo (April–Juni) ikut dibawa sebagai tunggakan tahun lalu: Rp600.000 dari ${rp(pr.bawa)} yang dibawa.`));
    assert.equal(pr.bawa, 2 * (12 * 100000 + 6050000));
    assert.equal(await page.textContent('#tinjau-bawa'), rp(pr.bawa));
    await page.screenshot({ path: '/tmp/pundira-naik-tinjau-1280.png' });
    // A click does nothing, nor does the usual word; only the long one opens the way.
    assert.ok(await page.isDisabled('#ya-ok'));
    await page.click('#ya-ok', { force: true });
    assert.equal(await page.locator('dialog[open] #ya-ok').count(), 1);
    await page.fill('#ya-ketik', 'TUTUP');
    assert.ok(await page.isDisabled('#ya-ok'));
    await page.fill('#ya-ketik', 'tutup meski ada peringatan');
    assert.ok(await page.isEnabled('#ya-ok'));
    await page.click('#ya-batal');
    assert.equal((await admin.get('/api/state?pay=0')).body.settings.ta, '2025/2026', 'nothing was closed');

    // The proposed mapping goes through with the usual word.
    await page.click('button[data-act="tutup-tahun"]');
    await pilih('Melati', 'Lulus');
    await page.setViewportSize(PHONE);
    await page.screenshot({ path: '/tmp/pundira-naik-390.png', fullPage: true });
    await page.setViewportSize(DESKTOP);
    await page.click('button[data-act="tutup-tahun-ok"]');
    await page.locator('#ya-ketik').waitFor();
    assert.equal(await page.locator('#tinjau-tanda').count(), 0);
    await page.fill('#ya-ketik', 'TUTUP');
    await page.click('#ya-ok');
    await tungguToast(page, 'Tahun ajaran baru dimulai');
    const st = (await admin.get('/api/state?pay=0')).body;
    assert.deepEqual(st.students.map((x) => [x.nama, x.kelasId]), [['Ani', ids['2A']], ['Budi', ids['2A']]]);
    // In 2A the entry fee is not billed again.
    assert.deepEqual(st.students.map((x) => st.ringkasan[x.id].fees[0].tagihan), [0, 0]);
    assert.equal(st.students[0].tunggakanLama, 12 * 100000 + 6050000);
  } finally {
    await ctx.close();
    await srv.stop();
  }
});

test('names holding markup show as text everywhere and nothing runs', async () => {
  const srv = await startServer({ faketime: WAKTU });
  const admin = await setupSchool(srv, { sekolah: JAHAT, nama: JAHAT });
  let r = await admin.post('/api/settings', {
    settings: { nama: JAHAT, alamat: JAHAT },
    classes: [{ id: 0, nama: JAHAT, spp: 1000 }, { id: 0, nama: 'B', spp: 1000 }],
    fees: [{ id: 0, nama: JAHAT, tarif: 5 }],
  });
  assert.equal(r.status, 200, JSON.stringify(r.body));
  r = await admin.post('/api/user', { id: 0, nama: JAHAT, username: 'kasir', password: 'kasir12345', role: 'petugas', aktif: true });
  assert.equal(r.status, 200, JSON.stringify(r.body));
  const { ctx, page, galat, dialogBrowser } = await bukaKlien(browser, srv);
  try {
    await page.locator('#l-user').waitFor();
    assert.equal(await page.textContent('h1'), JAHAT);
    await masuk(page, 'admin', 'rahasia123');
    assert.match(await page.textContent('nav .merek'), /<img src=x onerror=alert\(1\)>/);
    assert.match(await page.textContent('nav .who'), /<img src=x/);
    await page.click('nav [data-go="pengaturan"]');
    await page.locator('#tb-kelas tbody tr').first().waitFor();
    assert.equal(await page.inputValue('#p-nama'), JAHAT);
    assert.equal(await page.inputValue('#tb-kelas tbody tr:first-child .k-nama'), JAHAT);
    assert.equal(await page.inputValue('#tb-fee tbody tr:first-child .f-nama'), JAHAT);
    assert.match(await page.textContent('#tb-fee .f-kelas'), /<img src=x/);
    assert.match(await page.textContent('#kartu-pengguna'), /<img src=x onerror=alert\(1\)>/);
    assert.match(await page.textContent('#audit-box'), /<img src=x/);
    await page.locator('#kartu-pengguna tbody button[data-act="user-form"]').last().click();
    assert.equal(await page.inputValue('#u-nama'), JAHAT);
    await page.click('dialog button[data-act="tutup"]');
    await page.click('button[data-act="tutup-tahun"]');
    assert.match(await page.textContent('dialog .db'), /<img src=x/);
    // Names that show no grade start at no choice.
    for (const el of await page.$$('dialog select.naik')) await el.selectOption('0');
    await page.click('button[data-act="tutup-tahun-ok"]');
    await page.locator('#ya-ketik').waitFor();
    assert.match(await page.textContent('dialog .db'), /<img src=x/);
    await page.click('dialog #ya-batal');
    // A message from the server holding the name is shown as text too.
    await page.evaluate(async () => (await import('/lib/pesan.js')).galat('<img src=x onerror=alert(2)>'));
    assert.match(await page.textContent('#pitaGalat'), /<img src=x onerror=alert\(2\)>/);
    await page.waitForTimeout(300);
    assert.equal(await page.locator('img[src="x"]').count(), 0);
    assert.deepEqual(dialogBrowser, []);
    assert.deepEqual(galat, []);
  } finally {
    await ctx.close();
    await srv.stop();
  }
});

test('own password, users and set-up refusals come back in the red band', async () => {
  const srv = await startServer({ faketime: WAKTU });
  const k0 = await bukaKlien(browser, srv);
  try {
    const p = k0.page;
    await p.locator('#s-sekolah').waitFor();
    await p.fill('#s-sekolah', 'SD');
    await p.fill('#s-nama', 'Admin');
    await p.fill('#s-pass', '123');
    await p.click('button[data-act="setup"]');
    await p.locator('#pitaGalat', { hasText: 'Kata sandi minimal 8 karakter.' }).waitFor();
    assert.ok(await p.isEnabled('button[data-act="setup"]'), 'the button is usable again');
    await p.fill('#s-pass', 'rahasia123');
    await p.click('button[data-act="setup"]');
    await p.locator('nav [data-go="pengaturan"].on').waitFor();

    await p.click('a[data-act="sandi"]');
    await p.locator('dialog[open] .dh', { hasText: 'Ganti kata sandi' }).waitFor();
    await p.fill('#s-lama', 'keliru123');
    await p.fill('#s-baru', 'baru12345x');
    await p.click('button[data-act="sandi-simpan"]');
    // One failure, one place: the open dialog, not the band behind it nor a toast.
    await p.locator('dialog #dlgGalat', { hasText: 'Kata sandi lama salah' }).waitFor();
    assert.ok(await p.locator('dialog[open]').count(), 'the dialog stays open');
    assert.equal(await p.locator('#pitaGalat').count(), 0);
    assert.equal(await p.locator('#toast.on.err').count(), 0);
    await p.fill('#s-lama', 'rahasia123');
    await p.click('button[data-act="sandi-simpan"]');
    await tungguToast(p, 'Kata sandi diganti');
    assert.equal(await p.locator('dialog[open]').count(), 0);

    await p.click('button[data-act="user-form"][data-id="0"]');
    await p.fill('#u-nama', 'Kasir');
    await p.fill('#u-user', 'ADMIN');
    await p.fill('#u-pass', 'kasir12345');
    await p.click('button[data-act="user-simpan"]');
    await p.locator('dialog #dlgGalat', { hasText: 'Nama pengguna sudah dipakai' }).waitFor();
    assert.equal(await p.locator('#pitaGalat').count(), 0);
    assert.equal(await p.inputValue('#u-nama'), 'Kasir', 'the dialog keeps what was typed');
    await p.keyboard.press('Escape');
    await p.locator('dialog[open]').waitFor({ state: 'hidden' });

    // A wrong password, then the right one: the red band does not outlive the success.
    await p.click('a[data-act="keluar"]');
    await p.locator('#l-user').waitFor();
    await p.fill('#l-user', 'admin');
    await p.fill('#l-pass', 'salah-sekali');
    await p.click('button[data-act="masuk"]');
    await p.locator('#pitaGalat', { hasText: 'Nama pengguna atau kata sandi salah' }).waitFor();
    assert.equal(await p.locator('#toast.on.err').count(), 0);
    await masuk(p, 'admin', 'baru12345x');
    assert.equal(await p.locator('#toast.on.err').count(), 0);
    assert.equal(await p.locator('#pitaGalat').count(), 0);
  } finally {
    await k0.ctx.close();
    await srv.stop();
  }
});

test('screenshots of the sign-in and settings pages on a desktop and a phone', async () => {
  const srv = await startServer({ faketime: WAKTU });
  const admin = await setupSchool(srv, { sekolah: 'SD Negeri 1 Sukamaju' });
  await admin.post('/api/settings', {
    settings: { nama: 'SD Negeri 1 Sukamaju', kota: 'Bandung', tema: 'biru' },
    classes: [{ id: 0, nama: 'Kelas 1', spp: 150000 }, { id: 0, nama: 'Kelas 2', spp: 155000 }],
    fees: [{ id: 0, nama: 'Uang gedung', tarif: 500000 }],
  });
  try {
    for (const [nama, viewport] of [['desktop', DESKTOP], ['hp', PHONE]]) {
      const { ctx, page } = await bukaKlien(browser, srv, { viewport });
      await page.locator('#l-user').waitFor();
      await page.waitForLoadState('networkidle');
      await page.screenshot({ path: `/tmp/pundira-masuk-${nama}.png` });
      await masuk(page, 'admin', 'rahasia123');
      // On a phone the menu folds behind one button that names the page shown.
      if (nama === 'hp') {
        assert.equal(await page.locator('nav [data-go="pengaturan"]').isVisible(), false);
        assert.match(await page.textContent('.menu-hp'), /Menu\s*Dashboard/);
        await page.screenshot({ path: '/tmp/pundira-menu-tertutup-hp.png' });
        await page.click('.menu-hp');
        assert.equal(await page.getAttribute('.menu-hp', 'aria-expanded'), 'true');
        await page.screenshot({ path: '/tmp/pundira-menu-terbuka-hp.png' });
      } else {
        assert.equal(await page.locator('.menu-hp').isVisible(), false);
      }
      await page.click('nav [data-go="pengaturan"]');
      await page.locator('#alamat').waitFor();
      if (nama === 'hp') assert.equal(await page.locator('nav [data-go="dashboard"]').isVisible(), false, 'folded again');
      // Without Google keys: no Drive chip, and one sentence on the card.
      assert.equal(await page.locator('#gdChip .gdc').count(), 0);
      await page.locator('.gd-tanpa-kunci').waitFor();
      assert.equal(await page.textContent('.gd-tanpa-kunci'), 'Cadangan online ke Google Drive memerlukan kunci Google yang dipasang oleh teknisi; ' +
        'sementara itu cadangan lokal di komputer ini tetap berjalan otomatis.');
      await page.fill('#p-kota', 'Bandung Barat');
      await page.screenshot({ path: `/tmp/pundira-pengaturan-${nama}.png` });
      await page.screenshot({ path: `/tmp/pundira-pengaturan-${nama}-penuh.png`, fullPage: true });
      // The frame: a fixed menu column on wide screens, a wrapping row on phones.
      const arah = await page.evaluate(() => getComputedStyle(document.querySelector('.shell')).flexDirection);
      assert.equal(arah, nama === 'hp' ? 'column' : 'row');
      await ctx.close();
    }
  } finally {
    await srv.stop();
  }
});

test('a cashier signing in after the admin lands on a page of their own; the admin pages fit a phone', async () => {
  const srv = await startServer({ faketime: WAKTU });
  const { ctx, page, admin } = await sekolahSiap(browser, srv);
  try {
    await admin.post('/api/settings', {
      settings: { nama: 'SD Contoh' },
      classes: [{ id: 0, nama: 'Kelas 7', spp: 100000 }, { id: 0, nama: 'Kelas 8', spp: 100000 }, { id: 0, nama: 'Kelas 9', spp: 100000 }],
      fees: [{ id: 0, nama: 'Uang gedung', tarif: 500000 }],
    });
    assert.equal((await admin.post('/api/user', { id: 0, nama: 'Pak Kasir', username: 'kasir', password: 'kasir12345', role: 'petugas', aktif: true })).status, 200);
    await page.reload();
    await page.click('nav [data-go="pengaturan"]');
    await page.locator('#tb-kelas').waitFor();
    // One plus on the add buttons: the icon.
    for (const act of ['add-kelas', 'add-fee']) {
      const b = page.locator(`button[data-act="${act}"]`);
      assert.doesNotMatch(await b.textContent(), /\+/);
      assert.equal(await b.locator('.ic').count(), 1);
    }
    // The classes about to go are named in one sentence, not torn into columns.
    await page.locator('#tb-kelas tbody tr').nth(2).locator('button[data-act="del-row"]').click();
    await page.click('button[data-act="set-simpan"]');
    await page.locator('dialog[open] .pita.merah').waitFor();
    assert.equal(await page.$eval('dialog .pita.merah', (el) => el.children.length), 1);
    assert.match(await page.textContent('dialog .pita.merah > span'), /^Kelas berikut akan dihapus: Kelas 9\. Kelas yang masih dipakai/);
    await page.click('dialog #ya-batal');

    await page.click('a[data-act="keluar"]');
    await masuk(page, 'kasir', 'kasir12345');
    await page.locator('nav [data-go="dashboard"].on').waitFor();
    assert.doesNotMatch(await page.textContent('main'), /hanya untuk admin/);
    assert.equal(new URL(page.url()).hash, '#dashboard');
    await ctx.close();

    // The sign-in cover splits the width 1.15 : 1.
    const k = await bukaKlien(browser, srv, { viewport: DESKTOP });
    await k.page.locator('#l-user').waitFor();
    const [gbr, isi] = await k.page.$$eval('.sampul > *', (l) => l.map((e) => e.getBoundingClientRect().width));
    assert.ok(Math.abs(gbr / isi - 1.15) < 0.005, `cover ${gbr} : ${isi}`);
    await k.ctx.close();

    // On a phone every button and column of the settings tables is on screen.
    const hp = await bukaKlien(browser, srv, { viewport: PHONE });
    await masuk(hp.page, 'admin', 'rahasia123');
    await goHalaman(hp.page, 'pengaturan');
    await hp.page.locator('#kartu-pengguna').waitFor();
    const diLuar = (sel) => hp.page.$$eval(sel, (l) => l.filter((e) => {
      const r = e.getBoundingClientRect();
      return r.width > 0 && (r.right > window.innerWidth || r.left < 0);
    }).length);
    assert.equal(await diLuar('#tb-kelas button, #tb-kelas input, #tb-fee button'), 0);
    assert.equal(await diLuar('#kartu-pengguna td'), 0);
    await hp.page.locator('#tb-kelas tbody tr').first().locator('.k-spp').fill('300000');
    await hp.page.click('button[data-act="set-simpan"]');
    await hp.page.locator('dialog[open] table.ringkas').waitFor();
    assert.equal(await diLuar('dialog table.ringkas td'), 0);
    assert.match(await hp.page.textContent('dialog table.ringkas'), /Siswa terdampak/);
    await hp.page.screenshot({ path: '/tmp/pundira-tarif-hp.png' });
    await hp.ctx.close();
  } finally {
    await srv.stop();
  }
});
