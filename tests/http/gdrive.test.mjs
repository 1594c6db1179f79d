// The Google Drive backup against the real binary and the fake Google service:
// connecting, backups with the conflict rule, pruning, the worker, restore, failures
// and the routes' access rules.
import test from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync, readdirSync, statSync, mkdtempSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { deflateRawSync, crc32, constants as zlibConstants } from 'node:zlib';
import { startServer, Client, setupSchool, tempDir, freePort } from './lib.mjs';
import { startFakeGoogle, ACCESS_PREFIX, REFRESH_PREFIX } from '../fakes/google.mjs';

const REVOKED = 'akses Google dicabut atau kedaluwarsa — klik "Hubungkan ulang"';
const NO_PERMISSION = 'izin Google Drive belum dicentang saat login — klik "Hubungkan ulang" lalu centang kotak izin Google Drive';
const HELD = 'cadangan ditahan: data di Google Drive lebih baru / dari komputer lain';
const FOLDER_MIME = 'application/vnd.google-apps.folder';
const NAME = /^Pundira-cadangan-\d{4}-\d\d-\d\d-[0-9a-f]{8}-[0-9a-f]{6}\.zip$/;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const read = (srv, name) => readFileSync(join(srv.dataDir, name), 'utf8');
const config = (srv) => JSON.parse(read(srv, 'gdrive.json'));

// A server with its own installation folder, talking to a fresh fake Google.
async function start(env = {}, g) {
  g = g || (await startFakeGoogle());
  const cfgHome = tempDir('pundira-cfg-');
  const srv = await startServer({ env: { XDG_CONFIG_HOME: cfgHome, ...g.env, ...env } });
  const stop = srv.stop;
  srv.stop = async () => { await stop(); rmSync(cfgHome, { recursive: true, force: true }); };
  const admin = await setupSchool(srv);
  const r = await admin.post('/api/settings', { settings: { nama: 'SD Contoh' }, classes: [{ id: 0, nama: '1A', spp: 100000 }] });
  assert.equal(r.status, 200, JSON.stringify(r.body));
  return { g, srv, admin };
}

// Every answer a test saw, to search for tokens at the end.
const seen = [];
async function get(c, path) { const r = await c.get(path); seen.push(JSON.stringify(r.body)); return r; }
async function post(c, path, body = {}) { const r = await c.post(path, body); seen.push(JSON.stringify(r.body)); return r; }

// The browser's road through a sign-in: our login route, Google's consent, the callback.
async function connect(srv, admin) {
  const r1 = await admin.raw('/api/gdrive/login');
  assert.equal(r1.status, 302, await r1.text());
  const r2 = await fetch(r1.headers.get('location'), { redirect: 'manual' });
  assert.equal(r2.status, 302);
  const back = r2.headers.get('location');
  const r3 = await fetch(back, { redirect: 'manual' });
  const page = await r3.text();
  seen.push(page);
  return { page, back, auth: new URL(r1.headers.get('location')) };
}

async function settled(admin, pred = (s) => !s.running && (s.lastOK || s.lastError || s.konflik), ms = 15000) {
  const end = Date.now() + ms;
  for (;;) {
    const s = (await get(admin, '/api/gdrive/status')).body;
    if (pred(s)) return s;
    if (Date.now() > end) throw new Error('status never settled: ' + JSON.stringify(s));
    await sleep(100);
  }
}

function unzip(buf, entry) {
  const dir = mkdtempSync(join(tmpdir(), 'pundira-zip-'));
  try {
    writeFileSync(join(dir, 'p.zip'), buf);
    return execFileSync('unzip', ['-p', join(dir, 'p.zip'), entry]);
  } finally { rmSync(dir, { recursive: true, force: true }); }
}

function zipOf(files) {
  const dir = mkdtempSync(join(tmpdir(), 'pundira-zip-'));
  try {
    for (const [name, text] of Object.entries(files)) {
      const p = join(dir, 'in', name);
      execFileSync('mkdir', ['-p', join(p, '..')]);
      writeFileSync(p, text);
    }
    execFileSync('zip', ['-qr', join(dir, 'p.zip'), '.'], { cwd: join(dir, 'in') });
    return readFileSync(join(dir, 'p.zip'));
  } finally { rmSync(dir, { recursive: true, force: true }); }
}

// A zip written by hand, as a hostile package would be: entries of any name, repeated
// names, and a declared size of one's choosing. An entry is { name, packed, crc, size }
// (entryOf, zerosOf), with `declared` in place of the true size if given.
function zipByHand(entries) {
  const local = [];
  const central = [];
  let at = 0;
  for (const { name, packed, crc, size, declared = size } of entries) {
    const n = Buffer.from(name);
    const head = Buffer.alloc(30);
    head.writeUInt32LE(0x04034b50, 0);
    head.writeUInt16LE(20, 4);
    head.writeUInt16LE(8, 8);
    head.writeUInt32LE(crc, 14);
    head.writeUInt32LE(packed.length, 18);
    head.writeUInt32LE(declared, 22);
    head.writeUInt16LE(n.length, 26);
    const dir = Buffer.alloc(46);
    dir.writeUInt32LE(0x02014b50, 0);
    dir.writeUInt16LE(20, 4);
    dir.writeUInt16LE(20, 6);
    dir.writeUInt16LE(8, 10);
    dir.writeUInt32LE(crc, 16);
    dir.writeUInt32LE(packed.length, 20);
    dir.writeUInt32LE(declared, 24);
    dir.writeUInt16LE(n.length, 28);
    dir.writeUInt32LE(at, 42);
    local.push(head, n, packed);
    central.push(dir, n);
    at += head.length + n.length + packed.length;
  }
  const cd = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(cd.length, 12);
  end.writeUInt32LE(at, 16);
  return Buffer.concat([...local, cd, end]);
}
const entryOf = (name, data) => ({ name, packed: deflateRawSync(data), crc: crc32(data), size: data.length });
// `mib` MiB of zero bytes, packed as one MiB packed once and repeated (a fully
// flushed block stands on its own), then an empty final block.
function zerosOf(name, mib) {
  const one = Buffer.alloc(1 << 20);
  const block = deflateRawSync(one, { finishFlush: zlibConstants.Z_FULL_FLUSH });
  let crc = 0;
  for (let i = 0; i < mib; i++) crc = crc32(one, crc);
  return { name, packed: Buffer.concat([...Array(mib).fill(block), deflateRawSync(Buffer.alloc(0))]), crc, size: mib << 20 };
}

let nis = 0;
async function addStudent(admin, nama) {
  const kelasId = (await admin.get('/api/state?pay=0')).body.classes[0].id;
  const r = await admin.post('/api/student', { nis: String(++nis), nama, kelasId, mulai: 1 });
  assert.equal(r.status, 200, JSON.stringify(r.body));
  return r;
}

