// Cash book, savings, attendance, teachers and admission over real HTTP against the
// real binary, with "today" at 2025-08-17 through faketime.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startServer, setupSchool, Client } from './lib.mjs';

let srv, admin, kasir, k3, k5, adi, budi;

async function ok(p) {
  const r = await p;
  assert.equal(r.status, 200, JSON.stringify(r.body));
  return r.body;
}
const fail = async (p, status, error) => {
  const r = await p;
  assert.deepEqual({ status: r.status, body: r.body }, { status, body: { error } });
};
const state = () => ok(admin.get('/api/state'));
const dataJson = () => JSON.parse(readFileSync(join(srv.dataDir, 'data.json'), 'utf8'));

before(async () => {
  srv = await startServer({ faketime: '2025-08-17 10:00:00' });
  admin = await setupSchool(srv);
  await ok(admin.post('/api/settings', {
    settings: { nama: 'SD Contoh' },
    classes: [{ id: 0, nama: '3A', spp: 100000 }, { id: 0, nama: '5A', spp: 120000 }],
    fees: [],
  }));
  [k3, k5] = (await state()).classes.map((c) => c.id);
  adi = (await ok(admin.post('/api/student', { nis: '001', nama: 'Adi', kelasId: k3 }))).id;
  budi = (await ok(admin.post('/api/student', { nis: '002', nama: 'Budi', kelasId: k3 }))).id;
  await ok(admin.post('/api/user', { id: 0, nama: 'Pak Kasir', username: 'kasir', password: 'kasir-rahasia', role: 'petugas', aktif: true }));
  kasir = new Client(srv.url);
  await ok(kasir.post('/api/login', { username: 'kasir', password: 'kasir-rahasia' }));
});
after(() => srv?.stop());

test('cash book: vouchers, date rules, voiding by role and the opening balance', async () => {
  const e1 = await ok(admin.post('/api/kas', { jenis: 'keluar', tgl: '2025-08-17', jumlah: 75000, kategori: ' Listrik ', ket: 'Token' }));
  assert.equal(e1.no, 'BK-2526-00001');
  assert.equal(e1.kategori, 'Listrik');
  assert.equal(e1.ta, '2025/2026');
  assert.equal(e1.userNama, 'Bu Admin');
  await fail(admin.post('/api/kas', { jenis: 'masuk', tgl: '2025-08-18', jumlah: 1, kategori: 'a', ket: 'b' }), 400,
    'Tanggal tidak boleh setelah hari ini');
  await fail(admin.post('/api/kas', { jenis: 'masuk', tgl: '2025-08-17', jumlah: 1, kategori: '', ket: 'b' }), 400,
    'Kategori dan keterangan wajib diisi');
  const e2 = await ok(kasir.post('/api/kas', { jenis: 'masuk', tgl: '2025-08-01', jumlah: 20000, kategori: 'Kantin', ket: 'Sewa' }));
  assert.equal(e2.no, 'BK-2526-00002');

  const pesan = 'Petugas hanya bisa membatalkan catatan buatannya sendiri di hari yang sama. Minta admin untuk yang lain.';
  await fail(kasir.post('/api/kas/void', { id: e1.id, alasan: 'bukan punya saya' }), 403, pesan);
  await ok(kasir.post('/api/kas/void', { id: e2.id, alasan: 'salah ketik' }));
  await fail(admin.post('/api/kas/void', { id: e2.id, alasan: 'salah ketik' }), 400, 'Catatan ini sudah dibatalkan');
  await fail(kasir.post('/api/kas/atur', { awal: 1, kat: ['A'] }), 403, 'Hanya admin yang boleh melakukan ini');

  await ok(admin.post('/api/kas/atur', { awal: 1500000, kat: ['Listrik', ' listrik ', '', 'ATK', 'x'.repeat(41)] }));
  const st = await state();
  assert.equal(st.settings.kasAwal, 1500000);
  assert.deepEqual(st.settings.kasKat, ['Listrik', 'ATK']);
  assert.equal(st.kas.find((k) => k.id === e2.id).batal.alasan, 'salah ketik');
  assert.equal(st.audit.at(-1).aksi, 'Ubah saldo awal kas Rp0 → Rp1.500.000');
  // The change is on disk, not only in memory.
  assert.equal(dataJson().seq['kas2025/2026'], 2);
});

