// The fee desk over real HTTP against the real binary, "today" fixed with faketime:
// taking payments (date rules, over-payment, duplicate lines, numbering, repeated
// submissions, two cashiers at once), counting prints and voiding receipts.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { startServer } from './lib.mjs';
import {
  school, dataDirWith, readStore, signIn, onSchool, TODAY, ADI, BUDI, CICI, DODI, BUKU, SERAGAM,
} from './fees-fixture.mjs';

const CENTANG = ' Bila memang menerima kelebihan bayar, centang "Terima kelebihan bayar".';

const spp = (bulan, jumlah) => ({ jenis: 'spp', bulan, jumlah });
const fee = (feeId, jumlah) => ({ jenis: 'fee', feeId, jumlah });
const lama = (jumlah) => ({ jenis: 'lama', jumlah });

function pay(c, body) {
  if (typeof body === 'string') return c.post('/api/payment', body);
  return c.post('/api/payment', { studentId: ADI, tgl: '2025-08-17', metode: '', catatan: '', ...body });
}

async function state(c) {
  const r = await c.get('/api/state');
  assert.equal(r.status, 200);
  return r.body;
}

describe('refused payments', () => {
  const ctx = onSchool(school());

  it('answer the first failing check with its message and change nothing', async () => {
    const big = '9000000000000000000';
    const cases = [
      ['unreadable body', '{"studentId":', 'Data pembayaran tidak terbaca'],
      ['unknown student', { studentId: 999, items: [spp(1, 1)] }, 'Siswa belum dipilih'],
      ['no student', { studentId: 0, items: [spp(1, 1)] }, 'Siswa belum dipilih'],
      ['no such day', { tgl: '2025-02-30', items: [spp(1, 1)] }, 'Tanggal belum benar'],
      ['day first', { tgl: '17-08-2025', items: [spp(1, 1)] }, 'Tanggal belum benar'],
      ['date with time', { tgl: '2025-08-17 10:00', items: [spp(1, 1)] }, 'Tanggal belum benar'],
      ['empty date', { tgl: '', items: [spp(1, 1)] }, 'Tanggal belum benar'],
      ['tomorrow', { tgl: '2025-08-18', items: [] },
        'Tanggal kuitansi (2025-08-18) ada di masa depan. Hari ini 2025-08-17.'],
      ['before the school year', { tgl: '2025-06-30', items: [spp(1, 1)] },
        'Tanggal kuitansi (2025-06-30) sebelum tahun ajaran ini dimulai (2025-07-01). Periksa lagi tahunnya.'],
      ['no lines', { items: [] }, 'Belum ada yang dibayar'],
      ['zero amount', { items: [spp(1, 0)] }, 'Jumlah harus lebih dari 0'],
      ['negative amount', { items: [spp(2, 5), fee(BUKU, -5)] }, 'Jumlah harus lebih dari 0'],
      ['more than the month owes', { items: [spp(1, 150000)] },
        'SPP Juli untuk Adi sisanya Rp100.000, tetapi yang diketik Rp150.000. Periksa lagi jumlahnya.' + CENTANG],
      ['more than the fee owes', { items: [fee(BUKU, 200001)] },
        'Buku untuk Adi sisanya Rp200.000, tetapi yang diketik Rp200.001. Periksa lagi jumlahnya.' + CENTANG],
      ['fee not billed to the class', { studentId: BUDI, items: [fee(SERAGAM, 1)] },
        'Seragam untuk Budi sudah lunas.' + CENTANG],
      ['no old arrears', { items: [lama(1)] }, 'Tunggakan tahun lalu untuk Adi sudah lunas.' + CENTANG],
      ['no old arrears of one who left', { studentId: CICI, items: [lama(1)] }, 'Tunggakan tahun lalu untuk Cici sudah lunas.' + CENTANG],
      ['old arrears exceeded', { studentId: DODI, items: [lama(100001)] },
        'Tunggakan tahun lalu untuk Dodi sisanya Rp100.000, tetapi yang diketik Rp100.001. Periksa lagi jumlahnya.' + CENTANG],
      ['same month twice', { items: [spp(3, 10), spp(3, 20)] }, 'Ada item yang sama dua kali dalam satu kuitansi'],
      ['same fee twice', { items: [fee(BUKU, 10), spp(1, 5), fee(BUKU, 10)] },
        'Ada item yang sama dua kali dalam satu kuitansi'],
      ['unknown fee type', { items: [fee(99, 10)] }, 'Jenis pembayaran tidak ditemukan'],
      ['SPP month 0', { items: [spp(0, 10)] }, 'Bulan SPP belum dipilih'],
      ['SPP month 13', { items: [spp(13, 10)] }, 'Bulan SPP belum dipilih'],
      ['unknown kind', { items: [{ jenis: 'donasi', jumlah: 10 }] }, 'Jenis pembayaran tidak dikenal'],
      ['good lines before a bad one', { items: [spp(1, 100000), fee(BUKU, 200000), { jenis: 'x', jumlah: 1 }] },
        'Jenis pembayaran tidak dikenal'],
      ['a sum beyond 64 bits', `{"studentId":${ADI},"tgl":"2025-08-17","lebih":true,"items":[` +
        `{"jenis":"spp","bulan":1,"jumlah":${big}},{"jenis":"spp","bulan":2,"jumlah":${big}}]}`,
      'Jumlah pembayaran terlalu besar'],
    ];
    const file = join(ctx.dir, 'data.json');
    const before = readFileSync(file);
    const stateBefore = await state(ctx.admin);
    for (const [name, body, msg] of cases) {
      const r = await pay(ctx.kasir, body);
      assert.equal(r.status, 400, name);
      assert.deepEqual(r.body, { error: msg }, name);
    }
    assert.deepEqual(readFileSync(file), before, 'data.json untouched');
    assert.deepEqual(await state(ctx.admin), stateBefore, 'store untouched');

    // The next receipt takes the id and number the refused ones did not use.
    const ok = await pay(ctx.kasir, { items: [spp(1, 100000)] });
    assert.equal(ok.status, 200);
    assert.equal(ok.body.id, 11);
    assert.equal(ok.body.no, 'KW-2526-00001');
    assert.equal(readStore(ctx.dir).nextId, 12);
  });
});

