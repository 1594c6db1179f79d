// /api/settings over real HTTP against the real binary.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, setupSchool, Client } from './lib.mjs';

// A 1x1 PNG.
const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==';

let srv, admin;
before(async () => {
  srv = await startServer({ faketime: '2025-08-17 10:00:00' });
  admin = await setupSchool(srv);
});
after(() => srv?.stop());

const state = async () => (await admin.get('/api/state')).body;

test('settings, pictures, classes and fee types are saved together', async () => {
  const r = await admin.post('/api/settings', {
    settings: { nama: 'SD Harapan', npsn: ' 2020 ', kota: 'Bandung', tema: 'hijau', kertas: 'struk58', logo: PNG, foto: '', ta: '2099/2100', kasAwal: 5 },
    classes: [{ id: 0, nama: '1A', spp: 100000 }, { id: 0, nama: '2A', spp: 120000 }],
    fees: [{ id: 0, nama: 'Buku', tarif: 50000 }],
  });
  assert.equal(r.status, 200, JSON.stringify(r.body));
  let st = await state();
  assert.equal(st.settings.nama, 'SD Harapan');
  assert.equal(st.settings.npsn, '2020');
  assert.equal(st.settings.tema, 'hijau');
  assert.equal(st.settings.kertas, 'struk58');
  assert.equal(st.settings.ta, '2025/2026');
  assert.equal(st.settings.kasAwal, 0);
  assert.equal(st.settings.imgV, 1);
  assert.equal(st.adaLogo, true);
  const [c1, c2] = st.classes;
  assert.deepEqual([c1.nama, c2.nama], ['1A', '2A']);
  assert.ok(c1.id < c2.id && c2.id < st.fees[0].id, 'classes first, in submitted order');
  assert.deepEqual(st.fees[0].kelas, []);

  const img = await admin.raw('/img/logo?v=1');
  assert.equal(img.status, 200);
  assert.equal(img.headers.get('content-type'), 'image/png');

  // Keep the logo (empty text), rename a class, drop the unused one.
  const r2 = await admin.post('/api/settings', {
    settings: { nama: 'SD Harapan', tema: 'ungu' },
    classes: [{ id: c1.id, nama: 'Kelas 1A', spp: 110000 }],
    fees: st.fees,
  });
  assert.equal(r2.status, 200, JSON.stringify(r2.body));
  st = await state();
  assert.equal(st.settings.imgV, 1);
  assert.equal(st.adaLogo, true);
  assert.equal(st.settings.tema, 'biru');
  assert.equal(st.settings.kertas, 'a4');
  assert.deepEqual(st.classes, [{ id: c1.id, nama: 'Kelas 1A', spp: 110000 }]);
  assert.equal(st.audit.at(-1).aksi, 'Ubah pengaturan: SPP kelas Kelas 1A Rp100.000 → Rp110.000, SPP kelas 2A dihapus (Rp120.000)');
});

test('classes in use and fee types with receipts are protected', async () => {
  let st = await state();
  const kelas = st.classes[0];
  const s = await admin.post('/api/student', { nis: '777', nama: 'Sari', kelasId: kelas.id, status: 'lulus' });
  assert.equal(s.status, 200, JSON.stringify(s.body));
  const fee = st.fees[0];
  const p = await admin.post('/api/payment', {
    studentId: s.body.id, tgl: '2025-08-17', lebih: true, idem: 'x1', items: [{ jenis: 'fee', feeId: fee.id, jumlah: 1000 }],
  });
  assert.equal(p.status, 200, JSON.stringify(p.body));
  const v = await admin.post('/api/payment/void', { id: p.body.id, alasan: 'salah catat' });
  assert.equal(v.status, 200, JSON.stringify(v.body));

  const cases = [
    [{ classes: [], fees: [fee] }, 'Kelas yang masih dipakai siswa (Sari) tidak bisa dihapus'],
    [{ classes: [kelas], fees: [] }, `Jenis '${fee.nama}' sudah punya pembayaran, tidak bisa dihapus`],
    [{ classes: [kelas, { id: 0, nama: ' kelas 1a ' }], fees: [fee] }, 'Nama kelas kelas 1a tertulis dua kali'],
    [{ classes: [kelas], fees: [fee], settings: { nama: 'X', foto: 'data:image/gif;base64,R0lGODlhAQABAAAAACw=' } },
      'Gambar tidak bisa dipakai. Gunakan file PNG atau JPG yang lebih kecil.'],
  ];
  for (const [body, error] of cases) {
    const r = await admin.post('/api/settings', { settings: { nama: 'X' }, ...body });
    assert.deepEqual({ status: r.status, body: r.body }, { status: 400, body: { error } });
  }
  st = await state();
  assert.equal(st.settings.nama, 'SD Harapan');
  assert.equal(st.fees.length, 1);

  await admin.post('/api/user', { id: 0, nama: 'Pak Kasir', username: 'kasir', password: 'kasir-rahasia', role: 'petugas', aktif: true });
  const kasir = new Client(srv.url);
  await kasir.post('/api/login', { username: 'kasir', password: 'kasir-rahasia' });
  const r = await kasir.post('/api/settings', { settings: { nama: 'Y' }, classes: [], fees: [] });
  assert.deepEqual({ status: r.status, body: r.body }, { status: 403, body: { error: 'Hanya admin yang boleh melakukan ini' } });
});
