// Backup download and restore, backup copies, the audit viewer and the archives,
// against the real binary and its data folder.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, readdirSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startServer, Client, setupSchool } from './lib.mjs';

const FAKETIME = '2025-08-17 10:00:00';
const NOT_A_BACKUP = 'File ini bukan backup aplikasi Pundira yang sah';

const read = (srv, name) => readFileSync(join(srv.dataDir, name), 'utf8');
const backups = (srv) => readdirSync(join(srv.dataDir, 'backups')).sort();

async function download(c) {
  const r = await c.raw('/api/backup');
  return { status: r.status, headers: r.headers, text: await r.text() };
}

async function petugas(srv, admin) {
  await admin.post('/api/user', { id: 0, nama: 'Pak Petugas', username: 'petugas', password: 'petugas123', role: 'petugas' });
  const c = new Client(srv.url);
  await c.post('/api/login', { username: 'petugas', password: 'petugas123' });
  return c;
}

test('download, then restore: number series never go backwards', async () => {
  const srv = await startServer({ faketime: FAKETIME });
  try {
    const admin = await setupSchool(srv);
    const d = await download(admin);
    assert.equal(d.status, 200);
    assert.equal(d.headers.get('content-type'), 'application/json');
    assert.match(d.headers.get('content-disposition'), /^attachment; filename="backup-pundira-2025-08-17-10\d\d\.json"$/);
    assert.equal(d.text, read(srv, 'data.json'), 'the download is the data file as a save writes it');
    const before = JSON.parse(d.text);
    const statusBefore = (await admin.get('/api/status')).body.v;

    // A clerk signed in now, whose id names the head teacher's admin account in the file.
    const clerk = await petugas(srv, admin);
    const clerkId = JSON.parse(read(srv, 'data.json')).users.find((u) => u.username === 'petugas').id;

    const doc = structuredClone(before);
    doc.settings.nama = 'SD Pulih';
    doc.meta.id = '';
    doc.meta.rev = 0;
    doc.nextId = 1;  // lags behind every record of the file
    doc.seq = { '2025/2026': 50 };
    doc.classes = [{ id: 30, nama: 'Kelas 1', spp: 100000 }];
    doc.students = [{ id: 3, nis: '001', nama: 'Ani', kelasId: 30, status: 'aktif', mulai: 1 }];
    doc.payments = [{ id: 40, no: 'KW-2526-00060', tgl: '2025-08-01', ta: '2025/2026', studentId: 3,
      items: [{ jenis: 'spp', bulan: 1, jumlah: 100000 }], total: 100000 }];
    doc.kas = [{ id: 41, no: 'BK-2526-00107', ta: '2025/2026', jenis: 'masuk', jumlah: 1000 }];
    doc.tabungan = [{ id: 42, no: 'TB-000017', studentId: 3, jenis: 'setor', jumlah: 500 }];
    doc.ppdb = [{ id: 43, no: 'PSB-2025-0003', nama: 'Calon' }];
    doc.users.push({ id: 44, nama: 'Pak Lama', username: 'lama', role: 'petugas', aktif: true, salt: 'x', hash: 'y' });
    doc.users.push({ id: clerkId, nama: 'Kepala Sekolah', username: 'kepala', role: 'admin', aktif: true, salt: 'x', hash: 'y' });
    const adminCookie = admin.cookieHeader();
    const replaced = read(srv, 'data.json');
    let r = await admin.post('/api/restore', doc);
    assert.deepEqual([r.status, r.body], [200, { ok: true }]);

    const copy = backups(srv).find((n) => /^data-\d{8}-\d{6}-sebelum-pulihkan\.json$/.test(n));
    assert.ok(copy, backups(srv).join());
    assert.equal(read(srv, join('backups', copy)), replaced, 'the copy holds the data from before');

    const after = JSON.parse(read(srv, 'data.json'));
    assert.equal(after.settings.nama, 'SD Pulih');
    assert.deepEqual(after.seq, { '2025/2026': 60, 'kas2025/2026': 107, tab: 17, ppdb: 3 });
    assert.equal(after.meta.id, before.meta.id, 'an empty identity keeps the current one');
    assert.ok(after.meta.rev > before.meta.rev);
    assert.equal(after.nextId, 45, 'past every id of the file');
    assert.equal(after.users.length, 3);
    assert.deepEqual(after.audit.at(-1).aksi, 'Memulihkan data dari file backup');
    assert.deepEqual(after.audit.at(-1).oleh, 'Bu Admin');
    assert.ok((await admin.get('/api/status')).body.v > statusBefore);
    // Every session ends: an id may name somebody else's account in the restored data.
    // The admin who restored keeps working on a fresh session from the same answer.
    assert.equal((await clerk.get('/api/audit')).status, 401, 'the clerk did not become the head teacher');
    assert.equal((await clerk.get('/api/status')).body.user, undefined);
    assert.notEqual(admin.cookieHeader(), adminCookie);
    assert.equal((await admin.get('/api/audit')).status, 200);
    const stale = new Client(srv.url);
    stale.cookies.set('pundira_sesi', adminCookie.split('=')[1]);
    assert.equal((await stale.get('/api/audit')).status, 401, 'the old session of the admin ended too');
    const log = read(srv, 'audit/2025-08.log').trim().split('\n');
    assert.match(log.at(-1), /"aksi":"Memulihkan data dari file backup"/);
    r = await admin.post('/api/student', { nis: '002', nama: 'Budi', kelasId: 30 });
    assert.deepEqual([r.status, r.body], [200, { id: 45 }], 'new ids come after every id of the file');

    // An older backup with lower counters keeps the higher ones now in use.
    const older = structuredClone(before);
    older.seq = { '2025/2026': 40 };
    r = await admin.post('/api/restore', older);
    assert.deepEqual(r.body, { ok: true });
    const again = JSON.parse(read(srv, 'data.json'));
    assert.deepEqual(again.seq, { '2025/2026': 60, 'kas2025/2026': 107, tab: 17, ppdb: 3 });
    assert.deepEqual(again.payments, []);
  } finally {
    await srv.stop();
  }
});

