// A change that cannot be saved, against the real binary: the cashier reads that it
// was cancelled, and neither the data file nor the audit log shows it.
import test from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { startServer } from './lib.mjs';
import { school, dataDirWith, readStore, signIn, TODAY, ADI, BUDI } from './fees-fixture.mjs';

const spp = (studentId, idem) => ({ studentId, tgl: '2025-08-17', idem, items: [{ jenis: 'spp', bulan: 1, jumlah: 100000 }] });
const auditLog = (dir) => {
  const p = join(dir, 'audit', '2025-08.log');
  return existsSync(p) ? readFileSync(p, 'utf8') : '';
};

test('a payment whose save fails leaves no receipt in the data file or the audit log', async () => {
  const dir = dataDirWith(school());
  const srv = await startServer({ dataDir: dir, faketime: TODAY });
  try {
    const kasir = await signIn(srv, 'kasir');
    const before = readFileSync(join(dir, 'data.json'), 'utf8');
    mkdirSync(join(dir, 'data.json.tmp', 'penghalang'), { recursive: true });

    const r = await kasir.post('/api/payment', spp(BUDI, 'gagal'));
    assert.equal(r.status, 500);
    assert.match(r.body.error, /^Gagal menyimpan: .*\. Perubahan tadi DIBATALKAN\. Periksa sisa ruang disk, lalu ulangi\.$/);
    assert.equal(readFileSync(join(dir, 'data.json'), 'utf8'), before);
    assert.equal(auditLog(dir), '');
    const state = (await kasir.get('/api/state')).body;
    assert.deepEqual(state.payments, [], 'memory holds what data.json holds');

    rmSync(join(dir, 'data.json.tmp'), { recursive: true });
    const ok = await kasir.post('/api/payment', spp(ADI, 'berhasil'));
    assert.equal(ok.status, 200);
    assert.equal(ok.body.no, 'KW-2526-00001');
    assert.deepEqual(readStore(dir).payments.map((p) => [p.no, p.studentId]), [['KW-2526-00001', ADI]]);
    const lines = auditLog(dir).trim().split('\n').map((l) => JSON.parse(l).aksi);
    assert.deepEqual(lines, ['Pembayaran KW-2526-00001 Adi Rp100.000']);
  } finally {
    await srv.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});
