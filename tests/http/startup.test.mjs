// Start-up of the real binary: ports, fatal messages, the data folder, static files
// and the picture route.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { writeFileSync, statSync, readdirSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startServer, freePort, tempDir } from './lib.mjs';

const FATAL_PREFIX = /^\d{4}\/\d{2}\/\d{2} \d{2}:\d{2}:\d{2} /;

async function occupy(port) {
  const s = net.createServer();
  await new Promise((res, rej) => { s.once('error', rej); s.listen(port, '0.0.0.0', res); });
  return s;
}

// A run of `n` consecutive free ports.
async function freeRun(n) {
  for (let tries = 0; tries < 50; tries++) {
    const base = 20000 + Math.floor(Math.random() * 30000);
    const held = [];
    try {
      for (let i = 0; i < n; i++) held.push(await occupy(base + i));
      await Promise.all(held.map((s) => new Promise((r) => s.close(r))));
      return base;
    } catch {
      await Promise.all(held.map((s) => new Promise((r) => s.close(r))));
    }
  }
  throw new Error('no free run of ports');
}

async function untilOutput(srv, re, ms = 10000) {
  const end = Date.now() + ms;
  while (!re.test(srv.output())) {
    if (Date.now() > end) throw new Error('no match for ' + re + ' in ' + srv.output() + srv.errors());
    await new Promise((r) => setTimeout(r, 50));
  }
}

test('a busy port moves to the next one, and the banner names it', async () => {
  const base = await freeRun(2);
  const blocker = await occupy(base);
  const srv = await startServer({ port: base, noWait: true });
  try {
    await untilOutput(srv, /JANGAN TUTUP/);
    const out = srv.output();
    assert.match(out, new RegExp(` Buka di komputer ini : http://localhost:${base + 1}\\n`));
    assert.match(out, /^={62}\n APLIKASI PUNDIRA v1\.7\.5 sedang berjalan\n Data disimpan di: /);
    const r = await fetch(`http://127.0.0.1:${base + 1}/api/alamat`);
    assert.equal(r.status, 200);
    assert.ok(Array.isArray(await r.json()));
  } finally {
    await srv.stop();
    blocker.close();
  }
});

test('ten busy ports end the program with the port message', async () => {
  const base = await freeRun(10);
  const blockers = [];
  for (let i = 0; i < 10; i++) blockers.push(await occupy(base + i));
  const srv = await startServer({ port: base, noWait: true });
  try {
    assert.equal(await srv.exit, 1);
    assert.match(srv.errors(), FATAL_PREFIX);
    assert.match(srv.errors(), /Tidak bisa membuka port: .*\n$/);
    assert.equal(srv.errors().trim().split('\n').length, 1);
  } finally {
    blockers.forEach((b) => b.close());
    await srv.stop();
  }
});

test('a damaged data file is fatal; a bad option prints the usage', async () => {
  const dir = tempDir();
  writeFileSync(join(dir, 'data.json'), '{"nextId": "satu"}');
  const srv = await startServer({ dataDir: dir, noWait: true });
  assert.equal(await srv.exit, 1);
  assert.match(srv.errors(), FATAL_PREFIX);
  assert.match(srv.errors(), / data\.json rusak: /);

  for (const args of [['-bogus'], ['-port', 'delapan'], ['-port']]) {
    const fresh = join(tempDir(), 'belum-ada');
    const bad = await startServer({ dataDir: fresh, args, noWait: true });
    assert.notEqual(await bad.exit, 0, args.join(' '));
    assert.match(bad.errors(), /-port int/);
    assert.match(bad.errors(), /jangan buka browser/);
    assert.throws(() => statSync(fresh), /ENOENT/, 'nothing happens before the options are read');
  }
});

test('the data folder is made owner-only and a start copy is kept', async () => {
  const parent = tempDir();
  const dir = join(parent, 'a', 'b');
  const srv = await startServer({ dataDir: dir });
  await srv.stop({ keepData: true });
  assert.equal(statSync(dir).mode & 0o777, 0o700);

  writeFileSync(join(dir, 'data.json'), '{"settings":{"nama":"SD"}}');
  const again = await startServer({ dataDir: dir });
  await again.stop({ keepData: true });
  const copies = readdirSync(join(dir, 'backups'));
  assert.equal(copies.length, 1);
  assert.match(copies[0], /^data-\d{8}-\d{6}-mulai\.json$/);
});

