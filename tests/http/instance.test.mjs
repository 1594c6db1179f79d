// The single-instance lock and the installation id, with the real binary.
import test from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { readFileSync, writeFileSync, readdirSync, statSync, rmSync, mkdirSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { startServer, setupSchool, tempDir, freePort } from './lib.mjs';

const RULE = '='.repeat(62);

function lockOf(dir) {
  return JSON.parse(readFileSync(join(dir, '.lock'), 'utf8'));
}

function refused(port) {
  return new Promise((resolve) => {
    const s = net.connect(port, '127.0.0.1');
    s.on('connect', () => { s.destroy(); resolve(false); });
    s.on('error', () => resolve(true));
  });
}

test('a second copy on the same data folder points to the first and leaves the data alone', async () => {
  const dataDir = tempDir();
  const first = await startServer({ dataDir, env: { PUNDIRA_PC: 'KASIR-DEPAN' } });
  try {
    await setupSchool(first);
    const lock = lockOf(dataDir);
    assert.equal(lock.port, first.port);
    assert.equal(lock.pid, first.child.pid);
    assert.equal(lock.pc, 'KASIR-DEPAN');
    assert.match(lock.waktu, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)$/);

    const data = readFileSync(join(dataDir, 'data.json'));
    const mtime = statSync(join(dataDir, 'data.json')).mtimeMs;
    const copies = readdirSync(join(dataDir, 'backups'));
    const secondPort = await freePort();
    const t0 = performance.now();
    const second = await startServer({ dataDir, port: secondPort, noWait: true });
    const code = await second.exit;
    const waited = performance.now() - t0;

    assert.equal(code, 0);
    assert.ok(waited >= 8000, `exited after ${waited} ms`);
    assert.equal(second.output(), [
      RULE,
      ' Aplikasi Pundira SUDAH BERJALAN di komputer ini.',
      ' Buka alamat berikut di browser:',
      `   http://localhost:${first.port}`,
      '',
      ' Menjalankan dua program sekaligus pada folder data yang sama',
      ' membuat nomor kuitansi kembar dan pembayaran bisa hilang,',
      ' jadi program kedua ini berhenti.',
      RULE,
      '',
    ].join('\n'));
    assert.equal(second.errors(), '');
    assert.ok(await refused(secondPort), 'the second copy never listened');
    assert.deepEqual(readFileSync(join(dataDir, 'data.json')), data);
    assert.equal(statSync(join(dataDir, 'data.json')).mtimeMs, mtime);
    assert.deepEqual(readdirSync(join(dataDir, 'backups')), copies, 'no start copy either');
    assert.equal(lockOf(dataDir).pid, first.child.pid);
    assert.equal((await fetch(first.url + '/api/status')).status, 200, 'the first copy goes on');
  } finally {
    await first.stop();
    rmSync(dataDir, { recursive: true, force: true });
  }
});

test('two copies started at the same moment on one folder: exactly one serves', { timeout: 60000 }, async () => {
  const dataDir = tempDir();
  const earlier = await startServer({ dataDir });
  await setupSchool(earlier);
  await earlier.stop({ keepData: true });  // leaves a .lock naming a port nobody serves
  const data = readFileSync(join(dataDir, 'data.json'));
  const copies = readdirSync(join(dataDir, 'backups')).length;
  const a = await startServer({ dataDir, port: await freePort(), noWait: true });
  const b = await startServer({ dataDir, port: await freePort(), noWait: true });
  try {
    const loser = await Promise.race([a.exit.then(() => a), b.exit.then(() => b)]);
    const winner = loser === a ? b : a;
    assert.equal(loser.exitCode(), 0);
    assert.match(loser.output(), /SUDAH BERJALAN/);
    assert.ok(loser.output().includes(`   http://localhost:${winner.port}\n`), loser.output());
    assert.equal(loser.errors(), '');
    assert.ok(await refused(loser.port), 'the second copy never listened');
    assert.equal(winner.exitCode(), null);
    assert.equal((await fetch(winner.url + '/api/status')).status, 200);
    assert.equal(lockOf(dataDir).pid, winner.child.pid);
    assert.deepEqual(readFileSync(join(dataDir, 'data.json')), data);
    assert.equal(readdirSync(join(dataDir, 'backups')).length, copies + 1, 'one start copy, by the winner');
  } finally {
    await a.stop();
    await b.stop();
    rmSync(dataDir, { recursive: true, force: true });
  }
});

test('a stale, damaged or empty lock lets the program start and take the lock over', async () => {
  const nobody = await freePort();
  const cases = [
    ['nothing listens on the port', JSON.stringify({ pid: 999999, pc: 'lama', port: nobody, waktu: '2025-01-01T00:00:00+07:00' })],
    ['damaged file', '{"pid": 12, "port": '],
    ['port 0', JSON.stringify({ pid: 999999, port: 0 })],
    ['empty file', ''],
  ];
  for (const [name, text] of cases) {
    const dataDir = tempDir();
    writeFileSync(join(dataDir, '.lock'), text);
    const srv = await startServer({ dataDir, env: { PUNDIRA_PC: 'TU-2' } });
    try {
      const lock = lockOf(dataDir);
      assert.deepEqual([lock.pid, lock.port, lock.pc], [srv.child.pid, srv.port, 'TU-2'], name);
      assert.equal((statSync(join(dataDir, '.lock')).mode & 0o777), 0o600, name);
      assert.ok(!existsSync(join(dataDir, '.lock.tmp')), name);
      assert.match(srv.output(), /APLIKASI PUNDIRA v1\.7\.5 sedang berjalan/, name);
    } finally {
      await srv.stop();
      rmSync(dataDir, { recursive: true, force: true });
    }
  }
});

test('the installation id is taken over from an older Drive configuration', async () => {
  const cases = [
    // [name, env maker, where instalasi.json is expected, existing file]
    ['user configuration folder', (cfg) => ({ XDG_CONFIG_HOME: cfg }), (cfg) => join(cfg, 'AplikasiPundira'), null],
    ['home folder', (cfg) => ({ XDG_CONFIG_HOME: '', HOME: cfg }), (cfg) => join(cfg, '.config', 'AplikasiPundira'), null],
    ['no configuration folder: inside the data folder', () => ({ XDG_CONFIG_HOME: '', HOME: '' }),
      (cfg, data) => join(data, 'AplikasiPundira'), null],
    ['an existing installation file is kept', (cfg) => ({ XDG_CONFIG_HOME: cfg }), (cfg) => join(cfg, 'AplikasiPundira'), '{"id":"0a0b0c"}'],
  ];
  for (const [name, envOf, whereOf, existing] of cases) {
    const cfg = tempDir();
    const dataDir = tempDir();
    writeFileSync(join(dataDir, 'gdrive.json'), JSON.stringify({ installId: 'a1b2c3', folderId: 'f' }));
    const where = whereOf(cfg, dataDir);
    if (existing) {
      mkdirSync(where, { recursive: true });
      writeFileSync(join(where, 'instalasi.json'), existing);
    }
    const srv = await startServer({ dataDir, env: envOf(cfg) });
    try {
      const saved = JSON.parse(readFileSync(join(where, 'instalasi.json'), 'utf8'));
      assert.equal(saved.id, existing ? '0a0b0c' : 'a1b2c3', name);
      if (!existing) assert.equal(statSync(join(where, 'instalasi.json')).mode & 0o777, 0o600, name);
    } finally {
      await srv.stop();
      rmSync(dataDir, { recursive: true, force: true });
      rmSync(cfg, { recursive: true, force: true });
    }
  }
});
