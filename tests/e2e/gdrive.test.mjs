// The Drive backup in a real browser against the real binary and the fake Google
// service: connecting through the consent redirect, the menu indicator, the schedule,
// backing up, the history and a restore confirmed by a typed word, the conflict
// review that opens by itself once, continuing and disconnecting, what a cashier
// sees, the notice on a LAN address and the warning band of stale backups.
import { hostname } from 'node:os';
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import {
  launch, bukaKlien, masuk, startServer, setupSchool, tempDir, tungguToast, lupakanToast, goHalaman, CHROMIUM, DESKTOP, PHONE,
} from './lib.mjs';
import { startFakeGoogle } from '../fakes/google.mjs';

const FOLDER = 'Cadangan Aplikasi Pundira';
const FOLDER_MIME = 'application/vnd.google-apps.folder';
const SHOTS = process.env.PUNDIRA_SHOTS || '';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

async function ok(p) {
  const r = await p;
  assert.equal(r.status, 200, JSON.stringify(r.body));
  return r.body;
}

// A school (one class, the named students) on a server talking to a fresh fake Google,
// with its installation id in a folder of its own.
async function sekolahDrive(murid = []) {
  const g = await startFakeGoogle();
  const cfg = tempDir('pundira-cfg-');
  const srv = await startServer({ env: { XDG_CONFIG_HOME: cfg, ...g.env } });
  const admin = await setupSchool(srv);
  await ok(admin.post('/api/settings', { settings: { nama: 'SD Contoh' }, classes: [{ id: 0, nama: '1A', spp: 100000 }] }));
  const kelasId = (await ok(admin.get('/api/state?pay=0'))).classes[0].id;
  let nis = 100;
  const tambah = (nama) => ok(admin.post('/api/student', { nis: String(++nis), nama, kelasId, mulai: 1 }));
  for (const n of murid) await tambah(n);
  return {
    g, srv, admin, tambah,
    lokal: `http://localhost:${srv.port}/`,
    async selesai() { await srv.stop(); await g.stop(); rmSync(cfg, { recursive: true, force: true }); },
  };
}

// The client opened on the main computer's own address, signed in.
async function klienLokal(s, username = 'admin', password = 'rahasia123', viewport) {
  const k = await bukaKlien(browser, s.srv, { path: null, ...(viewport ? { viewport } : {}) });
  await k.page.goto(s.lokal);
  await masuk(k.page, username, password);
  return k;
}

const chip = (page) => page.locator('#gdChip .gdc');
const kartu = (page) => page.locator('#gdBox .card');
const dialog = (page) => page.locator('dialog[open]');
const jedaKonfig = (s) => JSON.parse(readFileSync(join(s.srv.dataDir, 'gdrive.json'), 'utf8')).jeda;

// The admin presses the connect button; the fake's consent sends the browser back to
// the callback, whose page returns to the application on its own.
async function hubungkan(page, s) {
  await goHalaman(page, 'pengaturan');
  await kartu(page).locator('[data-act="gd-login"]', { hasText: 'Hubungkan Google Drive' }).click();
  await page.waitForURL(/\/oauth\/google\?/);
  assert.match(await page.textContent('body'), /✓ Google Drive terhubung\s*sekolah@example\.com/);
  await page.waitForURL(s.lokal);
  await page.locator('nav .who').waitFor();
}

async function foto(page, nama, el) {
  if (!SHOTS) return;
  const path = join(SHOTS, nama + '.png');
  if (el) await el.screenshot({ path });
  else await page.screenshot({ path, fullPage: false });
}

