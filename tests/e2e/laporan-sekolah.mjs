// A school for the report pages: the fixture school of the fee tests (two classes,
// two fee types, an admin and a cashier) with receipts, cancellations, cash-book
// entries and arrears made over HTTP on 16 and 17 August 2025; and, for the long
// lists (receipts, cash book, daily closing), their rows worked out here from the
// records of /api/state. The school's figures are written out in the tests.
import { rmSync } from 'node:fs';
import { startServer } from '../http/lib.mjs';
import { school, dataDirWith, signIn, ADI, BUDI, CICI, DODI, BUKU, SERAGAM, K1A, K2A } from '../http/fees-fixture.mjs';

export { ADI, BUDI, CICI, DODI, BUKU, SERAGAM, K1A, K2A };
export const HARI = '2025-08-17';
export const WAKTU = HARI + ' 10:00:00';
export const EKA = 20;

const spp = (bulan, jumlah) => ({ jenis: 'spp', bulan, jumlah });
const fee = (feeId, jumlah) => ({ jenis: 'fee', feeId, jumlah });

async function ok(r, apa) {
  if (r.status !== 200) throw new Error(`${apa}: ${r.status} ${JSON.stringify(r.body)}`);
  return r.body;
}

// Starts the server on the school and records its business; gives {srv, dir, admin, kasir}.
export async function sekolahLaporan() {
  const base = school({ nextId: 30 });
  base.settings = { ...base.settings, alamat: 'Jl. Merdeka 1', bendahara: 'Bu Sari', rekening: 'BRI 123-456' };
  const adi = base.students.find((s) => s.id === ADI);
  Object.assign(adi, { wali: 'Pak Ahmad', wa: '0812-1111-2222' });
  base.students.push({
    id: EKA, nis: '005', nama: '<b>Eka</b> & "Ani"', kelasId: K2A, wali: '', wa: '', status: 'aktif', mulai: 1,
    potongan: 0, ketPotongan: '', tunggakanLama: 0, catatan: '',
  });
  const dir = dataDirWith(base);
  const srv = await startServer({ dataDir: dir, faketime: WAKTU });
  const admin = await signIn(srv, 'admin');
  const kasir = await signIn(srv, 'kasir');
  const bayar = (c, studentId, tgl, metode, items, catatan = '') =>
    c.post('/api/payment', { studentId, tgl, metode, catatan, items }).then((r) => ok(r, 'payment'));

  await bayar(admin, ADI, '2025-07-10', 'Tunai', [spp(1, 100000)]);
  await bayar(admin, ADI, '2025-08-16', 'Tunai', [fee(SERAGAM, 300000)]);
  await bayar(admin, BUDI, HARI, 'Transfer', [spp(1, 150000), fee(BUKU, 200000)], 'lewat BRI');
  await bayar(kasir, ADI, HARI, 'Tunai', [spp(2, 50000)]);
  const batal = await bayar(kasir, DODI, HARI, 'Tunai', [{ jenis: 'lama', jumlah: 100000 }]);
  await bayar(kasir, BUDI, HARI, 'QRIS', [spp(2, 75000)]);
  await bayar(kasir, EKA, HARI, 'Tunai', [spp(1, 150000)]);
  // A receipt of yesterday cancelled today: it belongs to today's cancellations.
  const kemarin = await bayar(admin, EKA, '2025-08-16', 'Tunai', [fee(BUKU, 20000)]);
  await ok(await kasir.post('/api/payment/void', { id: batal.id, alasan: 'salah pilih siswa' }), 'void');
  await ok(await admin.post('/api/payment/void', { id: kemarin.id, alasan: 'uang dikembalikan' }), 'void');

  await ok(await admin.post('/api/kas/atur', { awal: 1000000, kat: ['ATK & fotokopi', 'Konsumsi'] }), 'kas/atur');
  await ok(await admin.post('/api/kas', { jenis: 'keluar', tgl: '2025-07-05', jumlah: 40000, kategori: 'Konsumsi', ket: 'rapat guru' }), 'kas');
  await ok(await admin.post('/api/kas', { jenis: 'keluar', tgl: HARI, jumlah: 50000, kategori: 'ATK & fotokopi', ket: 'kertas HVS' }), 'kas');
  await ok(await kasir.post('/api/kas', { jenis: 'masuk', tgl: HARI, jumlah: 25000, kategori: 'Donasi', ket: 'sumbangan alumni' }), 'kas');
  const salah = await ok(await admin.post('/api/kas', { jenis: 'keluar', tgl: '2025-08-02', jumlah: 20000, kategori: 'Konsumsi', ket: 'salah catat' }), 'kas');
  await ok(await admin.post('/api/kas/void', { id: salah.id, alasan: 'dobel dicatat' }), 'kas/void');

  return {
    srv, dir, admin, kasir,
    async stop() { await srv.stop(); rmSync(dir, { recursive: true, force: true }); },
  };
}

// ------------------------------------------------------------ expected figures

