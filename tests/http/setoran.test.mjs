// The daily closing ("Setoran Harian") over real HTTP against the real binary, with
// "today" fixed by faketime: a cashier's count kept as a numbered record beside the
// cash the server's own receipts give, the refusals, an administrator's cancellation,
// what the snapshot shows to whom, a receipt cancelled after its day was closed, the
// archive at the year closing, and a data file without closings left as it was.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { startServer } from './lib.mjs';
import { school, dataDirWith, readStore, signIn, onSchool, ADI, BUDI, DODI, PETUGAS, ADMIN } from './fees-fixture.mjs';

const spp = (bulan, jumlah) => ({ jenis: 'spp', bulan, jumlah });

async function ok(p) {
  const r = await p;
  assert.equal(r.status, 200, JSON.stringify(r.body));
  return r.body;
}

let idem = 0;
function pay(c, studentId, items, more = {}) {
  return ok(c.post('/api/payment', { studentId, tgl: '2025-08-17', metode: 'Tunai', idem: 'st' + ++idem, items, ...more }));
}

async function state(c) {
  return ok(c.get('/api/state'));
}

describe('a cashier closes the day', () => {
  const ctx = onSchool(school());

  it('keeps the count beside the cash of their own receipts of that day', async () => {
    // The cashier's day: two cash receipts, one by transfer, one cancelled, one of
    // another day; the administrator's cash receipt is not the cashier's.
    await pay(ctx.kasir, ADI, [spp(1, 100000)]);
    await pay(ctx.kasir, BUDI, [spp(1, 150000)], { metode: '' });
    await pay(ctx.kasir, ADI, [spp(2, 100000)], { metode: 'Transfer' });
    const batal = await pay(ctx.kasir, ADI, [spp(3, 100000)]);
    await ok(ctx.kasir.post('/api/payment/void', { id: batal.id, alasan: 'salah siswa' }));
    await pay(ctx.kasir, BUDI, [spp(2, 150000)], { tgl: '2025-08-16' });
    await pay(ctx.admin, DODI, [spp(3, 100000)]);

    const r = await ok(ctx.kasir.post('/api/setoran', {
      tgl: '2025-08-17', modalAwal: 50000, catatan: '  laci 1  ',
      hitungan: { 100000: 2, 50000: 1, 20000: 2, 1000: 0, 500: 3 },
    }));
    const counted = 200000 + 50000 + 40000 + 1500;
    assert.deepEqual(
      { ...r, waktu: undefined, id: undefined },
      {
        id: undefined, no: 'ST-2526-00001', tgl: '2025-08-17', userId: PETUGAS, userNama: 'Pak Kasir', modalAwal: 50000,
        hitungan: { 100000: 2, 20000: 2, 50000: 1, 500: 3 }, tunai: 250000, selisih: counted - 50000 - 250000,
        catatan: 'laci 1', waktu: undefined, ta: '2025/2026',
      });
    assert.match(r.waktu, /^2025-08-17 10:\d\d:\d\d$/);

    // The day of another cashier, and an earlier day of this one, close on their own.
    const a = await ok(ctx.admin.post('/api/setoran', { tgl: '2025-08-17', modalAwal: 0, hitungan: { 100000: 1 } }));
    assert.deepEqual([a.no, a.tunai, a.selisih, a.userNama], ['ST-2526-00002', 100000, 0, 'Bu Admin']);
    const kemarin = await ok(ctx.kasir.post('/api/setoran', { tgl: '2025-08-16', hitungan: {} }));
    assert.deepEqual([kemarin.no, kemarin.tunai, kemarin.selisih, kemarin.hitungan], ['ST-2526-00003', 150000, -150000, {}]);

    // Stored as answered, and audited with grouped amounts.
    const disk = readStore(ctx.dir);
    assert.deepEqual(disk.setoran.map((x) => [x.no, x.userId, x.tunai]), [['ST-2526-00001', PETUGAS, 250000], ['ST-2526-00002', ADMIN, 100000], ['ST-2526-00003', PETUGAS, 150000]]);
    assert.equal(disk.seq['st2025/2026'], 3);
    const st = await state(ctx.admin);
    assert.ok(st.audit.some((x) => x.oleh === 'Pak Kasir' &&
      x.aksi === 'Setoran ST-2526-00001 tanggal 2025-08-17: dihitung Rp291.500, modal Rp50.000, tunai Rp250.000, selisih Rp-8.500'), JSON.stringify(st.audit.slice(-4)));
  });

  it('shows a cashier their own closings and an administrator everyone\'s', async () => {
    const kasir = await state(ctx.kasir);
    assert.deepEqual(kasir.setoran.map((x) => x.no), ['ST-2526-00001', 'ST-2526-00003']);
    const admin = await state(ctx.admin);
    assert.deepEqual(admin.setoran.map((x) => [x.no, x.userNama, x.tunai, x.tunaiKini]),
      [['ST-2526-00001', 'Pak Kasir', 250000, 250000], ['ST-2526-00002', 'Bu Admin', 100000, 100000], ['ST-2526-00003', 'Pak Kasir', 150000, 150000]]);
    // The state without receipts carries the closings too.
    assert.equal((await ok(ctx.kasir.get('/api/state?pay=0'))).setoran.length, 2);
  });

  it('refuses a bad count, a future day and a second closing, and changes nothing', async () => {
    const file = join(ctx.dir, 'data.json');
    const before = readFileSync(file);
    const cases = [
      ['tomorrow', { tgl: '2025-08-18', hitungan: {} }, 'Tanggal setoran (2025-08-18) ada di masa depan. Hari ini 2025-08-17.'],
      ['no date', { tgl: '', hitungan: {} }, 'Tanggal setoran belum benar'],
      ['no such day', { tgl: '2025-02-30', hitungan: {} }, 'Tanggal setoran belum benar'],
      ['negative pieces', { tgl: '2025-08-15', hitungan: { 100000: 1, 5000: -1 } }, 'Jumlah lembar/keping Rp5.000 tidak boleh negatif'],
      ['unknown denomination', { tgl: '2025-08-15', hitungan: { 25000: 1 } },
        'Pecahan "25000" tidak dikenal. Yang bisa dihitung: Rp100.000 sampai Rp100.'],
      ['a denomination twice', { tgl: '2025-08-15', hitungan: { 1000: 1, '01000': 2 } }, 'Pecahan Rp1.000 tertulis dua kali'],
      ['pieces beyond any drawer', { tgl: '2025-08-15', hitungan: { 100: 1000001 } }, 'Jumlah lembar/keping Rp100 terlalu banyak'],
      ['negative float', { tgl: '2025-08-15', modalAwal: -1, hitungan: {} }, 'Modal awal (uang kembalian) tidak boleh negatif'],
      ['second closing of the day', { tgl: '2025-08-17', hitungan: { 100: 1 } },
        'Setoran Pak Kasir untuk tanggal 2025-08-17 sudah ditutup (ST-2526-00001). Minta admin membatalkannya dulu bila perlu dihitung ulang.'],
      ['unreadable', '{"tgl":', 'Data setoran tidak terbaca'],
      ['pieces as text', { tgl: '2025-08-15', hitungan: { 100: 'dua' } }, 'Data setoran tidak terbaca'],
      ['a note too long', { tgl: '2025-08-15', hitungan: {}, catatan: 'x'.repeat(1001) }, 'Catatan terlalu panjang (maksimal 1000 huruf).'],
    ];
    for (const [name, body, msg] of cases) {
      const r = await ctx.kasir.post('/api/setoran', body);
      assert.equal(r.status, 400, name);
      assert.deepEqual(r.body, { error: msg }, name);
    }
    assert.deepEqual(readFileSync(file), before, 'data.json untouched');
  });

  it('is cancelled by an administrator with a reason, after which the day closes again', async () => {
    const st = await state(ctx.admin);
    const pertama = st.setoran.find((x) => x.no === 'ST-2526-00001');
    const file = join(ctx.dir, 'data.json');
    const before = readFileSync(file);
    const refused = [
      [ctx.kasir, { id: pertama.id, alasan: 'hitung ulang' }, 403, 'Hanya admin yang boleh melakukan ini'],
      [ctx.admin, { id: pertama.id, alasan: '  ' }, 400, 'Alasan pembatalan wajib diisi'],
      [ctx.admin, { id: 424242, alasan: 'hitung ulang' }, 400, 'Setoran tidak ditemukan'],
    ];
    for (const [c, body, status, msg] of refused) {
      const r = await c.post('/api/setoran/void', body);
      assert.deepEqual([r.status, r.body], [status, { error: msg }], msg);
    }
    assert.deepEqual(readFileSync(file), before, 'data.json untouched');

    await ok(ctx.admin.post('/api/setoran/void', { id: pertama.id, alasan: 'hitung ulang' }));
    const again = await ctx.admin.post('/api/setoran/void', { id: pertama.id, alasan: 'hitung ulang' });
    assert.deepEqual([again.status, again.body], [400, { error: 'Setoran ini sudah dibatalkan' }]);
    const kasir = await state(ctx.kasir);
    const batal = kasir.setoran.find((x) => x.id === pertama.id).batal;
    assert.deepEqual({ ...batal, waktu: undefined }, { oleh: 'Bu Admin', waktu: undefined, alasan: 'hitung ulang' });

    const ulang = await ok(ctx.kasir.post('/api/setoran', { tgl: '2025-08-17', modalAwal: 50000, hitungan: { 100000: 3 } }));
    assert.deepEqual([ulang.no, ulang.tunai, ulang.selisih], ['ST-2526-00004', 250000, 0]);
    const audit = (await state(ctx.admin)).audit.map((x) => x.aksi);
    assert.ok(audit.includes('Batalkan setoran ST-2526-00001 (Pak Kasir, 2025-08-17): hitung ulang'), audit.join('\n'));
  });

  it('shows the cash of a closed day as it is now once a receipt of that day is cancelled', async () => {
    const st = await state(ctx.admin);
    const kw = st.payments.find((p) => p.userId === PETUGAS && p.tgl === '2025-08-17' && !p.batal && p.metode === 'Tunai');
    await ok(ctx.admin.post('/api/payment/void', { id: kw.id, alasan: 'uang dikembalikan' }));
    const after = (await state(ctx.kasir)).setoran.find((x) => x.no === 'ST-2526-00004');
    assert.deepEqual([after.tunai, after.tunaiKini, after.selisih], [250000, 250000 - kw.total, 0]);
  });
});

