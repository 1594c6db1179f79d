// A whole school year set up, filled and closed over real HTTP against the real
// binary ("today" is 2026-06-20, the last month of school year 2025/2026).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, mkdirSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { startServer, setupSchool } from './lib.mjs';

const TODAY = '2026-06-20 10:00:00';

async function ok(p) {
  const r = await p;
  assert.equal(r.status, 200, JSON.stringify(r.body));
  return r.body;
}

// A school with classes 1A (SPP 100 000) and 6A (150 000) and the fee type Buku
// (50 000, every class).
async function school(srv) {
  const admin = await setupSchool(srv);
  await ok(admin.post('/api/settings', {
    settings: { nama: 'SD Contoh' },
    classes: [{ id: 0, nama: '1A', spp: 100000 }, { id: 0, nama: '6A', spp: 150000 }],
    fees: [{ id: 0, nama: 'Buku', tarif: 50000 }],
  }));
  const st = await ok(admin.get('/api/state'));
  const [k1, k6] = st.classes.map((c) => c.id);
  return { admin, k1, k6, buku: st.fees[0].id };
}

const spp = (from, to, jumlah) => Array.from({ length: to - from + 1 }, (_, i) => ({ jenis: 'spp', bulan: from + i, jumlah }));

test('a full school year is filled, closed and carried into the next', async () => {
  const srv = await startServer({ faketime: TODAY });
  try {
    const { admin, k1, k6, buku } = await school(srv);
    const add = async (nis, nama, kelasId, more = {}) =>
      (await ok(admin.post('/api/student', { nis, nama, kelasId, mulai: 1, ...more }))).id;
    const adi = await add('001', 'Adi', k1);
    const budi = await add('002', 'Budi', k1, { tunggakanLama: 80000 });
    const cici = await add('003', 'Cici', k6);
    const dodi = await add('004', 'Dodi', k1, { status: 'keluar', tunggakanLama: 30000 });

    let n = 0;
    const pay = (studentId, items) =>
      ok(admin.post('/api/payment', { studentId, tgl: '2026-06-20', metode: 'Tunai', idem: `p${++n}`, items }));
    const receipts = [
      await pay(adi, [...spp(1, 12, 100000), { jenis: 'fee', feeId: buku, jumlah: 50000 }]),
      await pay(budi, [...spp(1, 10, 100000), { jenis: 'lama', jumlah: 80000 }]),
      await pay(cici, spp(1, 2, 150000)),
    ];
    const voided = await pay(budi, spp(11, 11, 100000));
    await ok(admin.post('/api/payment/void', { id: voided.id, alasan: 'uang palsu' }));
    receipts.push(voided);
    assert.deepEqual(receipts.map((r) => r.no), ['KW-2526-00001', 'KW-2526-00002', 'KW-2526-00003', 'KW-2526-00004']);

    await ok(admin.post('/api/kas/atur', { awal: 1000000, kat: ['Listrik'] }));
    const kas = [
      await ok(admin.post('/api/kas', { jenis: 'masuk', tgl: '2026-06-01', jumlah: 500000, kategori: 'Hibah', ket: 'Komite' })),
      await ok(admin.post('/api/kas', { jenis: 'keluar', tgl: '2026-06-02', jumlah: 200000, kategori: 'Listrik', ket: 'PLN' })),
    ];
    const batal = await ok(admin.post('/api/kas', { jenis: 'keluar', tgl: '2026-06-03', jumlah: 999, kategori: 'x', ket: 'y' }));
    await ok(admin.post('/api/kas/void', { id: batal.id, alasan: 'dobel' }));
    kas.push(batal);

    const tab = await ok(admin.post('/api/tabungan', { studentId: adi, jenis: 'setor', tgl: '2026-06-20', jumlah: 50000 }));
    assert.equal(tab.transaksi.no, 'TB-000001');
    await ok(admin.post('/api/absensi', { tgl: '2026-06-20', kelasId: k1, status: { [budi]: 'A' } }));

    const eka = await ok(admin.post('/api/ppdb', { id: 0, nama: 'Eka', jk: 'P', kelasId: k1, status: 'diterima' }));
    await ok(admin.post('/api/ppdb/bayar', { id: eka.id, jumlah: 100000 }));
    const ekaSiswa = await ok(admin.post('/api/ppdb/jadi', { id: eka.id, nis: '005', kelasId: k1 }));
    let st = await ok(admin.get('/api/state'));
    kas.push(st.kas.at(-1));
    assert.equal(st.kas.at(-1).ket, 'Biaya pendaftaran PSB-2026-0001 Eka');

    await ok(admin.post('/api/closeyear', { ta: ' 2026/2027 ', taStart: '2026-07', naik: { [k1]: k6, [k6]: 0 } }));

    // The archive holds exactly the closed year's receipts and cash-book entries.
    const arsip = JSON.parse(readFileSync(join(srv.dataDir, 'arsip', 'kuitansi-2025-2026.json'), 'utf8'));
    assert.equal(arsip.ta, '2025/2026');
    assert.deepEqual(arsip.payments.map((p) => p.no), receipts.map((r) => r.no));
    assert.deepEqual(arsip.kas.map((k) => k.no).sort(), kas.map((k) => k.no).sort());
    assert.equal(arsip.kasAwal, 1000000);
    const paid = 1250000 + 1080000 + 300000;
    assert.equal(arsip.kasAkhir, 1000000 + 500000 - 200000 + 100000 + paid);
    assert.deepEqual(Object.keys(arsip.absensi), ['2026-06-20']);
    assert.deepEqual(Object.keys(arsip), [...Object.keys(arsip)].sort());

    st = await ok(admin.get('/api/state'));
    assert.equal(st.settings.ta, '2026/2027');
    assert.equal(st.settings.taStart, '2026-07');
    assert.equal(st.settings.kasAwal, arsip.kasAkhir);
    assert.deepEqual(st.payments, []);
    assert.deepEqual(st.kas, []);
    assert.deepEqual(st.absensi, {});
    const by = Object.fromEntries(st.students.map((s) => [s.id, s]));
    const row = (id) => [by[id].kelasId, by[id].status, by[id].tunggakanLama, by[id].mulai];
    assert.deepEqual(row(adi), [k6, 'aktif', 0, 1]);
    assert.deepEqual(row(budi), [k6, 'aktif', 2 * 100000 + 50000, 1]);
    assert.deepEqual(row(cici), [k6, 'lulus', 10 * 150000 + 50000, 1]);
    assert.deepEqual(row(dodi), [k1, 'keluar', 30000, 1]);
    assert.deepEqual(row(ekaSiswa.id), [k6, 'aktif', 12 * 100000 + 50000, 1]);
    assert.equal(st.audit.at(-1).aksi, 'Tutup tahun ajaran 2025/2026 -> 2026/2027');
    assert.ok(readdirSync(join(srv.dataDir, 'backups')).some((f) => f.endsWith('-sebelum-tutup-tahun.json')));

    // The new year numbers its receipts and vouchers afresh; savings carry on.
    const next = await ok(admin.post('/api/payment', { studentId: budi, tgl: '2026-06-20', idem: 'n1', items: [{ jenis: 'lama', jumlah: 1000 }] }));
    assert.equal(next.no, 'KW-2627-00001');
    const v = await ok(admin.post('/api/kas', { jenis: 'masuk', tgl: '2026-06-20', jumlah: 1, kategori: 'a', ket: 'b' }));
    assert.equal(v.no, 'BK-2627-00001');
    const t2 = await ok(admin.post('/api/tabungan', { studentId: adi, jenis: 'tarik', tgl: '2026-06-20', jumlah: 50000 }));
    assert.equal(t2.transaksi.no, 'TB-000002');
    assert.equal(t2.saldo, 0);

    const list = await ok(admin.get('/api/arsip'));
    assert.deepEqual(list.tahun.map((t) => [t.ta, t.kuitansi, t.kas, t.kasAkhir]), [['2025/2026', 4, 4, arsip.kasAkhir]]);
  } finally {
    await srv.stop();
  }
});

