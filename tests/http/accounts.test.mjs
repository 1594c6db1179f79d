// Accounts, sessions and the sign-in throttle against the real binary.
import test from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import http from 'node:http';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startServer, Client, setupSchool } from './lib.mjs';

const FAKETIME = '2025-08-17 10:00:00';
const POLICY_DIGITS =
  'Kata sandi yang hanya berisi angka terlalu mudah ditebak. Tambahkan huruf, atau pakai minimal 12 angka.';

const setupBody = (extra = {}) => ({
  sekolah: 'SD Contoh', nama: 'Bu Admin', username: 'admin', password: 'rahasia123',
  ta: '2025/2026', taStart: '2025-07', ...extra,
});

async function signIn(srv, username, password) {
  const c = new Client(srv.url);
  const r = await c.post('/api/login', { username, password });
  return { c, r };
}

async function addUser(admin, u) {
  return admin.post('/api/user', { id: 0, role: 'petugas', aktif: true, ...u });
}

function dataFile(srv) {
  return JSON.parse(readFileSync(join(srv.dataDir, 'data.json'), 'utf8'));
}

function noSecrets(text, label) {
  assert.doesNotMatch(text, /"(salt|hash)"/i, label);
}

test('set-up once: validation, cookie, status, then 403', async () => {
  const srv = await startServer({ faketime: FAKETIME });
  try {
    const c = new Client(srv.url);
    let r = await c.get('/api/status');
    assert.equal(r.status, 200);
    assert.equal(r.body.perluSetup, true);
    assert.equal(r.body.versi, '1.7.5');
    assert.ok(!('user' in r.body));
    assert.deepEqual((await c.get('/api/state')).body, { error: 'Silakan masuk dulu' });
    assert.equal((await c.get('/api/state')).status, 401);

    const refused = [
      [{ sekolah: '  ' }, 'Nama sekolah / lembaga belum diisi.'],
      [{ nama: '' }, 'Nama lengkap admin belum diisi.'],
      [{ username: undefined }, 'Nama pengguna belum diisi.'],
      [{ sekolah: 12 }, 'Nama sekolah / lembaga belum diisi.'],
      [{ password: 'pendek' }, 'Kata sandi minimal 8 karakter.'],
      [{ password: ' ADMIN  ', username: 'admin' }, 'Kata sandi tidak boleh sama dengan nama pengguna.'],
      [{ username: 'bendahara', password: 'Bendahara' }, 'Kata sandi tidak boleh sama dengan nama pengguna.'],
      [{ password: '12345678' }, POLICY_DIGITS],
      [{ taStart: '2025-13' }, 'Tahun ajaran belum benar'],
      [{ taStart: '' }, 'Tahun ajaran belum benar'],
      [{ ta: '   ' }, 'Tahun ajaran belum benar'],
    ];
    for (const [extra, msg] of refused) {
      r = await c.post('/api/setup', setupBody(extra));
      assert.equal(r.status, 400, JSON.stringify(extra));
      assert.deepEqual(r.body, { error: msg }, JSON.stringify(extra));
      assert.equal(r.headers.get('set-cookie'), null);
    }
    assert.equal((await c.post('/api/setup', 'bukan json')).body.error, 'Nama sekolah / lembaga belum diisi.');

    r = await c.post('/api/setup', setupBody({ sekolah: ' SD Contoh ', nama: ' Bu Admin ', username: ' Admin ' }));
    assert.equal(r.status, 200);
    assert.deepEqual(r.body, { ok: true });
    const cookie = r.headers.get('set-cookie');
    assert.match(cookie, /^pundira_sesi=[0-9a-f]{48}; Path=\/; Max-Age=43200; HttpOnly; SameSite=Lax$/);
    assert.doesNotMatch(cookie, /Secure|Domain/i);

    r = await c.get('/api/status');
    assert.equal(r.body.perluSetup, false);
    assert.equal(r.body.sekolah, 'SD Contoh');
    assert.deepEqual(r.body.user, { id: 1, nama: 'Bu Admin', role: 'admin', username: 'admin' });
    noSecrets(JSON.stringify(r.body), 'status');

    const saved = dataFile(srv);
    assert.equal(saved.users[0].username, 'admin');
    assert.match(saved.users[0].salt, /^[0-9a-f]{32}$/);
    assert.equal(saved.settings.ta, '2025/2026');
    assert.deepEqual(saved.audit.map((a) => [a.oleh, a.aksi]), [['Bu Admin', 'Menyiapkan aplikasi']]);

    const again = await new Client(srv.url).post('/api/setup', setupBody({ username: 'lain' }));
    assert.equal(again.status, 403);
    assert.deepEqual(again.body, { error: 'Aplikasi sudah disiapkan' });
    assert.equal(dataFile(srv).users.length, 1);

    // Sign-in by the name in other letter case and with spaces; sign-out ends the session.
    const { c: b, r: lr } = await signIn(srv, '  ADMIN ', 'rahasia123');
    assert.equal(lr.status, 200);
    assert.equal((await b.get('/api/status')).body.user.username, 'admin');
    assert.deepEqual((await b.post('/api/logout', {})).body, { ok: true });
    assert.equal((await b.get('/api/status')).body.user, undefined);
    assert.equal((await b.get('/api/audit')).status, 401);
    assert.equal((await c.get('/api/audit')).status, 200, 'other browser stays signed in');
  } finally {
    await srv.stop();
  }
});

