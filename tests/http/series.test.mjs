// Number series at their limit, against the real binary: every series (receipts, the
// cash book, savings, admission) stops with a plain 500 and changes nothing, instead
// of wrapping into numbers it has issued before.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startServer } from './lib.mjs';
import { school, dataDirWith, signIn, ADI, TODAY } from './fees-fixture.mjs';

const BATAS = 1000000000000;  // the last number any series issues
const TGL = '2025-08-17';
const CALON = 11;

test('every number series refuses at its limit and changes nothing', async () => {
  const calon = { id: CALON, no: 'PSB-2025-0001', tgl: TGL, nama: 'Calon', jk: 'L', asal: '', wali: '', wa: '',
    kelasId: 0, status: 'daftar', bayar: 0, catatan: '', userNama: 'Bu Admin' };
  const dir = dataDirWith(school({
    seq: { '2025/2026': BATAS, 'kas2025/2026': BATAS, tab: BATAS, ppdb: BATAS }, ppdb: [calon], nextId: 12,
  }));
  const srv = await startServer({ dataDir: dir, faketime: TODAY });
  try {
    const admin = await signIn(srv, 'admin');
    const file = readFileSync(join(dir, 'data.json'), 'utf8');
    const cases = [
      ['/api/payment', { studentId: ADI, tgl: TGL, items: [{ jenis: 'spp', bulan: 1, jumlah: 100000 }] },
        'Nomor kuitansi tahun ini sudah habis'],
      ['/api/kas', { tgl: TGL, jenis: 'masuk', kategori: 'Lain-lain', ket: 'Sumbangan', jumlah: 1000 },
        'Nomor kas tahun ini sudah habis'],
      ['/api/ppdb/bayar', { id: CALON, jumlah: 1000 }, 'Nomor kas tahun ini sudah habis'],
      ['/api/tabungan', { studentId: ADI, tgl: TGL, jenis: 'setor', jumlah: 1000 }, 'Nomor tabungan sudah habis'],
      ['/api/ppdb', { nama: 'Calon Dua', jk: 'P', status: 'daftar' }, 'Nomor pendaftaran sudah habis'],
    ];
    for (const [path, body, msg] of cases) {
      const r = await admin.post(path, body);
      assert.deepEqual([r.status, r.body], [500, { error: msg }], path);
    }
    assert.equal(readFileSync(join(dir, 'data.json'), 'utf8'), file);
  } finally {
    await srv.stop();
  }
});

test('the last number of a series is issued once', async () => {
  const dir = dataDirWith(school({ seq: { '2025/2026': BATAS - 1 } }));
  const srv = await startServer({ dataDir: dir, faketime: TODAY });
  try {
    const admin = await signIn(srv, 'admin');
    const bayar = (bulan) => admin.post('/api/payment',
      { studentId: ADI, tgl: TGL, items: [{ jenis: 'spp', bulan, jumlah: 100000 }] });
    let r = await bayar(1);
    assert.deepEqual([r.status, r.body.no], [200, 'KW-2526-1000000000000']);
    r = await bayar(2);
    assert.deepEqual([r.status, r.body], [500, { error: 'Nomor kuitansi tahun ini sudah habis' }]);
  } finally {
    await srv.stop();
  }
});