test('an invalid restore changes nothing and makes no copy', async () => {
  const srv = await startServer({ faketime: FAKETIME });
  try {
    const admin = await setupSchool(srv);
    const valid = JSON.parse((await download(admin)).text);
    const withUsers = (users) => JSON.stringify({ ...valid, users });
    const cases = [
      ['not JSON', 'bukan json'],
      ['an array', '[1,2]'],
      ['an empty object', '{}'],
      ['no users', withUsers([])],
      ['users null', withUsers(null)],
      ['empty school year', JSON.stringify({ ...valid, settings: { ...valid.settings, ta: '' } })],
      ['a field of the wrong type', JSON.stringify({ ...valid, nextId: 'banyak' })],
      ['users of the wrong type', JSON.stringify({ ...valid, users: 'admin' })],
    ];
    const file = read(srv, 'data.json');
    const copies = backups(srv);
    for (const [name, body] of cases) {
      const r = await admin.post('/api/restore', body);
      assert.deepEqual([r.status, r.body], [400, { error: NOT_A_BACKUP }], name);
    }
    const clerk = await petugas(srv, admin);
    const afterClerk = read(srv, 'data.json');
    assert.deepEqual(await clerk.post('/api/restore', valid).then((r) => [r.status, r.body]),
      [403, { error: 'Hanya admin yang boleh melakukan ini' }]);
    assert.equal((await clerk.get('/api/backup')).status, 403);
    assert.equal(read(srv, 'data.json'), afterClerk);
    assert.notEqual(file, afterClerk, 'adding the clerk was a change');
    assert.deepEqual(backups(srv), copies, 'no backup copy for a refused restore');
  } finally {
    await srv.stop();
  }
});