test('an archive that cannot be written fails the closing and changes nothing', async () => {
  const srv = await startServer({ faketime: TODAY });
  try {
    const { admin, k1, k6 } = await school(srv);
    const adi = (await ok(admin.post('/api/student', { nis: '001', nama: 'Adi', kelasId: k1 }))).id;
    await ok(admin.post('/api/payment', { studentId: adi, tgl: '2026-06-20', idem: 'a', items: [{ jenis: 'spp', bulan: 1, jumlah: 100000 }] }));
    const before = await ok(admin.get('/api/state'));
    mkdirSync(join(srv.dataDir, 'arsip', 'kuitansi-2025-2026.json', 'penghalang'), { recursive: true });

    const r = await admin.post('/api/closeyear', { ta: '2026/2027', taStart: '2026-07', naik: { [k1]: k6, [k6]: 0 } });
    assert.equal(r.status, 500);
    assert.match(r.body.error, /^gagal menyimpan arsip: /);

    const after = await ok(admin.get('/api/state'));
    assert.equal(after.settings.ta, '2025/2026');
    assert.deepEqual(after.students, before.students);
    assert.deepEqual(after.payments, before.payments);
    assert.equal(after.settings.kasAwal, before.settings.kasAwal);
    assert.ok(!existsSync(join(srv.dataDir, 'arsip', 'kuitansi-2025-2026.json.tmp')));
    const disk = JSON.parse(readFileSync(join(srv.dataDir, 'data.json'), 'utf8'));
    assert.equal(disk.settings.ta, '2025/2026');
    assert.equal(disk.payments.length, 1);

    // Refusals before the checks pass make no backup copy.
    const copies = () => readdirSync(join(srv.dataDir, 'backups')).filter((f) => f.includes('sebelum-tutup-tahun')).length;
    const made = copies();
    const bad = await admin.post('/api/closeyear', { ta: '2025/2026', taStart: '2026-07', naik: {} });
    assert.deepEqual(bad.body, { error: 'Tahun ajaran baru belum benar' });
    const bad2 = await admin.post('/api/closeyear', { ta: '2026/2027', taStart: '2026-07', naik: { [k1]: k6 } });
    assert.deepEqual(bad2.body, { error: 'Tujuan naik kelas untuk 6A belum dipilih' });
    assert.equal(copies(), made);
  } finally {
    await srv.stop();
  }
});

