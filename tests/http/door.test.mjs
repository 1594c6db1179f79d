// The one door into the store, against the real binary: body caps per route, lists
// refused before the lock while others are answered, requests from other sites and
// other host names, the security headers, error answers without folders, revalidated
// snapshots and the connections of this computer.
import test from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import net from 'node:net';
import { readFileSync, mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { startServer, setupSchool } from './lib.mjs';
import { school, dataDirWith, signIn, TODAY, ADI } from './fees-fixture.mjs';

const KiB = 1024, MiB = 1024 * 1024;

// One request over a connection of its own, with any headers (Host and Origin too).
// Resolves with the status, headers, body and the time it took.
function send(port, { method = 'GET', path = '/', headers = {}, body, localAddress } = {}) {
  return new Promise((resolve, reject) => {
    const t0 = performance.now();
    const req = http.request({ host: '127.0.0.1', port, method, path, headers, localAddress, agent: false },
      (res) => {
        const parts = [];
        res.on('data', (d) => parts.push(d));
        res.on('end', () => resolve({
          status: res.statusCode, headers: res.headers, body: Buffer.concat(parts).toString(),
          ms: performance.now() - t0,
        }));
      });
    req.on('error', reject);
    if (body !== undefined) req.end(body); else req.end();
  });
}

function withCookie(client, headers = {}) {
  return { cookie: client.cookieHeader(), ...headers };
}

const dataJson = (srv) => readFileSync(join(srv.dataDir, 'data.json'));

test('body caps per route: at the cap the route judges the body, one byte over is refused', async () => {
  const srv = await startServer({ dataDir: dataDirWith(school()), faketime: TODAY });
  try {
    const admin = await signIn(srv, 'admin');
    const pad = (json, size) => json + ' '.repeat(size - Buffer.byteLength(json));
    const cases = [
      ['/api/payment', 64 * KiB, '{"studentId":0}', 'Siswa belum dipilih'],
      ['/api/student', 64 * KiB, '{}', 'NIS dan nama wajib diisi'],
      ['/api/kas/void', 64 * KiB, '{}', 'Alasan pembatalan wajib diisi'],
      ['/api/login', 64 * KiB, '{"username":"admin","password":"salah"}', 'Nama pengguna atau kata sandi salah'],
      ['/api/gdrive/jeda', 64 * KiB, '{"jeda":"sering"}', 'Pilihan jeda tidak dikenal'],
      ['/api/settings', 4 * MiB, '{"settings":{"nama":" "}}', 'Nama sekolah wajib diisi'],
      ['/api/students/import', 16 * MiB, '{"rows":[{"nis":"1","nama":"A","kelas":"9Z"}]}',
        "Baris 1: kelas '9Z' belum ada di Pengaturan.\nTidak ada data yang diimpor."],
      ['/api/restore', 64 * MiB, '{}', 'File ini bukan backup aplikasi Pundira yang sah'],
    ];
    const before = dataJson(srv);
    for (const [path, cap, json, msg] of cases) {
      for (const [size, want] of [[cap, msg], [cap + 1, 'data terlalu besar']]) {
        const r = await send(srv.port, {
          method: 'POST', path, body: pad(json, size),
          headers: withCookie(admin, { host: `127.0.0.1:${srv.port}`, 'content-type': 'application/json' }),
        });
        assert.equal(r.status, want === msg && path === '/api/login' ? 401 : 400, `${path} ${size}: ${r.body}`);
        assert.equal(JSON.parse(r.body).error, want, `${path} ${size}`);
      }
    }
    assert.deepEqual(dataJson(srv), before, 'nothing was stored');
  } finally {
    await srv.stop();
  }
});

test('a 10 000-item payment is refused at once, and another client is answered meanwhile', async () => {
  const srv = await startServer({ dataDir: dataDirWith(school()), faketime: TODAY });
  try {
    const kasir = await signIn(srv, 'kasir');
    const admin = await signIn(srv, 'admin');
    const body = JSON.stringify({ studentId: ADI, tgl: '2025-08-17', items: Array.from({ length: 10000 }, () => ({})) });
    const before = dataJson(srv);
    const post = () => send(srv.port, {
      method: 'POST', path: '/api/payment', body,
      headers: withCookie(kasir, { host: `127.0.0.1:${srv.port}`, 'content-type': 'application/json' }),
    });
    // Twenty at once, and the other client's poll among them.
    const refusals = Array.from({ length: 20 }, post);
    const state = send(srv.port, { path: '/api/state?pay=0', headers: withCookie(admin, { host: `127.0.0.1:${srv.port}` }), localAddress: '127.0.0.2' });
    const answers = await Promise.all(refusals);
    const s = await state;
    for (const r of answers) {
      assert.equal(r.status, 400);
      assert.deepEqual(JSON.parse(r.body), { error: 'Item pembayaran terlalu banyak (maksimal 500).' });
    }
    const slowest = Math.max(...answers.map((r) => r.ms));
    console.log(`refused in at most ${slowest.toFixed(1)} ms; the other client's state in ${s.ms.toFixed(1)} ms`);
    assert.ok(slowest < 1000, `a refusal took ${slowest} ms`);
    assert.equal(s.status, 200);
    assert.ok(s.ms < 1500, `state took ${s.ms} ms`);
    assert.deepEqual(dataJson(srv), before);
  } finally {
    await srv.stop();
  }
});

test('a 15 MB restore is received and decoded while another client is answered', async () => {
  const big = school();
  for (let i = 0; i < 34000; i++) {
    big.students.push({ id: 1000 + i, nis: `N${i}`, nama: `Siswa ${i}`, kelasId: 3, wali: 'Wali', wa: '08123456789',
      status: 'aktif', mulai: 1, potongan: 0, ketPotongan: '', tunggakanLama: 0, catatan: 'c'.repeat(300) });
  }
  big.nextId = 100000;
  const text = JSON.stringify(big);
  assert.ok(text.length > 15e6, `${text.length} bytes`);
  const srv = await startServer({ dataDir: dataDirWith(school()), faketime: TODAY });
  try {
    const admin = await signIn(srv, 'admin');
    const kasir = await signIn(srv, 'kasir');
    const host = `127.0.0.1:${srv.port}`;
    let done = false;
    const waits = [];
    const poll = (async () => {
      while (!done) {
        for (const path of ['/api/status', '/api/state?pay=0']) {
          const r = await send(srv.port, { path, headers: withCookie(kasir, { host }), localAddress: '127.0.0.2' });
          if (!done) waits.push([path, r.status, r.ms]);
        }
        await new Promise((r) => setTimeout(r, 50));
      }
    })();
    // Sent a megabyte at a time over about a second and a half.
    const answer = new Promise((resolve, reject) => {
      const req = http.request({ host: '127.0.0.1', port: srv.port, method: 'POST', path: '/api/restore', agent: false,
        headers: withCookie(admin, { host, 'content-type': 'application/json', 'content-length': Buffer.byteLength(text) }) },
      (res) => {
        let b = '';
        res.on('data', (d) => (b += d));
        res.on('end', () => resolve({ status: res.statusCode, body: b }));
      });
      req.on('error', reject);
      (async () => {
        for (let at = 0; at < text.length; at += MiB) {
          req.write(text.slice(at, at + MiB));
          await new Promise((r) => setTimeout(r, 100));
        }
        req.end();
      })();
    });
    const r = await answer;
    done = true;
    await poll;
    assert.equal(r.status, 200, r.body);
    // The installed restore ends every session, and the cashier's poll may be answered
    // once it has before this side has read the restore's own answer: only a tail of
    // 401s, after the install, is allowed.
    const ended = waits.findIndex((w) => w[1] === 401);
    const during = ended < 0 ? waits : waits.slice(0, ended);
    for (const [path, status] of waits.slice(during.length)) assert.equal(status, 401, path);
    assert.ok(during.length >= 10, `${during.length} answers while the restore ran`);
    const slowest = Math.max(...during.map((w) => w[2]));
    console.log(`${during.length} answers to the other client meanwhile, the slowest in ${slowest.toFixed(1)} ms`);
    for (const [path, status, ms] of during) {
      assert.equal(status, 200, path);
      assert.ok(ms < 1500, `${path} took ${ms} ms`);
    }
  } finally {
    await srv.stop();
  }
});

test('writing from another site: the JSON gate and the Origin check, on a frame route and a Drive route', async () => {
  const srv = await startServer({ dataDir: dataDirWith(school()), faketime: TODAY });
  try {
    const admin = await signIn(srv, 'admin');
    const self = `http://127.0.0.1:${srv.port}`;
    const other = `http://127.0.0.1:${srv.port + 1}`;
    const routes = [['/api/ppdb/atur', '{"biaya":5000}', 'biaya=5000'], ['/api/gdrive/jeda', '{"jeda":"manual"}', 'jeda=manual']];
    const TOLAK = 'Permintaan dari halaman lain ditolak. Buka aplikasi lewat alamatnya sendiri.';
    const cases = [
      ['form', 'application/x-www-form-urlencoded', null, 415, 'format tidak didukung'],
      ['form', 'application/x-www-form-urlencoded', other, 403, TOLAK],
      ['json', 'text/plain', null, 415, 'format tidak didukung'],
      ['json', 'text/plain', other, 403, TOLAK],
      ['json', 'application/json', other, 403, TOLAK],
      ['json', 'application/json', 'null', 403, TOLAK],
    ];
    const before = dataJson(srv);
    for (const [path, json, form] of routes) {
      for (const [kind, type, origin, status, msg] of cases) {
        const headers = withCookie(admin, { host: `127.0.0.1:${srv.port}`, 'content-type': type });
        if (origin) headers.origin = origin;
        const r = await send(srv.port, { method: 'POST', path, headers, body: kind === 'form' ? form : json });
        assert.equal(r.status, status, `${path} ${type} ${origin}: ${r.body}`);
        assert.equal(JSON.parse(r.body).error, msg);
      }
    }
    assert.deepEqual(dataJson(srv), before, 'nothing changed');
    for (const [path, json] of routes) {
      for (const origin of [self, null]) {
        const headers = withCookie(admin, { host: `127.0.0.1:${srv.port}`, 'content-type': 'application/json' });
        if (origin) headers.origin = origin;
        const r = await send(srv.port, { method: 'POST', path, headers, body: json });
        assert.equal(r.status, 200, `${path} ${origin}: ${r.body}`);
      }
    }
    assert.equal(JSON.parse(dataJson(srv)).settings.ppdbBiaya, 5000);
  } finally {
    await srv.stop();
  }
});

test('a foreign host name is refused: set-up and sign-in are out of a rebinding page\'s reach', async () => {
  const srv = await startServer();
  try {
    const MSG = 'Alamat ini bukan alamat program Pundira. Buka aplikasi lewat alamat yang tertera di jendela program Pundira.';
    const setup = JSON.stringify({ sekolah: 'X', nama: 'X', username: 'admin', password: 'rahasia123', ta: '2025/2026', taStart: '2025-07' });
    for (const host of [`evil.example:${srv.port}`, 'evil.example', `127.0.0.1.evil.example:${srv.port}`, '127.0.0.1:1']) {
      for (const [path, body] of [['/api/setup', setup], ['/api/login', '{"username":"admin","password":"rahasia123"}']]) {
        const r = await send(srv.port, { method: 'POST', path, body, headers: { host, 'content-type': 'application/json' } });
        assert.equal(r.status, 421, `${host} ${path}`);
        assert.equal(JSON.parse(r.body).error, MSG);
      }
      const page = await send(srv.port, { path: '/', headers: { host } });
      assert.equal(page.status, 421, `${host} /`);
    }
    const st = await send(srv.port, { path: '/api/status', headers: { host: `localhost:${srv.port}` } });
    assert.equal(JSON.parse(st.body).perluSetup, true, 'the school is still to be set up');
    await setupSchool(srv);
  } finally {
    await srv.stop();
  }
});

test('signing out only by POST; the security headers on a file, an answer and an error', async () => {
  const srv = await startServer();
  try {
    const admin = await setupSchool(srv);
    const host = `127.0.0.1:${srv.port}`;
    const r = await send(srv.port, { path: '/api/logout', headers: withCookie(admin, { host }) });
    assert.equal(r.status, 405);
    assert.deepEqual(JSON.parse(r.body), { error: 'metode tidak diizinkan' });
    assert.equal((await admin.get('/api/state?pay=0')).status, 200, 'still signed in');

    const answers = {
      file: await send(srv.port, { path: '/', headers: { host } }),
      api: await send(srv.port, { path: '/api/status', headers: { host } }),
      error: await send(srv.port, { path: '/api/state', headers: { host } }),
      refusal: await send(srv.port, { path: '/', headers: { host: 'evil.example' } }),
    };
    assert.equal(answers.error.status, 401);
    for (const [what, a] of Object.entries(answers)) {
      assert.equal(a.headers['x-content-type-options'], 'nosniff', what);
      assert.equal(a.headers['referrer-policy'], 'same-origin', what);
      const csp = a.headers['content-security-policy'] || '';
      assert.match(csp, /frame-ancestors 'self'/, what);
      assert.match(csp, /script-src 'self'(;|$)/, what);
    }
    assert.equal((await admin.post('/api/logout', {})).status, 200);
    assert.equal((await admin.get('/api/state?pay=0')).status, 401);
  } finally {
    await srv.stop();
  }
});

test('a failed save answers with data.json, and only the console names the folder', async () => {
  const srv = await startServer({ dataDir: dataDirWith(school()), faketime: TODAY });
  try {
    const admin = await signIn(srv, 'admin');
    const before = dataJson(srv);
    mkdirSync(join(srv.dataDir, 'data.json.tmp'));
    const r = await admin.post('/api/ppdb/atur', { biaya: 5 });
    rmSync(join(srv.dataDir, 'data.json.tmp'), { recursive: true });
    assert.equal(r.status, 500);
    assert.match(r.body.error, /^Gagal menyimpan: data\.json: .+\. Perubahan tadi DIBATALKAN\./);
    assert.ok(!r.body.error.includes(srv.dataDir), r.body.error);
    assert.ok(!r.body.error.includes('/'), r.body.error);
    assert.ok(srv.errors().includes(join(srv.dataDir, 'data.json.tmp')), srv.errors());
    assert.deepEqual(dataJson(srv), before);
  } finally {
    await srv.stop();
  }
});

test('the snapshot revalidates: 304 while unchanged, a new tag after a change, one tag per user and form', async () => {
  const srv = await startServer({ dataDir: dataDirWith(school()), faketime: TODAY });
  try {
    const admin = await signIn(srv, 'admin');
    const kasir = await signIn(srv, 'kasir');
    const host = `127.0.0.1:${srv.port}`;
    const get = (c, path, tag) => send(srv.port, { path, headers: withCookie(c, tag ? { host, 'if-none-match': tag } : { host }) });
    const a = await get(admin, '/api/state?pay=0');
    assert.equal(a.status, 200);
    assert.equal(a.headers['cache-control'], 'private, no-cache');
    const tag = a.headers.etag;
    assert.match(tag, /^W\/"[0-9a-f]+"$/);

    const again = await get(admin, '/api/state?pay=0', tag);
    assert.equal(again.status, 304);
    assert.equal(again.body, '');
    assert.equal(again.headers.etag, tag);

    const full = await get(admin, '/api/state');
    const kasirs = await get(kasir, '/api/state?pay=0');
    assert.notEqual(full.headers.etag, tag, 'pay=0 and the full form differ');
    assert.notEqual(kasirs.headers.etag, tag, 'the cashier and the admin differ');
    assert.equal((await get(kasir, '/api/state?pay=0', tag)).status, 200, 'the admin\'s tag is not the cashier\'s');

    const pay = await kasir.post('/api/payment', { studentId: ADI, tgl: '2025-08-17', items: [{ jenis: 'spp', bulan: 1, jumlah: 100000 }] });
    assert.equal(pay.status, 200, JSON.stringify(pay.body));
    const after = await get(admin, '/api/state?pay=0', tag);
    assert.equal(after.status, 200);
    assert.notEqual(after.headers.etag, tag);
    assert.equal(JSON.parse(after.body).payTotal, 1);
    assert.equal((await get(admin, '/api/state?pay=0', after.headers.etag)).status, 304);
  } finally {
    await srv.stop();
  }
});

test('this computer\'s own connections are never capped: 40 idle ones and the 41st is answered', async () => {
  const srv = await startServer();
  const held = [];
  try {
    for (let i = 0; i < 40; i++) {
      const s = net.connect(srv.port, '127.0.0.1');
      s.on('error', () => {});
      await new Promise((r) => s.once('connect', r));
      held.push(s);
    }
    const r = await send(srv.port, { path: '/api/status', headers: { host: `127.0.0.1:${srv.port}` } });
    assert.equal(r.status, 200);
    assert.ok(r.ms < 1500, `${r.ms} ms`);
  } finally {
    for (const s of held) s.destroy();
    await srv.stop();
  }
});