test('connect, the indicator, schedule, back up now, history and a restore confirmed by a typed word', async () => {
  const s = await sekolahDrive(['Ani']);
  const { ctx, page, galat, dialogBrowser } = await klienLokal(s);
  try {
    await chip(page).filter({ hasText: 'Google Drive belum terhubung' }).waitFor();
    assert.equal(await chip(page).getAttribute('class'), 'gdc warn');
    await chip(page).locator('a', { hasText: 'Hubungkan' }).click();
    await kartu(page).waitFor();
    assert.match(await kartu(page).textContent(), /Belum terhubung.*centang izin Google Drive/s);
    assert.equal(await kartu(page).locator('[data-act="gd-now"], [data-act="gd-putus"], [data-act="gd-riwayat"]').count(), 0);
    await foto(page, 'kartu-belum-desktop', kartu(page));

    await hubungkan(page, s);
    await chip(page).filter({ hasText: /Tercadang baru saja/ }).waitFor({ timeout: 15000 });
    assert.equal(await chip(page).getAttribute('class'), 'gdc ok');
    assert.match(await chip(page).getAttribute('title'), /^Google Drive: sekolah@example\.com\nFolder: Cadangan Aplikasi Pundira\nCadangan terakhir: \d\d \w+ \d{4}/);
    assert.equal(s.g.backups().length, 1);
    const pertama = Buffer.from(s.g.backups()[0].content);
    await foto(page, 'menu-desktop');

    // The schedule: stored, and the explanation follows it.
    await goHalaman(page, 'pengaturan');
    await kartu(page).filter({ hasText: 'Terhubung: sekolah@example.com' }).waitFor();
    assert.match(await kartu(page).textContent(), /sekitar 20 detik setelah ada perubahan, dan dicoba ulang bila internet putus\./);
    assert.match(await kartu(page).textContent(), new RegExp(`Folder di Google Drive: ${FOLDER}`));
    await lupakanToast(page);
    await page.selectOption('#gdJeda', 'manual');
    await tungguToast(page, 'Jeda cadangan disimpan');
    assert.equal(jedaKonfig(s), 'manual');
    assert.match(await kartu(page).textContent(), /Google Drive milik Anda hanya saat tombol Cadangkan sekarang ditekan\. Satu file/);
    await foto(page, 'kartu-terhubung-desktop', kartu(page));

    // A change shows as not yet backed up; "Cadangkan sekarang" sends it.
    await s.tambah('Budi');
    await page.evaluate(async () => (await import('/pages/gdrive.js')).gdRefresh());
    await chip(page).filter({ hasText: 'Ada perubahan belum dicadangkan' }).waitFor();
    assert.match(await chip(page).textContent(), /mode manual · terakhir baru saja/);
    await kartu(page).locator('.tag', { hasText: 'ada perubahan belum dicadangkan' }).waitFor();
    const kirim = s.g.callsOf('uploadPut').length;
    await kartu(page).locator('[data-act="gd-now"]', { hasText: 'Cadangkan sekarang' }).click();
    await tungguToast(page, 'Cadangan terkirim ke Google Drive');
    assert.equal(s.g.callsOf('uploadPut').length, kirim + 1);
    await chip(page).filter({ hasText: 'Tercadang' }).waitFor();

    // Another computer's backup (the package of the first backup, one student).
    s.g.addFile({
      name: 'Pundira-cadangan-2025-01-02-0badc0de-a1b2c3.zip', parents: [s.g.folderId()], content: pertama,
      appProperties: { id: '0badc0de', inst: 'a1b2c3', rev: '5', diubah: '2025-01-02T09:30:00+07:00', pc: 'PC-<TU>', n: '1' },
    });
    await kartu(page).locator('[data-act="gd-riwayat"]').click();
    await dialog(page).locator('.dh', { hasText: 'Riwayat cadangan di Google Drive' }).waitFor();
    await dialog(page).locator('tbody tr').nth(1).waitFor();
    const baris = await dialog(page).locator('tbody tr').evaluateAll((l) => l.map((tr) => [...tr.cells].map((td) => td.textContent.trim())));
    assert.equal(baris.length, 2);
    assert.deepEqual(baris[1].slice(1), ['PC-<TU>', '1', `${Math.max(1, Math.round(pertama.length / 1024))} KB`, 'data lain', 'Pulihkan']);
    assert.deepEqual(baris[0].slice(2, 5), ['2', baris[0][3], 'data komputer ini']);
    assert.match(await dialog(page).textContent(), /Data komputer ini: 2 siswa aktif, terakhir diubah \d\d \w+ \d{4}/);
    await foto(page, 'riwayat-desktop', dialog(page));

    // The restore asks for the word: a wrong one leaves the button disabled, and
    // cancelling changes nothing.
    const data = readFileSync(join(s.srv.dataDir, 'data.json'), 'utf8');
    await dialog(page).locator('tbody tr', { hasText: 'PC-<TU>' }).locator('[data-act="gd-pulih"]').click();
    await dialog(page).locator('.dh', { hasText: 'Pulihkan dari Google Drive' }).waitFor();
    assert.match(await dialog(page).textContent(),
      /Pulihkan cadangan dari PC-<TU> \(02 Jan 2025, \d\d\.30, 1 siswa aktif\) ke komputer ini\?Semua data di komputer ini sekarang akan DIGANTI\./);
    await page.fill('#ya-ketik', 'pulih');
    assert.ok(await page.locator('#ya-ok').isDisabled());
    await foto(page, 'pulihkan-desktop', dialog(page));
    await page.click('#ya-batal');
    assert.equal(await dialog(page).count(), 0);
    assert.equal(s.g.callsOf('download').length, 0);
    assert.equal(readFileSync(join(s.srv.dataDir, 'data.json'), 'utf8'), data);

    await kartu(page).locator('[data-act="gd-riwayat"]').click();
    await dialog(page).locator('tbody tr', { hasText: 'PC-<TU>' }).locator('[data-act="gd-pulih"]').click();
    await page.fill('#ya-ketik', ' pulihkan ');
    await page.click('#ya-ok');
    await dialog(page).locator('.dh', { hasText: 'Data dipulihkan' }).waitFor();
    // The one who restored goes on under the account in the restored file, and is told so.
    assert.match(await dialog(page).textContent(),
      /Data SD Contoh \(1 siswa aktif\) berhasil dipulihkan dari Google Drive\.Anda tetap masuk dengan akun Anda dari cadangan\. Pengguna lain perlu masuk lagi/);
    assert.equal(s.g.callsOf('download').length, 1);
    await dialog(page).locator('[data-act="gd-masuk"]', { hasText: 'Lanjutkan' }).click();
    await chip(page).filter({ hasText: 'Ada perubahan belum dicadangkan' }).waitFor();
    assert.deepEqual(await page.evaluate(async () => (await import('/lib/data.js')).S.students.map((x) => x.nama)), ['Ani']);

    // "Uji pemulihan": the newest backup of this computer is downloaded and checked in
    // the background; the card shows the proof, or in red what failed.
    await goHalaman(page, 'pengaturan');
    const sebelumUji = readFileSync(join(s.srv.dataDir, 'data.json'), 'utf8');
    await kartu(page).locator('[data-act="gd-uji"]', { hasText: 'Uji pemulihan' }).click();
    await tungguToast(page, 'Uji pemulihan berjalan; hasilnya tampil di kartu ini');
    await kartu(page).locator('.gd-uji.ok').waitFor({ timeout: 20000 });
    const [th, bl, tg] = JSON.parse(readFileSync(join(s.srv.dataDir, 'gdrive.json'), 'utf8')).uji.waktu.slice(0, 10).split('-');
    const BL = ['Jan', 'Feb', 'Mar', 'Apr', 'Mei', 'Jun', 'Jul', 'Agu', 'Sep', 'Okt', 'Nov', 'Des'];
    assert.equal(await kartu(page).locator('.gd-uji').textContent(), `✓ Cadangan terakhir diuji bisa dipulihkan · ${+tg} ${BL[bl - 1]} ${th}`);
    await foto(page, 'kartu-uji-desktop', kartu(page));
    const sendiri = s.g.backups().find((f) => f.appProperties.inst !== 'a1b2c3');
    sendiri.content = sendiri.content.subarray(0, 100);
    await kartu(page).locator('[data-act="gd-uji"]').click();
    await kartu(page).locator('.gd-uji.red').waitFor({ timeout: 20000 });
    assert.match(await kartu(page).locator('.gd-uji').textContent(), /^⚠ Uji pemulihan gagal · \d+ \w{3} \d{4}: File cadangan rusak \(bukan zip\)\.$/);
    assert.equal(readFileSync(join(s.srv.dataDir, 'data.json'), 'utf8'), sebelumUji);
    await foto(page, 'kartu-uji-gagal-desktop', kartu(page));
    if (SHOTS) {
      await page.setViewportSize({ width: 390, height: 844 });
      await foto(page, 'kartu-uji-gagal-telepon', kartu(page));
    }

    assert.deepEqual(galat, []);
    assert.deepEqual(dialogBrowser, []);
  } finally {
    await ctx.close();
    await s.selesai();
  }
});

