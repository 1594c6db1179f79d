// Fees that fall due in a month of the school year, and reminders of arrears, over
// real HTTP against the real binary ("today" 2025-08-17: month 2 of 2025/2026).
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { school, readStore, onSchool, ADI, BUDI, CICI, DODI, BUKU, SERAGAM, K1A, K2A } from './fees-fixture.mjs';

const withDue = (buku, seragam) => {
  const s = school();
  if (buku !== undefined) s.fees[0].jatuhTempo = buku;
  if (seragam !== undefined) s.fees[1].jatuhTempo = seragam;
  return s;
};

// Each student's total and the fee lines (id, billed, paid, still to pay).
const figures = (st) => Object.fromEntries(Object.entries(st.ringkasan).map(([id, r]) =>
  [id, { total: r.total, sisaSpp: r.sisaSpp, fees: r.fees.map((f) => [f.feeId, f.tagihan, f.dibayar, f.sisa]) }]));

// The school's figures today without any due month: SPP of months 1-2, Buku for
// every class, Seragam for 1A, Dodi billed from month 3 with 100 000 of old arrears.
const TODAY_FIGURES = {
  [ADI]: { total: 700000, sisaSpp: 200000, fees: [[BUKU, 200000, 0, 200000], [SERAGAM, 300000, 0, 300000]] },
  [BUDI]: { total: 500000, sisaSpp: 300000, fees: [[BUKU, 200000, 0, 200000], [SERAGAM, 0, 0, 0]] },
  [CICI]: { total: 0, sisaSpp: 0, fees: [[BUKU, 0, 0, 0], [SERAGAM, 0, 0, 0]] }, // left the school: billed nothing
  [DODI]: { total: 600000, sisaSpp: 0, fees: [[BUKU, 200000, 0, 200000], [SERAGAM, 300000, 0, 300000]] },
};

describe('a fee type without a due month', () => {
  const ctx = onSchool(school());
  it('counts from the start of the year as before, and the file keeps no key for it', async () => {
    const st = (await ctx.admin.get('/api/state')).body;
    assert.deepEqual(figures(st), TODAY_FIGURES);
    assert.ok(st.fees.every((f) => !('jatuhTempo' in f)));
    // A save of the fee types with 0 ("from the start") writes the file as it was.
    const before = readFileSync(join(ctx.dir, 'data.json'), 'utf8');
    const r = await ctx.admin.post('/api/settings', {
      settings: st.settings, classes: st.classes, fees: st.fees.map((f) => ({ ...f, jatuhTempo: 0 })),
    });
    assert.equal(r.status, 200, JSON.stringify(r.body));
    const after = readStore(ctx.dir);
    assert.deepEqual(after.fees, school().fees);
    assert.ok(!before.includes('jatuhTempo') && !readFileSync(join(ctx.dir, 'data.json'), 'utf8').includes('jatuhTempo'));
  });
});

describe('a fee type owed from a later month', () => {
  // Buku from month 3 (September), Seragam from month 2 (August, today's month).
  const ctx = onSchool(withDue(3, 2));
  it('keeps its line in full but stays out of the arrears until its month', async () => {
    const st = (await ctx.admin.get('/api/state')).body;
    assert.deepEqual(st.fees.map((f) => f.jatuhTempo), [3, 2]);
    const f = figures(st);
    // The lines are today's; the totals lose Buku (200 000) only.
    for (const id of [ADI, BUDI, CICI, DODI]) assert.deepEqual(f[id].fees, TODAY_FIGURES[id].fees, `student ${id}`);
    assert.deepEqual(Object.fromEntries(Object.entries(f).map(([id, x]) => [id, x.total])),
      { [ADI]: 500000, [BUDI]: 300000, [CICI]: 0, [DODI]: 400000 });
  });
  it('refuses a month outside 1-12 and leaves the file unchanged', async () => {
    const st = (await ctx.admin.get('/api/state')).body;
    const file = readFileSync(join(ctx.dir, 'data.json'), 'utf8');
    for (const jt of [13, -1, 100]) {
      const r = await ctx.admin.post('/api/settings', {
        settings: st.settings, classes: st.classes, fees: st.fees.map((x) => ({ ...x, jatuhTempo: x.id === BUKU ? jt : x.jatuhTempo })),
      });
      assert.equal(r.status, 400, `jatuhTempo ${jt}`);
      assert.equal(r.body.error, 'Jatuh tempo Buku harus bulan ke-1 sampai ke-12 tahun ajaran, atau kosong bila ditagih sejak awal');
    }
    for (const jt of ['3', 2.5, true]) {
      const r = await ctx.admin.post('/api/settings', {
        settings: st.settings, classes: st.classes, fees: st.fees.map((x) => ({ ...x, jatuhTempo: x.id === BUKU ? jt : x.jatuhTempo })),
      });
      assert.equal(r.status, 400, `jatuhTempo ${JSON.stringify(jt)}`);
    }
    assert.equal(readFileSync(join(ctx.dir, 'data.json'), 'utf8'), file);
  });
});