// Everything the run left behind except gdrive.json, which holds the refresh token by design.
function assertNoTokens(g, srv, extra = []) {
  const files = [];
  const walk = (d) => {
    for (const e of readdirSync(d, { withFileTypes: true })) {
      const p = join(d, e.name);
      if (e.isDirectory()) walk(p);
      else if (e.name !== 'gdrive.json') files.push(readFileSync(p, 'latin1'));
    }
  };
  walk(srv.dataDir);
  const haystack = [srv.output(), srv.errors(), ...files, ...seen, ...extra].join('\n');
  assert.ok(g.tokens().length >= 2);
  for (const t of g.tokens()) assert.ok(!haystack.includes(t), 'a token leaked: ' + t.slice(0, 14));
  assert.ok(!haystack.includes(ACCESS_PREFIX) && !haystack.includes(REFRESH_PREFIX));
}

test('connect, first backup, same-day replacement; the state of sign-in and tokens', async () => {
  const { g, srv, admin } = await start();
  try {
    let st = (await get(admin, '/api/gdrive/status')).body;
    assert.deepEqual([st.siap, st.terhubung, st.umurHari, st.basi, st.folder], [true, false, -1, false, 'Cadangan Aplikasi Pundira']);

    const { page, back, auth } = await connect(srv, admin);
    const q = auth.searchParams;
    assert.deepEqual([q.get('code_challenge_method'), q.get('access_type'), q.get('prompt'), q.get('response_type')],
      ['S256', 'offline', 'consent select_account', 'code']);
    assert.equal(q.get('redirect_uri'), `http://127.0.0.1:${srv.port}/oauth/google`);
    // Only the files this program creates, and who signed in: nothing broader.
    assert.equal(q.get('scope'), 'https://www.googleapis.com/auth/drive.file openid email');
    assert.deepEqual(g.scopesAsked, [['https://www.googleapis.com/auth/drive.file', 'openid', 'email']]);
    assert.match(page, /✓ Google Drive terhubung/);
    assert.match(page, /sekolah@example\.com/);
    const exchange = g.callsOf('token')[0];
    assert.equal(exchange.form.grant_type, 'authorization_code');
    assert.match(exchange.form.code_verifier, /^[0-9a-f]{64}$/, 'the fake checked it against the challenge');

    st = await settled(admin);
    assert.equal(st.lastError, '');
    assert.match(st.lastFile, NAME);
    assert.equal(st.terhubung, true);
    assert.equal(st.pending, false);
    assert.equal(st.umurHari, 0);
    assert.match(srv.output(), new RegExp(`Cadangan Google Drive OK: ${st.lastFile} \\(\\d+ KB\\)`));
    const folder = [...g.files.values()].find((f) => f.mimeType === FOLDER_MIME);
    assert.equal(folder.name, 'Cadangan Aplikasi Pundira');
    let [file] = g.backups();
    assert.equal(file.name, st.lastFile);
    assert.deepEqual(file.parents, [folder.id]);
    assert.equal(file.mimeType, 'application/zip');
    const data = read(srv, 'data.json');
    const meta = JSON.parse(data).meta;
    const cfg = config(srv);
    // The chain's head: the hash of the last line of audit/rantai.log, which names these bytes.
    const chain = read(srv, 'audit/rantai.log').trim().split('\n');
    const sha = (b) => createHash('sha256').update(b).digest('hex');
    const head = sha(chain.at(-1));
    assert.equal(JSON.parse(chain.at(-1)).sha256, sha(data));
    assert.deepEqual(file.appProperties, { id: meta.id, inst: cfg.installId, rev: String(meta.rev), diubah: meta.diubah, pc: meta.pc, n: '0',
      sha256: sha(data), rantai: head });
    assert.equal(unzip(file.content, 'data.json').toString('latin1'), data, 'the package holds the data file byte for byte');
    const baca = unzip(file.content, 'BACA.txt').toString();
    assert.match(baca, /^Cadangan Aplikasi Pundira, dibuat \d\d-\d\d-\d{4} \d\d:\d\d\.\r\n/);
    assert.ok(baca.includes(`\r\nSHA-256 data.json: ${sha(data)}\r\n`), baca);
    assert.ok(baca.includes(`\r\nKepala rantai simpanan (SHA-256 baris terakhir audit/rantai.log): ${head}\r\n`), baca);
    assert.equal(statSync(join(srv.dataDir, 'gdrive.json')).mode & 0o777, 0o600);
    assert.equal(cfg.lastUp, `${meta.id}:${cfg.installId}:${meta.rev}:${meta.diubah}`);
    assert.ok(cfg.refreshToken.startsWith(REFRESH_PREFIX));
    const state = (await get(admin, '/api/state?pay=0')).body.cadangan;
    assert.deepEqual([state.aktif, state.basi, state.hari], [true, false, 0]);

    // A change, then a manual backup the same day: that day's file gets the new content.
    assert.equal((await addStudent(admin, 'Ani')).status, 200);
    assert.equal((await get(admin, '/api/gdrive/status')).body.pending, true);
    const r = await post(admin, '/api/gdrive/backup');
    assert.equal(r.status, 200, JSON.stringify(r.body));
    assert.equal(r.body.pending, false);
    assert.equal(g.backups().length, 1);
    [file] = g.backups();
    assert.equal(file.appProperties.n, '1');
    assert.equal(unzip(file.content, 'data.json').toString('latin1'), read(srv, 'data.json'));
    const start2 = g.callsOf('uploadStart').at(-1);
    assert.equal(start2.method, 'PATCH');
    assert.equal(start2.headers['x-upload-content-type'], 'application/zip');
    assert.equal(start2.headers['x-upload-content-length'], String(file.content.length));

    // The callback's state is good once: a replay changes nothing.
    const before = read(srv, 'gdrive.json');
    const again = await (await fetch(back)).text();
    assert.match(again, /<h1>Sesi login kedaluwarsa<\/h1>/);
    const forged = await (await fetch(`${srv.url}/oauth/google?state=abc&code=x`)).text();
    assert.match(forged, /Sesi login kedaluwarsa/);
    assert.equal(read(srv, 'gdrive.json'), before);

    // Disconnecting revokes the grant in the background and keeps the history.
    const config0 = config(srv);
    const d = await post(admin, '/api/gdrive/disconnect');
    assert.deepEqual([d.status, d.body.terhubung, d.body.email, d.body.basi], [200, false, '', false]);
    for (let i = 0; i < 50 && !g.revoked.length; i++) await sleep(50);
    assert.deepEqual(g.revoked, [cfg.refreshToken]);
    const after = config(srv);
    assert.equal(after.refreshToken, undefined);
    assert.deepEqual([after.lastUp, after.lastOK, after.installId, after.email], [config0.lastUp, config0.lastOK, cfg.installId, undefined]);
    assert.match(read(srv, 'audit/' + readdirSync(join(srv.dataDir, 'audit'))[0]), /Memutus Google Drive/);
    assert.equal((await post(admin, '/api/gdrive/backup')).body.error, 'Google Drive belum terhubung');
    assertNoTokens(g, srv);
  } finally {
    await srv.stop();
    await g.stop();
  }
});