test('user administration: policy, names, roles, inactive users and the last admin', async () => {
  const srv = await startServer({ faketime: FAKETIME });
  try {
    const admin = await setupSchool(srv);
    const policy = [
      ['1234567', 'Kata sandi minimal 8 karakter.'],
      ['12345678', POLICY_DIGITS],
      ['12345678901', POLICY_DIGITS],
      ['Budi', 'Kata sandi minimal 8 karakter.'],
      ['budi.kasir', 'Kata sandi tidak boleh sama dengan nama pengguna.'],
      [' BUDI.KASIR ', 'Kata sandi tidak boleh sama dengan nama pengguna.'],
      ['', 'Kata sandi minimal 8 karakter.'],
      ['123456789012', null],
    ];
    for (const [password, msg] of policy) {
      const r = await addUser(admin, { nama: 'Pak Budi', username: ' Budi.Kasir ', password });
      if (msg) assert.deepEqual([r.status, r.body], [400, { error: msg }], password);
      else assert.deepEqual([r.status, r.body], [200, { ok: true }], password);
    }
    let users = dataFile(srv).users;
    assert.equal(users.length, 2);
    assert.equal(users[1].username, 'budi.kasir');
    assert.equal(users[1].aktif, true);

    const refused = [
      [{ id: 0, nama: 'X', username: 'BUDI.kasir ', role: 'petugas', password: 'katasandi9' }, 'Nama pengguna sudah dipakai'],
      [{ id: 0, nama: ' ', username: 'siti', role: 'petugas', password: 'katasandi9' }, 'Lengkapi nama, nama pengguna, dan peran'],
      [{ id: 0, nama: 'Siti', username: '  ', role: 'petugas', password: 'katasandi9' }, 'Lengkapi nama, nama pengguna, dan peran'],
      [{ id: 0, nama: 'Siti', username: 'siti', role: 'Admin', password: 'katasandi9' }, 'Lengkapi nama, nama pengguna, dan peran'],
      [{ id: 0, nama: 'Siti', username: 'siti', role: 'kepala', password: 'katasandi9' }, 'Lengkapi nama, nama pengguna, dan peran'],
      [{ id: 99, nama: 'Siti', username: 'siti', role: 'petugas', password: '' }, 'Pengguna tidak ditemukan'],
      [{ id: 1, nama: 'Bu Admin', username: 'budi.kasir', role: 'admin', aktif: true }, 'Nama pengguna sudah dipakai'],
    ];
    for (const [body, msg] of refused) {
      const r = await admin.post('/api/user', body);
      assert.deepEqual([r.status, r.body], [400, { error: msg }], JSON.stringify(body));
    }

    // A counter clerk: admin routes answer 403, user routes work.
    let { c: budi } = await signIn(srv, 'budi.kasir', '123456789012');
    assert.deepEqual(await budi.post('/api/settings', {}).then((r) => [r.status, r.body]),
      [403, { error: 'Hanya admin yang boleh melakukan ini' }]);
    assert.equal((await budi.get('/api/audit')).status, 403);
    assert.equal((await budi.get('/api/arsip')).status, 200);

    // The last active admin can be neither demoted nor deactivated, not even together
    // with a new password; nothing changes and nobody is signed out.
    const before = readFileSync(join(srv.dataDir, 'data.json'), 'utf8');
    for (const change of [{ role: 'petugas', aktif: true }, { role: 'admin', aktif: false },
      { role: 'petugas', aktif: true, password: 'sandibaru99' }]) {
      const r = await admin.post('/api/user', { id: 1, nama: 'Bu Admin Baru', username: 'admin', ...change });
      assert.deepEqual([r.status, r.body], [400, { error: 'Harus ada minimal satu admin yang aktif' }], JSON.stringify(change));
    }
    assert.equal(readFileSync(join(srv.dataDir, 'data.json'), 'utf8'), before);
    assert.equal((await admin.get('/api/audit')).status, 200, 'still signed in as admin');
    assert.equal((await signIn(srv, 'admin', 'rahasia123')).r.status, 200, 'old password still works');

    // Saved as it was, the user keeps their sessions.
    let r = await admin.post('/api/user', { id: 2, nama: ' Pak Budi ', username: 'budi.kasir', role: 'petugas', aktif: true });
    assert.deepEqual(r.body, { ok: true });
    assert.equal((await budi.get('/api/arsip')).status, 200, 'an edit that changes nothing keeps sessions');
    // Renamed without a new password: the hash stays, the audit names the user, and the
    // user is no longer the one who signed in.
    r = await admin.post('/api/user', { id: 2, nama: ' Pak Budi S ', username: 'budi.kasir', role: 'petugas', aktif: true });
    assert.deepEqual(r.body, { ok: true });
    users = dataFile(srv).users;
    assert.equal(users[1].nama, 'Pak Budi S');
    assert.equal((await budi.get('/api/arsip')).status, 401, 'a renamed user signs in again');
    ({ c: budi } = await signIn(srv, 'budi.kasir', '123456789012'));
    assert.equal((await budi.get('/api/arsip')).status, 200);

    // Deactivated: the session stops naming anybody and the right password fails
    // exactly like a wrong one.
    r = await admin.post('/api/user', { id: 2, nama: 'Pak Budi S', username: 'budi.kasir', role: 'petugas', aktif: false });
    assert.deepEqual(r.body, { ok: true });
    assert.deepEqual(await budi.get('/api/arsip').then((x) => [x.status, x.body]), [401, { error: 'Silakan masuk dulu' }]);
    const inactive = await signIn(srv, 'budi.kasir', '123456789012');
    const wrong = await signIn(srv, 'admin', 'salah-sekali');
    assert.deepEqual([inactive.r.status, inactive.r.body], [401, { error: 'Nama pengguna atau kata sandi salah' }]);
    assert.deepEqual([wrong.r.status, wrong.r.body], [inactive.r.status, inactive.r.body]);
    assert.equal(inactive.r.headers.get('set-cookie'), null);

    // Reactivated with a new password by the admin: every session of the user ends.
    r = await admin.post('/api/user', { id: 2, nama: 'Pak Budi S', username: 'budi.kasir', role: 'admin', aktif: true });
    assert.deepEqual(r.body, { ok: true });
    const { c: b1 } = await signIn(srv, 'budi.kasir', '123456789012');
    const { c: b2 } = await signIn(srv, 'budi.kasir', '123456789012');
    assert.equal((await b1.get('/api/audit')).status, 200);
    r = await admin.post('/api/user', { id: 2, nama: 'Pak Budi S', username: 'budi.kasir', role: 'admin', aktif: true, password: 'gantibaru77' });
    assert.deepEqual(r.body, { ok: true });
    assert.equal((await b1.get('/api/audit')).status, 401);
    assert.equal((await b2.get('/api/audit')).status, 401);
    assert.equal((await signIn(srv, 'budi.kasir', 'gantibaru77')).r.status, 200);

    // Now two admins: demoting the first one is allowed.
    r = await admin.post('/api/user', { id: 1, nama: 'Bu Admin', username: 'admin', role: 'petugas', aktif: true });
    assert.deepEqual(r.body, { ok: true });
    assert.equal((await admin.get('/api/audit')).status, 403);

    const audit = dataFile(srv).audit.map((a) => a.aksi);
    assert.deepEqual(audit, ['Menyiapkan aplikasi', 'Tambah pengguna budi.kasir', 'Ubah pengguna budi.kasir',
      'Ubah pengguna budi.kasir', 'Ubah pengguna budi.kasir', 'Ubah pengguna budi.kasir', 'Ubah pengguna budi.kasir',
      'Ubah pengguna admin']);
  } finally {
    await srv.stop();
  }
});

