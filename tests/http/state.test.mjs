// The state snapshot over real HTTP against the real binary, "today" fixed with
// faketime at 2025-08-17 (month 2 of the school year 2025/2026 from 2025-07).
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { startServer } from './lib.mjs';
import { school, dataDirWith, signIn, onSchool, TODAY, ADI, BUDI, CICI, DODI, BUKU, SERAGAM, K1A } from './fees-fixture.mjs';

const KATEGORI = ['Gaji & honor', 'ATK & fotokopi', 'Listrik, air, internet', 'Kegiatan siswa',
  'Perawatan gedung', 'Konsumsi', 'Lain-lain'];
const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==';
const BATAL = { oleh: 'Bu Admin', waktu: '2025-08-01 09:00:00', alasan: 'salah ketik' };

const receipt = (id, studentId, items, more = {}) => ({
  id, no: `KW-2526-${String(id).padStart(5, '0')}`, tgl: '2025-08-01', waktu: '2025-08-01 08:00:00',
  studentId, items, total: items.reduce((a, i) => a + i.jumlah, 0), metode: 'Tunai', catatan: '',
  userId: 1, userNama: 'Bu Admin', ta: '2025/2026', ...more,
});
const tab = (id, studentId, tgl, jenis, jumlah, more = {}) => ({
  id, no: `TB-${String(id).padStart(6, '0')}`, tgl, studentId, jenis, jumlah, ket: '', userId: 1,
  userNama: 'Bu Admin', waktu: `${tgl} 08:00:00`, ...more,
});
const kas = (id, ta) => ({
  id, no: `BK-x-${id}`, tgl: '2025-07-10', jenis: 'masuk', kategori: 'Lain-lain', ket: 'sumbangan',
  jumlah: 1000, userId: 1, userNama: 'Bu Admin', waktu: '2025-07-10 08:00:00', ta,
});
const absen = (kelas) => ({ kelas, s: {}, guruIsi: false, g: {} });