describe('a fee type whose month has come', () => {
  // Today is 2025-09-17, month 3: Buku (from month 3) is owed now.
  const ctx = onSchool(withDue(3, 12), '2025-09-17 10:00:00');
  it('counts in the arrears from that month on; one owed from month 12 still waits', async () => {
    const st = (await ctx.admin.get('/api/state')).body;
    assert.equal(st.n, 3);
    const f = figures(st);
    assert.deepEqual(Object.fromEntries(Object.entries(f).map(([id, x]) => [id, x.total])),
      { [ADI]: 500000, [BUDI]: 650000, [CICI]: 0, [DODI]: 400000 });
  });
});

describe('the year closing', () => {
  // Seragam is owed from month 12, the last: the year is over, so it is carried.
  const ctx = onSchool(withDue(undefined, 12), '2026-06-20 10:00:00');
  it('carries every fee into the old arrears, due month or not', async () => {
    const st = (await ctx.admin.get('/api/state')).body;
    assert.equal(st.n, 12);
    assert.equal(st.ringkasan[ADI].total, 1200000 + 200000 + 300000);
    const r = await ctx.admin.post('/api/closeyear', { ta: '2026/2027', taStart: '2026-07', naik: { [K1A]: K2A, [K2A]: 0 } });
    assert.equal(r.status, 200, JSON.stringify(r.body));
    const adi = readStore(ctx.dir).students.find((s) => s.id === ADI);
    assert.equal(adi.tunggakanLama, 1700000);
  });
});

const receipt = (id, studentId, items, more = {}) => ({
  id, no: `KW-2526-${String(id).padStart(5, '0')}`, tgl: '2025-08-01', waktu: '2025-08-01 08:00:00',
  studentId, items, total: items.reduce((a, i) => a + i.jumlah, 0), metode: 'Tunai', catatan: '',
  userId: 1, userNama: 'Bu Admin', ta: '2025/2026', ...more,
});
// Budi has paid everything owed so far: SPP of months 1-2 and Buku.
const paidUp = () => school({
  payments: [receipt(20, BUDI, [{ jenis: 'spp', bulan: 1, jumlah: 150000 }, { jenis: 'spp', bulan: 2, jumlah: 150000 },
    { jenis: 'fee', feeId: BUKU, jumlah: 200000 }])],
  nextId: 30,
});
const dataFile = (ctx) => readFileSync(join(ctx.dir, 'data.json'), 'utf8');

describe('recording a reminder', () => {
  const ctx = onSchool(paidUp());
  it('stores the record with the arrears the server counts, and audits it', async () => {
    const r = await ctx.kasir.post('/api/pengingat', { studentId: ADI, tahap: 1, via: 'wa' });
    assert.equal(r.status, 200, JSON.stringify(r.body));
    assert.equal(r.body.ok, true);
    const p = r.body.pengingat;
    assert.match(p.waktu, /^2025-08-17 10:00:\d\d$/);
    assert.deepEqual({ ...p, waktu: '' }, {
      id: 30, studentId: ADI, tgl: '2025-08-17', waktu: '', tahap: 1, via: 'wa', total: 700000, userId: 2, userNama: 'Pak Kasir',
    });
    const r2 = await ctx.admin.post('/api/pengingat', { studentId: DODI, tahap: 3, via: 'surat' });
    assert.equal(r2.status, 200, JSON.stringify(r2.body));
    const file = readStore(ctx.dir);
    assert.deepEqual(file.pengingat.map((x) => [x.studentId, x.tahap, x.via, x.total, x.userNama]),
      [[ADI, 1, 'wa', 700000, 'Pak Kasir'], [DODI, 3, 'surat', 600000, 'Bu Admin']]);
    const st = (await ctx.admin.get('/api/state')).body;
    assert.deepEqual(st.pengingat, file.pengingat);
    assert.deepEqual(st.audit.slice(-2).map((a) => [a.oleh, a.aksi]), [
      ['Pak Kasir', 'Pengingat tahap 1 (wa) untuk 001 Adi, tunggakan Rp700.000'],
      ['Bu Admin', 'Pengingat tahap 3 (surat) untuk 004 Dodi, tunggakan Rp600.000'],
    ]);
    // The time of the latest receipt of each student reminded: Adi and Dodi have none.
    assert.deepEqual(st.bayarTerakhir, {});
  });
  it('refuses what is not a reminder and leaves the file unchanged', async () => {
    const file = dataFile(ctx);
    const cases = [
      [{ studentId: 999, tahap: 1, via: 'wa' }, 'Siswa tidak ditemukan'],
      [{ studentId: ADI, tahap: 0, via: 'wa' }, 'Tahap pengingat harus 1, 2 atau 3'],
      [{ studentId: ADI, tahap: 4, via: 'wa' }, 'Tahap pengingat harus 1, 2 atau 3'],
      [{ studentId: ADI, tahap: 1, via: 'sms' }, 'Pengingat hanya bisa dikirim lewat WhatsApp ("wa") atau surat ("surat")'],
      [{ studentId: ADI, tahap: 1, via: '' }, 'Pengingat hanya bisa dikirim lewat WhatsApp ("wa") atau surat ("surat")'],
      [{ studentId: BUDI, tahap: 1, via: 'wa' }, 'Siswa ini tidak punya tunggakan.'],
    ];
    for (const [body, error] of cases) {
      const r = await ctx.kasir.post('/api/pengingat', body);
      assert.equal(r.status, 400, JSON.stringify(body));
      assert.equal(r.body.error, error, JSON.stringify(body));
    }
    for (const body of [{ studentId: ADI, tahap: '1', via: 'wa' }, { studentId: ADI, tahap: 1, via: 1 }, []]) {
      const r = await ctx.kasir.post('/api/pengingat', body);
      assert.equal(r.status, 400, JSON.stringify(body));
    }
    assert.equal(dataFile(ctx), file);
  });
  it('brings the time of the latest receipt once the student pays', async () => {
    const r = await ctx.kasir.post('/api/payment', {
      studentId: ADI, tgl: '2025-08-17', metode: 'Tunai', idem: 'bayar-adi', items: [{ jenis: 'spp', bulan: 1, jumlah: 100000 }],
    });
    assert.equal(r.status, 200, JSON.stringify(r.body));
    const st = (await ctx.admin.get('/api/state?pay=0')).body;
    assert.deepEqual(Object.keys(st.bayarTerakhir), [String(ADI)]);
    assert.match(st.bayarTerakhir[ADI], /^2025-08-17 10:0\d:\d\d$/);
  });
});

