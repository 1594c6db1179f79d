// Reports: the valid receipts of a date range grouped four ways, and the SPP recap of
// one class month by month.
import { esc, rp, tgl, bandingkan } from '../lib/format.js';
import { S, siswa, kelas, sah, itemLabel, siswaDiKelas, bulanTA } from '../lib/data.js';
import { akun } from '../lib/akun.js';
import { ic, hias } from '../lib/ikon.js';
import { badanDaftar, isiBagian, pilihKe, pasangDaftar } from '../lib/daftar.js';
import { $ } from '../lib/form.js';
import { rentang } from '../lib/rentang.js';
import { xlsx } from '../lib/xlsx.js';

const f = { dari: '', sampai: '', kelas: undefined }; // the range, and the class of the recap

// The sums of a map of label -> sum, largest first (labels of equal sums in the order
// they first appeared).
function terbesar(m) {
  return [...m].sort((a, b) => b[1] - a[1]);
}

function kwDalam(dari, sampai) {
  return sah().filter((p) => p.tgl >= dari && p.tgl <= sampai);
}

function kelasRekap() {
  const kls = S.classes || [];
  if (f.kelas === undefined || !kls.some((c) => c.id === f.kelas)) f.kelas = kls.length ? kls[0].id : 0;
  return f.kelas;
}

// Thousands of rupiah in Indonesian number form: 12500 shows 12,5.
const RIBUAN = new Intl.NumberFormat('id-ID', { maximumFractionDigits: 3 });

function kartuRekap() {
  const lk = kelasRekap();
  const opsi = (S.classes || []).map((c) => `<option value="${c.id}"${c.id === lk ? ' selected' : ''}>${esc(c.nama)}</option>`).join('');
  const murid = siswaDiKelas(lk).filter((s) => s.status === 'aktif').sort((a, b) => bandingkan(a.nama, b.nama));
  const bulan = [];
  for (let m = 1; m <= 12; m++) bulan.push(`<th class="num">${esc(bulanTA(m, false).slice(0, 3))}</th>`);
  // Below the groupings, mostly out of sight when the page is drawn: its rows (a
  // student's twelve months each) are built as they come into view.
  const isi = badanDaftar('lp-rekap', murid, barisRekap, '<tr><td colspan="14" class="mute">Tidak ada siswa aktif di kelas ini.</td></tr>',
    { semua: true });
  return `<div class="card" id="rekap"><h3>${ic('topi')}Rekap SPP per kelas</h3><div class="bar">` +
    `<label for="l-kelas">Kelas</label><select id="l-kelas">${opsi}</select>` +
    '<span class="tag g">lunas</span><span class="tag y">kurang</span><span class="tag r">belum bayar</span>' +
    '<button class="b o s" data-act="x-rekap" data-sibuk="diam">Unduh Excel</button></div>' +
    `<div class="gulir-x"><table id="tb-rekap"><thead><tr><th>Siswa</th>${bulan.join('')}<th class="num">Tunggakan SPP</th></tr></thead>` +
    `${isi}</table></div><p class="mute kecil">Angka dalam ribuan rupiah.</p></div>`;
}

function barisRekap(s) {
  const a = akun(s);
  const sel = a.bulan.map((b) =>
    `<td class="num${b.warna ? ' ' + b.warna : ''}">${b.dibayar ? esc(RIBUAN.format(b.dibayar / 1000)) : '–'}</td>`).join('');
  return `<tr><td>${esc(s.nama)}</td>${sel}<td class="num">${a.sisaSpp > 0 ? `<span class="red">${rp(a.sisaSpp)}</span>` : rp(0)}</td></tr>`;
}

// A card of label and sum rows; a long one (the days of a whole year) is built as it
// comes into view.
function tabelKelompok(judul, ikon, baris, id) {
  const isi = baris.length
    ? `<table id="${id}">${badanDaftar(id, baris, ([k, v]) => `<tr><td>${esc(k)}</td><td class="num">${rp(v)}</td></tr>`, '', { semua: true })}</table>`
    : '<p class="mute">Tidak ada data</p>';
  return `<div class="card"><h3>${ic(ikon)}${esc(judul)}</h3>${isi}</div>`;
}

