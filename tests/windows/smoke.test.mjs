// The Windows build (dist/pundira.exe) under Wine, over real HTTP with the same
// helpers as the Linux tests: start-up and port fallback, set-up and sign-in, a
// payment and its receipt, a refused payment rolled back, backup copies, a restart,
// the instance lock, a Drive backup to the fake Google service, and one data folder
// used in turn by the Linux build and the .exe. Wine stands in for Windows here.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, rmSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import net from 'node:net';
import { startServer, Client, setupSchool, tempDir, freePort, winPath, EXE } from '../http/lib.mjs';
import { school, dataDirWith, signIn, ADI } from '../http/fees-fixture.mjs';
import { startFakeGoogle } from '../fakes/google.mjs';

assert.ok(EXE, 'PUNDIRA_EXE names the .exe');

// Today's local date and the school year it falls in (July to June).
const now = new Date();
const pad = (n) => String(n).padStart(2, '0');
const TODAY = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
const Y = now.getMonth() >= 6 ? now.getFullYear() : now.getFullYear() - 1;
const TA = `${Y}/${Y + 1}`;
const KODE = `${String(Y).slice(2)}${String(Y + 1).slice(2)}`;

function fixture() {
  const s = school();
  s.settings.ta = TA;
  s.settings.taStart = `${Y}-07`;
  return s;
}

const spp = (bulan, jumlah) => ({ jenis: 'spp', bulan, jumlah });
const pay = (c, items, more = {}) =>
  c.post('/api/payment', { studentId: ADI, tgl: TODAY, metode: '', catatan: '', items, ...more });
const data = (dir) => readFileSync(join(dir, 'data.json'));
// The console's lines end in CR LF on Windows.
const lines = (srv) => srv.output().replaceAll('\r\n', '\n');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Waits until url answers /api/alamat (the port the lib waits on may be the busy one).
async function answers(url, ms = 60000) {
  const end = Date.now() + ms;
  for (;;) {
    try {
      if ((await fetch(url + '/api/alamat', { signal: AbortSignal.timeout(2000) })).ok) return;
    } catch {}
    if (Date.now() > end) throw new Error('no answer from ' + url);
    await sleep(100);
  }
}

// The Linux build gets an installation folder of its own; the .exe uses %APPDATA% of
// the Wine prefix's user (Wine sets APPDATA itself, as Windows does).
async function start(opts = {}) {
  const windows = opts.windows ?? true;
  if (windows) return startServer(opts);
  const cfg = tempDir('pundira-cfg-');
  const srv = await startServer({ ...opts, env: { XDG_CONFIG_HOME: cfg, ...(opts.env || {}) } });
  const stop = srv.stop;
  srv.stop = async (o) => { await stop(o); rmSync(cfg, { recursive: true, force: true }); };
  return srv;
}

function instalasi() {
  const users = join(process.env.WINEPREFIX, 'drive_c', 'users');
  for (const u of readdirSync(users)) {
    const p = join(users, u, 'AppData', 'Roaming', 'AplikasiPundira', 'instalasi.json');
    if (existsSync(p)) return JSON.parse(readFileSync(p, 'utf8'));
  }
  return null;
}