describe('putting reminders off', () => {
  const ctx = onSchool(school());
  it('snoozes up to 90 days ahead, clears, and audits both', async () => {
    for (const sampai of ['2025-08-17', '2025-11-15', ' 2025-08-24 ']) {
      const r = await ctx.kasir.post('/api/pengingat/tunda', { studentId: ADI, sampai });
      assert.equal(r.status, 200, `${sampai}: ${JSON.stringify(r.body)}`);
    }
    assert.equal(readStore(ctx.dir).students.find((s) => s.id === ADI).tundaSampai, '2025-08-24');
    let st = (await ctx.admin.get('/api/state')).body;
    assert.equal(st.students.find((s) => s.id === ADI).tundaSampai, '2025-08-24');
    assert.ok(!('tundaSampai' in st.students.find((s) => s.id === BUDI)));
    // Editing the student keeps the snooze.
    const adi = st.students.find((s) => s.id === ADI);
    assert.equal((await ctx.admin.post('/api/student', { ...adi, tundaSampai: '', catatan: 'x' })).status, 200);
    assert.equal(readStore(ctx.dir).students.find((s) => s.id === ADI).tundaSampai, '2025-08-24');

    const r = await ctx.kasir.post('/api/pengingat/tunda', { studentId: ADI, sampai: '' });
    assert.equal(r.status, 200);
    assert.ok(!('tundaSampai' in readStore(ctx.dir).students.find((s) => s.id === ADI)));
    st = (await ctx.admin.get('/api/state')).body;
    assert.deepEqual(st.audit.slice(-5).map((a) => a.aksi), [
      'Tunda pengingat 001 Adi sampai 2025-08-17',
      'Tunda pengingat 001 Adi sampai 2025-11-15',
      'Tunda pengingat 001 Adi sampai 2025-08-24',
      'Ubah siswa 001 Adi',
      'Tunda pengingat 001 Adi dibatalkan',
    ]);
  });
  it('refuses an unknown student and a date outside today .. 90 days, leaving the file unchanged', async () => {
    const file = dataFile(ctx);
    const range = 'Tanggal tunda harus antara hari ini (2025-08-17) dan 90 hari ke depan (2025-11-15).';
    const cases = [
      [{ studentId: 999, sampai: '2025-08-20' }, 'Siswa tidak ditemukan'],
      [{ studentId: ADI, sampai: '2025-08-16' }, range],
      [{ studentId: ADI, sampai: '2025-11-16' }, range],
      [{ studentId: ADI, sampai: '2025-02-30' }, range],
      [{ studentId: ADI, sampai: 'besok' }, range],
      [{ studentId: ADI, sampai: '2025-8-20' }, range],
    ];
    for (const [body, error] of cases) {
      const r = await ctx.kasir.post('/api/pengingat/tunda', body);
      assert.equal(r.status, 400, JSON.stringify(body));
      assert.equal(r.body.error, error, JSON.stringify(body));
    }
    assert.equal(dataFile(ctx), file);
  });
});