test('own password: this browser stays signed in, the others are signed out', async () => {
  const srv = await startServer({ faketime: FAKETIME });
  try {
    const admin = await setupSchool(srv);
    await addUser(admin, { nama: 'Bu Siti', username: 'siti', password: 'sitisiti1' });
    const { c: here } = await signIn(srv, 'siti', 'sitisiti1');
    const { c: phone } = await signIn(srv, 'siti', 'sitisiti1');

    const refused = [
      [{ lama: 'salah-lama', baru: 'sitibaru22' }, 'Kata sandi lama salah'],
      [{ lama: 'sitisiti1', baru: 'pendek' }, 'Kata sandi minimal 8 karakter.'],
      [{ lama: 'sitisiti1', baru: 'SITI' }, 'Kata sandi minimal 8 karakter.'],
      [{ lama: 'sitisiti1', baru: '0812345678' }, POLICY_DIGITS],
    ];
    for (const [body, msg] of refused) {
      const r = await here.post('/api/password', body);
      assert.deepEqual([r.status, r.body], [400, { error: msg }], JSON.stringify(body));
    }
    assert.equal((await phone.get('/api/arsip')).status, 200, 'a refused change signs nobody out');

    const r = await here.post('/api/password', { lama: 'sitisiti1', baru: 'sitibaru22' });
    assert.deepEqual([r.status, r.body], [200, { ok: true }]);
    assert.equal((await here.get('/api/arsip')).status, 200);
    assert.equal((await phone.get('/api/arsip')).status, 401);
    assert.equal((await admin.get('/api/audit')).status, 200, "another user's session is untouched");
    assert.equal((await signIn(srv, 'siti', 'sitisiti1')).r.status, 401);
    assert.equal((await signIn(srv, 'siti', 'sitibaru22')).r.status, 200);
    const last = dataFile(srv).audit.at(-1);
    assert.deepEqual([last.oleh, last.aksi], ['Bu Siti', 'Ganti kata sandi sendiri']);
  } finally {
    await srv.stop();
  }
});