test('static client files', async () => {
  const srv = await startServer();
  try {
    let r = await fetch(srv.url + '/');
    assert.equal(r.status, 200);
    assert.match(r.headers.get('content-type'), /^text\/html; charset=utf-8/);
    assert.match(await r.text(), /Pundira/);
    r = await fetch(srv.url + '/index.html', { redirect: 'manual' });
    assert.equal(r.status, 301);
    assert.equal(r.headers.get('location'), '/');
    r = await fetch(srv.url + '/xlsx.min.js');
    assert.equal(r.status, 200);
    assert.match(r.headers.get('content-type'), /javascript/);
    // The client is modules in folders: a browser runs one only when it is answered as
    // JavaScript, and the page loads its one entry as a module.
    assert.match(await (await fetch(srv.url + '/')).text(), /<script type="module" src="main\.js"><\/script>/);
    for (const p of ['/main.js', '/app.js', '/lib/format.js', '/lib/data.js', '/pages/bayar.js', '/pages/pengaturan.js']) {
      r = await fetch(srv.url + p);
      assert.equal(r.status, 200, p);
      assert.equal(r.headers.get('content-type'), 'text/javascript; charset=utf-8', p);
      assert.match(await r.text(), /^(\/\/|import|export)/m, p);
    }
    for (const p of ['/tidak-ada.js', '/api/tidak-ada', '/web/index.html', '/lib', '/lib/', '/pages/tidak-ada.js', '/web/lib/format.js', '/lib/format.js/']) {
      r = await fetch(srv.url + p);
      assert.equal(r.status, 404, p);
      assert.equal((await r.text()).trim(), '404 page not found', p);
    }
  } finally {
    await srv.stop();
  }
});

test('pictures are served from the settings, and only supported ones', async () => {
  const png = Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex');
  const jpg = Buffer.from('ffd8ffe000104a464946', 'hex');
  const cases = [
    { logo: '', path: '/img/logo', status: 404 },
    { logo: 'data:image/png;base64,' + png.toString('base64'), path: '/img/logo', status: 200, type: 'image/png', body: png },
    { logo: 'data:image/png;base64,' + png.toString('base64'), path: '/img/apa-saja', status: 200, type: 'image/png', body: png },
    { logo: 'data:image/gif;base64,R0lGODlh', path: '/img/logo', status: 404 },
    { logo: 'data:image/png,' + png.toString('base64'), path: '/img/logo', status: 404 },
    { logo: 'data:image/png;base64,@@@', path: '/img/logo', status: 404 },
    // Named a PNG, and no picture at all: never served (as a page of another kind).
    { logo: 'data:image/png;base64,' + Buffer.from('<svg onload="alert(1)">').toString('base64'), path: '/img/logo', status: 404 },
    // A JPG whose file name said .png goes out as what it is.
    { logo: 'data:image/png;base64,' + jpg.toString('base64'), path: '/img/logo', status: 200, type: 'image/jpeg', body: jpg },
    { logo: 'data:image/png;base64,' + png.toString('base64'), foto: 'data:image/jpeg;base64,' + jpg.toString('base64'),
      path: '/img/foto?v=3', status: 200, type: 'image/jpeg', body: jpg },
  ];
  for (const c of cases) {
    const dir = tempDir();
    const settings = { nama: 'SD', logo: c.logo, foto: c.foto || '' };
    writeFileSync(join(dir, 'data.json'), JSON.stringify({ settings }));
    const srv = await startServer({ dataDir: dir });
    try {
      const r = await fetch(srv.url + c.path);
      assert.equal(r.status, c.status, JSON.stringify(c));
      if (c.status === 200) {
        assert.equal(r.headers.get('content-type'), c.type);
        assert.equal(r.headers.get('cache-control'), 'public, max-age=31536000');
        assert.deepEqual(Buffer.from(await r.arrayBuffer()), c.body);
      } else {
        assert.equal((await r.text()).trim(), '404 page not found');
      }
    } finally {
      await srv.stop();
    }
  }
});

test('writing routes refuse GET before anything else', async () => {
  const srv = await startServer();
  try {
    for (const p of ['/api/payment', '/api/setup', '/api/settings']) {
      const r = await fetch(srv.url + p);
      assert.equal(r.status, 405, p);
      assert.deepEqual(await r.json(), { error: 'metode tidak diizinkan' });
    }
    const r = await fetch(srv.url + '/api/payment', { method: 'POST', headers: { 'content-type': 'text/plain' }, body: '{}' });
    assert.equal(r.status, 415);
    assert.deepEqual(await r.json(), { error: 'format tidak didukung' });
  } finally {
    await srv.stop();
  }
});