describe('the reminder settings', () => {
  const ctx = onSchool(school());
  const save = (st, extra) => ctx.admin.post('/api/settings', { settings: { ...st.settings, ...extra }, classes: st.classes, fees: st.fees });
  it('shows the defaults until saved, keeps them on a save without the key, and checks them', async () => {
    let st = (await ctx.admin.get('/api/state')).body;
    const bawaan = st.settings.pengingat;
    assert.equal(bawaan.jedaHari, 7);
    assert.equal(bawaan.teks.length, 3);
    for (const t of bawaan.teks) for (const k of ['{nama}', '{kelas}', '{rincian}', '{total}', '{sekolah}', '{bendahara}']) assert.ok(t.includes(k), k);
    assert.match(bawaan.teks[2], /kantor/);
    // A save without the key writes none.
    const { pengingat: _, ...tanpa } = st.settings;
    assert.equal((await ctx.admin.post('/api/settings', { settings: tanpa, classes: st.classes, fees: st.fees })).status, 200);
    assert.ok(!('pengingat' in readStore(ctx.dir).settings));

    const mine = { teks: ['Satu {nama}', 'Dua {total}', 'Tiga {sekolah}'], jedaHari: 3 };
    assert.equal((await save(st, { pengingat: mine })).status, 200);
    assert.deepEqual(readStore(ctx.dir).settings.pengingat, mine);
    assert.equal((await ctx.admin.post('/api/settings', { settings: tanpa, classes: st.classes, fees: st.fees })).status, 200);
    st = (await ctx.admin.get('/api/state')).body;
    assert.deepEqual(st.settings.pengingat, mine);

    const file = dataFile(ctx);
    const cases = [
      [{ teks: ['a', 'b'], jedaHari: 3 }, 'Teks pengingat harus tiga: untuk tahap 1, 2 dan 3'],
      [{ teks: ['a', '  ', 'c'], jedaHari: 3 }, 'Teks pengingat tahap 2 masih kosong'],
      [{ teks: ['a', 'b', 'c'], jedaHari: 0 }, 'Jeda antar pengingat harus 1 sampai 90 hari'],
      [{ teks: ['a', 'b', 'c'], jedaHari: 91 }, 'Jeda antar pengingat harus 1 sampai 90 hari'],
    ];
    for (const [p, error] of cases) {
      const r = await save(st, { pengingat: p });
      assert.equal(r.status, 400, JSON.stringify(p));
      assert.equal(r.body.error, error);
    }
    const long = await save(st, { pengingat: { teks: ['a', 'b', 'c'.repeat(2001)], jedaHari: 3 } });
    assert.equal(long.status, 400);
    assert.match(long.body.error, /Teks pengingat tahap 3/);
    assert.equal(dataFile(ctx), file);
  });
});

describe('an old data file without the new keys', () => {
  const ctx = onSchool(school());
  it('loads, records a reminder and keeps every other key as it was', async () => {
    const before = readStore(ctx.dir);
    assert.equal((await ctx.kasir.post('/api/pengingat', { studentId: ADI, tahap: 2, via: 'wa' })).status, 200);
    const after = readStore(ctx.dir);
    for (const k of Object.keys(before)) {
      if (['nextId', 'audit', 'version', 'meta'].includes(k)) continue;
      assert.deepEqual(after[k], before[k], k);
    }
    assert.deepEqual(Object.keys(after).filter((k) => !(k in before)), ['pengingat']);
  });
});

describe('closing the year with reminders', () => {
  const ctx = onSchool(school(), '2026-06-20 10:00:00');
  it('archives the year\'s reminders with its receipts and starts the new year without any', async () => {
    assert.equal((await ctx.kasir.post('/api/pengingat', { studentId: ADI, tahap: 1, via: 'wa' })).status, 200);
    assert.equal((await ctx.kasir.post('/api/pengingat', { studentId: BUDI, tahap: 2, via: 'surat' })).status, 200);
    const list = readStore(ctx.dir).pengingat;
    const r = await ctx.admin.post('/api/closeyear', { ta: '2026/2027', taStart: '2026-07', naik: { [K1A]: K2A, [K2A]: 0 } });
    assert.equal(r.status, 200, JSON.stringify(r.body));
    const arsip = JSON.parse(readFileSync(join(ctx.dir, 'arsip', 'kuitansi-2025-2026.json'), 'utf8'));
    assert.deepEqual(arsip.pengingat, list);
    assert.ok(!('pengingat' in readStore(ctx.dir)));
    assert.deepEqual((await ctx.admin.get('/api/state')).body.pengingat, []);
  });
});