test('another installation\'s newer backup holds backups until an administrator continues', async () => {
  const { g, srv, admin } = await start();
  try {
    // A folder of the same name made by hand in Drive's own pages, with a newer "backup"
    // in it: other apps' files, which the program never sees.
    const byHand = g.addFile({ name: 'Cadangan Aplikasi Pundira', mimeType: FOLDER_MIME, app: 'drive-web' });
    g.addFile({ name: 'Pundira-cadangan-2100-01-01-eeeeeeee-abcdef.zip', parents: [byHand], app: 'drive-web',
      appProperties: { id: 'eeeeeeee', inst: 'abcdef', rev: '99', diubah: '2100-01-01T08:00:00+07:00' } });
    const folder = g.addFile({ name: 'Cadangan Aplikasi Pundira', mimeType: FOLDER_MIME });
    const inFolder = () => g.backups().filter((f) => f.parents.includes(folder)).length;
    g.addFile({ name: 'Pundira-cadangan-2099-01-01-ffffffff-abcdef.zip', parents: [folder],
      appProperties: { id: 'ffffffff', inst: 'abcdef', rev: '40', diubah: '2099-01-01T08:00:00+07:00', pc: 'TU-LAMA', n: '250' } });
    // A file without properties is not taken into account.
    g.addFile({ name: 'Pundira-cadangan-lain.zip', parents: [folder], modifiedTime: '2100-01-01T00:00:00Z' });
    await connect(srv, admin);
    let st = await settled(admin);
    assert.equal(st.lastError, '');
    assert.deepEqual({ ...st.konflik, fileId: undefined, kunci: undefined }, {
      fileId: undefined, kunci: undefined, name: 'Pundira-cadangan-2099-01-01-ffffffff-abcdef.zip', id: 'ffffffff', rev: 40,
      diubah: '2099-01-01T08:00:00+07:00', pc: 'TU-LAMA', n: 250, alasan: 'data-lain', awal: true,
    });
    assert.match(srv.output(), /Cadangan Google Drive DITAHAN: data di Drive lebih baru \/ dari komputer lain/);
    assert.equal(inFolder(), 2, 'nothing uploaded');
    let r = await post(admin, '/api/gdrive/backup');
    assert.deepEqual([r.status, r.body.error], [400, HELD]);

    r = await post(admin, '/api/gdrive/lanjut');
    assert.equal(r.status, 200, JSON.stringify(r.body));
    assert.equal(r.body.konflik, null);
    assert.equal(inFolder(), 3);
    assert.match(read(srv, 'audit/' + readdirSync(join(srv.dataDir, 'audit'))[0]), /Melanjutkan cadangan Google Drive komputer ini/);
    assert.equal((await post(admin, '/api/gdrive/backup')).status, 200, 'the accepted backup no longer holds');

    // The same data at the same revision, uploaded elsewhere after ours: "lebih-baru".
    const meta = JSON.parse(read(srv, 'data.json')).meta;
    g.addFile({ name: 'Pundira-cadangan-2099-02-01-x.zip', parents: [folder],
      appProperties: { id: meta.id, inst: '0f0f0f', rev: String(meta.rev), diubah: '2099-02-01T08:00:00+07:00' } });
    r = await post(admin, '/api/gdrive/backup');
    assert.deepEqual([r.status, r.body.error], [400, HELD]);
    st = (await get(admin, '/api/gdrive/status')).body;
    assert.deepEqual([st.konflik.alasan, st.konflik.awal], ['lebih-baru', false]);
    // One revision more passes (the conflict is cleared by the forced backup first).
    await post(admin, '/api/gdrive/lanjut');
    await addStudent(admin, 'Budi');
    g.addFile({ name: 'Pundira-cadangan-2099-03-01-x.zip', parents: [folder],
      appProperties: { id: meta.id, inst: '0f0f0f', rev: String(meta.rev + 1), diubah: '2099-03-01T08:00:00+07:00' } });
    await addStudent(admin, 'Cici');
    r = await post(admin, '/api/gdrive/backup');
    assert.equal(r.status, 200, JSON.stringify(r.body));
  } finally {
    await srv.stop();
    await g.stop();
  }
});

test('pruning trashes the oldest of a data set and installation beyond 30', async () => {
  const { g, srv, admin } = await start();
  try {
    await post(admin, '/api/gdrive/jeda', { jeda: 'manual' });
    const meta = JSON.parse(read(srv, 'data.json')).meta;
    const inst = config(srv).installId;
    const folder = g.addFile({ name: 'Cadangan Aplikasi Pundira', mimeType: FOLDER_MIME });
    const old = [];
    for (let d = 1; d <= 30; d++)
      old.push(g.addFile({ name: `Pundira-cadangan-2020-01-${String(d).padStart(2, '0')}-${meta.id}-${inst}.zip`, parents: [folder],
        appProperties: { id: meta.id, inst, rev: '0', diubah: `2020-01-${String(d).padStart(2, '0')}T00:00:00+07:00` } }));
    // Another data set's files are a group of their own.
    const other = g.addFile({ name: 'Pundira-cadangan-2019-01-01-eeeeeeee-abcdef.zip', parents: [folder],
      appProperties: { id: 'eeeeeeee', inst: 'abcdef', rev: '1', diubah: '2019-01-01T00:00:00+07:00' } });
    await connect(srv, admin);
    const st = await settled(admin);
    assert.equal(st.lastError, '', JSON.stringify(st));
    assert.equal(st.konflik, null);
    const trashed = [...g.files.values()].filter((f) => f.trashed).map((f) => f.id);
    assert.deepEqual(trashed, [old[0]]);
    assert.equal(g.files.get(other).trashed, false);
  } finally {
    await srv.stop();
    await g.stop();
  }
});

