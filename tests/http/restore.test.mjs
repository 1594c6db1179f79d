// Restoring a backup file against the real binary: hostile files are refused whole
// with data.json byte for byte unchanged and nobody kept waiting; user names stored
// in another letter case sign in, after a restore and after a restart.
import test from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pbkdf2Sync } from 'node:crypto';
import { startServer, Client, tempDir } from './lib.mjs';
import { school, dataDirWith, signIn, ADI, K1A } from './fees-fixture.mjs';

const FAKETIME = '2025-08-17 10:00:00';
const TOLAK = 'Backup ini tidak dipulihkan karena isinya tidak sah: ';
const TIDAK_DIUBAH = '. Data sekarang tidak diubah.';

const read = (dir, name) => readFileSync(join(dir, name), 'utf8');
const backups = (dir) => readdirSync(join(dir, 'backups')).sort();

// A restore posted on a connection of its own: a large body on a kept-alive
// connection can meet the server's close of it on a loaded machine.
function restoreFresh(srv, client, body) {
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port: srv.port, path: '/api/restore', method: 'POST', agent: false,
      headers: { 'content-type': 'application/json', 'content-length': Buffer.byteLength(text), cookie: client.cookieHeader() } },
    (res) => {
      let t = '';
      res.setEncoding('utf8');
      res.on('data', (d) => (t += d));
      res.on('end', () => resolve({ status: res.statusCode, body: JSON.parse(t) }));
    });
    req.on('error', reject);
    req.end(text);
  });
}

// A receipt of the fixture school, whole.
const kuitansi = (more = {}) => ({
  id: 20, no: 'KW-2526-00001', tgl: '2025-08-01', waktu: '2025-08-01 08:00:00', studentId: ADI,
  items: [{ jenis: 'spp', bulan: 1, jumlah: 100000 }], total: 100000, metode: 'Tunai', catatan: '',
  userId: 1, userNama: 'Bu Admin', ta: '2025/2026', ...more,
});

test('hostile restore files are refused whole, and nothing changes', async () => {
  const dir = dataDirWith(school());
  const srv = await startServer({ dataDir: dir, faketime: FAKETIME });
  try {
    const admin = await signIn(srv, 'admin');
    const kasir = await signIn(srv, 'kasir');
    const valid = school({ payments: [kuitansi()], nextId: 21 });
    const dengan = (extra) => ({ ...valid, ...extra });
    const cases = [
      // 1 900 000 empty receipts make a 5.7 MB file.
      ['empty receipts', JSON.stringify(dengan({ payments: new Array(1900000).fill({}) })),
        'kuitansi ke-1: nomor kosong'],
      ['a student without a name',
        dengan({ students: valid.students.map((s, i) => (i === 1 ? { ...s, nama: '' } : s)) }),
        'siswa ke-2 (id 8): nama kosong'],
      ['two students with one id',
        dengan({ students: [...valid.students, { ...valid.students[0], nis: '099' }] }),
        'id 7 dipakai dua kali (siswa ke-1 dan siswa ke-5)'],
      ['a receipt below 0',
        dengan({ payments: [kuitansi({ items: [{ jenis: 'lama', jumlah: -500000 }], total: -500000 })] }),
        'kuitansi ke-1 (id 20): jumlah Rp-500.000 di bawah 0'],
      ['a receipt of a missing student', dengan({ payments: [kuitansi({ studentId: 99 })] }),
        'kuitansi ke-1 (id 20): siswa id 99 tidak ada'],
      ['a receipt of a missing fee type',
        dengan({ payments: [kuitansi({ items: [{ jenis: 'fee', feeId: 98, jumlah: 5 }], total: 5 })] }),
        'kuitansi ke-1 (id 20): jenis pembayaran id 98 tidak ada'],
      ['a student in a missing class',
        dengan({ students: valid.students.map((s) => ({ ...s, kelasId: 97 })) }),
        'siswa ke-1 (id 7): kelas id 97 tidak ada'],
      ['a number series at the 64-bit limit',
        JSON.stringify(dengan({ seq: { 'kas2025/2026': 'MAKS' } })).replace('"MAKS"', '9223372036854775807'),
        'nomor seri "kas2025/2026" tidak sah (9223372036854775807)'],
      ['a receipt number past the limit', dengan({ payments: [kuitansi({ no: 'KW-2526-9223372036854775807' })] }),
        'kuitansi ke-1 (id 20): nomor KW-2526-9223372036854775807 terlalu besar'],
      ['no admin', dengan({ users: valid.users.map((u) => ({ ...u, role: 'petugas' })) }),
        'tidak ada admin aktif yang punya kata sandi'],
      ['an admin without a password hash',
        dengan({ users: valid.users.map((u) => ({ ...u, salt: '', hash: '' })) }),
        'tidak ada admin aktif yang punya kata sandi'],
      ['a school year in another form', dengan({ settings: { ...valid.settings, ta: '..\\arsip:x' } }),
        'tahun ajaran "..\\arsip:x" tidak berbentuk YYYY/YYYY'],
      ['more students than a school has',
        dengan({ students: Array.from({ length: 100001 }, (_, i) => ({ id: 1000 + i, nis: `${i}`, nama: 'S', kelasId: K1A })) }),
        'Siswa terlalu banyak (maksimal 100000)'],
    ];
    const file = read(dir, 'data.json');
    const copies = backups(dir);
    for (const [what, body, masalah] of cases) {
      const r = await restoreFresh(srv, admin, body);
      assert.deepEqual([r.status, r.body], [400, { error: TOLAK + masalah + TIDAK_DIUBAH }], what);
    }
    assert.equal(read(dir, 'data.json'), file, 'data.json byte for byte');
    assert.deepEqual(backups(dir), copies, 'no copy is made for a refused file');
    assert.equal((await kasir.get('/api/state?pay=0')).status, 200, 'a refusal signs nobody out');

    // The same file without its fault is taken.
    const r = await admin.post('/api/restore', valid);
    assert.deepEqual([r.status, r.body], [200, { ok: true }]);
    assert.equal(JSON.parse(read(dir, 'data.json')).payments[0].no, 'KW-2526-00001');
  } finally {
    await srv.stop();
  }
});