describe('accepted payments', () => {
  const ctx = onSchool(school());

  it('stores the receipt as taken at the desk', async () => {
    const r = await pay(ctx.kasir, {
      tgl: '2025-07-01', metode: '', catatan: 'lunas Juli', idem: 'form-1', total: 1, cetak: 0, userId: 1,
      ta: '1999/2000', batal: { oleh: 'x', waktu: 'y', alasan: 'z' },
      items: [spp(1, 100000), fee(BUKU, 50000)],
    });
    assert.equal(r.status, 200, JSON.stringify(r.body));
    assert.deepEqual(r.body, {
      id: 11, no: 'KW-2526-00001', tgl: '2025-07-01', waktu: r.body.waktu, studentId: ADI,
      items: [{ jenis: 'spp', bulan: 1, jumlah: 100000 }, { jenis: 'fee', feeId: BUKU, jumlah: 50000 }],
      total: 150000, metode: 'Tunai', catatan: 'lunas Juli', userId: 2, userNama: 'Pak Kasir',
      ta: '2025/2026', idem: 'form-1', sisaSetelah: 100000 + 150000 + 300000,
    });
    assert.match(r.body.waktu, /^2025-08-17 10:0\d:\d\d$/);
    const disk = readStore(ctx.dir);
    assert.deepEqual(disk.payments, [r.body]);
    assert.equal(disk.seq['2025/2026'], 1);
    const s = await state(ctx.admin);
    assert.equal(s.audit.at(-1).aksi, 'Pembayaran KW-2526-00001 Adi Rp150.000');
    assert.equal(s.audit.at(-1).oleh, 'Pak Kasir');
    assert.deepEqual(s.ringkasan[ADI].bulanTunggak, [2]);
  });

  it('accepts what the over-payment rule leaves open', async () => {
    const cases = [
      ['over-payment accepted by the cashier', { lebih: true, items: [spp(2, 150000)] }],
      ['months ahead up to the tarif', { items: [spp(12, 100000), spp(11, 1)] }],
      ['two different months', { items: [spp(3, 100000), spp(4, 100000)] }],
      ['a student who left pays SPP and fees unchecked', { studentId: CICI, items: [spp(1, 999999), fee(SERAGAM, 1)] }],
      ['a month before the student starts', { studentId: DODI, items: [spp(1, 500000)] }],
      ['old arrears in full', { studentId: DODI, items: [lama(100000)] }],
      ['another method', { metode: 'Transfer', items: [fee(SERAGAM, 300000)] }],
    ];
    for (const [name, body] of cases) {
      const r = await pay(ctx.kasir, body);
      assert.equal(r.status, 200, `${name}: ${JSON.stringify(r.body)}`);
      assert.equal(r.body.lebih, body.lebih, name);
      assert.equal(r.body.metode, body.metode || 'Tunai', name);
    }
    const s = await state(ctx.admin);
    assert.equal(s.ringkasan[ADI].paid[2], 150000);
    assert.deepEqual(s.ringkasan[ADI].bulanTunggak, []);  // the surplus of month 2 pays nothing else
    assert.equal(s.ringkasan[DODI].lamaSisa, 0);
  });

  it('refuses a second payment for a paid month until its receipt is voided', async () => {
    const lunas = 'SPP Agustus untuk Adi sudah lunas.' + CENTANG;
    let r = await pay(ctx.admin, { items: [spp(2, 1)] });
    assert.deepEqual([r.status, r.body], [400, { error: lunas }]);
    const paid = (await state(ctx.admin)).payments.find((p) => p.items.some((i) => i.bulan === 2));
    r = await ctx.admin.post('/api/payment/void', { id: paid.id, alasan: 'salah bulan' });
    assert.equal(r.status, 200);
    r = await pay(ctx.admin, { items: [spp(2, 100000)] });
    assert.equal(r.status, 200, JSON.stringify(r.body));
  });
});

