// The installer (dist/pundira-setup.exe) under Wine, silent as a deployment script would
// run it: what it puts in place, the installed program serving, an upgrade over a copy
// that is serving payments, and the uninstaller keeping, then removing, the data.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { readFileSync, readdirSync, existsSync, lstatSync, rmSync, mkdirSync, appendFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { startServer, Client, setupSchool, EXE } from '../http/lib.mjs';

const SETUP = process.env.PUNDIRA_SETUP;
assert.ok(SETUP && EXE, 'PUNDIRA_SETUP and PUNDIRA_EXE name the installer and the program');
const WINE = process.env.WINE || '/usr/lib/wine/wine64';
const VERSI = /kVersi = "([^"]+)"/.exec(readFileSync(new URL('../../base/version.h', import.meta.url), 'utf8'))[1];
const KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pundira';
const ASKED = 'Pundira diminta berhenti (pemasangan atau penghapusan program). Menunggu permintaan yang sedang berjalan...';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const now = new Date();
const pad = (n) => String(n).padStart(2, '0');
const TODAY = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
const Y = now.getMonth() >= 6 ? now.getFullYear() : now.getFullYear() - 1;

// The prefix's user and the places Windows gives them.
const users = join(process.env.WINEPREFIX, 'drive_c', 'users');
const user = readdirSync(users).find((u) => u !== 'Public');
const home = join(users, user);
const winHome = `C:\\users\\${user}`;
const inst = join(home, 'AppData', 'Local', 'Programs', 'Pundira');
const winInst = `${winHome}\\AppData\\Local\\Programs\\Pundira`;
const menu = join(home, 'AppData', 'Roaming', 'Microsoft', 'Windows', 'Start Menu', 'Programs');
// Windows names the folder "Startup", Wine "StartUp"; Windows does not mind the case.
const startupDir = () => join(menu, readdirSync(menu).find((n) => n.toLowerCase() === 'startup') || 'Startup');
const shortcuts = {
  menu: join(menu, 'Pundira.lnk'),
  get startup() { return join(startupDir(), 'Pundira.lnk'); },
  desktop: join(home, 'Desktop', 'Pundira.lnk'),
};
const dataDir = join(inst, 'data');

// Runs a Windows program to its end; the installer's own exit status.
function wine(args) {
  const r = spawnSync(WINE, args, { encoding: 'utf8', timeout: 120000 });
  return { code: r.status, out: r.stdout };
}
function wineAsync(args) {
  const child = spawn(WINE, args, { stdio: 'ignore' });
  return new Promise((res) => child.on('exit', (code) => res(code)));
}

// The uninstall key's values, or null when there is no key.
function uninstallKey() {
  const r = wine(['reg', 'query', KEY]);
  if (r.code !== 0) return null;
  const out = {};
  for (const m of r.out.matchAll(/^\s+(\S+)\s+(REG_SZ|REG_DWORD)\s+(.*?)\s*$/gm)) out[m[1]] = m[3];
  return out;
}

// A shortcut's target, as the .lnk file carries it (UTF-16).
const lnkNames = (p) => readFileSync(p).toString('utf16le').includes(`${winInst}\\pundira.exe`);

// The data folder's files and their bytes, but the instance lock, which the running
// copy rewrites.
function snapshot(dir) {
  const out = {};
  const walk = (d, rel) => {
    for (const e of readdirSync(d, { withFileTypes: true })) {
      if (e.name.startsWith('.lock')) continue;
      if (e.isDirectory()) walk(join(d, e.name), rel + e.name + '/');
      else out[rel + e.name] = readFileSync(join(d, e.name)).toString('base64');
    }
  };
  walk(dir, '');
  return out;
}

// The installed program on its own default data folder (data beside it).
const startInstalled = (port) =>
  startServer({ exe: `${winInst}\\pundira.exe`, dataDir, defaultData: true, port });

async function until(pred, ms, what) {
  const end = Date.now() + ms;
  while (!pred()) {
    if (Date.now() > end) throw new Error('timed out: ' + what);
    await sleep(200);
  }
}