test('a conflict opens its review once, a cashier only sees it, "Lanjutkan" resumes, and disconnecting', async () => {
  const s = await sekolahDrive(['Ani']);
  const folder = s.g.addFile({ name: FOLDER, mimeType: FOLDER_MIME });
  s.g.addFile({
    name: 'Pundira-cadangan-2099-01-01-ffffffff-abcdef.zip', parents: [folder],
    appProperties: { id: 'ffffffff', inst: 'abcdef', rev: '40', diubah: '2099-01-01T08:00:00+07:00', pc: 'TU-LAMA', n: '250' },
  });
  await ok(s.admin.post('/api/user', { id: 0, nama: 'Bu Kasir', username: 'kasir', role: 'petugas', aktif: true, password: 'kasir12345' }));
  const { ctx, page, galat, dialogBrowser } = await klienLokal(s);
  const kasir = await klienLokal(s, 'kasir', 'kasir12345', PHONE);
  try {
    await hubungkan(page, s);
    // The first backup is held: the review opens by itself.
    await dialog(page).locator('.dh', { hasText: 'Ditemukan cadangan di Google Drive' }).waitFor({ timeout: 15000 });
    const teks = await dialog(page).textContent();
    assert.match(teks, /Di Google Drive akun sekolah@example\.com sudah ada cadangan\./);
    assert.match(teks, /Cadangan dari TU-LAMA di Drive tidak dihapus\./);
    const banding = await dialog(page).locator('.gd-banding tbody tr').evaluateAll((l) => l.map((tr) => [...tr.cells].map((td) => td.textContent)));
    assert.deepEqual(banding.map((r) => r[0]), ['Komputer', 'Terakhir diubah', 'Siswa aktif', 'Kode data']);
    assert.deepEqual(banding[2].slice(1), ['1', '250']);
    assert.equal(banding[3][2], 'ffffffff · rev 40');
    assert.equal(await dialog(page).locator('.gd-banding td.cy').count(), 2, 'the newer time and the larger count stand out');
    await foto(page, 'konflik-desktop', dialog(page));
    assert.equal(await chip(page).getAttribute('class'), 'gdc err');
    assert.match(await chip(page).textContent(), /Ada cadangan di Drive\s*cadangan ditahan\s*Tinjau/);
    await dialog(page).locator('[data-act="tutup"]').click();

    // Closed, it stays closed through redraws and refreshes until the page is loaded again.
    await goHalaman(page, 'pengaturan');
    await page.evaluate(async () => (await import('/pages/gdrive.js')).gdRefresh());
    await page.waitForTimeout(600);
    assert.equal(await dialog(page).count(), 0);
    assert.match(await kartu(page).textContent(), /Cadangan otomatis ditahan\. Di Google Drive sudah ada cadangan \(TU-LAMA, 01 Jan 2099, \d\d\.00\)\. Tinjau dan pilih/);
    assert.equal(await kartu(page).locator('[data-act="gd-now"]').count(), 0, 'no backup now while held');
    await page.setViewportSize(PHONE);
    await page.reload();
    await dialog(page).locator('.dh', { hasText: 'Ditemukan cadangan di Google Drive' }).waitFor();
    await foto(page, 'konflik-phone', dialog(page));
    await dialog(page).locator('[data-act="tutup"]').click();
    await page.setViewportSize(DESKTOP);

    // The cashier sees the held state, without the review.
    await kasir.page.evaluate(async () => (await import('/pages/gdrive.js')).gdRefresh());
    await chip(kasir.page).filter({ hasText: 'Ada cadangan di Drive' }).waitFor();
    assert.equal(await chip(kasir.page).locator('button').count(), 0);
    await kasir.page.waitForTimeout(400);
    assert.equal(await dialog(kasir.page).count(), 0);
    await foto(kasir.page, 'kasir-phone');

    // "Tinjau" from the indicator, then continue this computer's backups.
    await chip(page).locator('[data-act="gd-konflik"]').click();
    await dialog(page).locator('[data-act="gd-lanjut"]').click();
    await tungguToast(page, 'Cadangan komputer ini dilanjutkan');
    assert.equal(await dialog(page).count(), 0);
    await chip(page).filter({ hasText: 'Tercadang baru saja' }).waitFor();
    assert.equal(s.g.backups().length, 2, 'the other computer\'s backup stays');
    await goHalaman(page, 'pengaturan');
    await kartu(page).locator('[data-act="gd-now"]').waitFor();

    // Disconnecting asks first; "Batal" keeps the connection.
    await kartu(page).locator('[data-act="gd-putus"]').click();
    await dialog(page).locator('.dh', { hasText: 'Putuskan Google Drive?' }).waitFor();
    await page.click('#ya-batal');
    assert.equal((await ok(s.admin.get('/api/gdrive/status'))).terhubung, true);
    await kartu(page).locator('[data-act="gd-putus"]').click();
    await page.click('#ya-ok');
    await tungguToast(page, 'Google Drive diputus');
    await chip(page).filter({ hasText: 'Google Drive belum terhubung' }).waitFor();
    await kartu(page).filter({ hasText: 'Belum terhubung' }).waitFor();
    assert.equal((await ok(s.admin.get('/api/gdrive/status'))).terhubung, false);

    assert.deepEqual([...galat, ...kasir.galat], []);
    assert.deepEqual([...dialogBrowser, ...kasir.dialogBrowser], []);
  } finally {
    await kasir.ctx.close();
    await ctx.close();
    await s.selesai();
  }
});