test('graduates who still owe stay collectable, and a later closing carries what is left', async () => {
  const srv = await startServer({ faketime: TODAY });
  try {
    const { admin, k1, k6 } = await school(srv);
    const cici = (await ok(admin.post('/api/student', { nis: '003', nama: 'Cici', kelasId: k6, mulai: 1 }))).id;
    const eko = (await ok(admin.post('/api/student', { nis: '005', nama: 'Eko', kelasId: k1, mulai: 1, status: 'keluar', tunggakanLama: 40000 }))).id;
    await ok(admin.post('/api/payment', { studentId: cici, tgl: '2026-06-20', idem: 'c1', items: spp(1, 2, 150000) }));
    await ok(admin.post('/api/closeyear', { ta: '2026/2027', taStart: '2026-07', naik: { [k1]: k6, [k6]: 0 } }));

    const owed = 10 * 150000 + 50000;
    let st = await ok(admin.get('/api/state'));
    assert.deepEqual([st.students.find((s) => s.id === cici).status, st.ringkasan[cici].lamaSisa, st.ringkasan[cici].total], ['lulus', owed, owed]);
    assert.equal(st.ringkasan[eko].total, 40000, 'one who left before keeps owing their old arrears');

    // The graduate pays part of it; more than is owed is refused as for anyone.
    const p = await ok(admin.post('/api/payment', { studentId: cici, tgl: '2026-06-20', idem: 'c2', items: [{ jenis: 'lama', jumlah: 500000 }] }));
    assert.equal(p.sisaSetelah, owed - 500000);
    const r = await admin.post('/api/payment', { studentId: cici, tgl: '2026-06-20', idem: 'c3', items: [{ jenis: 'lama', jumlah: owed }] });
    assert.equal(r.status, 400);
    assert.match(r.body.error, /^Tunggakan tahun lalu untuk Cici sisanya Rp1\.050\.000, tetapi yang diketik Rp1\.550\.000\./);

    // The next closing archives that receipt and carries only what is still owed.
    await ok(admin.post('/api/closeyear', { ta: '2027/2028', taStart: '2027-07', naik: { [k1]: k6, [k6]: 0 } }));
    st = await ok(admin.get('/api/state'));
    assert.equal(st.students.find((s) => s.id === cici).tunggakanLama, owed - 500000);
    assert.equal(st.ringkasan[cici].total, owed - 500000);
    assert.equal(st.students.find((s) => s.id === eko).tunggakanLama, 40000);
  } finally {
    await srv.stop();
  }
});

test('the preview says what a closing before the last month carries, SPP not yet due included', async () => {
  // March 2026 is month 9 of the school year: three months are not yet due.
  const srv = await startServer({ faketime: '2026-03-15 10:00:00' });
  try {
    const { admin, k1, k6 } = await school(srv);
    const adi = (await ok(admin.post('/api/student', { nis: '001', nama: 'Adi', kelasId: k1, mulai: 1 }))).id;
    await ok(admin.post('/api/student', { nis: '002', nama: 'Budi', kelasId: k6, mulai: 1, tunggakanLama: 25000 }));
    await ok(admin.post('/api/student', { nis: '004', nama: 'Dodi', kelasId: k1, mulai: 1, status: 'lulus', tunggakanLama: 70000 }));
    await ok(admin.post('/api/payment', { studentId: adi, tgl: '2026-03-15', idem: 'a1', items: [...spp(1, 9, 100000), ...spp(11, 11, 100000)] }));

    const pr = await ok(admin.get('/api/closeyear/pratinjau'));
    assert.deepEqual(pr, {
      bulanJatuh: 9,
      siswa: 2,
      // Adi: months 10 and 12 and the book fee; Budi: twelve months, the book fee and his old arrears.
      bawa: 2 * 100000 + 50000 + 12 * 150000 + 50000 + 25000,
      belumJatuh: 2 * 100000 + 3 * 150000,
      lepas: 1,
      bawaLepas: 70000,
      kelas: [
        { kelasId: k1, siswa: 1, bawa: 250000, belumJatuh: 200000 },
        { kelasId: k6, siswa: 1, bawa: 1875000, belumJatuh: 450000 },
      ],
    });
  } finally {
    await srv.stop();
  }
});