test('the silent install, the installed program, an upgrade over a serving copy and the uninstaller', async () => {
  // Wine links the desktop to the machine's own; the test keeps to its prefix.
  const desk = join(home, 'Desktop');
  if (existsSync(desk) && lstatSync(desk).isSymbolicLink()) { rmSync(desk); mkdirSync(desk); }

  // ---- the silent install: program, shortcuts, Apps & features ----
  let t0 = Date.now();
  assert.equal(wine([SETUP, '/S']).code, 0);
  console.log(`silent install: ${Date.now() - t0} ms`);
  assert.deepEqual(readFileSync(join(inst, 'pundira.exe')), readFileSync(EXE));
  assert.ok(existsSync(join(inst, 'hapus-pundira.exe')));
  for (const [name, p] of Object.entries(shortcuts)) assert.ok(existsSync(p) && lnkNames(p), name + ' shortcut');
  const key = uninstallKey();
  assert.deepEqual(
    [key.DisplayName, key.DisplayVersion, key.Publisher, key.InstallLocation, key.UninstallString, key.QuietUninstallString, key.NoModify],
    ['Pundira', VERSI, 'Proyek Pundira', winInst, `"${winInst}\\hapus-pundira.exe"`, `"${winInst}\\hapus-pundira.exe" /S`, '0x1']);
  assert.ok(Number(key.EstimatedSize) > 1000, 'the size in KB: ' + key.EstimatedSize);
  assert.ok(!existsSync(dataDir), 'the installer makes no data');

  // ---- the installed program serves: set-up, sign-in, a payment ----
  // Marked as an older build, to see the upgrade replace it.
  appendFileSync(join(inst, 'pundira.exe'), Buffer.alloc(16));
  let srv = await startInstalled();
  const admin = await setupSchool(srv, { ta: `${Y}/${Y + 1}`, taStart: `${Y}-07` });
  let r = await admin.post('/api/settings', { settings: { nama: 'SD Contoh' }, classes: [{ id: 0, nama: '1A', spp: 100000 }] });
  assert.equal(r.status, 200, JSON.stringify(r.body));
  const kelasId = (await admin.get('/api/state')).body.classes[0].id;
  const studentId = (await admin.post('/api/student', { nis: '001', nama: 'Adi', kelasId, mulai: 1 })).body.id;
  await admin.post('/api/user', { id: 0, nama: 'Pak Kasir', username: 'kasir', password: 'kasir-rahasia', role: 'petugas', aktif: true });
  const kasir = new Client(srv.url);
  assert.equal((await kasir.post('/api/login', { username: 'kasir', password: 'kasir-rahasia' })).status, 200);
  let n = 0;
  const pay = () => kasir.post('/api/payment', { studentId, tgl: TODAY, metode: '', catatan: '', idem: `p-${++n}`,
    items: [{ jenis: 'spp', bulan: 1 + Math.floor(n / 90), jumlah: 1000 }] });
  r = await pay();
  assert.equal(r.status, 200, JSON.stringify(r.body));
  assert.ok(existsSync(join(dataDir, 'data.json')), 'the data folder beside the program');

  // ---- the upgrade over the serving copy, a cashier taking payments meanwhile ----
  const answered = [r.body.no];
  let paying = true;
  const cashier = (async () => {
    while (paying) {
      let a;
      try { a = await pay(); } catch { break; }  // the copy has gone
      assert.equal(a.status, 200, JSON.stringify(a.body));
      answered.push(a.body.no);
    }
  })();
  let atExit;
  srv.exit.then(() => { atExit = snapshot(dataDir); });
  t0 = Date.now();
  assert.equal(await wineAsync([SETUP, '/S']), 0);
  console.log(`upgrade over a running copy: ${Date.now() - t0} ms`);
  paying = false;
  await cashier;
  assert.equal(await srv.exit, 0, 'the copy finished on its own');
  assert.ok(srv.output().replaceAll('\r\n', '\n').includes('\n' + ASKED + '\n'), srv.output());
  assert.deepEqual(readFileSync(join(inst, 'pundira.exe')), readFileSync(EXE), 'the program was replaced');
  assert.deepEqual(snapshot(dataDir), atExit, 'the data folder as the copy left it, byte for byte');
  const stored = JSON.parse(readFileSync(join(dataDir, 'data.json'), 'utf8')).payments.map((p) => p.no);
  assert.ok(answered.length > 1, 'payments were answered while the installer ran: ' + answered.length);
  console.log(`payments answered ${answered.length}, saved ${stored.length}`);
  assert.deepEqual(stored.slice(0, answered.length), answered, 'every answered payment was saved');
  assert.ok(stored.length <= answered.length + 1, 'at most the one in flight was saved unanswered');

  // ---- the new program serves the kept data; the uninstaller stops it, keeps the data ----
  srv = await startInstalled();
  const again = new Client(srv.url);
  assert.equal((await again.post('/api/login', { username: 'kasir', password: 'kasir-rahasia' })).status, 200);
  assert.equal((await again.get('/api/state')).body.payments.length, stored.length);
  await sleep(500);
  const before = snapshot(dataDir);
  assert.equal(wine([join(inst, 'hapus-pundira.exe'), '/S']).code, 0);
  // The uninstaller works from a copy of itself in the temporary folder.
  await until(() => !existsSync(join(inst, 'hapus-pundira.exe')) && !existsSync(join(inst, 'pundira.exe')), 60000, 'uninstall');
  assert.equal(await srv.exit, 0);
  assert.ok(srv.output().includes(ASKED));
  for (const [name, p] of Object.entries(shortcuts)) assert.ok(!existsSync(p), name + ' shortcut removed');
  await until(() => uninstallKey() === null, 20000, 'the uninstall key removed');
  assert.deepEqual(snapshot(dataDir), before, 'the data folder is kept as it was');
  assert.deepEqual(readdirSync(inst), ['data']);

  // ---- installed again without the optional shortcuts: the data is there; removed with the data ----
  assert.equal(wine([SETUP, '/S', '/TANPADESKTOP', '/TANPAOTOMATIS']).code, 0);
  assert.deepEqual([existsSync(shortcuts.menu), existsSync(shortcuts.desktop), existsSync(shortcuts.startup)], [true, false, false]);
  srv = await startInstalled();
  assert.equal((await new Client(srv.url).post('/api/login', { username: 'admin', password: 'rahasia123' })).status, 200);
  await srv.stop({ keepData: true });
  assert.equal(wine([join(inst, 'hapus-pundira.exe'), '/S', '/HAPUSDATA']).code, 0);
  await until(() => !existsSync(inst), 60000, 'the program folder and its data removed');
  assert.ok(!existsSync(shortcuts.menu));
});

test('-selesai without a running copy says so and succeeds', () => {
  const r = spawnSync(WINE, [EXE, '-selesai'], { encoding: 'utf8', timeout: 60000 });
  assert.equal(r.status, 0, r.stderr);
  assert.match(r.stdout, /^Tidak ada Pundira yang sedang berjalan dari Z:\\.*\\pundira\.exe\.\r\n$/);
  assert.ok(statSync(EXE).size > 0);
});