test('on a LAN address the card asks for the main computer, and the band of stale backups comes and goes', async () => {
  const s = await sekolahDrive();
  s.g.fail('uploadStart', 500, { error: { code: 500, message: 'Backend Error' } }, 100);
  const lokal = await klienLokal(s);
  // Another device reaches the main computer by its name on the school's network (a
  // name the server answers to: the computer's own, with .local).
  const nama = `${hostname().toLowerCase()}.local`;
  const lan = await chromium.launch({
    executablePath: CHROMIUM, headless: true,
    args: ['--no-sandbox', '--disable-gpu', `--host-resolver-rules=MAP ${nama} 127.0.0.1`],
  });
  try {
    await hubungkan(lokal.page, s);
    await lokal.page.evaluate(async () => (await import('/pages/gdrive.js')).gdRefresh());
    await chip(lokal.page).filter({ hasText: 'Cadangan gagal' }).waitFor({ timeout: 15000 });

    const ctx = await lan.newContext({ viewport: PHONE, locale: 'id-ID' });
    const page = await ctx.newPage();
    const galat = [];
    page.on('pageerror', (e) => galat.push(e.message));
    page.on('dialog', (d) => { galat.push('dialog: ' + d.message()); d.dismiss().catch(() => {}); });
    await page.goto(`http://${nama}:${s.srv.port}/`);
    await masuk(page, 'admin', 'rahasia123');

    const pita = page.locator('#pitaCadangan');
    await pita.waitFor();
    assert.match(await pita.textContent(),
      /^Pencadangan ke Google Drive belum pernah berhasil sama sekali\. Data di komputer ini masih utuh, tetapi saat ini belum ada salinan di luar komputer\..*Buka Pengaturan → Cadangan Google Drive untuk melihat sebabnya\. Buka Pengaturan$/s);
    await pita.locator('a', { hasText: 'Buka Pengaturan' }).click();
    await kartu(page).waitFor();
    assert.equal(await page.locator('#pitaCadangan a').count(), 0, 'no link to the page already open');
    assert.equal(await kartu(page).locator('[data-act="gd-login"]').count(), 0);
    assert.equal(await kartu(page).locator('.tag.y.gd-lan').textContent(),
      `Buka aplikasi di komputer utama (http://localhost:${s.srv.port}) untuk menghubungkan akun Google`);
    assert.match(await kartu(page).locator('.gd-st.err').textContent(), /Cadangan terakhir: belum ada.*⚠ /s);
    await foto(page, 'kartu-lan-phone', kartu(page));

    // A failing backup says why in the red band; a successful one takes the stale band away at once.
    await kartu(page).locator('[data-act="gd-now"]').click();
    await page.locator('#pitaGalat', { hasText: /^Cadangan gagal: .*HTTP 500.*Backend Error/ }).waitFor();
    await page.click('[data-act="tutup-galat"]');
    s.g.clearFailures();
    await kartu(page).locator('[data-act="gd-now"]').click();
    await tungguToast(page, 'Cadangan terkirim ke Google Drive');
    await pita.waitFor({ state: 'detached' });
    await chip(page).filter({ hasText: 'Tercadang baru saja' }).waitFor();
    await foto(page, 'kartu-ok-phone', kartu(page));

    // The history works from any device; on a phone its rows are cards.
    await kartu(page).locator('[data-act="gd-riwayat"]').click();
    const kartuBaris = dialog(page).locator('table.resp tbody tr');
    await kartuBaris.first().waitFor();
    assert.equal(await kartuBaris.count(), 1);
    await foto(page, 'riwayat-phone', dialog(page));
    await kartuBaris.first().locator('[data-act="gd-pulih"]').click();
    await page.locator('#ya-ketik').waitFor();
    await foto(page, 'pulihkan-phone', dialog(page));
    await page.click('#ya-batal');
    assert.deepEqual([...galat, ...lokal.galat, ...lokal.dialogBrowser], []);
    await ctx.close();
  } finally {
    await lan.close();
    await lokal.ctx.close();
    await s.selesai();
  }
});