test('backup copies rotate at sixty, oldest name first', async () => {
  const srv = await startServer({ faketime: FAKETIME });
  try {
    const admin = await setupSchool(srv);
    assert.deepEqual(backups(srv).map((n) => n.replace(/\d{8}-\d{6}/, 'T')), ['data-T-harian.json']);
    const dir = join(srv.dataDir, 'backups');
    writeFileSync(join(dir, 'data-20240101-000000-sebelum-tutup-tahun.json'), '{}');
    for (let i = 1; i < 59; i++) writeFileSync(join(dir, `data-20240102-0000${String(i).padStart(2, '0')}-otomatis.json`), '{}');
    writeFileSync(join(dir, 'lain.txt'), 'bukan salinan');
    assert.equal(backups(srv).length, 61);
    const doc = JSON.parse((await download(admin)).text);
    assert.deepEqual((await admin.post('/api/restore', doc)).body, { ok: true });
    const names = backups(srv);
    assert.equal(names.length, 61, '60 copies and the unrelated file');
    assert.ok(!names.includes('data-20240101-000000-sebelum-tutup-tahun.json'));
    assert.ok(names.includes('data-20240102-000001-otomatis.json'));
    assert.ok(names.includes('lain.txt'));
    assert.ok(names.some((n) => n.endsWith('-sebelum-pulihkan.json')));
  } finally {
    await srv.stop();
  }
});

test('audit viewer: current month, odd months, the 5 000 cap, the 300 kept in the store', async () => {
  const srv = await startServer({ faketime: FAKETIME });
  try {
    const admin = await setupSchool(srv);
    let r = await admin.get('/api/audit');
    assert.equal(r.body.bulan, '2025-08');
    assert.deepEqual(r.body.entri.map((e) => [e.oleh, e.aksi]), [['Bu Admin', 'Menyiapkan aplikasi']]);
    assert.match(r.body.entri[0].waktu, /^2025-08-17 10:\d\d:\d\d$/);

    for (const bulan of ['xyz', '2025-8', '..%2F..%2Fdata']) {
      r = await admin.get('/api/audit?bulan=' + bulan);
      assert.deepEqual(r.body, { bulan: decodeURIComponent(bulan), entri: [] }, bulan);
    }

    const lines = [];
    for (let i = 1; i <= 6000; i++) {
      lines.push(JSON.stringify({ waktu: '2025-07-01 08:00:00', oleh: 'Bu Admin', aksi: `aksi ${i}` }));
      if (i === 10) lines.push('{rusak', '', '[]');
    }
    writeFileSync(join(srv.dataDir, 'audit', '2025-07.log'), lines.join('\n') + '\n');
    r = await admin.get('/api/audit?bulan=2025-07');
    assert.equal(r.body.bulan, '2025-07');
    assert.equal(r.body.entri.length, 5000);
    assert.equal(r.body.entri[0].aksi, 'aksi 6000');
    assert.equal(r.body.entri[4999].aksi, 'aksi 1001');

    // The store keeps the newest 300 entries; the month's file keeps every one.
    for (let i = 1; i <= 305; i++) {
      r = await admin.post('/api/user', { id: 1, nama: `Bu Admin ${i}`, username: 'admin', role: 'admin', aktif: true });
      assert.equal(r.status, 200);
    }
    const saved = JSON.parse(read(srv, 'data.json'));
    assert.equal(saved.audit.length, 300);
    assert.equal(saved.audit[0].oleh, 'Bu Admin 6');
    assert.equal(saved.audit.at(-1).oleh, 'Bu Admin 305');
    r = await admin.get('/api/audit');
    assert.equal(r.body.entri.length, 306);
    assert.equal(r.body.entri.at(-1).aksi, 'Menyiapkan aplikasi');
    assert.equal(read(srv, 'audit/2025-08.log').trim().split('\n').length, 306);
  } finally {
    await srv.stop();
  }
});