test('savings: balance never below zero and withdrawn deposits stay', async () => {
  const s1 = await ok(kasir.post('/api/tabungan', { studentId: adi, jenis: 'setor', tgl: '2025-08-17', jumlah: 100000, ket: '' }));
  assert.equal(s1.saldo, 100000);
  assert.match(s1.transaksi.no, /^TB-\d{6}$/);
  const s2 = await ok(kasir.post('/api/tabungan', { studentId: adi, jenis: 'tarik', tgl: '2025-08-17', jumlah: 30000 }));
  assert.equal(s2.saldo, 70000);
  assert.equal(Number(s2.transaksi.no.slice(3)), Number(s1.transaksi.no.slice(3)) + 1);
  await fail(kasir.post('/api/tabungan', { studentId: adi, jenis: 'tarik', tgl: '2025-08-17', jumlah: 70001 }), 400,
    'Saldo Adi hanya Rp70.000, tidak cukup untuk penarikan ini');
  await fail(kasir.post('/api/tabungan', { studentId: adi, jenis: 'setor', tgl: '2025-08-18', jumlah: 1 }), 400, 'Tanggal belum benar');
  await fail(admin.post('/api/tabungan/void', { id: s1.transaksi.id, alasan: 'salah' }), 400,
    'Setoran ini tidak bisa dibatalkan karena sebagian uangnya sudah ditarik');
  await ok(kasir.post('/api/tabungan/void', { id: s2.transaksi.id, alasan: 'salah' }));
  await ok(admin.post('/api/tabungan/void', { id: s1.transaksi.id, alasan: 'salah' }));
  const st = await state();
  assert.equal(st.tabSaldo[adi], undefined);
});

test('attendance of a class and of the teachers, and the teacher list', async () => {
  await ok(admin.post('/api/guru', { guru: [{ id: 0, nama: 'Pak Guru', mapel: 'IPA', aktif: true }, { id: 0, nama: ' ', aktif: true }] }));
  const [guru] = (await state()).guru;
  const r5 = await ok(kasir.post('/api/absensi', { tgl: '2025-08-17', kelasId: k5, status: {} }));
  assert.deepEqual(r5, { tidakHadir: 0 });
  const r3 = await ok(kasir.post('/api/absensi', { tgl: '2025-08-17', kelasId: k3, status: { [adi]: 'S', [budi]: 'H' } }));
  assert.deepEqual(r3, { tidakHadir: 1 });
  await fail(kasir.post('/api/absensi', { tgl: '2025-08-17', kelasId: k3, status: { [adi]: 'X' } }), 400,
    'Status kehadiran tidak dikenal');
  await fail(kasir.post('/api/absensi', { tgl: '2025-08-18', kelasId: k3, status: {} }), 400, 'Tanggal belum benar');
  assert.deepEqual(await ok(kasir.post('/api/absensi/guru', { tgl: '2025-08-17', status: { [guru.id]: 'I' } })), { tidakHadir: 1 });
  await fail(kasir.post('/api/guru', { guru: [] }), 403, 'Hanya admin yang boleh melakukan ini');
  const hari = (await state()).absensi['2025-08-17'];
  assert.deepEqual(hari.kelas, [k3, k5].sort((a, b) => a - b));
  assert.deepEqual(hari.s, { [adi]: 'S' });
  assert.deepEqual(hari.g, { [guru.id]: 'I' });
  assert.equal(hari.guruIsi, true);
  assert.equal(hari.oleh, 'Pak Kasir');
});

