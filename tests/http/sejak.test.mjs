// Changes since a revision (GET /api/state?sejak=) against the real binary: every
// answer is merged into the snapshot taken before the change, with the client's own
// merge, and must give exactly the snapshot taken after it; and it must carry no more
// than what changed.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { startServer } from './lib.mjs';
import { school, dataDirWith, signIn, onSchool, TODAY, ADI, BUDI, CICI, DODI, K1A, K2A, BUKU } from './fees-fixture.mjs';
import { gabung, bisaGabung } from '../../web/lib/gabung.js';

const ok = async (p) => {
  const r = await p;
  assert.equal(r.status, 200, JSON.stringify(r.body));
  return r.body;
};
const tanya = (q, rev) => `/api/state?sejak=${encodeURIComponent(rev)}${q ? '&' + q : ''}`;

// The three ways the snapshot is seen: an administrator's, counter staff's (their own
// closings, no accounts, no audit) and one without the receipt list.
const pandangan = (ctx) => [['admin', ctx.admin, ''], ['kasir', ctx.kasir, ''], ['admin pay=0', ctx.admin, 'pay=0']];

// Takes every view before and after `ubah`, asks each for the changes since its
// revision, and checks the merge; returns the answers by view name.
async function periksa(ctx, ubah) {
  const v = pandangan(ctx);
  const sebelum = [];
  for (const [, c, q] of v) sebelum.push(await ok(c.get('/api/state' + (q ? '?' + q : ''))));
  await ubah();
  const out = {};
  for (const [i, [nama, c, q]] of v.entries()) {
    const sesudah = await ok(c.get('/api/state' + (q ? '?' + q : '')));
    const d = await ok(c.get(tanya(q, sebelum[i].rev)));
    assert.equal(d.penuh, false, nama);
    assert.equal(d.rev, sesudah.rev, nama);
    assert.ok(bisaGabung(sebelum[i], d), nama);
    assert.deepEqual(gabung(structuredClone(sebelum[i]), d), sesudah, nama);
    out[nama] = d;
  }
  return out;
}
const kunci = (o) => Object.keys(o || {}).sort();
const murid = (o) => Object.keys(o || {}).map(Number).sort((a, b) => a - b);

