// Sessions kept in the data folder (sesi.json) over real HTTP against the real binary:
// a restart signs nobody out; a user renamed, given another role or password, or
// deactivated is signed out at once while the program runs and at the next start when
// changed while it was stopped; a reactivated account signs in again; the file holds
// no token, only its hash, and only its owner may read it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync, statSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { startServer, Client } from './lib.mjs';
import { school, dataDirWith, readStore, signIn, PETUGAS, ADMIN } from './fees-fixture.mjs';

const sha256 = (t) => createHash('sha256').update(t).digest('hex');
const token = (c) => c.cookies.get('pundira_sesi');

async function masih(c) {
  return (await c.get('/api/state?pay=0')).status;
}

function sesiDiBerkas(dir) {
  return JSON.parse(readFileSync(join(dir, 'sesi.json'), 'utf8')).sesi;
}

// Three users: the fixture's admin and cashier, and a second cashier.
function sekolah() {
  const s = school();
  s.users.push({ ...s.users[1], id: 11, nama: 'Bu Kasir Dua', username: 'kasir2' });
  s.nextId = 12;
  return s;
}

test('sessions survive a restart and end when their user changed', async () => {
  const dir = dataDirWith(sekolah());
  let srv = await startServer({ dataDir: dir, faketime: '2025-08-17 08:00:00' });
  try {
    const admin = await signIn(srv, 'admin');
    const kasir = await signIn(srv, 'kasir');
    const kasir2 = await signIn(srv, 'kasir2');

    // On disk: owner-only, the hashes of the tokens and who signed in, never a token.
    const berkas = join(dir, 'sesi.json');
    assert.equal(statSync(berkas).mode & 0o777, 0o600);
    const teks = readFileSync(berkas, 'utf8');
    for (const c of [admin, kasir, kasir2]) {
      assert.equal(token(c).length, 48);
      assert.ok(!teks.includes(token(c)), 'no token on disk');
    }
    const disk = sesiDiBerkas(dir);
    assert.deepEqual(disk.map((x) => [x.hashToken, x.uid, x.nama, x.username, x.role]).sort(), [
      [sha256(token(admin)), ADMIN, 'Bu Admin', 'admin', 'admin'],
      [sha256(token(kasir)), PETUGAS, 'Pak Kasir', 'kasir', 'petugas'],
      [sha256(token(kasir2)), 11, 'Bu Kasir Dua', 'kasir2', 'petugas'],
    ].sort());
    const t0 = Date.parse('2025-08-17T08:00:00') / 1000;
    // The test clock runs on from its start; a loaded machine takes a while to sign in.
    for (const x of disk) assert.ok(Math.abs(x.exp - (t0 + 43200)) < 120, `expires 12 hours on: ${x.exp}`);

    // A restart keeps everybody signed in.
    await srv.stop({ keepData: true });
    srv = await startServer({ dataDir: dir, faketime: '2025-08-17 09:00:00' });
    for (const c of [admin, kasir, kasir2]) {
      c.base = srv.url;
      assert.equal(await masih(c), 200);
    }
    assert.equal((await kasir.get('/api/status')).body.user.nama, 'Pak Kasir');

    // While the program runs: a renamed cashier is signed out at once; the admin who
    // renames their own account stays signed in on that browser.
    let r = await admin.post('/api/user', { id: PETUGAS, nama: 'Pak Kasir Baru', username: 'kasir', role: 'petugas', aktif: true });
    assert.equal(r.status, 200, JSON.stringify(r.body));
    assert.equal(await masih(kasir), 401);
    assert.equal((await kasir.get('/api/status')).body.user, undefined);
    r = await admin.post('/api/user', { id: ADMIN, nama: 'Bu Admin Kepala', username: 'admin', role: 'admin', aktif: true });
    assert.equal(r.status, 200, JSON.stringify(r.body));
    assert.equal(await masih(admin), 200);
    assert.equal((await admin.get('/api/status')).body.user.nama, 'Bu Admin Kepala');
    assert.deepEqual(sesiDiBerkas(dir).map((x) => [x.uid, x.nama]).sort(), [[ADMIN, 'Bu Admin Kepala'], [11, 'Bu Kasir Dua']]);

    // Deactivated: out at once; reactivated: signs in again, the old session stays ended.
    const kasirLagi = await signIn(srv, 'kasir');
    r = await admin.post('/api/user', { id: PETUGAS, nama: 'Pak Kasir Baru', username: 'kasir', role: 'petugas', aktif: false });
    assert.equal(r.status, 200);
    assert.equal(await masih(kasirLagi), 401);
    r = await admin.post('/api/user', { id: PETUGAS, nama: 'Pak Kasir Baru', username: 'kasir', role: 'petugas', aktif: true });
    assert.equal(r.status, 200);
    assert.equal(await masih(kasirLagi), 401);
    const kasirBaru = await signIn(srv, 'kasir');
    assert.equal(await masih(kasirBaru), 200);

    // A new password set by the admin, and a role changed: out at once.
    r = await admin.post('/api/user', { id: PETUGAS, nama: 'Pak Kasir Baru', username: 'kasir', role: 'petugas', aktif: true, password: 'kasirbaru123' });
    assert.equal(r.status, 200);
    assert.equal(await masih(kasirBaru), 401);

    // Changed while the program was stopped: the second cashier became an admin in
    // data.json; at the next start their session ends and the admin's stays.
    await srv.stop({ keepData: true });
    const store = readStore(dir);
    store.users.find((u) => u.id === 11).role = 'admin';
    writeFileSync(join(dir, 'data.json'), JSON.stringify(store));
    srv = await startServer({ dataDir: dir, faketime: '2025-08-17 10:00:00' });
    for (const c of [admin, kasir2]) c.base = srv.url;
    assert.equal(await masih(admin), 200);
    assert.equal(await masih(kasir2), 401);
    assert.deepEqual(sesiDiBerkas(dir).map((x) => x.uid), [ADMIN]);

    // Twelve hours after sign-in a session has ended, restart or not.
    await srv.stop({ keepData: true });
    srv = await startServer({ dataDir: dir, faketime: '2025-08-17 20:01:00' });
    admin.base = srv.url;
    assert.equal(await masih(admin), 401);
    assert.deepEqual(sesiDiBerkas(dir), []);
  } finally {
    await srv.stop({ keepData: true });
    rmSync(dir, { recursive: true, force: true });
  }
});

test('signing out ends the session on disk too; a file that does not read starts empty', async () => {
  const dir = dataDirWith(sekolah());
  let srv = await startServer({ dataDir: dir });
  try {
    const a = await signIn(srv, 'admin');
    const b = await signIn(srv, 'kasir');
    assert.equal((await a.post('/api/logout', {})).status, 200);
    assert.deepEqual(sesiDiBerkas(dir).map((x) => x.uid), [PETUGAS]);

    await srv.stop({ keepData: true });
    writeFileSync(join(dir, 'sesi.json'), '{"sesi": [');
    srv = await startServer({ dataDir: dir });
    b.base = srv.url;
    assert.equal(await masih(b), 401);
    assert.match(srv.errors(), /sesi\.json tidak terbaca/);
    assert.deepEqual(sesiDiBerkas(dir), []);
    const c = new Client(srv.url);
    assert.equal((await c.post('/api/login', { username: 'kasir', password: 'rahasia123' })).status, 200);
    assert.equal(await masih(c), 200);
  } finally {
    await srv.stop({ keepData: true });
    rmSync(dir, { recursive: true, force: true });
  }
});