describe('closings at the year closing', () => {
  it('go into the archive with the receipts, and the new year starts without them', async () => {
    const dir = dataDirWith(school());
    const srv = await startServer({ dataDir: dir, faketime: '2026-06-20 10:00:00' });
    try {
      const admin = await signIn(srv, 'admin');
      const kasir = await signIn(srv, 'kasir');
      await ok(kasir.post('/api/payment', { studentId: ADI, tgl: '2026-06-20', idem: 'y1', items: [spp(12, 100000)] }));
      const a = await ok(kasir.post('/api/setoran', { tgl: '2026-06-20', modalAwal: 0, hitungan: { 100000: 1 } }));
      const b = await ok(kasir.post('/api/setoran', { tgl: '2026-06-19', hitungan: {} }));
      await ok(admin.post('/api/setoran/void', { id: b.id, alasan: 'tanggal keliru' }));
      await ok(admin.post('/api/closeyear', { ta: '2026/2027', taStart: '2026-07', naik: { 3: 4, 4: 0 } }));

      const arsip = JSON.parse(readFileSync(join(dir, 'arsip', 'kuitansi-2025-2026.json'), 'utf8'));
      assert.deepEqual(arsip.setoran.map((x) => [x.no, !!x.batal]), [[a.no, false], [b.no, true]]);
      assert.deepEqual(Object.keys(arsip), [...Object.keys(arsip)].sort());
      const isi = await ok(admin.get('/api/arsip/isi?ta=' + encodeURIComponent('2025/2026')));
      assert.deepEqual(isi.setoran.map((x) => x.no), [a.no, b.no]);

      const st = await ok(kasir.get('/api/state'));
      assert.deepEqual(st.setoran, []);
      assert.equal('setoran' in readStore(dir), false, 'an empty list is left out of data.json');
      // The new year numbers its closings afresh.
      const c = await ok(kasir.post('/api/setoran', { tgl: '2026-06-20', hitungan: {} }));
      assert.equal(c.no, 'ST-2627-00001');
    } finally {
      await srv.stop();
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it('a year without closings archives none, and its archive has no such key', async () => {
    const dir = dataDirWith(school());
    const srv = await startServer({ dataDir: dir, faketime: '2026-06-20 10:00:00' });
    try {
      const admin = await signIn(srv, 'admin');
      await ok(admin.post('/api/closeyear', { ta: '2026/2027', taStart: '2026-07', naik: { 3: 4, 4: 0 } }));
      const arsip = JSON.parse(readFileSync(join(dir, 'arsip', 'kuitansi-2025-2026.json'), 'utf8'));
      assert.equal('setoran' in arsip, false);
    } finally {
      await srv.stop();
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