test('start-up: the banner, the next port when one is busy, set-up and sign-in', async () => {
  const busy = net.createServer();
  const port = await freePort();
  await new Promise((r) => busy.listen(port, '0.0.0.0', r));
  // A folder name outside ASCII: every path goes through the UTF-16 calls.
  const parent = tempDir('pundira-win-');
  const dir = join(parent, 'Sekolah Ñusantara — ĀĒ');
  const srv = await start({ dataDir: dir, port, noWait: true, env: { PUNDIRA_PC: 'Tata Usaha — Ñ' } });
  try {
    const next = port + 1;
    const url = `http://127.0.0.1:${next}`;
    await answers(url);
    const out = lines(srv);
    assert.match(out, /^={62}\n APLIKASI PUNDIRA v1\.7\.5 sedang berjalan\n/);
    assert.ok(out.includes(` Data disimpan di: ${winPath(dir)}\n`), out);
    assert.ok(out.includes(` Buka di komputer ini : http://localhost:${next}\n`), out);
    assert.ok(out.includes(' JANGAN TUTUP jendela ini selama aplikasi dipakai.\n'), out);
    const alamat = await (await fetch(url + '/api/alamat')).json();
    assert.ok(Array.isArray(alamat));
    const lock = JSON.parse(readFileSync(join(dir, '.lock'), 'utf8'));
    assert.equal(lock.port, next);
    assert.equal(typeof lock.pid, 'number');
    assert.equal(lock.pc, 'Tata Usaha — Ñ');

    const admin = await setupSchool({ url });
    const c = new Client(url);
    assert.equal((await c.post('/api/login', { username: 'admin', password: 'salah-sekali' })).status, 401);
    const r = await c.post('/api/login', { username: 'admin', password: 'rahasia123' });
    assert.equal(r.status, 200, JSON.stringify(r.body));
    assert.equal((await c.get('/api/state')).status, 200);
    assert.equal((await admin.get('/api/state')).body.settings.nama, 'SD Contoh');
    // The installation id lives in %APPDATA%\AplikasiPundira.
    assert.match(instalasi()?.id ?? '', /^[0-9a-f]{6}$/);
    // The stored hash is the same PBKDF2 the Linux build computes (CNG here, OpenSSL there).
    const users = JSON.parse(data(dir)).users;
    assert.match(users[0].hash, /^[0-9a-f]{64}$/);
  } finally {
    await srv.stop();
    busy.close();
    rmSync(parent, { recursive: true, force: true });
  }
});

test('ten busy ports end the start with the reason and exit status 1', async () => {
  // Ten consecutive free ports, held; another range when one of them is taken.
  let first;
  let held = [];
  for (let tries = 0; tries < 5 && held.length < 10; tries++) {
    held.forEach((s) => s.close());
    held = [];
    first = await freePort();
    for (let p = first; p < first + 10; p++) {
      const s = net.createServer();
      const ok = await new Promise((res) => s.once('error', () => res(false)).listen(p, '0.0.0.0', () => res(true)));
      if (!ok) break;
      held.push(s);
    }
  }
  assert.equal(held.length, 10, 'ten consecutive free ports');
  const srv = await start({ port: first, noWait: true });
  try {
    assert.equal(await srv.exit, 1);
    assert.match(srv.errors(), new RegExp(String.raw`^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Tidak bisa membuka port: ` +
      `listen tcp :${first + 9}: bind: Address already in use\r\n$`));
  } finally {
    await srv.stop();
    held.forEach((s) => s.close());
  }
});

