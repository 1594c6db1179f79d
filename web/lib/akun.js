// The account of one student as every page shows it: the state of each SPP month with
// its label and colour, the other fees, last year's arrears and the totals, worked out
// from the server's summary (`ringkasan`) and the due count `n`. What a month is gets
// decided here alone, so the desk, the fee card, the recap, the arrears list and the
// dashboard always agree.
import { rp } from './format.js';
import { S, fee, kelas, ring, bulanTA, versi, perVersi } from './data.js';

// The states of an SPP month with the fee card's label, the cell colour (card and
// recap) and the desk's tag; `bayar` tells whether the month can still be paid.
export const KEADAAN = {
  sebelum: { label: '-', warna: 'cn', tag: '', bayar: false }, // before the first billed month
  tidak: { label: '-', warna: 'cn', tag: '', bayar: false }, // not billed: the student left or graduated
  lunas: { label: 'Lunas', warna: 'cg', tag: '', bayar: false }, // paid up to the tariff
  dimuka: { label: 'Belum jatuh tempo', warna: 'cy', tag: 'bulan depan', bayar: true }, // not due, partly paid ahead
  nanti: { label: 'Belum jatuh tempo', warna: '', tag: 'bulan depan', bayar: true }, // not due, nothing paid
  kurang: { label: 'Kurang', warna: 'cy', tag: 'jatuh tempo', bayar: true }, // due, partly paid
  belum: { label: 'Belum bayar', warna: 'cr', tag: 'jatuh tempo', bayar: true }, // due, nothing paid
};

// The state of school-year month m for a student billed from month `mulai` (not at
// all when `ditagih` is false: they left or graduated), with `n` months due, a
// monthly tariff and what was paid for the month.
export function keadaanBulan(m, { mulai, n, tarif, dibayar, ditagih = true }) {
  if (m < mulai) return 'sebelum';
  if (dibayar >= tarif) return 'lunas';
  if (!ditagih) return 'tidak';
  if (m > n) return dibayar > 0 ? 'dimuka' : 'nanti';
  return dibayar > 0 ? 'kurang' : 'belum';
}

// Whether fee type f is owed with `n` months of the school year due: from its
// `jatuhTempo` month on (0 or missing: from the start), and every fee once the year
// is over. A fee not yet due can be paid but is no arrears (the server's total leaves
// it out the same way).
export function feeJatuh(f, n) {
  return n >= 12 || (Number(f && f.jatuhTempo) || 0) <= n;
}

// The first month a student is billed: `mulai`, or 1 when missing or below 1.
export function mulaiTagih(st) {
  return Math.max(1, Number(st.mulai) || 1);
}

const namaBulan = perVersi(() => Array.from({ length: 13 }, (_, m) => (m ? bulanTA(m, false) : '')));

// The twelve months of a student's SPP, each with its state and that state's label,
// colour, tag and whether it can still be paid (`ditagih` false: not billed at all).
function bulanSiswa(r, mulai, n, tarif, ditagih) {
  const nama = namaBulan();
  const bulan = [];
  for (let m = 1; m <= 12; m++) {
    const dibayar = (r.paid && r.paid[m]) || 0;
    const keadaan = keadaanBulan(m, { mulai, n, tarif, dibayar, ditagih });
    bulan.push({ m, nama: nama[m], dibayar, sisa: Math.max(0, tarif - dibayar), jatuh: m <= n, keadaan, ...KEADAAN[keadaan] });
  }
  return bulan;
}

// A value worked out at its first use, then kept on the object.
function sekali(obj, nama, fn) {
  Object.defineProperty(obj, nama, {
    configurable: true,
    enumerable: true,
    get() {
      const v = fn();
      Object.defineProperty(obj, nama, { value: v, enumerable: true });
      return v;
    },
  });
}

function hitung(st) {
  const r = ring(st.id);
  const n = Number(S && S.n) || 0;
  const mulai = mulaiTagih(st);
  const tarif = r.tarif || 0;
  // Only an active student is billed SPP; one who left still owes old arrears.
  const ditagih = st.status === 'aktif';
  const bulanTunggak = r.bulanTunggak || [];
  const a = {
    r,
    tarif,
    total: r.total || 0,
    sisaSpp: r.sisaSpp || 0,
    // SPP billed so far: the months from the first billed one up to n.
    kewajiban: ditagih ? tarif * Math.max(0, Math.min(n, 12) - mulai + 1) : 0,
    bulanTunggak,
    lama: { tagihan: Number(st.tunggakanLama) || 0, dibayar: r.lamaDibayar || 0, sisa: r.lamaSisa || 0 },
  };
  // The overviews of the whole school read the totals only: the rest waits for a page
  // that shows the student.
  sekali(a, 'bulan', () => bulanSiswa(r, mulai, n, tarif, ditagih));
  sekali(a, 'tunggakTeks', () => bulanTunggak.map((m) => namaBulan()[m] || bulanTA(m, false)).join(', '));
  sekali(a, 'lain', () => (r.fees || []).map((fs) => {
    const f = fee(fs.feeId);
    return {
      feeId: fs.feeId, nama: f ? f.nama : 'Lain-lain', tagihan: fs.tagihan || 0, dibayar: fs.dibayar || 0, sisa: fs.sisa || 0,
      jatuh: feeJatuh(f, n), bulanJatuh: f && f.jatuhTempo > 0 ? namaBulan()[f.jatuhTempo] || '' : '',
    };
  }));
  return a;
}

let cache = new Map();
let cacheVersi = -1;

// The account of student st, worked out once per loaded snapshot.
export function akun(st) {
  if (cacheVersi !== versi) {
    cache = new Map();
    cacheVersi = versi;
  }
  let a = cache.get(st.id);
  if (!a) {
    a = hitung(st);
    cache.set(st.id, a);
  }
  return a;
}

// The WhatsApp reminder of what a student still owes.
export function pesanTagihan(st) {
  const a = akun(st);
  const set = (S && S.settings) || {};
  const baris = [
    `Yth. ${st.wali || 'Bapak/Ibu'}, wali dari ananda ${st.nama} (kelas ${kelas(st.kelasId)}).`,
    '',
    `Kami informasikan administrasi ${set.nama || ''} yang belum kami terima:`,
  ];
  if (a.sisaSpp > 0) baris.push(`- SPP bulan ${a.tunggakTeks}: ${rp(a.sisaSpp)}`);
  for (const f of a.lain) if (f.sisa > 0 && f.jatuh) baris.push(`- ${f.nama}: ${rp(f.sisa)}`);
  if (a.lama.sisa > 0) baris.push(`- Tunggakan tahun lalu: ${rp(a.lama.sisa)}`);
  baris.push('', `Total: ${rp(a.total)}`);
  if (set.rekening) baris.push(`Pembayaran dapat melalui ${set.rekening}.`);
  baris.push('', 'Mohon abaikan pesan ini apabila sudah membayar. Terima kasih.');
  baris.push((set.bendahara ? set.bendahara + ', ' : '') + 'Bendahara');
  return baris.join('\n');
}