test('a folder of 250 backups is read over every page: the conflict rule, the list and pruning see them all', async () => {
  const { g, srv, admin } = await start();
  try {
    await post(admin, '/api/gdrive/jeda', { jeda: 'manual' });
    // Google may answer a page shorter than asked; only nextPageToken says more follow.
    g.set({ pageCap: 100 });
    const meta = JSON.parse(read(srv, 'data.json')).meta;
    const inst = config(srv).installId;
    const folder = g.addFile({ name: 'Cadangan Aplikasi Pundira', mimeType: FOLDER_MIME });
    const day = (i) => new Date(Date.UTC(2020, 0, 1) + i * 86400000).toISOString().slice(0, 10);
    const old = [];
    for (let i = 0; i < 250; i++)
      old.push(g.addFile({ name: `Pundira-cadangan-${day(i)}-${meta.id}-${inst}.zip`, parents: [folder],
        appProperties: { id: meta.id, inst, rev: '0', diubah: `${day(i)}T00:00:00+07:00` } }));
    // The newest backup, another computer's, is listed last: on the third page.
    const newest = g.addFile({ name: 'Pundira-cadangan-2099-01-01-ffffffff-abcdef.zip', parents: [folder],
      appProperties: { id: 'ffffffff', inst: 'abcdef', rev: '7', diubah: '2099-01-01T08:00:00+07:00', pc: 'TU-2', n: '12' } });

    await connect(srv, admin);
    const st = await settled(admin);
    assert.equal(st.lastError, '', JSON.stringify(st));
    assert.equal(st.konflik?.fileId, newest, 'held by the backup on the last page');
    assert.equal(st.konflik.name, 'Pundira-cadangan-2099-01-01-ffffffff-abcdef.zip');
    const lists = g.callsOf('list').filter((c) => c.query.q.includes(' in parents'));
    assert.deepEqual(lists.map((c) => c.query.pageToken === undefined), [true, false, false]);
    assert.equal(g.callsOf('uploadPut').length, 0);

    const r = await get(admin, '/api/gdrive/daftar');
    assert.equal(r.status, 200);
    assert.equal(r.body.files.length, 251);
    assert.deepEqual([r.body.files[0].id, r.body.files[1].id, r.body.files.at(-1).id], [newest, old[249], old[0]]);

    // Continuing uploads today's file; its group then holds 251 and keeps the 30 newest.
    const c = await post(admin, '/api/gdrive/lanjut');
    assert.equal(c.status, 200, JSON.stringify(c.body));
    const trashed = [...g.files.values()].filter((f) => f.trashed).map((f) => f.id);
    assert.deepEqual(trashed, old.slice(0, 221));
    assert.equal(g.files.get(newest).trashed, false);
  } finally {
    await srv.stop();
    await g.stop();
  }
});

test('a long computer name is cut to the size Drive keeps in a file property', async () => {
  // 21 bytes, then 60 two-byte letters: 141 bytes, where Drive allows 124 for "pc" and its value.
  const pc = 'Ruang Tata Usaha — ' + 'Ñ'.repeat(60);
  const { g, srv, admin } = await start({ PUNDIRA_PC: pc });
  try {
    await connect(srv, admin);
    const st = await settled(admin);
    assert.equal(st.lastError, '', JSON.stringify(st));
    const [file] = g.backups();
    assert.equal(file.appProperties.pc, 'Ruang Tata Usaha — ' + 'Ñ'.repeat(50));
    assert.equal(JSON.parse(read(srv, 'data.json')).meta.pc, pc, 'the data keeps the whole name');
  } finally {
    await srv.stop();
    await g.stop();
  }
});

test('an access token that ends mid-session is renewed with the refresh token, without a new sign-in', async () => {
  const { g, srv, admin } = await start();
  try {
    await post(admin, '/api/gdrive/jeda', { jeda: 'manual' });
    // Tokens that live two seconds: the session outlives several of them.
    g.set({ expiresIn: 2 });
    await connect(srv, admin);
    await settled(admin);
    const [first] = g.backups();
    await sleep(2500);
    await addStudent(admin, 'Ani');
    let refreshes = g.callsOf('refresh').length;
    let r = await post(admin, '/api/gdrive/backup');
    assert.equal(r.status, 200, JSON.stringify(r.body));
    assert.ok(g.callsOf('refresh').length > refreshes, 'a new token was fetched');
    assert.equal(g.backups()[0].appProperties.n, '1');

    // A token Google ends before its time: the call that meets the 401 gets a fresh
    // token and is made again, once.
    g.set({ expiresIn: 3599 });
    await addStudent(admin, 'Budi');
    r = await post(admin, '/api/gdrive/backup');  // takes a long-lived token
    assert.equal(r.status, 200, JSON.stringify(r.body));
    const drive = ['get', 'list', 'refresh', 'uploadStart', 'uploadPut', 'download'];
    const ops = () => g.calls.filter((c) => drive.includes(c.op)).map((c) => c.op);
    for (const [what, act, wanted] of [
      ['backup', async () => { await addStudent(admin, 'Cici'); return post(admin, '/api/gdrive/backup'); },
        ['get', 'refresh', 'get', 'list', 'uploadStart', 'uploadPut']],
      ['list', () => get(admin, '/api/gdrive/daftar'), ['get', 'refresh', 'get', 'list']],
      ['upload', async () => { await addStudent(admin, 'Dodi'); return post(admin, '/api/gdrive/backup'); },
        ['get', 'list', 'uploadStart', 'refresh', 'uploadStart', 'uploadPut']],
      ['restore', () => post(admin, '/api/gdrive/pulihkan', { fileId: first.id }), ['download', 'refresh', 'download', 'get', 'list']],
    ]) {
      const n = ops().length;
      refreshes = g.callsOf('refresh').length;
      if (what === 'upload') g.fail('uploadStart', 401, { error: { code: 401, message: 'Request had invalid authentication credentials.' } });
      else g.expireAccess();
      r = await act();
      assert.equal(r.status, 200, what + ': ' + JSON.stringify(r.body));
      assert.equal(g.callsOf('refresh').length, refreshes + 1, what);
      assert.deepEqual(ops().slice(n), wanted, what);
    }
    const again = new Client(srv.url);
    await again.post('/api/login', { username: 'admin', password: 'rahasia123' });
    const st = (await get(again, '/api/gdrive/status')).body;
    assert.deepEqual([st.terhubung, st.lastError], [true, '']);
    assertNoTokens(g, srv);
  } finally {
    await srv.stop();
    await g.stop();
  }
});