describe('the snapshot of a school in use', () => {
  const store = school({
    payments: [
      receipt(20, ADI, [{ jenis: 'spp', bulan: 1, jumlah: 100000 }, { jenis: 'fee', feeId: BUKU, jumlah: 50000 }]),
      receipt(21, ADI, [{ jenis: 'spp', bulan: 2, jumlah: 100000 }], { batal: BATAL }),
      receipt(22, BUDI, [{ jenis: 'spp', bulan: 1, jumlah: 150000 }], { ta: '2024/2025' }),
      receipt(23, DODI, [{ jenis: 'lama', jumlah: 30000 }]),
    ],
    kas: [kas(30, '2025/2026'), kas(31, '2024/2025')],
    tabungan: [
      tab(40, ADI, '2025-06-30', 'setor', 5000),
      tab(41, ADI, '2025-07-01', 'setor', 7000),
      tab(42, ADI, '2025-07-02', 'tarik', 2000),
      tab(43, BUDI, '2025-07-03', 'setor', 9000, { batal: BATAL }),
      tab(44, CICI, '2025-05-01', 'setor', 0),
    ],
    absensi: { '2025-06-30': absen([K1A]), '2025-07-01': absen([K1A]), '2025-08-15': absen([]) },
    guru: [{ id: 50, nama: 'Pak Guru', mapel: 'IPA', aktif: true }],
    ppdb: [{ id: 60, no: 'PSB-2024-0001', tgl: '2024-05-01', nama: 'Lama', jk: 'L', asal: '', wali: '', wa: '',
      kelasId: 0, status: 'jadi', bayar: 0, catatan: '', userNama: 'Bu Admin' }],
    audit: Array.from({ length: 250 }, (_, i) => ({ waktu: '2025-08-01 08:00:00', oleh: 'Bu Admin', aksi: `aksi ${i}` })),
    version: 41,
    nextId: 70,
  });
  store.settings.logo = PNG;
  const ctx = onSchool(store);

  it('sends this year\'s records, the summaries and the module data', async () => {
    const r = await ctx.admin.get('/api/state');
    assert.equal(r.status, 200);
    const s = r.body;
    assert.equal(s.v, 41);
    assert.equal(s.n, 2);
    assert.equal(s.hariIni, '2025-08-17');
    assert.equal(s.versi, '1.7.5');
    // Drive not connected and never backed up: no age yet.
    assert.deepEqual(s.cadangan, { aktif: false, basi: false, hari: -1 });
    assert.deepEqual(s.user, { id: 1, nama: 'Bu Admin', role: 'admin', username: 'admin' });
    assert.equal(s.adaLogo, true);
    assert.equal(s.adaFoto, false);
    assert.ok(!('logo' in s.settings) && !('foto' in s.settings));
    assert.deepEqual(s.settings.kasKat, KATEGORI);
    assert.deepEqual(s.classes, store.classes);
    assert.deepEqual(s.fees, store.fees);
    assert.deepEqual(s.students, store.students);

    assert.deepEqual(s.payments.map((p) => p.id), [20, 21, 23]);  // voided kept, last year's gone
    assert.ok(!('payTotal' in s));
    assert.deepEqual(s.kas.map((k) => k.id), [30]);
    assert.deepEqual(s.tabungan.map((t) => t.id), [41, 42, 43]);
    assert.deepEqual(s.tabSaldo, { [ADI]: 10000, [CICI]: 0 });
    assert.deepEqual(Object.keys(s.absensi), ['2025-07-01', '2025-08-15']);
    assert.deepEqual(s.guru, store.guru);
    assert.deepEqual(s.ppdb, store.ppdb);

    assert.deepEqual(Object.keys(s.ringkasan).sort(), [ADI, BUDI, CICI, DODI].map(String).sort());
    assert.deepEqual(s.ringkasan[ADI], {
      tarif: 100000, paid: [0, 100000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], sisaSpp: 100000, bulanTunggak: [2],
      fees: [{ feeId: BUKU, tagihan: 200000, dibayar: 50000, sisa: 150000 },
        { feeId: SERAGAM, tagihan: 300000, dibayar: 0, sisa: 300000 }],
      lamaDibayar: 0, lamaSisa: 0, total: 550000,
    });
    assert.equal(s.ringkasan[BUDI].sisaSpp, 300000);  // last year's receipt counts nowhere
    assert.equal(s.ringkasan[CICI].total, 0);
    assert.deepEqual([s.ringkasan[DODI].bulanTunggak, s.ringkasan[DODI].lamaSisa], [[], 70000]);

    assert.equal(s.users.length, 2);
    for (const u of s.users) assert.ok(!('salt' in u) && !('hash' in u));
    assert.equal(s.audit.length, 200);
    assert.equal(s.audit[0].aksi, 'aksi 50');
    assert.equal(s.audit[199].aksi, 'aksi 249');
  });

  it('leaves the receipts out when asked with pay=0', async () => {
    const cases = [
      ['?pay=0', true], ['?pay=0&pay=1', true], ['?pay=1&pay=0', false], ['?pay=1', false],
      ['?pay=', false], ['?pay=00', false], ['', false],
    ];
    for (const [q, without] of cases) {
      const s = (await ctx.kasir.get('/api/state' + q)).body;
      assert.equal('payments' in s, !without, q);
      assert.equal(s.payTotal, without ? 3 : undefined, q);
    }
  });

  // The dashboard's first drawing reads this part alone: whatever it holds must be
  // exactly what the whole snapshot says.
  it('answers awal=1 with the first drawing\'s part: the whole snapshot\'s values, cut to what the dashboard reads', async () => {
    const pilih = (o, kunci) => Object.fromEntries(kunci.map((k) => [k, o[k]]));
    for (const [siapa, c] of [['admin', ctx.admin], ['kasir', ctx.kasir]]) {
      const penuh = (await c.get('/api/state?pay=0')).body;
      const r = await c.raw('/api/state?awal=1', { headers: { 'Accept-Encoding': 'gzip' } });
      assert.equal(r.status, 200, siapa);
      const a = await r.json();
      assert.deepEqual(Object.keys(a), ['rev', 'v', 'settings', 'adaLogo', 'adaFoto', 'classes', 'fees', 'students',
        'payTotal', 'ringkasan', 'n', 'hariIni', 'cadangan', 'versi', 'user'], siapa);
      for (const k of Object.keys(a)) {
        if (k === 'students') assert.deepEqual(a[k], penuh[k].map((x) => pilih(x, ['id', 'kelasId', 'status', 'mulai'])), siapa);
        else if (k === 'ringkasan') {
          assert.deepEqual(Object.keys(a[k]).sort(), Object.keys(penuh[k]).sort(), siapa);
          for (const [id, x] of Object.entries(penuh[k])) assert.deepEqual(a[k][id], pilih(x, ['tarif', 'sisaSpp', 'total']), `${siapa} ${id}`);
        } else assert.deepEqual(a[k], penuh[k], `${siapa} ${k}`);
      }
      // Its own tag: a device holding another form is never told that this one is unchanged.
      const tag = r.headers.get('etag');
      assert.ok(tag);
      const lain = await c.raw('/api/state?pay=0', { headers: { 'If-None-Match': tag } });
      assert.equal(lain.status, 200, siapa);
      // Neither receipts nor changes: a revision asked about alongside is not answered.
      const dengan = (await c.get(`/api/state?awal=1&sejak=${encodeURIComponent(a.rev)}`)).body;
      assert.ok(!('payments' in dengan) && !('penuh' in dengan) && !('ubah' in dengan), siapa);
    }
  });

  it('gives counter staff no accounts and no audit, and nobody a password hash', async () => {
    const r = await ctx.kasir.raw('/api/state');
    const text = await r.text();
    const s = JSON.parse(text);
    assert.ok(!('users' in s) && !('audit' in s));
    assert.deepEqual(s.user, { id: 2, nama: 'Pak Kasir', role: 'petugas', username: 'kasir' });
    const adminText = await (await ctx.admin.raw('/api/state')).text();
    for (const t of [text, adminText]) {
      assert.ok(!t.includes('"salt"') && !t.includes('"hash"'));
      assert.ok(!t.includes('00112233445566778899aabbccddeeff'));
      assert.ok(!t.includes('iVBORw0KGgo'), 'no picture in the snapshot');
    }
  });

  it('answers a POST with a JSON body too, and refuses without a session', async () => {
    const r = await ctx.kasir.post('/api/state', { apa: 1 });
    assert.equal(r.status, 200);
    assert.equal(r.body.n, 2);
    const anon = await fetch(ctx.srv.url + '/api/state');
    assert.equal(anon.status, 401);
    assert.deepEqual(await anon.json(), { error: 'Silakan masuk dulu' });
  });
});