test('throttle: after three failures the next attempt waits, while others are served', async () => {
  const srv = await startServer({ faketime: FAKETIME });
  try {
    const admin = await setupSchool(srv);
    await addUser(admin, { nama: 'Bu Siti', username: 'siti', password: 'sitisiti1' });
    // The same name written in three ways counts against one entry. Six failures make
    // the next attempt wait 2 s (250 ms after three, doubling), so the other requests
    // are answered well within its wait even on a loaded machine or a sanitized build.
    for (const name of ['admin', ' ADMIN', 'Admin ', 'admin', ' ADMIN', 'Admin ']) {
      const { r } = await signIn(srv, name, 'salah');
      assert.equal(r.status, 401);
    }
    const t0 = performance.now();
    const fourth = signIn(srv, 'admin', 'rahasia123').then((x) => ({ ...x, ms: performance.now() - t0 }));
    let fourthDone = false;
    fourth.then(() => { fourthDone = true; });
    await new Promise((r) => setTimeout(r, 20));
    const other = await signIn(srv, 'siti', 'sitisiti1');
    const status = await admin.get('/api/status');
    assert.equal(other.r.status, 200);
    assert.equal(status.status, 200);
    assert.equal(fourthDone, false, 'the other requests were answered while the attempt waited');
    const { r, ms } = await fourth;
    assert.equal(r.status, 200, 'the right password still signs in after the wait');
    assert.ok(ms >= 2000, `waited ${ms} ms`);
  } finally {
    await srv.stop();
  }
});