test('restore installs a backup, signs everyone out, keeps number series, and the next backup passes', async () => {
  const { g, srv, admin } = await start();
  try {
    await post(admin, '/api/gdrive/jeda', { jeda: 'manual' });
    await connect(srv, admin);
    await settled(admin);
    const [first] = g.backups();
    const restoredData = unzip(first.content, 'data.json').toString('latin1');
    for (const n of ['Ani', 'Budi']) await addStudent(admin, n);
    const cur = JSON.parse(read(srv, 'data.json'));

    let r = await get(admin, '/api/gdrive/daftar');
    assert.equal(r.status, 200);
    assert.deepEqual(r.body.files.map((f) => [f.id, f.milikIni, f.n, f.pc]), [[first.id, true, 0, first.appProperties.pc]]);
    assert.equal(r.body.files[0].size, first.content.length);

    // Refusals change nothing.
    const folder = g.folderId();
    const broken = g.addFile({ name: 'Pundira-cadangan-rusak.zip', parents: [folder], content: 'bukan zip' });
    const nested = g.addFile({ name: 'Pundira-cadangan-dalam.zip', parents: [folder], content: zipOf({ 'x/data.json': restoredData }) });
    const noUsers = g.addFile({ name: 'Pundira-cadangan-kosong.zip', parents: [folder],
      content: zipOf({ 'data.json': JSON.stringify({ ...JSON.parse(restoredData), users: [] }) }) });
    // Ten entries of 200 MiB each in a 2 MB package; one whose size is declared past the
    // limit; one that inflates past what it declares; a sound package whose data would
    // install two students under one id.
    const hostile = {
      bom: zipByHand(Array(10).fill(zerosOf('data.json', 200))),
      raksasa: zipByHand([zerosOf('data.json', 65)]),
      bohong: zipByHand([{ ...zerosOf('data.json', 50), declared: 1000 }]),
    };
    const [tenBig, tooBig, lies] = Object.entries(hostile).map(([name, content]) =>
      g.addFile({ name: `Pundira-cadangan-${name}.zip`, parents: [folder], content }));
    const doc = JSON.parse(restoredData);
    doc.classes = [{ id: 91, nama: '1A', spp: 0 }];
    doc.students = [90, 90].map((id, i) => ({ id, nis: String(i), nama: 'Kembar', kelasId: 91 }));
    const twins = g.addFile({ name: 'Pundira-cadangan-kembar.zip', parents: [folder],
      content: zipByHand([entryOf('data.json', Buffer.from(JSON.stringify(doc)))]) });
    const big = g.addFile({ name: 'Pundira-cadangan-besar.zip', parents: [folder], content: 'x' });
    g.fail('download', 200, 'PK', 1, { 'content-length': '600000000', 'content-type': 'application/zip' });
    const bigFirst = await post(admin, '/api/gdrive/pulihkan', { fileId: big });
    const before = [read(srv, 'data.json'), read(srv, 'gdrive.json')];
    const cases = [
      [bigFirst, 'File cadangan rusak (bukan zip).'],
      [await post(admin, '/api/gdrive/pulihkan', { fileId: broken }), 'File cadangan rusak (bukan zip).'],
      [await post(admin, '/api/gdrive/pulihkan', { fileId: nested }), 'Isi cadangan tidak valid (data.json tidak ditemukan / rusak).'],
      [await post(admin, '/api/gdrive/pulihkan', { fileId: noUsers }), 'Isi cadangan tidak valid (data.json tidak ditemukan / rusak).'],
      [await post(admin, '/api/gdrive/pulihkan', { fileId: tenBig }), 'File cadangan berisi lebih dari satu data.json; tidak dipulihkan.'],
      [await post(admin, '/api/gdrive/pulihkan', { fileId: tooBig }), 'data.json di dalam cadangan terlalu besar (65 MB, paling besar 64 MB).'],
      [await post(admin, '/api/gdrive/pulihkan', { fileId: lies }), 'Isi cadangan tidak valid (data.json tidak ditemukan / rusak).'],
      [await post(admin, '/api/gdrive/pulihkan', { fileId: twins }),
        'Backup ini tidak dipulihkan karena isinya tidak sah: id 90 dipakai dua kali (siswa ke-1 dan siswa ke-2). Data sekarang tidak diubah.'],
      [await post(admin, '/api/gdrive/pulihkan', { fileId: 'hilang' }), 'Gagal mengunduh cadangan (HTTP 404): File not found: hilang.'],
      [await post(admin, '/api/gdrive/pulihkan', '{"fileId":'), 'Pilih file cadangan.'],
      [await post(admin, '/api/gdrive/pulihkan', {}), 'Pilih file cadangan.'],
    ];
    for (const [res, msg] of cases) assert.deepEqual([res.status, res.body.error], [400, msg]);
    assert.deepEqual([read(srv, 'data.json'), read(srv, 'gdrive.json')], before);
    assert.equal((await get(admin, '/api/status')).status, 200);
    assert.equal((await get(admin, '/api/gdrive/status')).status, 200, 'still signed in');

    const other = new Client(srv.url);
    await other.post('/api/login', { username: 'admin', password: 'rahasia123' });
    r = await post(admin, '/api/gdrive/pulihkan', { fileId: first.id });
    assert.deepEqual([r.status, r.body], [200, { ok: true, sekolah: 'SD Contoh', siswa: 0, tetapMasuk: true }]);
    assert.equal((await get(other, '/api/gdrive/status')).status, 401, 'every other session ends');
    assert.equal((await get(admin, '/api/gdrive/status')).status, 200, 'the one who restored goes on, under the account in the file');
    const after = JSON.parse(read(srv, 'data.json'));
    assert.equal(after.students.length, 0);
    assert.ok(after.meta.rev > cur.meta.rev, 'the revision never goes backwards');
    assert.ok(after.nextId >= cur.nextId, 'ids never go backwards');
    assert.equal(after.settings.imgV, cur.settings.imgV + 1);
    assert.ok(readdirSync(join(srv.dataDir, 'backups')).some((n) => /-sebelum-pulihkan-drive\.json$/.test(n)));
    assert.match(after.audit.at(-1).aksi, /Memulihkan data dari cadangan Google Drive/);
    const cfg = config(srv);
    assert.equal(cfg.lastUp, `${first.appProperties.id}:${first.appProperties.inst}:${first.appProperties.rev}:${first.appProperties.diubah}`);

    const again = new Client(srv.url);
    await again.post('/api/login', { username: 'admin', password: 'rahasia123' });
    r = await post(again, '/api/gdrive/backup');
    assert.equal(r.status, 200, JSON.stringify(r.body));
    assert.equal(r.body.konflik, null);
  } finally {
    await srv.stop();
    await g.stop();
  }
});

// The restore test of the newest backup: asked for, it is answered at once and its
// result shows in the status when it ends (ujiJalan meanwhile).
async function uji(admin, within = 30000) {
  const r = await post(admin, '/api/gdrive/uji');
  assert.deepEqual([r.status, r.body], [200, { ok: true }]);
  return (await settled(admin, (s) => !s.ujiJalan, within)).uji;
}
const auditLines = (srv) => readdirSync(join(srv.dataDir, 'audit')).filter((n) => /^\d{4}-\d\d\.log$/.test(n))
  .flatMap((n) => read(srv, join('audit', n)).trim().split('\n')).map((l) => JSON.parse(l));
const sha = (b) => createHash('sha256').update(b).digest('hex');