test('a payment, a refused one rolled back, backup copies and a restart with the data intact', async () => {
  const dir = dataDirWith(fixture());
  let srv = await start({ dataDir: dir });
  try {
    // Signing in checks the fixture's password hash, made by OpenSSL on Linux.
    const kasir = await signIn(srv, 'kasir');
    let r = await pay(kasir, [spp(1, 100000)]);
    assert.equal(r.status, 200, JSON.stringify(r.body));
    assert.equal(r.body.no, `KW-${KODE}-00001`);

    const before = data(dir);
    r = await pay(kasir, [spp(2, 150000)]);
    assert.equal(r.status, 400);
    assert.match(r.body.error, /^SPP .* untuk Adi sisanya Rp100\.000, tetapi yang diketik Rp150\.000\./);
    assert.deepEqual(data(dir), before, 'the refused payment left data.json as it was');

    const admin = await signIn(srv, 'admin');
    const dl = await admin.raw('/api/backup');
    assert.equal(dl.status, 200);
    assert.match(dl.headers.get('content-disposition'), /^attachment; filename="backup-pundira-\d{4}-\d\d-\d\d-\d{4}\.json"$/);
    assert.deepEqual(Buffer.from(await dl.arrayBuffer()), data(dir));
    const copies = readdirSync(join(dir, 'backups'));
    assert.ok(copies.some((n) => /^data-\d{8}-\d{6}-mulai\.json$/.test(n)), copies.join());
    assert.ok(copies.some((n) => /^data-\d{8}-\d{6}-harian\.json$/.test(n)), copies.join());
    // This audit text is formatted with %zu, which the system's own msvcrt printf
    // does not know: the program carries MinGW's C99 one.
    r = await admin.post('/api/guru', { guru: [{ id: 0, nama: 'Bu Sari', mapel: 'IPA', aktif: true }] });
    assert.equal(r.status, 200, JSON.stringify(r.body));
    const logs = readdirSync(join(dir, 'audit'));
    const log = readFileSync(join(dir, 'audit', logs[0]), 'utf8');
    assert.ok(log.includes('"aksi":"Memperbarui daftar guru (1 orang)"'), log);

    await srv.stop({ keepData: true });
    const saved = data(dir);
    srv = await start({ dataDir: dir });
    const again = await signIn(srv, 'kasir');
    assert.equal((await again.get('/api/state')).status, 200);
    assert.deepEqual(data(dir), saved, 'a start changes nothing');
    r = await pay(again, [spp(2, 100000)]);
    assert.equal(r.body.no, `KW-${KODE}-00002`, 'numbering goes on after the restart');
  } finally {
    await srv.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

test('the instance lock holds off a second copy on the same folder', async () => {
  const dir = dataDirWith(fixture());
  const first = await start({ dataDir: dir });
  try {
    const second = await start({ dataDir: dir, noWait: true });
    const code = await second.exit;
    assert.equal(code, 0, second.errors());
    const out = lines(second);
    assert.ok(out.includes(' Aplikasi Pundira SUDAH BERJALAN di komputer ini.\n'), out);
    assert.ok(out.includes(`   http://localhost:${first.port}\n`), out);
    assert.equal((await fetch(first.url + '/api/alamat')).status, 200, 'the first copy still serves');
    await second.stop({ keepData: true });
  } finally {
    await first.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

test('a Drive backup reaches the fake Google service', async () => {
  const g = await startFakeGoogle();
  const srv = await start({ env: g.env });
  try {
    const admin = await setupSchool(srv);
    const r1 = await admin.raw('/api/gdrive/login');
    assert.equal(r1.status, 302, await r1.text());
    const r2 = await fetch(r1.headers.get('location'), { redirect: 'manual' });
    const r3 = await fetch(r2.headers.get('location'), { redirect: 'manual' });
    assert.equal(r3.status, 200);
    // Connecting sends the first backup at once.
    const end = Date.now() + 30000;
    let st;
    do {
      await sleep(200);
      st = (await admin.get('/api/gdrive/status')).body;
    } while (!(st.lastOK || st.lastError) && Date.now() < end);
    assert.ok(st.lastOK && !st.lastError, JSON.stringify(st));
    const zips = [...g.files.values()].filter((f) => f.name.endsWith('.zip'));
    assert.equal(zips.length, 1);
    assert.match(zips[0].name, /^Pundira-cadangan-\d{4}-\d\d-\d\d-[0-9a-f]{8}-[0-9a-f]{6}\.zip$/);
    const cfg = JSON.parse(readFileSync(join(srv.dataDir, 'gdrive.json'), 'utf8'));
    assert.ok(cfg.refreshToken, 'the connection is kept in gdrive.json');
  } finally {
    await srv.stop();
    await g.stop();
  }
});

test('one data folder moves between the Linux build and the .exe unchanged', async () => {
  const dir = dataDirWith(fixture());
  try {
    // Linux writes it; the .exe reads it and would write the very same bytes.
    let srv = await start({ dataDir: dir, windows: false });
    let c = await signIn(srv, 'kasir');
    assert.equal((await pay(c, [spp(1, 100000)])).status, 200);
    await srv.stop({ keepData: true });
    const fromLinux = data(dir);

    srv = await start({ dataDir: dir });
    let admin = await signIn(srv, 'admin');
    let dl = await admin.raw('/api/backup');
    assert.deepEqual(Buffer.from(await dl.arrayBuffer()), fromLinux, '.exe encodes the Linux file byte for byte');
    c = await signIn(srv, 'kasir');
    assert.equal((await pay(c, [spp(2, 100000)])).body.no, `KW-${KODE}-00002`);
    await srv.stop({ keepData: true });
    const fromWindows = data(dir);

    // And back: Linux reads what the .exe wrote.
    srv = await start({ dataDir: dir, windows: false });
    admin = await signIn(srv, 'admin');
    dl = await admin.raw('/api/backup');
    assert.deepEqual(Buffer.from(await dl.arrayBuffer()), fromWindows, 'Linux encodes the .exe file byte for byte');
    assert.equal(JSON.parse(fromWindows).payments.length, 2);
    await srv.stop({ keepData: true });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
