// Measures the real binary over HTTP on a generated data folder.
//   node bench/http.mjs BIN DATADIR [--quick]
// Prints one JSON line per figure: {name, median_ms, p95_ms, max_ms, runs[, bytes]}.
import { spawn } from 'node:child_process';
import http from 'node:http';
import zlib from 'node:zlib';
import net from 'node:net';
import { cpSync, rmSync, readFileSync, writeFileSync } from 'node:fs';
import { startFakeGoogle } from '../tests/fakes/google.mjs';

const [, , BIN, DATA, flag] = process.argv;
const QUICK = flag === '--quick';
const agent = new http.Agent({ keepAlive: true, maxSockets: 16 });

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

// One request with exact headers; the body is counted as it came over the wire, and
// `wire` is the whole answer's size (status line, headers and body).
function request(port, method, path, { body, headers = {}, cookie } = {}) {
  return new Promise((resolve, reject) => {
    const h = { ...headers };
    if (cookie) h.cookie = cookie;
    if (body !== undefined) { h['content-type'] = 'application/json'; h['content-length'] = Buffer.byteLength(body); }
    const t0 = process.hrtime.bigint();
    const req = http.request({ host: '127.0.0.1', port, method, path, headers: h, agent }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const ms = Number(process.hrtime.bigint() - t0) / 1e6;
        const raw = Buffer.concat(chunks);
        let wire = `HTTP/1.1 ${res.statusCode} ${res.statusMessage}\r\n\r\n`.length + raw.length;
        for (let i = 0; i < res.rawHeaders.length; i += 2) wire += res.rawHeaders[i].length + res.rawHeaders[i + 1].length + 4;
        resolve({ status: res.statusCode, headers: res.headers, raw, ms, wire });
      });
    });
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

function stats(name, ms, extra = {}) {
  const s = [...ms].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.round(q * (s.length - 1)))];
  const row = { name, median_ms: +at(0.5).toFixed(3), p95_ms: +at(0.95).toFixed(3), max_ms: +s[s.length - 1].toFixed(3), runs: s.length, ...extra };
  console.log(JSON.stringify(row));
  return row;
}

// BENCH_LOG=1 lets the servers' console through (on stderr, away from the figures).
async function start(dir, port, env = {}) {
  const t0 = process.hrtime.bigint();
  const child = spawn(BIN, ['-no-open', '-data', dir, '-port', String(port)], { stdio: process.env.BENCH_LOG ? ['ignore', 2, 2] : 'ignore', env: { ...process.env, ...env } });
  for (;;) {
    try {
      const r = await request(port, 'GET', '/api/alamat');
      if (r.status === 200) break;
    } catch {}
    await new Promise((r) => setTimeout(r, 1));
  }
  return { child, ms: Number(process.hrtime.bigint() - t0) / 1e6 };
}

function peakKB(pid) {
  const m = /VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
  return m ? +m[1] : 0;
}