test('the restore test passes on the newest backup and names each damage of a planted one, never touching data.json', async () => {
  const { g, srv, admin } = await start();
  try {
    await post(admin, '/api/gdrive/jeda', { jeda: 'manual' });
    assert.equal((await post(admin, '/api/gdrive/uji')).body.error, 'Google Drive belum terhubung');
    await connect(srv, admin);
    await settled(admin);
    const r = await admin.post('/api/user', { id: 0, nama: 'Bu Kasir', username: 'kasir', password: 'rahasia123', role: 'petugas', aktif: true });
    assert.equal(r.status, 200, JSON.stringify(r.body));
    const kasir = new Client(srv.url);
    assert.equal((await kasir.post('/api/login', { username: 'kasir', password: 'rahasia123' })).status, 200);
    assert.equal((await kasir.post('/api/gdrive/uji', {})).status, 403, 'administrators only');

    // Another installation's backup, newer and broken: the test takes this
    // installation's own.
    const [file] = g.backups();
    const good = { content: file.content, appProperties: { ...file.appProperties } };
    const data = read(srv, 'data.json');
    const before = [data, readdirSync(join(srv.dataDir, 'backups')).length];
    assert.equal(file.appProperties.sha256, sha(unzip(file.content, 'data.json')));
    assert.ok(/^[0-9a-f]{64}$/.test(file.appProperties.rantai), 'the chain head goes with the package');
    g.addFile({ name: 'Pundira-cadangan-lain.zip', parents: [g.folderId()], content: 'bukan zip',
      appProperties: { ...good.appProperties, inst: 'abcdef', diubah: '2099-01-01T00:00:00+07:00' } });

    // Asked for within the worker's 20-second pause after start-up, it does not wait
    // for the pause to end.
    let u = await uji(admin, 10000);
    assert.deepEqual([u.ok, u.pesan, u.file], [true, '', file.name]);
    assert.match(u.waktu, /^\d{4}-\d\d-\d\dT/);
    assert.deepEqual(config(srv).uji, u, 'kept in gdrive.json');
    assert.match(srv.output(), new RegExp(`Uji pemulihan Google Drive OK: ${file.name} \\(\\d+ ms\\)`));

    const doc = JSON.parse(unzip(good.content, 'data.json').toString());
    const changed = structuredClone(doc);
    changed.classes[0].spp = 1;
    const other = structuredClone(doc);
    other.meta.id = 'feedbeef';
    const twins = structuredClone(doc);
    twins.students = [90, 90].map((id, i) => ({ id, nis: String(i), nama: 'Kembar', kelasId: doc.classes[0].id }));
    // What is planted under the backup's own name: its content, and the properties it
    // says it was uploaded with (the original ones unless given).
    const planted = (d, props = {}) => {
      const text = JSON.stringify(d);
      return { content: zipOf({ 'data.json': text, 'BACA.txt': 'x' }), props };
    };
    const cases = [
      ['a truncated package', { content: good.content.subarray(0, good.content.length >> 1) },
        'File cadangan rusak (bukan zip).'],
      ['data.json changed under the original properties', planted(changed),
        'data.json di dalam cadangan tidak sama dengan yang diunggah (SHA-256 berbeda).'],
      ['data.json and its recorded hash changed alike: the chain of saves still knows the bytes',
        planted(changed, { sha256: sha(JSON.stringify(changed)) }),
        'data.json di dalam cadangan tidak sama dengan yang tercatat di rantai simpanan komputer ini.'],
      ['another school\'s package under this one\'s name', planted(other, { sha256: sha(JSON.stringify(other)) }),
        `Cadangan berisi data lain (kode data feedbeef), bukan data yang tercatat pada file ini (${doc.meta.id}).`],
      ['a package the restore would refuse', planted(twins),
        'Backup ini tidak dipulihkan karena isinya tidak sah: id 90 dipakai dua kali (siswa ke-1 dan siswa ke-2). Data sekarang tidak diubah.'],
    ];
    for (const [what, { content, props = {} }, pesan] of cases) {
      file.content = content;
      file.appProperties = { ...good.appProperties, ...props };
      u = await uji(admin);
      assert.deepEqual([u.ok, u.file, u.pesan], [false, file.name, pesan], what);
      assert.deepEqual(config(srv).uji, u, what);
    }
    assert.match(srv.output(), /Uji pemulihan Google Drive GAGAL: File cadangan rusak/);

    // The good package again passes; nothing of this computer's data changed on the way.
    Object.assign(file, { content: good.content, appProperties: good.appProperties });
    assert.equal((await uji(admin)).ok, true);
    assert.deepEqual([read(srv, 'data.json'), readdirSync(join(srv.dataDir, 'backups')).length], before);
    const lines = auditLines(srv).filter((l) => /Uji pemulihan/.test(l.aksi));
    assert.equal(lines.length, cases.length + 2);
    assert.deepEqual([...new Set(lines.map((l) => l.oleh))], ['Bu Admin'], 'in the name of the one who asked');
    assert.match(lines[0].aksi, new RegExp(`^Uji pemulihan cadangan Google Drive berhasil: ${file.name}$`));
    assert.equal(lines[2].aksi, `Uji pemulihan cadangan Google Drive GAGAL (${file.name}): ${cases[1][2]}`);
    const st = (await get(admin, '/api/gdrive/status')).body;
    assert.deepEqual([st.uji.ok, st.ujiJalan, st.lastError], [true, false, '']);
    assert.equal((await get(kasir, '/api/gdrive/status')).body.uji.ok, true);
  } finally {
    await srv.stop();
    await g.stop();
  }
});

test('the monthly restore test runs by itself (30 seconds with PUNDIRA_G_FAST), in the name of the program', async () => {
  const { g, srv, admin } = await start({ PUNDIRA_G_FAST: '1' });
  try {
    await connect(srv, admin);
    await settled(admin);
    const t0 = Date.now();
    const st = await settled(admin, (s) => s.uji && !s.ujiJalan, 90000);
    assert.ok(Date.now() - t0 > 15000, 'not at once after connecting');
    assert.deepEqual([st.uji.ok, st.uji.file], [true, g.backups()[0].name], JSON.stringify(st.uji));
    const [line] = auditLines(srv).filter((l) => /Uji pemulihan/.test(l.aksi));
    assert.deepEqual([line.oleh, line.aksi], ['Aplikasi (uji bulanan)', `Uji pemulihan cadangan Google Drive berhasil: ${st.uji.file}`]);
  } finally {
    await srv.stop();
    await g.stop();
  }
});

