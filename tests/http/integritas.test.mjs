// The chain of saves against the real binary: data.json changed, put back or its
// chain edited while the program was stopped is reported at the next start (console,
// and the administrator's status, never a cashier's) until an administrator accepts
// it; a folder without a chain starts one quietly; a restore is no alarm; and a
// kill -9 in the middle of payments never leaves a false alarm.
import test from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync, copyFileSync, rmSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { startServer } from './lib.mjs';
import { school, dataDirWith, readStore, signIn, TODAY, ADI, BUDI } from './fees-fixture.mjs';

const sha = (t) => createHash('sha256').update(t).digest('hex');
const chainPath = (dir) => join(dir, 'audit', 'rantai.log');
const chain = (dir) => readFileSync(chainPath(dir), 'utf8').split('\n').filter(Boolean);
const lines = (dir) => chain(dir).map((l) => JSON.parse(l));
const spp = (studentId, idem, bulan = 1) =>
  ({ studentId, tgl: '2025-08-17', idem, items: [{ jenis: 'spp', bulan, jumlah: 100000 }] });
const start = (dir) => startServer({ dataDir: dir, faketime: TODAY });
const status = async (c) => (await c.get('/api/status')).body;

// Every line names the previous line's exact text, and the last one the file.
function assertWholeChain(dir) {
  const raw = chain(dir);
  raw.forEach((l, i) => assert.equal(JSON.parse(l).sebelum, i ? sha(raw[i - 1]) : '', `link of line ${i}`));
  assert.equal(JSON.parse(raw.at(-1)).sha256, sha(readFileSync(join(dir, 'data.json'))), 'the last line describes data.json');
}

// A school that has made two payments under the program, then stopped.
async function schoolWithHistory() {
  const dir = dataDirWith(school());
  const srv = await start(dir);
  const kasir = await signIn(srv, 'kasir');
  assert.equal((await kasir.post('/api/payment', spp(ADI, 'a'))).status, 200);
  const afterFirst = readFileSync(join(dir, 'data.json'));
  assert.equal((await kasir.post('/api/payment', spp(BUDI, 'b'))).status, 200);
  await srv.stop({ keepData: true });
  return { dir, afterFirst };
}

test('a folder without a chain starts one quietly, and every save adds its line', async () => {
  const dir = dataDirWith(school());
  const before = readFileSync(join(dir, 'data.json'));
  const srv = await start(dir);
  try {
    let l = lines(dir);
    assert.deepEqual(l.map((x) => [x.jenis, x.rev, x.sha256, x.sebelum]), [['mulai', 1, sha(before), '']]);
    const admin = await signIn(srv, 'admin');
    assert.deepEqual((await status(admin)).integritas, { ok: true, pesan: '', sejak: '' });
    assert.doesNotMatch(srv.errors(), /PERINGATAN/);

    const kasir = await signIn(srv, 'kasir');
    assert.equal((await kasir.post('/api/payment', spp(ADI, 'a'))).status, 200);
    l = lines(dir);
    assert.deepEqual(l.map((x) => [x.jenis, x.rev]), [['mulai', 1], ['simpan', 2]]);
    assert.equal(l[1].waktu, readStore(dir).meta.diubah);
    assertWholeChain(dir);
  } finally {
    await srv.stop();
  }
});