// The totals of the range and the four groupings, summed in one pass over its receipts.
function isiRentang() {
  const [l1, l2] = rentang(f);
  const kw = kwDalam(l1, l2);
  const jenis = new Map();
  const metode = new Map();
  const petugas = new Map();
  const hari = new Map();
  const tambah = (m, k, v) => m.set(k, (m.get(k) || 0) + v);
  let total = 0;
  for (const p of kw) {
    const t = p.total || 0;
    total += t;
    for (const it of p.items || []) tambah(jenis, it.jenis === 'spp' ? 'SPP' : itemLabel(it), it.jumlah || 0);
    tambah(metode, p.metode || '', t);
    tambah(petugas, p.userNama || '', t);
    tambah(hari, p.tgl, t);
  }
  const perHari = [...hari].sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0)).map(([d, v]) => [tgl(d), v]);
  return {
    jumlah: `<b id="l-total">Total: ${rp(total)}</b><span class="mute">(${kw.length} kuitansi)</span>`,
    kartu: tabelKelompok('Per jenis pembayaran', 'kuitansi', terbesar(jenis), 'lp-jenis') +
      tabelKelompok('Per metode', 'dompet', terbesar(metode), 'lp-metode') +
      tabelKelompok('Per petugas', 'siswa', terbesar(petugas), 'lp-petugas') +
      tabelKelompok('Per hari', 'kalender', perHari, 'lp-hari'),
  };
}

// Another date redraws the totals and the four groupings, not the page.
function gambarRentang() {
  const r = isiRentang();
  $('l-jumlah').innerHTML = r.jumlah;
  isiBagian($('l-kartu'), r.kartu);
}

function gambarRekap() {
  const el = $('rekap');
  if (!el) return;
  el.outerHTML = kartuRekap();
  hias($('rekap'));
  pasangDaftar($('rekap'));
  pilihKe('l-kelas', pilihKelas);
}

function pilihKelas(v) {
  f.kelas = Number(v);
  gambarRekap();
}

export function view() {
  const [l1, l2] = rentang(f);
  const r = isiRentang();
  return '<h1>Laporan</h1><p class="sub">Penerimaan sah (tidak termasuk kuitansi yang dibatalkan)</p>' +
    `<div class="bar"><input type="date" id="l-1" value="${esc(l1)}" aria-label="Dari tanggal"> s.d. ` +
    `<input type="date" id="l-2" value="${esc(l2)}" aria-label="Sampai tanggal">` +
    `<span id="l-jumlah" class="bar-isi">${r.jumlah}</span>` +
    '<button class="b o s" data-act="x-laporan" data-sibuk="diam">Unduh Excel</button></div>' +
    `<div class="grid g2" id="l-kartu">${r.kartu}</div>` +
    kartuRekap();
}

export function setelah() {
  pilihKe('l-1', (v) => { f.dari = v; gambarRentang(); });
  pilihKe('l-2', (v) => { f.sampai = v; gambarRentang(); });
  pilihKe('l-kelas', pilihKelas);
}

export function lupakan() {
  f.dari = '';
  f.sampai = '';
  f.kelas = undefined;
}

export const aksi = {
  'x-laporan': () => {
    const [l1, l2] = rentang(f);
    const rows = [['No', 'Tanggal', 'Nama', 'Kelas', 'Jenis', 'Jumlah', 'Metode', 'Petugas']];
    for (const p of kwDalam(l1, l2)) {
      const s = siswa(p.studentId);
      for (const it of p.items || []) {
        rows.push([p.no, tgl(p.tgl), s ? s.nama : '-', s ? kelas(s.kelasId) : '-', itemLabel(it), it.jumlah, p.metode, p.userNama]);
      }
    }
    return xlsx(`penerimaan-${l1}-sd-${l2}`, rows);
  },
  'x-rekap': () => {
    const lk = kelasRekap();
    const judul = ['NIS', 'Nama'];
    for (let m = 1; m <= 12; m++) judul.push(bulanTA(m, false));
    judul.push('Tunggakan SPP');
    const rows = [judul];
    for (const s of siswaDiKelas(lk)) {
      if (s.status !== 'aktif') continue;
      const a = akun(s);
      rows.push([s.nis, s.nama, ...a.bulan.map((b) => b.dibayar), a.sisaSpp]);
    }
    return xlsx('rekap-spp-' + kelas(lk), rows);
  },
};

export const ikon = { 'x-laporan': 'unduh', 'x-rekap': 'unduh' };
