// Bounded records against the real binary: every text that comes in through a
// request is taken at its limit and refused one character over, with a message
// naming the field and data.json byte for byte unchanged; a student's fee override
// names only existing fee types.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { onSchool, school, readStore, ADI, BUKU, K1A } from './fees-fixture.mjs';

const TGL = '2025-08-17';
// Counted in characters, not bytes: "é" is two bytes.
const teks = (n) => 'é'.repeat(n);

const ctx = onSchool(
  school({
    kas: [{ id: 20, no: 'BK-2526-00001', tgl: TGL, jenis: 'masuk', kategori: 'Lain-lain', ket: 'Sumbangan',
      jumlah: 1000, userId: 1, userNama: 'Bu Admin', waktu: `${TGL} 09:00:00`, ta: '2025/2026' }],
    seq: { 'kas2025/2026': 1 }, nextId: 21,
  }));

test('each text limit takes its edge and refuses one over, naming the field', async () => {
  const { admin, dir } = ctx;
  const bayar = (catatan) => admin.post('/api/payment',
    { studentId: ADI, tgl: TGL, metode: 'Tunai', catatan, items: [{ jenis: 'spp', bulan: 1, jumlah: 100000 }] });
  const cases = [
    ['cash book note', (t) => admin.post('/api/kas',
      { tgl: TGL, jenis: 'keluar', kategori: 'Lain-lain', ket: t, jumlah: 1 }), 1000,
    'Keterangan terlalu panjang (maksimal 1000 huruf).'],
    ['payment note', bayar, 1000, 'Catatan pembayaran terlalu panjang (maksimal 1000 huruf).'],
    ['student name', (t) => admin.post('/api/student', { nis: `n${t.length}`, nama: t, kelasId: K1A }), 200,
      'Nama siswa terlalu panjang (maksimal 200 huruf).'],
    ['void reason', (t) => admin.post('/api/kas/void', { id: 20, alasan: t }), 1000,
      'Alasan pembatalan terlalu panjang (maksimal 1000 huruf).'],
  ];
  for (const [what, kirim, max, pesan] of cases) {
    const file = readFileSync(join(dir, 'data.json'));
    const over = await kirim(teks(max + 1));
    assert.deepEqual([over.status, over.body], [400, { error: pesan }], `${what}: one over`);
    assert.ok(readFileSync(join(dir, 'data.json')).equals(file), `${what}: data.json unchanged`);
    const at = await kirim(teks(max));
    assert.equal(at.status, 200, `${what}: at the limit ${JSON.stringify(at.body)}`);
  }
  const s = readStore(dir);
  assert.equal(s.kas.find((k) => k.id === 20).batal.alasan, teks(1000));
  assert.equal(s.payments.at(-1).catatan, teks(1000));
  assert.ok(s.students.some((st) => st.nama === teks(200)));
});

test('a fee override names an existing fee type with an amount of 0 or more', async () => {
  const { admin, dir } = ctx;
  const ubah = (override) => admin.post('/api/student', { id: ADI, nis: '001', nama: 'Adi', kelasId: K1A, override });
  const file = readFileSync(join(dir, 'data.json'));
  const cases = [
    [{ 999: 0 }, 'Jenis pembayaran untuk tagihan khusus tidak ditemukan (id 999)'],
    [{ [K1A]: 0 }, `Jenis pembayaran untuk tagihan khusus tidak ditemukan (id ${K1A})`],
    [{ [BUKU]: -1 }, 'Tagihan khusus tidak boleh negatif'],
  ];
  for (const [override, pesan] of cases) {
    const r = await ubah(override);
    assert.deepEqual([r.status, r.body], [400, { error: pesan }], JSON.stringify(override));
  }
  assert.ok(readFileSync(join(dir, 'data.json')).equals(file));
  assert.equal((await ubah({ [BUKU]: 0 })).status, 200);
  assert.deepEqual(readStore(dir).students.find((s) => s.id === ADI).override, { [BUKU]: 0 });
});
