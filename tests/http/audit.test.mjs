// Every change to money is traceable, against the real binary: each amount-bearing
// field changed through its request leaves an audit line with its old and new value
// in rupiah form, and changing nothing of it leaves none.
import test from 'node:test';
import assert from 'node:assert/strict';
import { onSchool, school, readStore, ADI, BUKU, SERAGAM, K1A, K2A } from './fees-fixture.mjs';

const CALON = 11;
const ctx = onSchool(school({
  ppdb: [{ id: CALON, no: 'PSB-2025-0001', tgl: '2025-08-01', nama: 'Calon', jk: 'L', asal: '', wali: '', wa: '',
    kelasId: 0, status: 'daftar', bayar: 0, catatan: '', userNama: 'Bu Admin' }],
  seq: { ppdb: 1 }, nextId: 12,
}));

const adi = (more) => ({ id: ADI, nis: '001', nama: 'Adi', kelasId: K1A, mulai: 1, ...more });
const pengaturan = (s, ubah = {}) => ({
  settings: s.settings,
  classes: s.classes.map((k) => ({ ...k, ...(ubah.kelas?.[k.id] ?? {}) })),
  fees: s.fees.map((f) => ({ ...f, ...(ubah.fee?.[f.id] ?? {}) })),
});

test('each amount-bearing change writes its old and new value in the audit', async () => {
  const { admin, dir } = ctx;
  const cases = [
    ['arrears', () => admin.post('/api/student', adi({ tunggakanLama: 2250000 })),
      'Ubah siswa 001 Adi: tunggakan lama Rp0 → Rp2.250.000'],
    ['discount', () => admin.post('/api/student', adi({ tunggakanLama: 2250000, potongan: 100000 })),
      'Ubah siswa 001 Adi: potongan Rp0 → Rp100.000'],
    ['fee override', () => admin.post('/api/student', adi({ tunggakanLama: 2250000, potongan: 100000, override: { [BUKU]: 0 } })),
      'Ubah siswa 001 Adi: tagihan Buku tarif biasa → Rp0'],
    ['all of them back at once', () => admin.post('/api/student', adi({ mulai: 3 })),
      'Ubah siswa 001 Adi: mulai Juli → September, potongan Rp100.000 → Rp0, tunggakan lama Rp2.250.000 → Rp0, ' +
      'tagihan Buku Rp0 → tarif biasa'],
    ['class and status', () => admin.post('/api/student', adi({ mulai: 3, kelasId: K2A, status: 'keluar' })),
      'Ubah siswa 001 Adi: kelas 1A → 2A, status aktif → keluar'],
    ['class tariff', async () => admin.post('/api/settings', pengaturan(readStore(dir), { kelas: { [K1A]: { spp: 125000 } } })),
      'Ubah pengaturan: SPP kelas 1A Rp100.000 → Rp125.000'],
    ['fee type amount', async () => admin.post('/api/settings', pengaturan(readStore(dir), { fee: { [SERAGAM]: { tarif: 0 } } })),
      'Ubah pengaturan: tarif Seragam Rp300.000 → Rp0'],
    ['admission fee', () => admin.post('/api/ppdb/atur', { biaya: 350000 }), 'Ubah biaya pendaftaran Rp0 → Rp350.000'],
    ['opening balance', () => admin.post('/api/kas/atur', { awal: 1500000, kat: ['Lain-lain'] }),
      'Ubah saldo awal kas Rp0 → Rp1.500.000'],
    ['applicant status', () => admin.post('/api/ppdb', { id: CALON, nama: 'Calon', jk: 'L', status: 'diterima' }),
      'Ubah status pendaftar PSB-2025-0001 Calon: daftar → diterima'],
  ];
  for (const [what, kirim, aksi] of cases) {
    const r = await kirim();
    assert.equal(r.status, 200, `${what}: ${JSON.stringify(r.body)}`);
    const s = readStore(dir);
    assert.equal(s.audit.at(-1).aksi, aksi, what);
    assert.equal(s.audit.at(-1).oleh, 'Bu Admin', what);
  }
});

test('a change that leaves the amounts alone adds no amounts to the audit', async () => {
  const { admin, dir } = ctx;
  const s = readStore(dir);
  const st = s.students.find((x) => x.id === ADI);
  assert.equal((await admin.post('/api/student', { ...st, wali: 'Pak Budi' })).status, 200);
  assert.equal(readStore(dir).audit.at(-1).aksi, 'Ubah siswa 001 Adi');
  const n = readStore(dir).audit.length;
  assert.equal((await admin.post('/api/ppdb/atur', { biaya: s.settings.ppdbBiaya })).status, 200);
  assert.equal(readStore(dir).audit.length, n, 'the same admission fee is no change');
});