const work = DATA + '/http-bench';
async function main() {
  const startRuns = QUICK ? 2 : 7;
  const startup = [];
  let srv;
  // Compression forced on, so that this computer's requests take the path of a
  // device on the Wi-Fi; the plain rows ask without Accept-Encoding.
  const env = { PUNDIRA_KOMPRESI: 'selalu' };
  for (let i = 0; i < startRuns; i++) {
    rmSync(work, { recursive: true, force: true });
    cpSync(DATA + '/data.json', work + '/data.json');
    const port = await freePort();
    srv = await start(work, port, env);
    startup.push(srv.ms);
    srv.port = port;
    if (i < startRuns - 1) { srv.child.kill('SIGKILL'); await new Promise((r) => srv.child.on('exit', r)); }
  }
  stats('start-up until the first answer', startup);
  const port = srv.port;

  const login = await request(port, 'POST', '/api/login', { body: JSON.stringify({ username: 'admin', password: 'rahasia123' }) });
  if (login.status !== 200) throw new Error('login failed ' + login.raw);
  const cookie = String(login.headers['set-cookie'][0]).split(';')[0];

  const state = JSON.parse((await request(port, 'GET', '/api/state?pay=0', { cookie })).raw);
  const today = state.hariIni;
  const debtors = state.students.filter((s) => s.status === 'aktif' && state.ringkasan[s.id] && state.ringkasan[s.id].lamaSisa > 10000);
  if (!debtors.length) throw new Error('no student with arrears to pay');

  const n = QUICK ? 20 : 200;
  const accepted = [];
  for (let i = 0; i < n; i++) {
    const s = debtors[i % debtors.length];
    const body = JSON.stringify({ studentId: s.id, tgl: today, metode: 'Tunai', idem: `bench-${Date.now()}-${i}`,
      items: [{ jenis: 'lama', jumlah: 1000 }] });
    const r = await request(port, 'POST', '/api/payment', { body, cookie });
    if (r.status !== 200) throw new Error('payment refused: ' + r.raw);
    accepted.push(r.ms);
  }
  stats('accepted payment (POST /api/payment)', accepted);

  const refused = [];
  for (let i = 0; i < (QUICK ? 10 : 50); i++) {
    const s = debtors[i % debtors.length];
    const body = JSON.stringify({ studentId: s.id, tgl: today, items: [{ jenis: 'lama', jumlah: 900000000000 }] });
    const r = await request(port, 'POST', '/api/payment', { body, cookie });
    if (r.status !== 400) throw new Error('over-payment not refused: ' + r.raw);
    refused.push(r.ms);
  }
  stats('refused payment (over-payment, reload)', refused);

  // A browser on the Wi-Fi, and a client that asks for no encoding.
  const browser = { 'accept-encoding': 'gzip, deflate' };
  for (let i = 0; i < 20; i++) {
    const r = await request(port, 'GET', '/api/state', { cookie, headers: browser });
    if (r.status !== 200) throw new Error('/api/state ' + r.status);
  }
  console.log(JSON.stringify({ name: 'peak memory: start, 200+50 payments, 20 states', value_mb: +(peakKB(srv.child.pid) / 1024).toFixed(1) }));

  for (const path of ['/api/state?pay=0', '/api/state']) {
    for (const [how, headers] of [['gzip', browser], ['plain', {}]]) {
      const ms = [];
      let bytes = 0;
      for (let i = 0; i < (QUICK ? 5 : 30); i++) {
        const r = await request(port, 'GET', path, { cookie, headers });
        if (r.status !== 200) throw new Error(path + ' ' + r.status);
        ms.push(r.ms);
        bytes = r.raw.length;
      }
      stats(`GET ${path} (${how})`, ms, { bytes });
    }
  }

  // A device polling a snapshot that has not changed, with the tag of the last answer
  // (a server without tags answers in full).
  for (const path of ['/api/state?pay=0', '/api/state']) {
    const tag = (await request(port, 'GET', path, { cookie, headers: browser })).headers.etag;
    const headers = tag ? { ...browser, 'if-none-match': tag } : browser;
    const ms = [];
    let wire = 0;
    let status = 0;
    for (let i = 0; i < (QUICK ? 10 : 100); i++) {
      const r = await request(port, 'GET', path, { cookie, headers });
      ms.push(r.ms);
      wire = r.wire;
      status = r.status;
    }
    stats(`GET ${path}, unchanged, If-None-Match`, ms, { bytes: wire, status });
  }

  // A cashier's payment of 10 000 (empty) items, again and again, while another
  // device keeps asking for the snapshot.
  {
    const other = await request(port, 'POST', '/api/login', { body: JSON.stringify({ username: 'admin', password: 'rahasia123' }) });
    const cookie2 = String(other.headers['set-cookie'][0]).split(';')[0];
    const huge = JSON.stringify({ studentId: debtors[0].id, tgl: today, items: Array.from({ length: 10000 }, () => ({})) });
    const refusedMs = [];
    const otherMs = [];
    let going = true;
    const poller = (async () => {
      while (going) otherMs.push((await request(port, 'GET', '/api/state?pay=0', { cookie: cookie2, headers: browser })).ms);
    })();
    // Refused payments go on until the other device has had its share of looks: a
    // fast refusal alone would leave it a look or two.
    const looks = QUICK ? 5 : 20;
    for (let i = 0; i < (QUICK ? 5 : 40) || otherMs.length < looks; i++) {
      const r = await request(port, 'POST', '/api/payment', { cookie, body: huge });
      if (r.status !== 400) throw new Error('10 000-item payment not refused: ' + r.raw);
      refusedMs.push(r.ms);
    }
    going = false;
    await poller;
    stats('a 10 000-item payment: refused after', refusedMs);
    stats("another client's GET /api/state?pay=0 meanwhile", otherMs);
  }

  // Devices that hold the snapshot ask only for what changed since their revision.
  // One payment seen by another device: the answer's size on the wire.
  {
    const revOf = async () => JSON.parse((await request(port, 'GET', '/api/state?pay=0', { cookie, headers: {} })).raw).rev;
    const ms = [];
    let wire = 0;
    for (let i = 0; i < (QUICK ? 5 : 30); i++) {
      const rev = await revOf();
      const s = debtors[(i + 3) % debtors.length];
      await request(port, 'POST', '/api/payment', { cookie, body: JSON.stringify({ studentId: s.id, tgl: today, metode: 'Tunai', items: [{ jenis: 'lama', jumlah: 1000 }] }) });
      const r = await request(port, 'GET', `/api/state?sejak=${encodeURIComponent(rev)}`, { cookie, headers: browser });
      const d = JSON.parse(r.raw.length && r.headers['content-encoding'] === 'gzip' ? zlib.gunzipSync(r.raw) : r.raw);
      if (r.status !== 200 || d.penuh !== false) throw new Error('changes since a revision: ' + r.status);
      ms.push(r.ms);
      wire = Math.max(wire, r.wire);
    }
    stats('one payment, another device: sejak (largest)', ms, { bytes: wire });
  }
  // Ten devices, each bringing its snapshot up to date after every one of the day's
  // payments (the one that paid too, as after each save): every byte on the wire.
  {
    const devices = 10;
    const payments = QUICK ? 20 : 200;
    const first = JSON.parse((await request(port, 'GET', '/api/state?pay=0', { cookie, headers: {} })).raw).rev;
    const revs = Array(devices).fill(first);
    let total = 0;
    const ms = [];
    for (let i = 0; i < payments; i++) {
      const s = debtors[(i + 11) % debtors.length];
      const p = await request(port, 'POST', '/api/payment', { cookie, body: JSON.stringify({ studentId: s.id, tgl: today, metode: 'Tunai', items: [{ jenis: 'lama', jumlah: 1000 }] }) });
      total += p.wire;
      for (let d = 0; d < devices; d++) {
        const r = await request(port, 'GET', `/api/state?sejak=${encodeURIComponent(revs[d])}`, { cookie, headers: browser });
        const a = JSON.parse(r.headers['content-encoding'] === 'gzip' ? zlib.gunzipSync(r.raw) : r.raw);
        if (r.status !== 200 || a.penuh !== false) throw new Error('changes since a revision: ' + r.status);
        revs[d] = a.rev;
        total += r.wire;
        ms.push(r.ms);
      }
    }
    stats(`${devices} devices x ${payments} payments: every answer (sejak)`, ms, { bytes: total });
  }

  // Eight devices poll the status while one cashier keeps taking payments.
  let stop = false;
  const statusMs = [];
  const pollers = Array.from({ length: 8 }, async () => {
    while (!stop) {
      const r = await request(port, 'GET', '/api/status', { cookie });
      statusMs.push(r.ms);
    }
  });
  for (let i = 0; i < (QUICK ? 10 : 60); i++) {
    const s = debtors[(i + 7) % debtors.length];
    await request(port, 'POST', '/api/payment', { cookie, body: JSON.stringify({ studentId: s.id, tgl: today, items: [{ jenis: 'lama', jumlah: 1000 }] }) });
  }
  stop = true;
  await Promise.all(pollers);
  stats('GET /api/status with 8 pollers and a cashier', statusMs);

  // Twelve devices keep signing in with names nobody has (each costs a password hash)
  // while a signed-in cashier asks for the status.
  stop = false;
  const duringMs = [];
  const guessers = Array.from({ length: 12 }, async (_, g) => {
    for (let i = 0; !stop; i++) {
      await request(port, 'POST', '/api/login', { body: JSON.stringify({ username: `tamu-${g}-${i}`, password: 'salah' }) });
    }
  });
  await new Promise((r) => setTimeout(r, 200));
  for (let i = 0; i < (QUICK ? 10 : 60); i++) {
    const r = await request(port, 'GET', '/api/status', { cookie });
    if (r.status !== 200) throw new Error('status ' + r.status);
    duringMs.push(r.ms);
  }
  stop = true;
  await Promise.all(guessers);
  stats('GET /api/status during 12 unknown-name sign-ins', duringMs);

  console.log(JSON.stringify({ name: 'peak memory, whole run', value_mb: +(peakKB(srv.child.pid) / 1024).toFixed(1) }));
  srv.child.kill('SIGKILL');
  await new Promise((r) => srv.child.on('exit', r));
  await driveBackup(cookie);
  await hostileRestore();
  agent.destroy();
  rmSync(work, { recursive: true, force: true });
}

