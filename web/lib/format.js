// Formatting and reading of what the client shows and what people type: text escaping,
// rupiah, dates, month names, amounts in words, WhatsApp numbers, the Indonesian
// sort order, and a debounce. Pure functions of their arguments; nothing here reads
// the snapshot.

export const BULAN = ['Januari', 'Februari', 'Maret', 'April', 'Mei', 'Juni', 'Juli', 'Agustus',
  'September', 'Oktober', 'November', 'Desember'];

const ENTITAS = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

// Every value from the data goes through here before it becomes markup.
export function esc(v) {
  if (v === null || v === undefined) return '';
  return String(v).replace(/[&<>"']/g, (c) => ENTITAS[c]);
}

// Groups a whole number in thousands with dots (Indonesian form).
export function grup(n) {
  return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, '.');
}

export function rp(n) {
  let x = Number(n);
  if (n === null || n === undefined || !Number.isFinite(x)) x = 0;
  const r = Math.round(x);
  return 'Rp' + (r < 0 ? '-' : '') + grup(Math.abs(r));
}

// Reads an amount of rupiah as people type or paste it: "Rp150.000,00" is 150000,
// never 15000000, because a separator followed by one or two digits at the end is cents.
export function num(v) {
  if (typeof v === 'number') {
    if (!Number.isFinite(v)) return 0;
    const r = Math.floor(v + 0.5);
    return r < 0 ? 0 : r;
  }
  let t = String(v === null || v === undefined ? '' : v).replace(/[^0-9.,]/g, '');
  t = t.replace(/[.,]\d{1,2}$/, '');
  t = t.replace(/[.,]/g, '');
  if (!t) return 0;
  const n = parseInt(t, 10);
  return Number.isFinite(n) && n > 0 ? n : 0;
}

export function tgl(d) {
  if (!d) return '';
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(String(d));
  return m ? `${m[3]}/${m[2]}/${m[1]}` : String(d);
}

export function tglPanjang(d) {
  if (!d) return '';
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(String(d));
  if (!m || +m[2] < 1 || +m[2] > 12) return String(d);
  return `${parseInt(m[3], 10)} ${BULAN[+m[2] - 1]} ${m[1]}`;
}

export function namaBulan(b) {
  const m = /^(\d{4})-(\d{2})$/.exec(String(b || ''));
  if (!m || +m[2] < 1 || +m[2] > 12) return String(b || '');
  return `${BULAN[+m[2] - 1]} ${m[1]}`;
}

// Month i (1..12) of a school year starting at taStart (YYYY-MM) as a calendar month
// name, with its year on request; "bulan ke-i" when either cannot be read.
export function bulanDari(taStart, i, pakaiTahun) {
  const m = /^(\d{4})-(\d{2})$/.exec(String(taStart || ''));
  const n = Number(i);
  if (!m || +m[2] < 1 || +m[2] > 12 || !Number.isInteger(n) || n < 1 || n > 12) return 'bulan ke-' + i;
  const idx = +m[2] - 1 + n - 1;
  const nama = BULAN[idx % 12];
  return pakaiTahun ? `${nama} ${+m[1] + Math.floor(idx / 12)}` : nama;
}

// The twelve calendar months (YYYY-MM) of a school year starting at taStart, or none
// when the start month cannot be read.
export function bulanKalender(taStart) {
  const m = /^(\d{4})-(\d{2})$/.exec(String(taStart || ''));
  if (!m || +m[2] < 1 || +m[2] > 12) return [];
  const out = [];
  for (let i = 0; i < 12; i++) {
    const idx = +m[2] - 1 + i;
    out.push(`${+m[1] + Math.floor(idx / 12)}-${String((idx % 12) + 1).padStart(2, '0')}`);
  }
  return out;
}

const KATA = ['', 'satu', 'dua', 'tiga', 'empat', 'lima', 'enam', 'tujuh', 'delapan', 'sembilan', 'sepuluh', 'sebelas'];

function eja(x) {
  if (x < 12) return KATA[x];
  if (x < 20) return eja(x - 10) + ' belas';
  if (x < 100) return eja(Math.floor(x / 10)) + ' puluh ' + eja(x % 10);
  if (x < 200) return 'seratus ' + eja(x - 100);
  if (x < 1000) return eja(Math.floor(x / 100)) + ' ratus ' + eja(x % 100);
  if (x < 2000) return 'seribu ' + eja(x - 1000);
  if (x < 1e6) return eja(Math.floor(x / 1000)) + ' ribu ' + eja(x % 1000);
  if (x < 1e9) return eja(Math.floor(x / 1e6)) + ' juta ' + eja(x % 1e6);
  return eja(Math.floor(x / 1e9)) + ' miliar ' + eja(x % 1e9);
}

// The amount in Indonesian words with "rupiah" (12500: "Dua belas ribu lima ratus
// rupiah"), for the "Terbilang" line of receipts and proofs.
export function terbilang(n) {
  let x = Math.floor(Number(n) + 0.5);
  if (!Number.isFinite(x) || x < 0) x = 0;
  const t = eja(x).replace(/\s+/g, ' ').trim();
  return t ? t[0].toUpperCase() + t.slice(1) + ' rupiah' : 'Nol rupiah';
}

// A phone number as typed, as WhatsApp wants it: digits only, "0" in front becomes "62".
export function waNum(t) {
  const d = String(t || '').replace(/\D/g, '');
  return d.startsWith('0') ? '62' + d.slice(1) : d;
}

// WhatsApp's click-to-chat address for a number and a text.
export function waTautan(nomor, teks) {
  return `https://wa.me/${encodeURIComponent(waNum(nomor))}?text=${encodeURIComponent(teks)}`;
}

const KOLASI = new Intl.Collator('id', { numeric: true, sensitivity: 'base' });
export function bandingkan(a, b) {
  return KOLASI.compare(a === null || a === undefined ? '' : String(a), b === null || b === undefined ? '' : String(b));
}

// Runs fn once the calls have stopped for ms, with the last call's arguments.
export function tunda(fn, ms = 200) {
  let t = null;
  return (...args) => {
    clearTimeout(t);
    t = setTimeout(() => fn(...args), ms);
  };
}

// A share as a percentage the Indonesian way: one decimal after a comma, and the sign
// after a space that does not break ("7,7 %").
export function persen(rasio) {
  return (100 * rasio).toFixed(1).replace('.', ',') + '\u00a0%';
}

// A moment (ISO text) in words, or "tidak diketahui".
export function waktuID(t) {
  const d = new Date(t);
  if (!t || Number.isNaN(d.getTime())) return 'tidak diketahui';
  return d.toLocaleString('id-ID', { day: 'numeric', month: 'long', year: 'numeric', hour: '2-digit', minute: '2-digit' });
}