export function rp(n) {
  const r = Math.round(n);
  return 'Rp' + (r < 0 ? '-' : '') + String(Math.abs(r)).replace(/\B(?=(\d{3})+(?!\d))/g, '.');
}
export const tglID = (d) => `${d.slice(8, 10)}/${d.slice(5, 7)}/${d.slice(0, 4)}`;
const BULAN = ['Januari', 'Februari', 'Maret', 'April', 'Mei', 'Juni', 'Juli', 'Agustus', 'September', 'Oktober', 'November', 'Desember'];
export function label(st, it) {
  if (it.jenis === 'spp') {
    const idx = +st.settings.taStart.slice(5) - 1 + it.bulan - 1;
    return `SPP ${BULAN[idx % 12]} ${+st.settings.taStart.slice(0, 4) + Math.floor(idx / 12)}`;
  }
  if (it.jenis === 'lama') return 'Tunggakan tahun lalu';
  return (st.fees.find((f) => f.id === it.feeId) || { nama: 'Lain-lain' }).nama;
}
const sum = (xs, f) => xs.reduce((a, x) => a + f(x), 0);

// The four groupings of the reports page for a range, as [label, text] rows.
export function harapanLaporan(st, d1, d2) {
  const kw = st.payments.filter((p) => !p.batal && p.tgl >= d1 && p.tgl <= d2);
  const grup = (xs, k, v) => {
    const m = new Map();
    for (const x of xs) m.set(k(x), (m.get(k(x)) || 0) + v(x));
    return [...m].sort((a, b) => b[1] - a[1]);
  };
  const items = kw.flatMap((p) => p.items);
  return {
    n: kw.length,
    total: sum(kw, (p) => p.total),
    jenis: grup(items, (it) => (it.jenis === 'spp' ? 'SPP' : label(st, it)), (it) => it.jumlah),
    metode: grup(kw, (p) => p.metode, (p) => p.total),
    petugas: grup(kw, (p) => p.userNama, (p) => p.total),
    hari: grup(kw, (p) => p.tgl, (p) => p.total).sort((a, b) => (a[0] < b[0] ? -1 : 1)).map(([d, v]) => [tglID(d), v]),
    items: kw.flatMap((p) => p.items.map((it) => [p, it])),
  };
}

// The month's cash book from kasAwal, the valid receipts per day and the entries.
export function harapanKas(st, bulan) {
  const baris = [];
  const hari = new Map();
  for (const p of st.payments) if (!p.batal) hari.set(p.tgl, [(hari.get(p.tgl)?.[0] || 0) + 1, (hari.get(p.tgl)?.[1] || 0) + p.total]);
  for (const [t, [n, j]] of hari) baris.push({ tgl: t, urut: 0, no: '', ket: `Pembayaran siswa (${n} kuitansi)`, masuk: j, keluar: 0 });
  for (const k of st.kas) {
    if (!k.batal) baris.push({ tgl: k.tgl, urut: k.id, no: k.no, ket: k.ket, masuk: k.jenis === 'masuk' ? k.jumlah : 0, keluar: k.jenis === 'keluar' ? k.jumlah : 0 });
  }
  baris.sort((a, b) => a.tgl.localeCompare(b.tgl) || a.urut - b.urut);
  let saldo = st.settings.kasAwal || 0;
  let awal = saldo;
  const isi = [];
  for (const b of baris) {
    if (b.tgl.slice(0, 7) < bulan) { saldo += b.masuk - b.keluar; awal = saldo; }
    else if (b.tgl.slice(0, 7) === bulan) { saldo += b.masuk - b.keluar; isi.push({ ...b, saldo }); }
  }
  const masuk = sum(isi, (b) => b.masuk);
  const keluar = sum(isi, (b) => b.keluar);
  return { awal, masuk, keluar, akhir: awal + masuk - keluar, baris: isi, kini: sum(baris, (b) => b.masuk - b.keluar) + (st.settings.kasAwal || 0) };
}

// The daily closing of a day for one cashier (user id) or everyone (0).
export function harapanSetoran(st, hari, userId) {
  const milik = (x) => !userId || x.userId === userId;
  const kw = st.payments.filter((p) => !p.batal && p.tgl === hari && milik(p));
  const per = new Map();
  for (const p of kw) {
    const k = p.userNama + '|' + p.metode;
    const g = per.get(k) || [p.userNama, p.metode, 0, 0];
    g[2]++;
    g[3] += p.total;
    per.set(k, g);
  }
  return {
    baris: [...per.values()].sort((a, b) => a[0].localeCompare(b[0]) || a[1].localeCompare(b[1])),
    n: kw.length,
    total: sum(kw, (p) => p.total),
    tunai: sum(kw.filter((p) => p.metode === 'Tunai'), (p) => p.total),
    batal: st.payments.filter((p) => p.batal && p.batal.waktu.slice(0, 10) === hari && milik(p)),
    kas: st.kas.filter((k) => !k.batal && k.tgl === hari && milik(k)),
  };
}
