// The server against hostile clients on the Wi-Fi: oversized and endless requests,
// many held connections from one address, and the method rules of the API routes.
import test from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import http from 'node:http';
import { readFileSync } from 'node:fs';
import { startServer, setupSchool } from './lib.mjs';

const MiB = 1 << 20;

function residentMB(pid) {
  const m = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
  return +m[1] / 1024;
}

// Sends `head`, then `unit` again and again up to `total` bytes, for as long as the
// server keeps reading. Resolves with what the server answered once it closed.
function flood(port, head, unit, total) {
  return new Promise((resolve) => {
    const s = net.connect(port, '127.0.0.1');
    let answer = '';
    let sent = 0;
    let closed = false;
    s.on('data', (d) => (answer += d.toString('latin1')));
    s.on('error', () => {});
    s.on('close', () => { closed = true; resolve({ answer, sent }); });
    s.on('connect', async () => {
      s.write(head);
      const buf = Buffer.from(unit);
      while (!closed && sent < total) {
        sent += buf.length;
        if (!s.write(buf)) await new Promise((r) => { s.once('drain', r); s.once('close', r); });
      }
      // Everything sent and still open: give the server a moment to answer, then go.
      setTimeout(() => s.destroy(), 3000);
    });
  });
}

test('oversized and endless requests are refused without swelling the memory', async () => {
  const srv = await startServer();
  try {
    await setupSchool(srv);
    const before = residentMB(srv.child.pid);
    const block = (c) => c.repeat(MiB);
    const chunk = (n) => n.toString(16) + '\r\n' + ' '.repeat(n) + '\r\n';
    const name60MB = 60 * 1000 * 1000;
    const host = `127.0.0.1:${srv.port}`;
    const cases = [
      { name: '100 MiB body on a GET',
        head: `GET /api/status HTTP/1.1\r\nHost: ${host}\r\nContent-Length: ${100 * MiB}\r\n\r\n`, unit: block(' ') },
      { name: 'endless request line', head: 'GET /', unit: block('a') },
      { name: 'endless header', head: `GET /api/status HTTP/1.1\r\nHost: ${host}\r\nX-Isi: `, unit: block('b') },
      { name: '60 MB user name',
        head: `POST /api/login HTTP/1.1\r\nHost: ${host}\r\nContent-Type: application/json\r\n` +
          `Content-Length: ${name60MB + 30}\r\n\r\n{"username":"`, unit: block('c') },
      { name: 'endless chunked body to sign-in',
        head: `POST /api/login HTTP/1.1\r\nHost: ${host}\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n`,
        unit: chunk(MiB) },
      { name: 'endless chunked body without a session',
        head: `POST /api/restore HTTP/1.1\r\nHost: ${host}\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n`,
        unit: chunk(MiB) },
    ];
    let peak = before;
    for (const c of cases) {
      const total = c.name === '60 MB user name' ? name60MB : 100 * MiB;
      const { answer, sent } = await flood(srv.port, c.head, c.unit, total);
      const mb = residentMB(srv.child.pid);
      peak = Math.max(peak, mb);
      // A refusal, or the connection closed long before the client was done (the
      // refusal itself may then be lost to the reset).
      if (answer !== '') assert.match(answer, /^HTTP\/1\.1 4\d\d /, `${c.name}: ${answer.slice(0, 200)}`);
      assert.ok(answer !== '' || sent < total / 2, `${c.name}: ${sent} bytes taken without an answer`);
      assert.ok(mb < before + 100, `${c.name}: ${mb} MB resident, ${before} MB before`);
    }
    const r = await fetch(srv.url + '/api/status');
    assert.equal(r.status, 200);
    const after = residentMB(srv.child.pid);
    console.log(`resident: ${before.toFixed(1)} MB before, peak ${peak.toFixed(1)}, after ${after.toFixed(1)}`);
    assert.ok(after < before + 20, `${after} MB resident after, ${before} MB before`);
  } finally {
    await srv.stop();
  }
});

// One raw request on a connection of its own; resolves with the status line's code
// and the body, or null if the server closed the connection without an answer.
function rawExchange(port, text, localAddress = '127.0.0.1') {
  return new Promise((resolve) => {
    const s = net.connect({ port, host: '127.0.0.1', localAddress });
    let a = '';
    s.on('data', (d) => (a += d));
    s.on('error', () => {});
    s.on('close', () => {
      const m = /^HTTP\/1\.1 (\d+)/.exec(a);
      resolve(m ? { status: +m[1], body: a.slice(a.indexOf('\r\n\r\n') + 4) } : null);
    });
    s.on('connect', () => s.write(text));
  });
}

function signInText(port, username, password) {
  const body = JSON.stringify({ username, password });
  return `POST /api/login HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nContent-Type: application/json\r\n` +
    `Content-Length: ${Buffer.byteLength(body)}\r\nConnection: close\r\n\r\n${body}`;
}