test('answers and console never show passwords, tokens, salts or hashes', async () => {
  const srv = await startServer({ faketime: FAKETIME });
  try {
    const admin = await setupSchool(srv);
    await addUser(admin, { nama: 'Bu Siti', username: 'siti', password: 'sitisiti1' });
    const { c: siti } = await signIn(srv, 'siti', 'sitisiti1');
    await signIn(srv, 'siti', 'tebakan-salah');
    await siti.post('/api/password', { lama: 'sitisiti1', baru: 'sitibaru22' });
    const answers = [];
    for (const path of ['/api/status', '/api/audit', '/api/arsip', '/api/state']) {
      const r = await admin.get(path);
      answers.push(typeof r.body === 'string' ? r.body : JSON.stringify(r.body));
    }
    for (const a of answers) noSecrets(a, a.slice(0, 60));
    const tokens = [...admin.cookies.values(), ...siti.cookies.values()];
    const console = srv.output() + srv.errors();
    for (const secret of ['rahasia123', 'sitisiti1', 'sitibaru22', 'tebakan-salah', ...tokens]) {
      assert.ok(!console.includes(secret), 'console shows a secret');
      for (const a of answers) assert.ok(!a.includes(secret), 'an answer shows a secret');
    }
    const saved = readFileSync(join(srv.dataDir, 'data.json'), 'utf8');
    for (const t of tokens) assert.ok(!saved.includes(t), 'sessions live in memory only');
  } finally {
    await srv.stop();
  }
});

// GET over a connection of its own (fetch would reuse a kept-alive one, whose
// worker is already there for it).
function getFresh(srv, path, cookie) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port: srv.port, path, agent: false,
      headers: { cookie, connection: 'close' } }, (res) => {
      let body = '';
      res.on('data', (d) => (body += d));
      res.on('end', () => resolve({ status: res.statusCode, body: JSON.parse(body) }));
    });
    req.on('error', reject);
    req.end();
  });
}

// Held connections must not starve the cashier: sign-ins waiting out their delay and
// idle keep-alive connections each hold a server worker.
test('twenty held connections leave another request answered', async () => {
  const srv = await startServer({ faketime: FAKETIME });
  const idle = [];
  try {
    const admin = await setupSchool(srv);
    const names = Array.from({ length: 10 }, (_, i) => `tamu${i}`);
    // Six failures each: the next attempt on every name waits 2 s.
    await Promise.all(names.map(async (n) => {
      for (let i = 0; i < 6; i++) await signIn(srv, n, 'salah');
    }));
    for (let i = 0; i < 10; i++) {
      const s = net.connect(srv.port, '127.0.0.1');
      s.on('error', () => {});
      await new Promise((r) => s.once('connect', r));
      idle.push(s);
    }
    let settled = 0;
    const waiting = names.map((n) => signIn(srv, n, 'salah').then((x) => { settled++; return x; }));
    await new Promise((r) => setTimeout(r, 100));
    const r = await getFresh(srv, '/api/status', admin.cookieHeader());
    assert.equal(r.status, 200);
    assert.equal(r.body.user.username, 'admin');
    assert.equal(settled, 0, 'answered before any waiting sign-in finished');
    for (const w of await Promise.all(waiting)) assert.equal(w.r.status, 401);
  } finally {
    for (const s of idle) s.destroy();
    await srv.stop();
  }
});