describe('changes since a revision', () => {
  const ctx = onSchool(school({
    pengingat: [{ id: 90, studentId: ADI, tgl: '2025-08-10', waktu: '2025-08-10 09:00:00', tahap: 1, via: 'wa',
      total: 1, userId: 1, userNama: 'Bu Admin' }],
    nextId: 100,
  }));
  let bayar;

  it('a payment: its receipt and its student\'s summary, for every view', async () => {
    const d = await periksa(ctx, async () => {
      bayar = await ok(ctx.kasir.post('/api/payment', {
        studentId: ADI, tgl: '2025-08-17', metode: 'Tunai', idem: 'p1', items: [{ jenis: 'spp', bulan: 1, jumlah: 100000 }],
      }));
    });
    assert.deepEqual(kunci(d.admin.ubah), ['payments']);
    assert.deepEqual(d.admin.ubah.payments.map((p) => p.id), [bayar.id]);
    assert.deepEqual(d.admin.hapus, {});
    assert.deepEqual(murid(d.admin.ringkasan), [ADI]);
    assert.deepEqual(d.admin.bayarTerakhir, { [ADI]: bayar.waktu });
    assert.equal(d.admin.auditBaru.length, 1);
    assert.ok(!('settings' in d.admin));
    assert.ok(!('auditBaru' in d.kasir) && !('users' in d.kasir.ubah));
    assert.deepEqual(d['admin pay=0'].ubah, {}, 'no receipts to a device that holds none');
    assert.equal(d['admin pay=0'].payTotal, 1);
    assert.ok(JSON.stringify(d.admin).length < 4000, JSON.stringify(d.admin).length);
  });

  it('a cancellation, a closing whose cash it changes, and a savings deposit', async () => {
    const st = await ok(ctx.kasir.post('/api/setoran', { tgl: '2025-08-17', modalAwal: 0, hitungan: { 100000: 1 } }));
    const d = await periksa(ctx, () => ok(ctx.admin.post('/api/payment/void', { id: bayar.id, alasan: 'salah siswa' })));
    assert.deepEqual(kunci(d.admin.ubah), ['payments', 'setoran']);
    assert.ok(d.admin.ubah.payments[0].batal);
    assert.deepEqual(d.admin.ubah.setoran.map((x) => [x.id, x.tunaiKini]), [[st.id, 0]]);
    assert.deepEqual(d.admin.bayarTerakhir, { [ADI]: null });

    const t = await periksa(ctx, () => ok(ctx.kasir.post('/api/tabungan', { studentId: BUDI, jenis: 'setor', tgl: '2025-08-17', jumlah: 5000 })));
    assert.deepEqual(kunci(t.kasir.ubah), ['tabungan']);
    assert.deepEqual(t.kasir.tabSaldo, { [BUDI]: 5000 });
    assert.deepEqual(t.kasir.ringkasan, {});
  });

  it('a student edited, a student removed, a class tariff and a fee type changed', async () => {
    const s0 = await ok(ctx.admin.get('/api/state'));
    const adi = s0.students.find((x) => x.id === ADI);
    const d = await periksa(ctx, () => ok(ctx.admin.post('/api/student', { ...adi, nama: 'Adi Saputra', potongan: 20000 })));
    assert.deepEqual(d.admin.ubah.students.map((x) => [x.id, x.nama]), [[ADI, 'Adi Saputra']]);
    assert.deepEqual(murid(d.admin.ringkasan), [ADI]);

    const h = await periksa(ctx, () => ok(ctx.admin.post('/api/student/delete', { id: CICI })));
    assert.deepEqual(h.admin.hapus, { students: [CICI] });
    assert.equal(h.admin.ringkasan[CICI], null);

    // The settings as the snapshot shows them fill in defaults: saved once as they are,
    // so that what follows changes the classes alone.
    await ok(ctx.admin.post('/api/settings', { settings: s0.settings, classes: s0.classes, fees: s0.fees }));
    const kelas = s0.classes.map((k) => (k.id === K1A ? { ...k, spp: 125000 } : k));
    const k = await periksa(ctx, () => ok(ctx.admin.post('/api/settings', { settings: s0.settings, classes: kelas, fees: s0.fees })));
    assert.deepEqual(kunci(k.admin.ubah), ['classes']);
    assert.deepEqual(murid(k.admin.ringkasan), [ADI, DODI], 'the students of the class, and only those');

    const fees = s0.fees.map((f) => (f.id === BUKU ? { ...f, tarif: 250000 } : f));
    const f = await periksa(ctx, () => ok(ctx.admin.post('/api/settings', { settings: s0.settings, classes: kelas, fees })));
    assert.deepEqual(kunci(f.admin.ubah), ['fees']);
    assert.deepEqual(murid(f.admin.ringkasan), [ADI, BUDI, DODI]);
  });

  it('a settings change sends the settings; several changes come together from an older revision', async () => {
    const s0 = await ok(ctx.admin.get('/api/state'));
    const d = await periksa(ctx, () => ok(ctx.admin.post('/api/settings', {
      settings: { ...s0.settings, nama: 'SD Contoh Baru' }, classes: s0.classes, fees: s0.fees,
    })));
    assert.equal(d.kasir.settings.nama, 'SD Contoh Baru');
    assert.deepEqual(kunci(d.kasir.ubah), []);

    const banyak = await periksa(ctx, async () => {
      // a refused request reloads data.json: the journal goes on
      assert.equal((await ctx.kasir.post('/api/payment', { studentId: BUDI, tgl: '2025-08-17', items: [{ jenis: 'lama', jumlah: 900000000 }] })).status, 400);
      await ok(ctx.kasir.post('/api/payment', { studentId: BUDI, tgl: '2025-08-17', metode: 'Tunai', idem: 'p2', items: [{ jenis: 'spp', bulan: 1, jumlah: 150000 }] }));
      await ok(ctx.kasir.post('/api/payment', { studentId: DODI, tgl: '2025-08-17', metode: 'Tunai', idem: 'p3', items: [{ jenis: 'lama', jumlah: 10000 }] }));
      await ok(ctx.admin.post('/api/kas', { tgl: '2025-08-17', jenis: 'keluar', kategori: 'Konsumsi', ket: 'teh', jumlah: 20000 }));
      await ok(ctx.kasir.post('/api/absensi', { tgl: '2025-08-17', kelasId: K1A, s: { [ADI]: 'S' } }));
      await ok(ctx.kasir.post('/api/pengingat', { studentId: DODI, tahap: 1, via: 'wa' }));
    });
    // the cashier's closing of that day shows the cash of the new receipts
    assert.deepEqual(kunci(banyak.admin.ubah), ['absensi', 'kas', 'payments', 'pengingat', 'setoran']);
    assert.deepEqual(murid(banyak.admin.ringkasan), [BUDI, DODI]);
    assert.equal(banyak.admin.auditBaru.length, 5);
  });

  it('an unchanged store: nothing to merge, and a revalidating device gets 304', async () => {
    const r = await ctx.kasir.raw('/api/state');
    const s = await r.json();
    const d = await ok(ctx.kasir.get(tanya('', s.rev)));
    assert.deepEqual([d.penuh, d.ubah, d.hapus, d.ringkasan], [false, {}, {}, {}]);
    const again = await ctx.kasir.raw(tanya('', s.rev), { headers: { 'if-none-match': r.headers.get('etag') } });
    assert.equal(again.status, 304);
  });

  it('a revision it cannot speak for gets the whole snapshot, flagged', async () => {
    const s = await ok(ctx.admin.get('/api/state'));
    const [id, rev] = [s.rev.slice(0, s.rev.lastIndexOf('.')), Number(s.rev.slice(s.rev.lastIndexOf('.') + 1))];
    for (const sejak of [`ffffffff.${rev}`, `${id}.${rev + 1}`, `${id}.0`, `${id}.x`, 'apa', `.${rev}`, `${id}.-1`]) {
      const d = await ok(ctx.admin.get(tanya('', sejak)));
      assert.equal(d.penuh, true, sejak);
      assert.equal(d.rev, s.rev, sejak);
      assert.deepEqual({ ...d, penuh: undefined }, { ...s, penuh: undefined }, sejak);
    }
  });

  it('a restore ends the journal: the next answer is the whole snapshot', async () => {
    const s = await ok(ctx.admin.get('/api/state'));
    const doc = await ok(ctx.admin.get('/api/backup'));
    doc.students[0].nama = 'Adi Pulih';
    await ok(ctx.admin.post('/api/restore', doc));
    const d = await ok(ctx.admin.get(tanya('', s.rev)));
    assert.equal(d.penuh, true);
    assert.equal(d.students[0].nama, 'Adi Pulih');
    // A restore ends every other session: the cashier signs in again, and from the
    // restored revision on, changes are answered again.
    ctx.kasir = await signIn(ctx.srv, 'kasir');
    await periksa(ctx, () => ok(ctx.kasir.post('/api/payment', { studentId: ADI, tgl: '2025-08-17', metode: 'Tunai', idem: 'p9', items: [{ jenis: 'spp', bulan: 2, jumlah: 1000 }] })));
  });

  it('a year closing ends it too', async () => {
    const s = await ok(ctx.admin.get('/api/state'));
    await ok(ctx.admin.post('/api/closeyear', { ta: '2026/2027', taStart: '2026-07', naik: { [K1A]: K2A, [K2A]: 0 } }));
    const d = await ok(ctx.admin.get(tanya('', s.rev)));
    assert.equal(d.penuh, true);
    assert.equal(d.settings.ta, '2026/2027');
  });
});

describe('changes since a revision across a restart', () => {
  it('a revision from before the restart gets the whole snapshot; the loaded one goes on', async () => {
    const dir = dataDirWith(school());
    let srv = await startServer({ dataDir: dir, faketime: TODAY });
    try {
      let admin = await signIn(srv);
      const lama = await ok(admin.get('/api/state'));
      await ok(admin.post('/api/payment', { studentId: ADI, tgl: '2025-08-17', metode: 'Tunai', idem: 'r1', items: [{ jenis: 'spp', bulan: 1, jumlah: 100000 }] }));
      const kini = await ok(admin.get('/api/state'));
      await srv.stop({ keepData: true });
      srv = await startServer({ dataDir: dir, faketime: TODAY });
      admin = await signIn(srv);
      assert.equal((await ok(admin.get(tanya('', lama.rev)))).penuh, true);
      const d = await ok(admin.get(tanya('', kini.rev)));
      assert.deepEqual([d.penuh, d.ubah], [false, {}]);
    } finally {
      await srv.stop({ keepData: true });
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