test('archives: list and reading rules', async () => {
  const srv = await startServer({ faketime: FAKETIME });
  try {
    const admin = await setupSchool(srv);
    const clerk = await petugas(srv, admin);
    assert.deepEqual((await clerk.get('/api/arsip')).body, { tahun: [] });

    const dir = join(srv.dataDir, 'arsip');
    mkdirSync(dir);
    const arsip = {
      absensi: {}, classes: [{ id: 1, nama: 'Kelas 1', spp: 100000 }], fees: [], guru: [],
      kas: [{ id: 9, no: 'BK-2425-00001', ta: '2024/2025', jenis: 'masuk', jumlah: 5000 }],
      kasAkhir: 5000, kasAwal: 0,
      payments: [{ id: 7, no: 'KW-2425-00001', ta: '2024/2025', total: 100000 }, { id: 8, no: 'KW-2425-00002', ta: '2024/2025' }],
      settings: { nama: 'SD Contoh', ta: '2024/2025', logo: 'data:image/png;base64,iVBORw0KGgo=', foto: 'data:image/png;base64,iVBORw0KGgo=' },
      ta: '2024/2025',
    };
    const text = JSON.stringify(arsip, null, 1);
    writeFileSync(join(dir, 'kuitansi-2024-2025.json'), text);
    writeFileSync(join(dir, 'kuitansi-2023-2024.json'), '{rusak');
    writeFileSync(join(dir, 'kuitansi-2024-2025-sebelum-20250701-080000.json'), text);
    writeFileSync(join(dir, 'kuitansi-2019-abc.json'), JSON.stringify({ ta: '2019/abc' }));

    let r = await clerk.get('/api/arsip');
    assert.deepEqual(r.body.tahun, [
      { ta: '2024/2025', berkas: 'kuitansi-2024-2025.json', kuitansi: 2, kas: 1, kasAkhir: 5000, ukuran: Buffer.byteLength(text) },
      { ta: '2023/2024', berkas: 'kuitansi-2023-2024.json', kuitansi: 0, kas: 0, kasAkhir: 0, ukuran: 6 },
      { ta: '2019/abc', berkas: 'kuitansi-2019-abc.json', kuitansi: 0, kas: 0, kasAkhir: 0, ukuran: 17 },
    ]);

    r = await clerk.get('/api/arsip/isi?ta=' + encodeURIComponent('2024/2025'));
    assert.equal(r.status, 200);
    assert.deepEqual(Object.keys(r.body), ['ta', 'settings', 'classes', 'fees', 'payments', 'kas', 'kasAwal', 'kasAkhir', 'setoran']);
    assert.deepEqual(r.body.setoran, [], 'an archive written before closings were kept has none');
    assert.equal(r.body.payments.length, 2);
    assert.equal(r.body.settings.nama, 'SD Contoh');
    assert.ok(!('logo' in r.body.settings) && !('foto' in r.body.settings), 'pictures never travel with an archive');

    const refused = [
      ['2025/2026a', 'Arsip tahun 2025/2026a tidak bisa dibaca: tahun ajaran tidak dikenal'],
      ['2019/abc', 'Arsip tahun 2019/abc tidak bisa dibaca: tahun ajaran tidak dikenal'],
      ['../data', 'Arsip tahun ../data tidak bisa dibaca: tahun ajaran tidak dikenal'],
      ['', 'Arsip tahun  tidak bisa dibaca: tahun ajaran belum dipilih'],
    ];
    for (const [ta, msg] of refused) {
      r = await clerk.get('/api/arsip/isi?ta=' + encodeURIComponent(ta));
      assert.deepEqual([r.status, r.body], [400, { error: msg }], ta);
    }
    assert.deepEqual((await clerk.get('/api/arsip/isi')).body,
      { error: 'Arsip tahun  tidak bisa dibaca: tahun ajaran belum dipilih' });
    r = await clerk.get('/api/arsip/isi?ta=2030/2031');
    assert.equal(r.status, 400);
    assert.match(r.body.error, /^Arsip tahun 2030\/2031 tidak bisa dibaca: .*kuitansi-2030-2031\.json/);
    r = await clerk.get('/api/arsip/isi?ta=2023/2024');
    assert.equal(r.status, 400);
    assert.match(r.body.error, /^Arsip tahun 2023\/2024 tidak bisa dibaca: /);
  } finally {
    await srv.stop();
  }
});