describe('the snapshot of a bare store', () => {
  const bare = school({
    settings: { nama: 'SD Kosong', ta: '', taStart: '', kasKat: ['Gaji', 'Lain'] },
    classes: null, fees: null, students: null, payments: null, kas: null, tabungan: null, guru: null,
    absensi: null, ppdb: null, seq: null, audit: null,
  });
  const ctx = onSchool(bare);

  it('writes every list as [] and every map as {}, never null', async () => {
    const s = (await ctx.admin.get('/api/state')).body;
    for (const k of ['classes', 'fees', 'students', 'payments', 'kas', 'tabungan', 'guru', 'ppdb', 'users', 'audit'])
      assert.ok(Array.isArray(s[k]), k);
    for (const k of ['ringkasan', 'tabSaldo', 'absensi']) assert.deepEqual(s[k], {}, k);
    assert.equal(s.n, 0);
    assert.deepEqual(s.settings.kasKat, ['Gaji', 'Lain']);
    assert.equal(s.adaLogo, false);
    const p = (await ctx.admin.get('/api/state?pay=0')).body;
    assert.equal(p.payTotal, 0);
  });
});

// 2 000 students and 24 000 receipts, built so that every account is known by
// construction: student i of class i % 10 (SPP 100 000 + 10 000 per class number,
// minus a discount of (i % 3) × 5 000) pays one receipt per month. Month m is paid in
// full unless (i + m) % 4 is 0, when half is paid; every 7th student's receipt for
// month 2 is voided; every 50th student has left; every 5th owes 40 000 from last year.
describe('the snapshot of a large school', () => {
  const N = 2000;
  const classes = Array.from({ length: 10 }, (_, c) => ({ id: 100 + c, nama: `K${c}`, spp: 100000 + c * 10000 }));
  const students = [];
  const payments = [];
  let id = 1000;
  for (let i = 0; i < N; i++) {
    students.push({
      id: 10000 + i, nis: `N${i}`, nama: `Siswa ${i}`, kelasId: 100 + (i % 10), wali: '', wa: '',
      status: i % 50 === 0 ? 'keluar' : 'aktif', mulai: 1, potongan: (i % 3) * 5000, ketPotongan: '',
      tunggakanLama: i % 5 === 0 ? 40000 : 0, catatan: '',
    });
  }
  const tarif = (i) => 100000 + (i % 10) * 10000 - (i % 3) * 5000;
  const paidFor = (i, m) => ((i + m) % 4 === 0 ? tarif(i) / 2 : tarif(i));
  for (let m = 1; m <= 12; m++) {
    for (let i = 0; i < N; i++) {
      const items = [{ jenis: 'spp', bulan: m, jumlah: paidFor(i, m) }];
      if (m === 1) items.push({ jenis: 'fee', feeId: BUKU, jumlah: 50000 });
      payments.push(receipt(id++, 10000 + i, items, m === 2 && i % 7 === 0 ? { batal: BATAL } : {}));
    }
  }
  const ctx = onSchool(school({
    classes, students, payments, fees: [{ id: BUKU, nama: 'Buku', tarif: 200000, kelas: [] }],
    nextId: id, seq: { '2025/2026': payments.length },
  }));

  it('answers every account correctly', async () => {
    const full = (await ctx.admin.get('/api/state')).body;
    assert.equal(full.payments.length, 24000);
    const s = (await ctx.kasir.get('/api/state?pay=0')).body;
    assert.equal(s.payTotal, 24000);
    assert.equal(Object.keys(s.ringkasan).length, N);
    for (let i = 0; i < N; i++) {
      const r = s.ringkasan[10000 + i];
      const billed = i % 50 !== 0;
      const paid = [0];
      for (let m = 1; m <= 12; m++) paid.push(m === 2 && i % 7 === 0 ? 0 : paidFor(i, m));
      const owed = [1, 2].filter((m) => paid[m] < tarif(i));
      const sisaSpp = owed.reduce((a, m) => a + tarif(i) - paid[m], 0);
      // Old arrears stay owed by those who left too.
      const lamaSisa = i % 5 === 0 ? 40000 : 0;
      const want = {
        tarif: tarif(i), paid, sisaSpp: billed ? sisaSpp : 0, bulanTunggak: billed ? owed : [],
        fees: [{ feeId: BUKU, tagihan: billed ? 200000 : 0, dibayar: 50000, sisa: billed ? 150000 : 0 }],
        lamaDibayar: 0, lamaSisa, total: billed ? sisaSpp + 150000 + lamaSisa : lamaSisa,
      };
      assert.deepEqual(r, want, `student ${i}`);
    }
  });
});
