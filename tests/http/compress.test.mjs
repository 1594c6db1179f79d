// Compressed answers against the real binary: a snapshot sent gzip-compressed decodes
// to exactly the plain one, only clients that take gzip get it, this computer's own
// browser gets plain answers unless compression is forced, and the client files are
// tagged so that a reload is answered 304 without a body.
import test from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { gunzipSync } from 'node:zlib';
import { rmSync } from 'node:fs';
import { startServer } from './lib.mjs';
import { school, dataDirWith, signIn, TODAY, K1A } from './fees-fixture.mjs';

// Enough students for a snapshot well above the 32 KB from which answers are packed.
function bigSchool() {
  const s = school();
  for (let i = 0; i < 600; i++) {
    s.students.push({ id: 100 + i, nis: `N${i}`, nama: `Siswa Nomor ${i}`, kelasId: K1A, wali: 'Wali', wa: '',
      status: 'aktif', mulai: 1, potongan: 0, ketPotongan: '', tunggakanLama: 0, catatan: '' });
  }
  s.nextId = 1000;
  return s;
}

// One request, the body as it came over the wire (node's http never inflates).
function get(url, path, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get(url + path, { headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, raw: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

async function onServer(env, fn) {
  const dir = dataDirWith(bigSchool());
  const srv = await startServer({ dataDir: dir, faketime: TODAY, env });
  try {
    const admin = await signIn(srv);
    await fn(srv, { cookie: admin.cookieHeader() });
  } finally {
    await srv.stop();
    rmSync(dir, { recursive: true, force: true });
  }
}

test('a compressed snapshot decodes to exactly the plain one; clients without gzip get plain JSON', async () => {
  await onServer({ PUNDIRA_KOMPRESI: 'selalu' }, async (srv, auth) => {
    const plain = await get(srv.url, '/api/state', auth);
    assert.equal(plain.status, 200);
    assert.equal(plain.headers['content-encoding'], undefined);
    assert.ok(plain.raw.length > 64 * 1024, `snapshot of ${plain.raw.length} bytes is too small for the test`);
    assert.equal(plain.headers.vary, 'Accept-Encoding');

    const cases = [
      { ae: 'gzip, deflate', gzip: true },
      { ae: 'deflate, gzip;q=0.5, br', gzip: true },
      { ae: 'GZIP', gzip: true },
      { ae: '*', gzip: true },
      { ae: 'x-gzip', gzip: true },
      { ae: 'identity', gzip: false },
      { ae: 'deflate, br', gzip: false },
      { ae: 'gzip;q=0', gzip: false },
      { ae: 'gzip;q=0, *', gzip: false },
      { ae: '*;q=0', gzip: false },
    ];
    for (const c of cases) {
      const r = await get(srv.url, '/api/state', { ...auth, 'accept-encoding': c.ae });
      assert.equal(r.status, 200, c.ae);
      assert.equal(r.headers.vary, 'Accept-Encoding', c.ae);
      assert.equal(r.headers['content-type'], 'application/json; charset=utf-8', c.ae);
      if (c.gzip) {
        assert.equal(r.headers['content-encoding'], 'gzip', c.ae);
        assert.ok(r.raw.length * 3 < plain.raw.length, `${c.ae}: ${r.raw.length} of ${plain.raw.length} bytes`);
        assert.ok(gunzipSync(r.raw).equals(plain.raw), `${c.ae}: decodes to the plain answer`);
      } else {
        assert.equal(r.headers['content-encoding'], undefined, c.ae);
        assert.ok(r.raw.equals(plain.raw), c.ae);
      }
    }
    // Small answers are not worth it.
    const status = await get(srv.url, '/api/status', { ...auth, 'accept-encoding': 'gzip' });
    assert.equal(status.headers['content-encoding'], undefined);
    assert.equal(JSON.parse(status.raw).sekolah, 'SD Contoh');
  });
});

test('this computer\'s own browser gets plain answers unless compression is forced, and "mati" packs nothing', async () => {
  for (const env of [{}, { PUNDIRA_KOMPRESI: 'lan' }, { PUNDIRA_KOMPRESI: 'mati' }]) {
    await onServer(env, async (srv, auth) => {
      const what = JSON.stringify(env);
      for (const path of ['/api/state', '/app.js']) {
        const r = await get(srv.url, path, { ...auth, 'accept-encoding': 'gzip, deflate' });
        assert.equal(r.status, 200, `${what} ${path}`);
        assert.equal(r.headers['content-encoding'], undefined, `${what} ${path}`);
        assert.equal(r.headers.vary, undefined, `${what} ${path}`);
      }
    });
  }
});

test('an unknown PUNDIRA_KOMPRESI stops the start with a message', async () => {
  const srv = await startServer({ env: { PUNDIRA_KOMPRESI: 'kadang' }, noWait: true });
  try {
    assert.equal(await srv.exit, 1);
    assert.match(srv.errors(), /^\d{4}\/\d\d\/\d\d \d\d:\d\d:\d\d PUNDIRA_KOMPRESI tidak dikenal: kadang \(pilih lan, selalu atau mati\)\n$/);
  } finally {
    await srv.stop();
  }
});

test('client files carry a tag: a reload is answered 304 without a body, a changed tag gets the file', async () => {
  await onServer({ PUNDIRA_KOMPRESI: 'selalu' }, async (srv) => {
    const gz = { 'accept-encoding': 'gzip, deflate' };
    for (const path of ['/app.js', '/lib/format.js', '/pages/laporan.js', '/xlsx.min.js', '/']) {
      const plain = await get(srv.url, path);
      const packed = await get(srv.url, path, gz);
      assert.equal(plain.status, 200, path);
      assert.equal(packed.headers['content-encoding'], 'gzip', path);
      assert.ok(gunzipSync(packed.raw).equals(plain.raw), `${path}: decodes to the file`);
      assert.equal(packed.headers['content-type'], plain.headers['content-type'], path);
      assert.equal(packed.headers['cache-control'], 'no-cache', path);
      assert.equal(packed.headers.vary, 'Accept-Encoding', path);
      const tagPlain = plain.headers.etag;
      const tagPacked = packed.headers.etag;
      assert.match(tagPlain, /^"[0-9a-f]+"$/, path);
      assert.notEqual(tagPlain, tagPacked, `${path}: each form has its own tag`);

      for (const [headers, tag] of [[{}, tagPlain], [gz, tagPacked]]) {
        for (const inm of [tag, `W/${tag}`, `"anders", ${tag}`, '*']) {
          const again = await get(srv.url, path, { ...headers, 'if-none-match': inm });
          assert.equal(again.status, 304, `${path} ${inm}`);
          assert.equal(again.raw.length, 0, `${path} ${inm}`);
          assert.equal(again.headers.etag, tag, `${path} ${inm}`);
        }
      }
      const stale = await get(srv.url, path, { ...gz, 'if-none-match': '"lama"' });
      assert.equal(stale.status, 200, path);
      assert.ok(gunzipSync(stale.raw).equals(plain.raw), path);
      // A tag of the other form does not stand for this one.
      const other = await get(srv.url, path, { ...gz, 'if-none-match': tagPlain });
      assert.equal(other.status, 200, path);
    }
  });
});