test('data.json changed while stopped: reported at start to the admin, not the cashier, until accepted', async () => {
  const { dir } = await schoolWithHistory();
  const lastLine = lines(dir).at(-1);
  const d = readStore(dir);
  d.payments[0].items[0].jumlah = 10000; // an amount changed, still valid JSON
  writeFileSync(join(dir, 'data.json'), JSON.stringify(d));

  let srv = await start(dir);
  try {
    const expected = `data.json diubah di luar aplikasi setelah ${lastLine.waktu.slice(8, 10).replace(/^0/, '')} Agu 2025 ${lastLine.waktu.slice(11, 16)}`;
    assert.match(srv.errors(), new RegExp('PERINGATAN: ' + expected.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')));
    const admin = await signIn(srv, 'admin');
    const kasir = await signIn(srv, 'kasir');
    const g = (await status(admin)).integritas;
    assert.equal(g.ok, false);
    assert.equal(g.pesan, expected);
    assert.match(g.sejak, /^2025-08-17T10:00:\d\d(Z|[+-]\d\d:\d\d)$/);
    assert.equal('integritas' in (await status(kasir)), false, 'a cashier is never told');
    assert.equal('integritas' in (await status(new (await import('./lib.mjs')).Client(srv.url))), false);
    const temuan = lines(dir).at(-1);
    assert.equal(temuan.jenis, 'temuan');
    assert.equal(temuan.pesan, expected);

    // The finding stays through saves and a restart...
    assert.equal((await kasir.post('/api/payment', spp(ADI, 'c', 2))).status, 200);
    assert.equal((await status(admin)).integritas.pesan, expected);
    assert.equal((await kasir.post('/api/integritas/terima', {})).status, 403);
    await srv.stop({ keepData: true });
    srv = await start(dir);
    const admin2 = await signIn(srv, 'admin');
    assert.equal((await status(admin2)).integritas.pesan, expected, 'in force after a restart');
    assert.doesNotMatch(srv.errors(), /setelah.*\n.*setelah/, 'not found a second time');

    // ...until an administrator accepts it: a line naming them and an audit entry.
    const r = await admin2.post('/api/integritas/terima', {});
    assert.equal(r.status, 200, JSON.stringify(r.body));
    assert.deepEqual((await status(admin2)).integritas, { ok: true, pesan: '', sejak: '' });
    const l = lines(dir);
    assert.deepEqual(l.slice(-2).map((x) => x.jenis), ['simpan', 'terima']);
    assert.equal(l.at(-1).oleh, 'Bu Admin');
    assertWholeChain(dir);
    const audit = (await admin2.get('/api/audit?bulan=2025-08')).body.entri;
    assert.ok(audit.some((a) => a.oleh === 'Bu Admin' && a.aksi === 'Menandai temuan integritas data sudah diperiksa: ' + expected),
      JSON.stringify(audit));
    const again = await admin2.post('/api/integritas/terima', {});
    assert.deepEqual([again.status, again.body.error], [400, 'Tidak ada temuan integritas data yang perlu diterima.']);

    await srv.stop({ keepData: true });
    srv = await start(dir);
    assert.doesNotMatch(srv.errors(), /PERINGATAN/, 'accepted means quiet at the next start');
    assert.equal((await status(await signIn(srv, 'admin'))).integritas.ok, true);
  } finally {
    await srv.stop();
  }
});

test('an older data.json put back is reported as such', async () => {
  const { dir, afterFirst } = await schoolWithHistory();
  writeFileSync(join(dir, 'data.json'), afterFirst);
  const old = lines(dir).find((x) => x.sha256 === sha(afterFirst));
  const srv = await start(dir);
  try {
    const t = old.waktu;
    const expected = `data.json dikembalikan ke versi lama (rev ${old.rev}, ${+t.slice(8, 10)} Agu 2025 ${t.slice(11, 16)}) di luar aplikasi`;
    assert.equal((await status(await signIn(srv, 'admin'))).integritas.pesan, expected);
    assert.match(srv.errors(), /PERINGATAN: data\.json dikembalikan ke versi lama \(rev 2, /);
  } finally {
    await srv.stop();
  }
});

test('a chain line edited by hand is reported, with the file itself untouched', async () => {
  const { dir } = await schoolWithHistory();
  const raw = chain(dir);
  assert.ok(raw.length >= 3);
  const edited = JSON.parse(raw[1]);
  edited.waktu = edited.waktu.replace('T', 'T0').slice(0, -1); // any change of the text
  raw[1] = JSON.stringify(edited);
  writeFileSync(chainPath(dir), raw.join('\n') + '\n');
  let srv = await start(dir);
  try {
    const g = (await status(await signIn(srv, 'admin'))).integritas;
    assert.equal(g.ok, false);
    assert.match(g.pesan, /^data\.json diubah di luar aplikasi setelah \d+ Agu 2025 \d\d:\d\d$/);
    // Accepted, the same break is not found again; a new edit is.
    const admin = await signIn(srv, 'admin');
    assert.equal((await admin.post('/api/integritas/terima', {})).status, 200);
    await srv.stop({ keepData: true });
    srv = await start(dir);
    assert.equal((await status(await signIn(srv, 'admin'))).integritas.ok, true);
    await srv.stop({ keepData: true });
    const raw2 = chain(dir);
    raw2[0] = raw2[0].replace('"rev":1', '"rev":7');
    writeFileSync(chainPath(dir), raw2.join('\n') + '\n');
    srv = await start(dir);
    assert.equal((await status(await signIn(srv, 'admin'))).integritas.ok, false);
  } finally {
    await srv.stop();
  }
});

test('the end of the chain cut off while the file is kept is reported', async () => {
  const { dir } = await schoolWithHistory();
  const raw = chain(dir);
  writeFileSync(chainPath(dir), raw.slice(0, -2).join('\n') + '\n');
  const srv = await start(dir);
  try {
    assert.equal((await status(await signIn(srv, 'admin'))).integritas.ok, false);
  } finally {
    await srv.stop();
  }
});

test('a restore adds its own line and is no alarm', async () => {
  const { dir } = await schoolWithHistory();
  let srv = await start(dir);
  try {
    let admin = await signIn(srv, 'admin');
    const r = await admin.post('/api/restore', JSON.stringify(school()));
    assert.equal(r.status, 200, JSON.stringify(r.body));
    assert.equal(lines(dir).at(-1).jenis, 'pulihkan');
    assertWholeChain(dir);
    await srv.stop({ keepData: true });
    srv = await start(dir);
    assert.doesNotMatch(srv.errors(), /PERINGATAN/);
    admin = await signIn(srv, 'admin');
    assert.equal((await status(admin)).integritas.ok, true);
  } finally {
    await srv.stop();
  }
});

// Killed at random moments while payments are being saved, the program comes back
// each time without a finding: a crash between "data.json replaced" and "line
// appended" is recognised from the intent written before the replace.
test('kill -9 during payments never leaves a false alarm', async () => {
  const dir = dataDirWith(school());
  let n = 0;
  try {
    for (let round = 0; round < 8; round++) {
      const srv = await start(dir);
      assert.doesNotMatch(srv.errors(), /PERINGATAN/, `round ${round}: ${srv.errors()}`);
      const admin = await signIn(srv, 'admin');
      assert.equal((await status(admin)).integritas.ok, true, `round ${round}`);
      const kasir = await signIn(srv, 'kasir');
      // Payments in flight, and the kill at a moment that moves from round to round.
      const sending = (async () => {
        for (;;) {
          n++;
          const p = { studentId: ADI, tgl: '2025-08-17', idem: 'k' + n, items: [{ jenis: 'spp', bulan: 1, jumlah: 1 }] };
          try { await kasir.post('/api/payment', p); } catch { return; }
        }
      })();
      await new Promise((r) => setTimeout(r, 150 + round * 97));
      srv.child.kill('SIGKILL');
      await srv.exit;
      await sending;
      assert.ok(existsSync(chainPath(dir)));
    }
    const srv = await start(dir);
    try {
      assert.doesNotMatch(srv.errors(), /PERINGATAN/);
      assertWholeChain(dir);
      assert.ok(lines(dir).length > 8, 'saves were made between the kills');
    } finally {
      await srv.stop();
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