// A Drive backup of the school to the fake Google service (pack, check, upload), and
// meanwhile one device polling /api/status: its slowest answers show how long the
// backup kept the store lock (only while data.json is read).
async function driveBackup() {
  const g = await startFakeGoogle();
  const port = await freePort();
  const srv = await start(work, port, g.env);
  try {
    const login = await request(port, 'POST', '/api/login', { body: JSON.stringify({ username: 'admin', password: 'rahasia123' }) });
    const cookie = String(login.headers['set-cookie'][0]).split(';')[0];
    await request(port, 'POST', '/api/gdrive/jeda', { cookie, body: '{"jeda":"manual"}' });
    const r1 = await request(port, 'GET', '/api/gdrive/login', { cookie });
    const r2 = await fetch(r1.headers.location, { redirect: 'manual' });
    await fetch(r2.headers.get('location'), { redirect: 'manual' });
    for (;;) {
      const st = JSON.parse((await request(port, 'GET', '/api/gdrive/status', { cookie })).raw);
      if (!st.running && (st.lastOK || st.lastError)) { if (st.lastError) throw new Error(st.lastError); break; }
      await new Promise((r) => setTimeout(r, 20));
    }
    const idle = [];
    for (let i = 0; i < 50; i++) idle.push((await request(port, 'GET', '/api/status', { cookie })).ms);
    stats('GET /api/status, no backup running', idle);
    const backups = [];
    const during = [];
    let size = 0;
    for (let i = 0; i < (QUICK ? 2 : 10); i++) {
      let running = true;
      const poller = (async () => {
        while (running) during.push((await request(port, 'GET', '/api/status', { cookie })).ms);
      })();
      const r = await request(port, 'POST', '/api/gdrive/backup', { cookie, body: '{}' });
      running = false;
      await poller;
      if (r.status !== 200) throw new Error('backup failed: ' + r.raw);
      size = JSON.parse(r.raw).lastSize;
      backups.push(r.ms);
    }
    stats('Drive backup to the fake (pack, check, upload)', backups, { value: size });
    stats('GET /api/status during a Drive backup', during);

    // The monthly proof that the newest backup restores: download, unpack and check it
    // into a store of its own. Timed from the request to the result in the status; a
    // device polling meanwhile shows the live store is not held.
    const tests = [];
    const duringTest = [];
    for (let i = 0; i < (QUICK ? 2 : 5); i++) {
      const t0 = performance.now();
      const r = await request(port, 'POST', '/api/gdrive/uji', { cookie, body: '{}' });
      if (r.status !== 200) throw new Error('restore test refused: ' + r.raw);
      for (;;) {
        const q = await request(port, 'GET', '/api/status', { cookie });
        duringTest.push(q.ms);
        const st = JSON.parse((await request(port, 'GET', '/api/gdrive/status', { cookie })).raw);
        if (!st.ujiJalan && st.uji) {
          if (!st.uji.ok) throw new Error('restore test failed: ' + st.uji.pesan);
          break;
        }
      }
      tests.push(performance.now() - t0);
    }
    stats('Drive restore test of the newest backup (download, check)', tests);
    stats('GET /api/status during a restore test', duringTest);
  } finally {
    srv.child.kill('SIGKILL');
    await new Promise((r) => srv.child.on('exit', r));
    await g.stop();
  }
}