test('Drive failures give their messages and leave data, configuration and sessions alone', async () => {
  const { g, srv, admin } = await start();
  try {
    await post(admin, '/api/gdrive/jeda', { jeda: 'manual' });
    await connect(srv, admin);
    await settled(admin);
    const failures = [
      ['list', 403, { error: { code: 403, message: 'Request had insufficient authentication scopes.' } }, NO_PERMISSION],
      ['list', 429, { error: { code: 429, message: 'Rate Limit Exceeded' } }, 'Google Drive HTTP 429: Rate Limit Exceeded'],
      ['list', 500, '  oops  ', 'Google Drive HTTP 500: oops'],
      ['uploadStart', 503, 'later', 'gagal memulai upload (HTTP 503): later'],
      ['uploadPut', 500, { error: { message: 'backend' } }, 'upload gagal (HTTP 500): backend'],
    ];
    for (const [op, status, body, msg] of failures) {
      g.fail(op, status, body);
      const before = read(srv, 'data.json');
      const r = await post(admin, '/api/gdrive/backup');
      assert.deepEqual([r.status, r.body.error], [400, msg], op);
      assert.equal(read(srv, 'data.json'), before);
      assert.equal(config(srv).lastError, msg);
      assert.match(srv.output(), new RegExp('Cadangan Google Drive GAGAL: ' + msg.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')));
    }
    g.fail('list', 0);
    let r = await post(admin, '/api/gdrive/backup');
    assert.match(r.body.error, /^tidak bisa terhubung ke Google \(cek internet\): ./);

    // A revoked grant: 401 from Drive, then the refresh refused.
    g.expireAccess();
    g.set({ invalidGrant: true });
    const cfgBefore = config(srv);
    r = await post(admin, '/api/gdrive/backup');
    assert.deepEqual([r.status, r.body.error], [400, REVOKED]);
    r = await get(admin, '/api/gdrive/daftar');
    assert.deepEqual([r.status, r.body.error], [400, REVOKED]);
    const cfgAfter = config(srv);
    assert.equal(cfgAfter.refreshToken, cfgBefore.refreshToken, 'a revoked grant disconnects nothing');
    assert.equal((await get(admin, '/api/gdrive/status')).body.terhubung, true);
    assert.equal((await get(admin, '/api/state?pay=0')).status, 200, 'sessions stay');
    assertNoTokens(g, srv);
  } finally {
    await srv.stop();
    await g.stop();
  }
});

test('sign-in answers: refused consent, no refresh token, Drive box not ticked, no credentials, nothing at the Drive address', async () => {
  const { g, srv, admin } = await start();
  try {
    const cases = [
      [{ deny: true }, /<h1>Google Drive tidak jadi dihubungkan<\/h1>.*Izin tidak diberikan \(access_denied\)\./s],
      [{ deny: false, noRefresh: true }, /<h1>Gagal menghubungkan Google Drive<\/h1>.*Google tidak mengirim refresh token\./s],
      [{ noRefresh: false, untick: ['drive.file'] }, /<h1>Izin Google Drive belum dicentang<\/h1>/],
    ];
    for (const [opts, re] of cases) {
      g.set(opts);
      const { page } = await connect(srv, admin);
      assert.match(page, re);
      assert.equal((await get(admin, '/api/gdrive/status')).body.terhubung, false);
    }
    for (let i = 0; i < 50 && !g.revoked.length; i++) await sleep(50);
    assert.equal(g.revoked.length, 1, 'a grant without Drive is revoked');
  } finally {
    await srv.stop();
  }
  const dead = await freePort();
  const { srv: srv2, admin: admin2 } = await start({ PUNDIRA_G_API: `http://127.0.0.1:${dead}/drive/v3`, PUNDIRA_G_CLIENT_SECRET: '' }, g);
  try {
    const r = await admin2.raw('/api/gdrive/login');
    assert.equal(r.status, 200);
    assert.match(await r.text(), /<h1>Fitur belum tersedia<\/h1>.*Versi aplikasi ini belum dilengkapi kunci Google Drive\./s);
  } finally {
    await srv2.stop();
  }
  const { srv: srv3, admin: admin3 } = await start({ PUNDIRA_G_API: `http://127.0.0.1:${dead}/drive/v3`, PUNDIRA_G_UPLOAD: `http://127.0.0.1:${dead}/up` }, g);
  try {
    g.set({ untick: [] });
    await connect(srv3, admin3);
    const st = await settled(admin3);
    assert.match(st.lastError, /^tidak bisa terhubung ke Google \(cek internet\): ./);
    assert.equal(st.terhubung, true);
  } finally {
    await srv3.stop();
    await g.stop();
  }
});

test('the worker backs up after a change, retries failures, and waits for a change after "Hubungkan ulang"', async () => {
  const { g, srv, admin } = await start({ PUNDIRA_G_FAST: '1' });
  try {
    await connect(srv, admin);
    await settled(admin);
    const uploads = () => g.callsOf('uploadPut').length;
    assert.equal(uploads(), 1);
    await addStudent(admin, 'Ani');
    await settled(admin, (s) => !s.pending && s.lastError === '', 20000);
    assert.equal(uploads(), 2);
    assert.equal(g.backups()[0].appProperties.n, '1');

    // A failed backup is tried again although the data did not change.
    g.fail('list', 500, 'sibuk');
    assert.equal((await post(admin, '/api/gdrive/backup')).body.error, 'Google Drive HTTP 500: sibuk');
    await settled(admin, (s) => s.lastError === '', 20000);
    assert.equal(uploads(), 3);

    // A failure that needs a new sign-in waits for the next change.
    g.expireAccess();
    g.set({ invalidGrant: true });
    assert.equal((await post(admin, '/api/gdrive/backup')).body.error, REVOKED);
    const drive = () => g.calls.length;
    const before = drive();
    await sleep(9000);
    assert.equal(drive(), before, 'no retry while the data stays the same');
    // A change: the worker tries again (a new attempt, a new refused refresh).
    const tried = (await get(admin, '/api/gdrive/status')).body.lastTry;
    const refused = g.callsOf('refresh').length;
    await addStudent(admin, 'Budi');
    const st = await settled(admin, (s) => s.lastTry !== tried && !s.running, 20000);
    assert.equal(st.lastError, REVOKED);
    assert.equal(g.callsOf('refresh').length, refused + 1);
    assert.equal(uploads(), 3);
  } finally {
    await srv.stop();
    await g.stop();
  }
});

test('routes: roles, sessions, methods and the schedule choice', async () => {
  const { g, srv, admin } = await start();
  try {
    await admin.post('/api/user', { id: 0, nama: 'Pak Petugas', username: 'petugas', password: 'petugas123', role: 'petugas' });
    const kasir = new Client(srv.url);
    await kasir.post('/api/login', { username: 'petugas', password: 'petugas123' });
    const anon = new Client(srv.url);
    const NF = 'Alamat tidak dikenal';
    const NA = 'metode tidak diizinkan';
    const cases = [
      [anon, 'GET', 'status', 401, 'Silakan masuk dulu'],
      [anon, 'GET', 'tidak-ada', 401, 'Silakan masuk dulu'],
      [kasir, 'GET', 'status', 200, null],
      [kasir, 'POST', 'backup', 400, 'Google Drive belum terhubung'],
      [kasir, 'GET', 'login', 403, 'Hanya admin yang boleh melakukan ini'],
      [kasir, 'GET', 'daftar', 403, 'Hanya admin yang boleh melakukan ini'],
      [kasir, 'GET', 'pulihkan', 405, NA],
      [kasir, 'POST', 'disconnect', 403, 'Hanya admin yang boleh melakukan ini'],
      [kasir, 'POST', 'lanjut', 403, 'Hanya admin yang boleh melakukan ini'],
      [kasir, 'POST', 'jeda', 403, 'Hanya admin yang boleh melakukan ini'],
      [kasir, 'GET', 'tidak-ada', 404, NF],
      // A Drive action is a route like any other: the wrong method is refused as such.
      [admin, 'GET', 'backup', 405, NA],
      [admin, 'GET', 'pulihkan', 405, NA],
      [admin, 'GET', 'jeda', 405, NA],
      [admin, 'GET', '', 404, NF],
      [admin, 'POST', 'status/x', 404, NF],
    ];
    for (const [c, method, route, status, msg] of cases) {
      const r = method === 'GET' ? await c.get('/api/gdrive/' + route) : await c.post('/api/gdrive/' + route, {});
      assert.equal(r.status, status, `${method} ${route}`);
      if (msg) assert.equal(r.body.error, msg, `${method} ${route}`);
    }
    for (const [body, ok] of [[{ jeda: 'manual' }, true], [{ jeda: 'harian' }, true], [{ jeda: '' }, false], [{ jeda: 'sering' }, false], ['bukan json', false]]) {
      const r = await admin.post('/api/gdrive/jeda', body);
      assert.equal(r.status, ok ? 200 : 400, JSON.stringify(body));
      if (ok) assert.equal(r.body.jeda, body.jeda);
      else assert.equal(r.body.error, 'Pilihan jeda tidak dikenal');
    }
    assert.equal(config(srv).jeda, 'harian');
    const audit = read(srv, 'audit/' + readdirSync(join(srv.dataDir, 'audit'))[0]);
    assert.match(audit, /Mengubah jeda cadangan Google Drive: manual/);
    // Continuing without a conflict still writes its entry and runs a forced backup.
    const r = await admin.post('/api/gdrive/lanjut');
    assert.deepEqual([r.status, r.body.error], [400, 'Google Drive belum terhubung']);
    assert.match(read(srv, 'audit/' + readdirSync(join(srv.dataDir, 'audit'))[0]), /Melanjutkan cadangan Google Drive komputer ini/);
  } finally {
    await srv.stop();
    await g.stop();
  }
});

test('a data folder that holds another installation\'s gdrive.json is taken over once, with its line', async () => {
  const g = await startFakeGoogle();
  const cfgHome = tempDir('pundira-cfg-');
  const dataDir = tempDir();
  try {
    execFileSync('mkdir', ['-p', join(cfgHome, 'AplikasiPundira')]);
    writeFileSync(join(cfgHome, 'AplikasiPundira', 'instalasi.json'), '{"id":"0a0b0c"}');
    writeFileSync(join(dataDir, 'gdrive.json'), JSON.stringify({ installId: 'fedcba', lastUp: 'a:fedcba:3:x', lastHash: 'ab'.repeat(32), email: 'x@example.com', jeda: 'hemat' }));
    const LINE = 'Folder data ini sebelumnya dipakai komputer lain. Cadangan Google Drive akan meminta konfirmasi sebelum menimpa.';
    let srv = await startServer({ dataDir, env: { XDG_CONFIG_HOME: cfgHome, ...g.env } });
    await srv.stop({ keepData: true });
    assert.ok(srv.output().includes(LINE));
    const cfg = JSON.parse(readFileSync(join(dataDir, 'gdrive.json'), 'utf8'));
    assert.deepEqual(cfg, { installId: '0a0b0c', email: 'x@example.com', jeda: 'hemat' });
    assert.equal(statSync(join(dataDir, 'gdrive.json')).mode & 0o777, 0o600);
    srv = await startServer({ dataDir, env: { XDG_CONFIG_HOME: cfgHome, ...g.env } });
    await srv.stop({ keepData: true });
    assert.ok(!srv.output().includes(LINE), 'only once');
  } finally {
    rmSync(cfgHome, { recursive: true, force: true });
    rmSync(dataDir, { recursive: true, force: true });
    await g.stop();
  }
});

// A second computer on the network: a network namespace joined to this one by a veth
// pair, so the server sees a peer address that is not loopback.
function otherComputer() {
  const tag = 'pd' + Math.floor(Math.random() * 1e6).toString(36);
  const net = `10.${200 + Math.floor(Math.random() * 50)}.${Math.floor(Math.random() * 250)}`;
  const ip = (...a) => execFileSync('ip', a, { stdio: 'pipe' });
  ip('netns', 'add', tag);
  try {
    ip('link', 'add', tag + 'h', 'type', 'veth', 'peer', 'name', tag + 'n');
    ip('link', 'set', tag + 'n', 'netns', tag);
    ip('addr', 'add', net + '.1/30', 'dev', tag + 'h');
    ip('link', 'set', tag + 'h', 'up');
    ip('netns', 'exec', tag, 'ip', 'addr', 'add', net + '.2/30', 'dev', tag + 'n');
    ip('netns', 'exec', tag, 'ip', 'link', 'set', tag + 'n', 'up');
  } catch (e) { ip('netns', 'del', tag); throw e; }
  return {
    host: net + '.1',
    curl: (...args) => execFileSync('ip', ['netns', 'exec', tag, 'curl', '-s', '-i', '--max-time', '10', ...args]).toString(),
    remove: () => { try { ip('link', 'del', tag + 'h'); } catch {} ip('netns', 'del', tag); },
  };
}

test('sign-in from another computer gets the info page, never a redirect', async (t) => {
  let pc;
  try { pc = otherComputer(); } catch (e) {
    // Making a namespace needs root. Where the run is root, as under CI, failing to is
    // a fault of its own; a developer's run without root skips with the reason.
    if (process.getuid() === 0 || process.env.CI) throw e;
    return t.skip('no network namespaces without root: ' + String(e.message).split('\n')[0]);
  }
  const { g, srv, admin } = await start();
  try {
    const r = pc.curl('-H', 'Cookie: ' + admin.cookieHeader(), '-H', 'X-Forwarded-For: 127.0.0.1', `http://${pc.host}:${srv.port}/api/gdrive/login`);
    assert.match(r, /^HTTP\/1\.1 200/);
    assert.doesNotMatch(r, /\nlocation:/i);
    assert.match(r, /<h1>Hubungkan dari komputer utama<\/h1>/);
    assert.ok(r.includes(`lewat alamat http://localhost:${srv.port}.`));
    assert.equal(g.callsOf('auth').length, 0);
  } finally {
    pc.remove();
    await srv.stop();
    await g.stop();
  }
});