// A sign-in posted from a chosen loopback address, as another device would send it.
function loginFrom(srv, localAddress, username, password) {
  const body = JSON.stringify({ username, password });
  return new Promise((resolve, reject) => {
    const t = performance.now();
    const req = http.request({ host: '127.0.0.1', port: srv.port, path: '/api/login', method: 'POST',
      localAddress, agent: false,
      headers: { 'content-type': 'application/json', 'content-length': Buffer.byteLength(body), connection: 'close' } },
    (res) => {
      res.resume();
      res.on('end', () => resolve({ status: res.statusCode, ms: performance.now() - t }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

test('guessing at a name from one address never keeps its owner out elsewhere', async () => {
  const srv = await startServer({ faketime: FAKETIME });
  let stop = false;
  try {
    await setupSchool(srv);
    // Six loops guessing at "admin" from another device, for the whole test.
    const tries = [];
    for (let i = 0; i < 6; i++) {
      (async () => {
        while (!stop) {
          const { status } = await loginFrom(srv, '127.0.0.2', 'admin', 'tebak-tebak');
          tries.push(status);
          if (status === 429) await new Promise((r) => setTimeout(r, 20));
        }
      })().catch(() => {});  // cut off when the server stops
    }
    // Until its guesses are being counted and it waits for them (hashing is slow on a
    // loaded machine, so no fixed time).
    const end = Date.now() + 30000;
    while (tries.filter((s) => s === 401).length < 4 && Date.now() < end) await new Promise((r) => setTimeout(r, 100));
    assert.ok(tries.filter((s) => s === 401).length >= 4, 'the guesses are being counted');
    // This computer's own browser signs in at once, every time.
    for (let i = 0; i < 5; i++) {
      const r = await loginFrom(srv, '127.0.0.1', 'admin', 'rahasia123');
      assert.equal(r.status, 200);
      assert.ok(r.ms < 1500, `answered in ${r.ms.toFixed(0)} ms`);
    }
    // So does any other device; only the guessing one waits and queues.
    assert.equal((await loginFrom(srv, '127.0.0.3', 'admin', 'rahasia123')).status, 200);
    assert.ok(tries.includes(429), 'the guessing device was turned away when it queued');
  } finally {
    stop = true;
    await srv.stop();
  }
});

test('guessing at the own password is throttled per user, audited, and slows nobody else', async () => {
  const srv = await startServer({ faketime: FAKETIME });
  try {
    const admin = await setupSchool(srv);
    await addUser(admin, { nama: 'Bu Siti', username: 'siti', password: 'sitisiti1' });
    await addUser(admin, { nama: 'Pak Tono', username: 'tono', password: 'tonotono1' });
    const { c: siti } = await signIn(srv, 'siti', 'sitisiti1');
    const { c: tono } = await signIn(srv, 'tono', 'tonotono1');
    const file = readFileSync(join(srv.dataDir, 'data.json'));

    // Ten guesses at once; the snapshot of another user is answered meanwhile.
    const guesses = Array.from({ length: 10 }, (_, i) => siti.post('/api/password', { lama: `tebak${i}xx`, baru: 'sitibaru22' }));
    for (let i = 0; i < 5; i++) {
      const t = performance.now();
      assert.equal((await admin.get('/api/state?pay=0')).status, 200);
      assert.ok(performance.now() - t < 1500, 'answered within 1.5 s');
    }
    for (const r of await Promise.all(guesses)) assert.deepEqual([r.status, r.body], [400, { error: 'Kata sandi lama salah' }]);

    // From the eleventh on, even the right password waits its 15 minutes.
    const held = 'Terlalu banyak kata sandi lama yang salah. Tunggu 15 menit, lalu coba lagi.';
    for (const lama of ['tebak-lagi', 'sitisiti1']) {
      const r = await siti.post('/api/password', { lama, baru: 'sitibaru22' });
      assert.deepEqual([r.status, r.body], [429, { error: held }], lama);
    }
    assert.ok(readFileSync(join(srv.dataDir, 'data.json')).equals(file), 'data.json unchanged');
    // Another user's own change is not held.
    assert.equal((await tono.post('/api/password', { lama: 'tonotono1', baru: 'tonobaru22' })).status, 200);

    const log = (await admin.get('/api/audit')).body.entri.map((e) => [e.oleh, e.aksi]);
    // Newest first.
    assert.deepEqual(log.filter(([, a]) => a.startsWith('Kata sandi lama salah')), [
      ['Bu Siti', 'Kata sandi lama salah 10 kali saat mengganti kata sandi; ganti kata sandi ditahan 15 menit'],
      ['Bu Siti', 'Kata sandi lama salah 3 kali saat mengganti kata sandi'],
    ]);
  } finally {
    await srv.stop();
  }
});