function rssKB(pid) {
  const m = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
  return m ? +m[1] : 0;
}

// A 60 MiB restore file of twenty million empty receipts, posted by the admin while
// another device keeps asking for the snapshot: how soon it is refused, how the other
// device fares meanwhile, the server's peak memory while refusing it and its memory
// afterwards. On a server of its own, so the rows above keep their peak.
async function hostileRestore() {
  const port = await freePort();
  const srv = await start(work, port);
  try {
    const signIn = async () => String((await request(port, 'POST', '/api/login',
      { body: JSON.stringify({ username: 'admin', password: 'rahasia123' }) })).headers['set-cookie'][0]).split(';')[0];
    const admin = await signIn();
    const other = await signIn();
    const browser = { 'accept-encoding': 'gzip, deflate' };
    const file = JSON.parse(readFileSync(work + '/data.json', 'utf8'));
    const head = JSON.stringify({ ...file, payments: [] });
    const n = Math.floor((60 * 1024 * 1024 - head.length) / 3);
    // As bytes: a 60 MB string would be encoded while being sent, holding this process
    // (and the other device's timing) for the whole time.
    const body = Buffer.from(head.replace('"payments":[]', `"payments":[${'{},'.repeat(n - 1)}{}]`));
    for (let i = 0; i < 3; i++) await request(port, 'GET', '/api/state?pay=0', { cookie: other, headers: browser });
    const before = peakKB(srv.child.pid);
    const refusedMs = [];
    const otherMs = [];
    let going = true;
    const poller = (async () => {
      while (going) otherMs.push((await request(port, 'GET', '/api/state?pay=0', { cookie: other, headers: browser })).ms);
    })();
    let peak = 0;
    for (let i = 0; i < (QUICK ? 1 : 3); i++) {
      writeFileSync(`/proc/${srv.child.pid}/clear_refs`, '5');  // the peak counts from here
      const r = await request(port, 'POST', '/api/restore', { cookie: admin, body });
      if (r.status !== 400) throw new Error('60 MiB restore not refused: ' + r.status + ' ' + r.raw);
      refusedMs.push(r.ms);
      peak = Math.max(peak, peakKB(srv.child.pid));
    }
    going = false;
    await poller;
    await new Promise((r) => setTimeout(r, 500));
    stats('a 60 MiB restore of empty receipts: refused after', refusedMs);
    stats("another client's GET /api/state?pay=0 meanwhile", otherMs);
    console.log(JSON.stringify({ name: 'peak memory while refusing the 60 MiB restore', value_mb: +(peak / 1024).toFixed(1) }));
    console.log(JSON.stringify({ name: 'memory afterwards (peak before it)', value_mb: +(rssKB(srv.child.pid) / 1024).toFixed(1),
      before_mb: +(before / 1024).toFixed(1) }));
  } finally {
    srv.child.kill('SIGKILL');
    await new Promise((r) => srv.child.on('exit', r));
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