test('admission: numbers, fee payments in the cash book, conversion to a student', async () => {
  const p = await ok(kasir.post('/api/ppdb', { id: 0, nama: ' Eka ', jk: 'P', asal: 'TK Melati', kelasId: k3, wali: 'Ibu Eka', wa: '0812', status: 'daftar', catatan: '' }));
  assert.equal(p.no, 'PSB-2025-0001');
  assert.equal(p.tgl, '2025-08-17');
  assert.equal(p.userNama, 'Pak Kasir');
  await fail(kasir.post('/api/ppdb', { ...p, status: 'jadi' }), 400, 'Status tidak dikenal');

  const kasSebelum = (await state()).kas.length;
  const b1 = await ok(kasir.post('/api/ppdb/bayar', { id: p.id, jumlah: 100000 }));
  assert.equal(b1.keKas, true);
  await ok(kasir.post('/api/ppdb/bayar', { id: p.id, jumlah: 50000 }));
  let st = await state();
  assert.equal(st.ppdb[0].bayar, 150000);
  const baru = st.kas.slice(kasSebelum);
  assert.deepEqual(baru.map((k) => [k.jenis, k.kategori, k.ket, k.jumlah]), [
    ['masuk', 'Pendaftaran siswa baru', 'Biaya pendaftaran PSB-2025-0001 Eka', 100000],
    ['masuk', 'Pendaftaran siswa baru', 'Biaya pendaftaran PSB-2025-0001 Eka', 50000],
  ]);
  assert.equal(Number(baru[1].no.slice(-5)), Number(baru[0].no.slice(-5)) + 1);

  await fail(admin.post('/api/ppdb/delete', { id: p.id }), 400,
    'Pendaftar ini sudah membayar biaya pendaftaran. Ubah statusnya menjadi ditolak saja agar uangnya tetap tercatat.');
  await fail(kasir.post('/api/ppdb/jadi', { id: p.id, nis: '100', kelasId: k3 }), 403, 'Hanya admin yang boleh melakukan ini');
  await fail(admin.post('/api/ppdb/jadi', { id: p.id, nis: '100', kelasId: k3 }), 400,
    'Hanya pendaftar berstatus diterima yang bisa dijadikan siswa');
  await ok(kasir.post('/api/ppdb', { ...p, status: 'diterima' }));
  await fail(admin.post('/api/ppdb/jadi', { id: p.id, nis: '001', kelasId: k3 }), 400, 'NIS 001 sudah dipakai Adi');
  const siswa = await ok(admin.post('/api/ppdb/jadi', { id: p.id, nis: '100', kelasId: k5 }));
  assert.equal(siswa.nama, 'Eka');
  assert.equal(siswa.kelasId, k5);
  assert.equal(siswa.catatan, 'Dari pendaftaran PSB-2025-0001');
  st = await state();
  assert.equal(st.students.find((s) => s.nis === '100').id, siswa.id);
  assert.equal(st.ppdb[0].status, 'jadi');
  assert.equal(st.ppdb[0].studentId, siswa.id);
  // Billed like any other student of 5A from July: July and August are due today.
  assert.deepEqual(st.ringkasan[siswa.id], {
    tarif: 120000, paid: Array(13).fill(0), sisaSpp: 240000, bulanTunggak: [1, 2], fees: [],
    lamaDibayar: 0, lamaSisa: 0, total: 240000,
  });
  await fail(kasir.post('/api/ppdb', { ...p, status: 'diterima' }), 400,
    'Pendaftar ini sudah menjadi siswa. Ubah datanya di menu Data Siswa.');

  await fail(admin.post('/api/ppdb/atur', { biaya: -1 }), 400, 'Biaya tidak boleh negatif');
  await ok(admin.post('/api/ppdb/atur', { biaya: 250000 }));
  assert.equal((await state()).settings.ppdbBiaya, 250000);
  await ok(admin.post('/api/ppdb/delete', { id: p.id }));
  assert.equal((await state()).ppdb.length, 0);
});