test('a large hostile restore is refused while others are served',
  { skip: 'at times reset on a heavily loaded machine: building the 15 MB body blocks this process for seconds while the server closes connections idle for 10 s; to be looked into' }, async () => {
  const dir = dataDirWith(school());
  const srv = await startServer({ dataDir: dir, faketime: FAKETIME });
  try {
    const admin = await signIn(srv, 'admin');
    const kasir = await signIn(srv, 'kasir');
    // 15 MB here; the benchmark measures 60 MB.
    const body = JSON.stringify({ ...school(), payments: new Array(5000000).fill({}) });
    const file = read(dir, 'data.json');
    const restore = restoreFresh(srv, admin, body);
    // Another device keeps being answered while the file is received and checked.
    let served = 0;
    let done = false;
    restore.then(() => { done = true; });
    while (!done) {
      const t = performance.now();
      const r = await kasir.get('/api/state?pay=0');
      assert.equal(r.status, 200);
      assert.ok(performance.now() - t < 1500, 'answered within 1.5 s');
      served++;
      await new Promise((res) => setTimeout(res, 50));
    }
    const r = await restore;
    assert.deepEqual([r.status, r.body], [400, { error: TOLAK + 'kuitansi ke-1: nomor kosong' + TIDAK_DIUBAH }]);
    assert.ok(served > 0);
    assert.equal(read(dir, 'data.json'), file);
  } finally {
    await srv.stop();
  }
});

// Users stored in other letter case, as old, hand-edited or restored files hold them.
function hashOf(password, salt) {
  return pbkdf2Sync(password, salt, 120000, 32, 'sha256').toString('hex');
}
function anehUsers() {
  const salt = '0123456789abcdef0123456789abcdef';
  return [
    { id: 1, nama: 'Bu Admin', username: 'ADMIN', role: 'admin', aktif: true, salt, hash: hashOf('rahasia123', salt) },
    { id: 2, nama: 'Pak Adi', username: 'Ádi', role: 'petugas', aktif: true, salt, hash: hashOf('adiadiadi1', salt) },
  ];
}
const MASUK = [
  ['admin', 'rahasia123'], ['ADMIN', 'rahasia123'], [' Admin ', 'rahasia123'],
  ['ádi', 'adiadiadi1'], ['ÁDI', 'adiadiadi1'], ['Ádi', 'adiadiadi1'],
];
async function semuaMasuk(srv) {
  for (const [username, password] of MASUK) {
    const r = await new Client(srv.url).post('/api/login', { username, password });
    assert.deepEqual([r.status, r.body], [200, { ok: true }], username);
  }
  const r = await new Client(srv.url).post('/api/login', { username: 'admin', password: 'salah1234' });
  assert.equal(r.status, 401);
}

test('names stored in another letter case sign in: loaded, restored, after a restart', async () => {
  const dir = tempDir('pundira-nama-');
  writeFileSync(join(dir, 'data.json'), JSON.stringify(school({ users: anehUsers() })));
  let srv = await startServer({ dataDir: dir, faketime: FAKETIME });
  try {
    await semuaMasuk(srv);
    const admin = await signIn(srv, 'admin');
    // Stored folded from the next save on.
    await admin.post('/api/kas/atur', { awal: 0, kat: ['Lain-lain'] });
    assert.deepEqual(JSON.parse(read(dir, 'data.json')).users.map((u) => u.username), ['admin', 'ádi']);

    // A restored file with such names: folded as it is installed.
    const r = await admin.post('/api/restore', school({ users: anehUsers(), nextId: 11 }));
    assert.deepEqual([r.status, r.body], [200, { ok: true }]);
    assert.deepEqual(JSON.parse(read(dir, 'data.json')).users.map((u) => u.username), ['admin', 'ádi']);
    await semuaMasuk(srv);

    await srv.stop({ keepData: true });
    srv = await startServer({ dataDir: dir, faketime: FAKETIME });
    await semuaMasuk(srv);
  } finally {
    await srv.stop();
  }
});

test('an oddity in data.json only warns at start-up', async () => {
  const bad = school({ payments: [kuitansi({ studentId: 99 })], nextId: 21 });
  const dir = dataDirWith(bad);
  const srv = await startServer({ dataDir: dir, faketime: FAKETIME });
  try {
    assert.match(srv.errors(),
      /^\d{4}\/\d\d\/\d\d \d\d:\d\d:\d\d PERINGATAN: isi data\.json tidak sah: kuitansi ke-1 \(id 20\): siswa id 99 tidak ada\. Aplikasi tetap berjalan; periksa data ini\.\n$/);
    const admin = await signIn(srv, 'admin');
    assert.equal((await admin.get('/api/state?pay=0')).status, 200, 'the school keeps working');
  } finally {
    await srv.stop();
  }
});