function get(port, path, { cookie, localAddress } = {}) {
  return new Promise((resolve, reject) => {
    const t0 = performance.now();
    const req = http.request({ host: '127.0.0.1', port, path, localAddress, agent: false,
      headers: { cookie: cookie || '', connection: 'close' } }, (res) => {
      let body = '';
      res.on('data', (d) => (body += d));
      res.on('end', () => resolve({ status: res.statusCode, body, ms: performance.now() - t0 }));
    });
    req.on('error', reject);
    req.end();
  });
}

test('two hundred hostile connections from one address leave a cashier on another answered', async () => {
  const srv = await startServer();
  const held = [];
  try {
    const admin = await setupSchool(srv);
    // Five failures: every further attempt on "admin" waits a second or more.
    for (let i = 0; i < 5; i++) {
      const r = await rawExchange(srv.port, signInText(srv.port, 'admin', 'salah'));
      assert.equal(r.status, 401);
    }
    let queuedDone = 0;
    const signIns = Array.from({ length: 60 }, () =>
      rawExchange(srv.port, signInText(srv.port, 'admin', 'salah')).then((r) => { if (r && r.status === 401) queuedDone++; return r; }));
    await new Promise((r) => setTimeout(r, 100));
    for (let i = 0; i < 140; i++) {
      const s = net.connect(srv.port, '127.0.0.1');
      s.on('error', () => {});
      // Half of them send half a request, the other half nothing at all.
      if (i % 2 === 0) s.on('connect', () => s.write(`GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:${srv.port}\r\n`));
      held.push(s);
    }
    await new Promise((r) => setTimeout(r, 100));

    const r = await get(srv.port, '/api/status', { cookie: admin.cookieHeader(), localAddress: '127.0.0.2' });
    assert.equal(r.status, 200);
    assert.equal(JSON.parse(r.body).user.username, 'admin');
    assert.equal(queuedDone, 0, `answered in ${r.ms} ms, before any queued sign-in on "admin" finished`);
    console.log(`cashier from 127.0.0.2 answered in ${r.ms.toFixed(1)} ms`);

    const answers = await Promise.all(signIns);
    const refused = answers.filter((a) => a && a.status === 429);
    assert.ok(refused.length > 0, 'sign-ins beyond the queue are refused at once');
    assert.deepEqual(JSON.parse(refused[0].body), {
      error: 'Terlalu banyak percobaan masuk dengan nama pengguna ini. Tunggu sebentar, lalu coba lagi.',
    });
    assert.ok(answers.filter((a) => a && a.status === 401).length <= 4, 'at most four wait their turn');

    for (const s of held) s.destroy();
    await new Promise((r) => setTimeout(r, 100));
    const again = await get(srv.port, '/api/status');
    assert.equal(again.status, 200);
  } finally {
    for (const s of held) s.destroy();
    await srv.stop();
  }
});

test('sign-in refuses a user name longer than any real one', async () => {
  const srv = await startServer();
  try {
    await setupSchool(srv);
    const r = await rawExchange(srv.port, signInText(srv.port, 'a'.repeat(101), 'salah'));
    assert.equal(r.status, 400);
    assert.deepEqual(JSON.parse(r.body), { error: 'Nama pengguna terlalu panjang (paling banyak 100 huruf)' });
  } finally {
    await srv.stop();
  }
});

test('methods: the address list answers any, reading routes answer as usual, writing routes 405', async () => {
  const srv = await startServer();
  try {
    const cases = [
      { method: 'PUT', path: '/api/alamat', status: 200 },
      { method: 'DELETE', path: '/api/alamat', status: 200 },
      { method: 'PROPFIND', path: '/api/alamat', status: 200 },
      { method: 'TRACE', path: '/api/status', status: 200 },
      { method: 'PROPFIND', path: '/api/status', status: 200 },
      { method: 'NGAWUR', path: '/api/status', status: 200 },
      { method: 'TRACE', path: '/api/payment', status: 405 },
      { method: 'PROPFIND', path: '/api/setup', status: 405 },
      { method: 'NGAWUR', path: '/api/settings', status: 405 },
      { method: 'DELETE', path: '/api/student', status: 405 },
    ];
    for (const c of cases) {
      const r = await rawExchange(srv.port, `${c.method} ${c.path} HTTP/1.1\r\nHost: 127.0.0.1:${srv.port}\r\nConnection: close\r\n\r\n`);
      assert.equal(r && r.status, c.status, `${c.method} ${c.path}`);
      if (c.status === 405) assert.deepEqual(JSON.parse(r.body), { error: 'metode tidak diizinkan' });
      if (c.path === '/api/status') assert.equal(JSON.parse(r.body).perluSetup, true);
    }
  } finally {
    await srv.stop();
  }
});