describe('before the school year begins', () => {
  const ctx = onSchool(school(), '2025-06-20 09:00:00');

  it('takes receipts dated in the previous year, never in the future', async () => {
    let r = await pay(ctx.admin, { tgl: '2025-06-19', items: [spp(1, 100000)] });
    assert.equal(r.status, 200, JSON.stringify(r.body));
    r = await pay(ctx.admin, { tgl: '2024-01-02', items: [spp(2, 100000)] });
    assert.equal(r.status, 200, JSON.stringify(r.body));
    r = await pay(ctx.admin, { tgl: '2025-06-21', items: [spp(3, 100000)] });
    assert.deepEqual(r.body, { error: 'Tanggal kuitansi (2025-06-21) ada di masa depan. Hari ini 2025-06-20.' });
    const s = await state(ctx.admin);
    assert.equal(s.n, 0);
    assert.deepEqual(s.ringkasan[BUDI].bulanTunggak, []);
  });
});

describe('receipt numbers', () => {
  it('count per school year, each year from its own counter, never reset', async () => {
    const dir = dataDirWith(school({ seq: { '2024/2025': 41, kas2025: 7 } }));
    const run = async (ta, items) => {
      const store = readStore(dir);
      store.settings.ta = ta;
      writeFileSync(join(dir, 'data.json'), JSON.stringify(store));
      const srv = await startServer({ dataDir: dir, faketime: TODAY });
      try {
        const c = await signIn(srv);
        const nos = [];
        for (const it of items) {
          const r = await pay(c, { lebih: true, items: [it] });
          assert.equal(r.status, 200, JSON.stringify(r.body));
          nos.push(r.body.no);
        }
        return nos;
      } finally {
        await srv.stop();
      }
    };
    try {
      assert.deepEqual(await run('2025/2026', [spp(1, 1), spp(2, 1)]), ['KW-2526-00001', 'KW-2526-00002']);
      assert.deepEqual(await run('2026/2027', [spp(1, 1)]), ['KW-2627-00001']);
      assert.deepEqual(await run('2024/2025', [spp(1, 1)]), ['KW-2425-00042']);
      assert.deepEqual(await run('2025/2026', [spp(3, 1)]), ['KW-2526-00003']);
      const store = readStore(dir);
      assert.deepEqual(store.seq, { '2024/2025': 42, '2025/2026': 3, '2026/2027': 1, kas2025: 7 });
      store.seq['2025/2026'] = 99999;
      writeFileSync(join(dir, 'data.json'), JSON.stringify(store));
      assert.deepEqual(await run('2025/2026', [spp(4, 1), spp(5, 1)]), ['KW-2526-100000', 'KW-2526-100001']);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  describe('two cashiers at the same moment', () => {
    const ctx = onSchool(school());

    it('get distinct, consecutive numbers', async () => {
      const jobs = [];
      for (let i = 0; i < 12; i++) {
        const c = i % 2 ? ctx.kasir : ctx.admin;
        jobs.push(pay(c, { studentId: i % 2 ? ADI : BUDI, idem: `form-${i}`, items: [spp(1 + (i >> 1), 1000)] }));
      }
      const res = await Promise.all(jobs);
      for (const r of res) assert.equal(r.status, 200, JSON.stringify(r.body));
      const nos = res.map((r) => r.body.no).sort();
      assert.deepEqual(nos, Array.from({ length: 12 }, (_, i) => `KW-2526-${String(i + 1).padStart(5, '0')}`));
      const ids = res.map((r) => r.body.id).sort((a, b) => a - b);
      assert.deepEqual(ids, Array.from({ length: 12 }, (_, i) => 11 + i));
      assert.equal(readStore(ctx.dir).payments.length, 12);
    });
  });
});

describe('a repeated submission', () => {
  const ctx = onSchool(school());

  it('returns the first receipt and stores nothing new', async () => {
    const first = await pay(ctx.kasir, { idem: 'uuid-1', items: [spp(1, 100000)] });
    assert.equal(first.status, 200);
    const disk = readStore(ctx.dir);
    const audit = (await state(ctx.admin)).audit.length;
    const repeats = [
      { idem: 'uuid-1', items: [spp(1, 100000)] },
      { idem: 'uuid-1', items: [spp(2, 50000), fee(BUKU, 1)] },  // different lines
      { idem: 'uuid-1', tgl: '2099-01-01', items: [] },  // would be refused on its own
      { idem: 'uuid-1', studentId: BUDI, items: [spp(1, 1)] },
    ];
    for (const body of repeats) {
      const r = await pay(ctx.admin, body);
      assert.equal(r.status, 200, JSON.stringify(body));
      assert.deepEqual(r.body, first.body);
    }
    const after = readStore(ctx.dir);
    assert.deepEqual(after.payments, disk.payments);
    assert.deepEqual(after.seq, disk.seq);
    assert.equal(after.nextId, disk.nextId);
    assert.equal((await state(ctx.admin)).audit.length, audit);

    // Still found once voided; a different key makes a new receipt.
    await ctx.admin.post('/api/payment/void', { id: first.body.id, alasan: 'dobel input' });
    const again = await pay(ctx.kasir, { idem: 'uuid-1', items: [spp(1, 100000)] });
    assert.equal(again.body.no, 'KW-2526-00001');
    assert.equal(again.body.batal.alasan, 'dobel input');
    const other = await pay(ctx.kasir, { idem: 'uuid-2', items: [spp(1, 100000)] });
    assert.equal(other.body.no, 'KW-2526-00002');
  });
});

describe('voiding and printing receipts', () => {
  const receipt = (id, no, userId, userNama, waktu) => ({
    id, no, tgl: waktu.slice(0, 10), waktu, studentId: ADI, items: [spp(id - 10, 100000)], total: 100000,
    metode: 'Tunai', catatan: '', userId, userNama, ta: '2025/2026',
  });
  const ctx = onSchool(school({
    payments: [
      receipt(11, 'KW-2526-00001', 2, 'Pak Kasir', '2025-08-16 09:00:00'),  // the clerk's, yesterday
      receipt(12, 'KW-2526-00002', 1, 'Bu Admin', '2025-08-17 08:00:00'),   // the admin's, today
      receipt(13, 'KW-2526-00003', 2, 'Pak Kasir', '2025-08-17 08:30:00'),  // the clerk's, today
      receipt(14, 'KW-2526-00004', 2, 'Pak Kasir', '2025-08-17 08:40:00'),
    ],
    seq: { '2025/2026': 4 }, nextId: 15,
  }));
  const TOLAK = 'Petugas hanya bisa membatalkan kuitansi buatannya sendiri di hari yang sama. Minta admin untuk yang lain.';
  const voidIt = (c, body) => c.post('/api/payment/void', body);

  it('lets counter staff void only their own receipts of today', async () => {
    const cases = [
      ['unreadable body', ctx.kasir, '{', 400, 'Alasan pembatalan wajib diisi'],
      ['reason of spaces', ctx.kasir, { id: 13, alasan: '   ' }, 400, 'Alasan pembatalan wajib diisi'],
      ['unknown receipt', ctx.kasir, { id: 999, alasan: 'salah' }, 400, 'Kuitansi tidak ditemukan'],
      ["yesterday's own receipt", ctx.kasir, { id: 11, alasan: 'salah' }, 403, TOLAK],
      ["a colleague's receipt", ctx.kasir, { id: 12, alasan: 'salah' }, 403, TOLAK],
    ];
    for (const [name, c, body, status, msg] of cases) {
      const r = await voidIt(c, body);
      assert.deepEqual([r.status, r.body], [status, { error: msg }], name);
    }
    assert.ok(readStore(ctx.dir).payments.every((p) => !p.batal));

    let r = await voidIt(ctx.kasir, { id: 13, alasan: '  salah siswa ' });
    assert.deepEqual([r.status, r.body], [200, { ok: true }]);
    const p = readStore(ctx.dir).payments.find((x) => x.id === 13);
    assert.equal(p.batal.oleh, 'Pak Kasir');
    assert.equal(p.batal.alasan, 'salah siswa');
    assert.match(p.batal.waktu, /^2025-08-17 10:\d\d:\d\d$/);
    const s = await state(ctx.admin);
    assert.equal(s.audit.at(-1).aksi, 'Batalkan KW-2526-00003:   salah siswa ');
    assert.equal(s.ringkasan[ADI].paid[3], 0);
    assert.equal(s.payments.length, 4);  // kept, marked cancelled

    r = await voidIt(ctx.kasir, { id: 13, alasan: 'lagi' });
    assert.deepEqual([r.status, r.body], [400, { error: 'Kuitansi ini sudah dibatalkan' }]);
  });

  it('lets an administrator void any receipt', async () => {
    // The clerk's receipt of yesterday and the clerk's of today (July and October).
    let s = await state(ctx.admin);
    assert.deepEqual([s.ringkasan[ADI].paid[1], s.ringkasan[ADI].paid[4]], [100000, 100000]);
    for (const [id, no] of [[11, 'KW-2526-00001'], [14, 'KW-2526-00004']]) {
      const r = await voidIt(ctx.admin, { id, alasan: 'dibatalkan admin' });
      assert.deepEqual([r.status, r.body], [200, { ok: true }], no);
      const p = readStore(ctx.dir).payments.find((x) => x.id === id);
      assert.deepEqual([p.no, p.batal.oleh, p.batal.alasan], [no, 'Bu Admin', 'dibatalkan admin']);
      assert.match(p.batal.waktu, /^2025-08-17 10:\d\d:\d\d$/);
    }
    s = await state(ctx.admin);
    assert.deepEqual([s.ringkasan[ADI].paid[1], s.ringkasan[ADI].paid[4]], [0, 0]);
    assert.deepEqual(s.audit.slice(-2).map((a) => a.aksi),
      ['Batalkan KW-2526-00001: dibatalkan admin', 'Batalkan KW-2526-00004: dibatalkan admin']);
  });

  it('counts prints, auditing only the copies', async () => {
    const audits = async () => (await state(ctx.admin)).audit;
    const n = (await audits()).length;
    let r = await ctx.kasir.post('/api/payment/cetak', { id: 12 });
    assert.deepEqual([r.status, r.body], [200, { cetak: 1 }]);
    assert.equal((await audits()).length, n);
    r = await ctx.kasir.post('/api/payment/cetak', { id: 12 });
    assert.deepEqual(r.body, { cetak: 2 });
    const a = await audits();
    assert.equal(a.length, n + 1);
    assert.equal(a.at(-1).aksi, 'Cetak ulang kuitansi KW-2526-00002 (ke-2)');
    r = await ctx.kasir.post('/api/payment/cetak', { id: 13 });  // voided receipts are printed too
    assert.deepEqual(r.body, { cetak: 1 });
    assert.equal(readStore(ctx.dir).payments.find((x) => x.id === 12).cetak, 2);
    for (const body of [{ id: 999 }, '{']) {
      r = await ctx.kasir.post('/api/payment/cetak', body);
      assert.deepEqual([r.status, r.body], [400, { error: 'Kuitansi tidak ditemukan' }]);
    }
  });
});

describe('the receipt says what is still owed after it', () => {
  const ctx = onSchool(school({
    // A receipt made before the figure was kept: it stays without one.
    payments: [{
      id: 20, no: 'KW-2526-00001', tgl: '2025-07-10', waktu: '2025-07-10 09:00:00', studentId: BUDI,
      items: [{ jenis: 'spp', bulan: 1, jumlah: 150000 }], total: 150000, metode: 'Tunai', catatan: '',
      userId: 2, userNama: 'Pak Kasir', ta: '2025/2026',
    }],
    seq: { '2025/2026': 1 }, nextId: 21,
  }));

  it('keeps what the student owed right after the payment, counting the months due that day', async () => {
    // In August Adi owes July and August (100 000 each), Buku (200 000) and Seragam (300 000).
    const cases = [
      [[spp(1, 100000)], 600000],
      [[spp(3, 100000)], 600000],  // a month ahead leaves the debt as it was
      [[spp(2, 40000), fee(SERAGAM, 300000)], 260000],
      [[spp(2, 60000), fee(BUKU, 200000)], 0],
    ];
    for (const [i, [items, sisa]] of cases.entries()) {
      const r = await pay(ctx.kasir, { items, idem: 'sisa' + i });
      assert.equal(r.status, 200, JSON.stringify(r.body));
      assert.equal(r.body.sisaSetelah, sisa, JSON.stringify(items));
    }
    // Asked to keep another figure, the server writes its own.
    const r = await pay(ctx.kasir, { studentId: DODI, items: [lama(40000)], sisaSetelah: 5, idem: 'dodi' });
    assert.equal(r.body.sisaSetelah, 560000);
    const disk = readStore(ctx.dir).payments;
    assert.equal('sisaSetelah' in disk[0], false);
    assert.deepEqual(disk.slice(1).map((p) => p.sisaSetelah), [600000, 600000, 260000, 0, 560000]);
  });
});
