// The cash book page ("Kas & Pengeluaran"): one month of the school's general cash
// book with its running balance. Money from students is not entered here: the valid
// receipts are summed per day and merged with the cash-book entries, so the book can
// never disagree with the receipts.
import { esc, rp, grup, tgl, num, namaBulan } from '../lib/format.js';
import { api } from '../lib/api.js';
import { S, sah, admin, bulanIni, bolehBatal } from '../lib/data.js';
import { ic, tombol } from '../lib/ikon.js';
import { render, segarkan } from '../lib/nav.js';
import { toast } from '../lib/pesan.js';
import { modal, tutup, tanyaAlasan, cetakModal } from '../lib/dialog.js';
import { kopBk, ttdKepsek, kelasBk, tempatTanggal, TITIK_TTD } from '../lib/dokumen.js';
import { kpis } from '../lib/kpi.js';
import { badanDaftar, pilihKe } from '../lib/daftar.js';
import { $, field, val } from '../lib/form.js';
import { xlsx } from '../lib/xlsx.js';

const KAS_MASUK = ['Bantuan / BOS', 'Donasi', 'Usaha sekolah', 'Lain-lain'];

let bulanDipilih = ''; // the month shown (YYYY-MM), this month until chosen
let buku = null; // the book last drawn: what printing and the export use

// The book of month `bulan` (YYYY-MM) from the opening balance `kasAwal`.
function bukuKas(bulan) {
  const hari = new Map();
  for (const p of sah()) {
    const h = hari.get(p.tgl) || { n: 0, jumlah: 0 };
    h.n++;
    h.jumlah += p.total || 0;
    hari.set(p.tgl, h);
  }
  const baris = [];
  for (const [t, h] of hari) {
    baris.push({ tgl: t, urut: 0, id: 0, no: '', kategori: 'Penerimaan siswa', ket: `Pembayaran siswa (${h.n} kuitansi)`, oleh: '', masuk: h.jumlah, keluar: 0 });
  }
  for (const k of S.kas || []) {
    if (k.batal) continue;
    const masuk = k.jenis === 'masuk';
    baris.push({ tgl: k.tgl, urut: k.id, id: k.id, no: k.no, kategori: k.kategori, ket: k.ket, oleh: k.userNama, masuk: masuk ? k.jumlah : 0, keluar: masuk ? 0 : k.jumlah, catatan: k });
  }
  baris.sort((a, b) => (a.tgl < b.tgl ? -1 : a.tgl > b.tgl ? 1 : a.urut - b.urut));

  const awalKas = Number((S.settings || {}).kasAwal) || 0;
  let saldo = awalKas;
  let awal = awalKas;
  let masuk = 0;
  let keluar = 0;
  const isi = [];
  const kat = new Map();
  for (const b of baris) {
    const bl = String(b.tgl || '').slice(0, 7);
    if (bl < bulan) {
      saldo += b.masuk - b.keluar;
      awal = saldo;
    } else if (bl === bulan) {
      saldo += b.masuk - b.keluar;
      masuk += b.masuk;
      keluar += b.keluar;
      isi.push({ ...b, saldo });
      if (b.keluar) kat.set(b.kategori, (kat.get(b.kategori) || 0) + b.keluar);
    }
  }
  const kini = baris.reduce((a, b) => a + b.masuk - b.keluar, awalKas);
  return {
    bulan, awal, masuk, keluar, akhir: awal + masuk - keluar, baris: isi, kini,
    kategori: [...kat].sort((a, b) => b[1] - a[1]),
  };
}

function bulanKas() {
  if (!bulanDipilih) bulanDipilih = bulanIni();
  return bulanDipilih;
}

// The printed book. On receipt paper the voucher, category and description share one
// column and amounts go without "Rp", so seven columns fit 74 mm.
function bukuKasHTML() {
  const k = buku;
  const st = S.settings || {};
  const kelasDok = kelasBk();
  const sempit = kelasDok !== 'bk';
  const uang = sempit ? (n) => esc(grup(n)) : rp;
  const kepala = sempit
    ? '<tr><th>Tanggal</th><th>Uraian</th><th class="num">Masuk (Rp)</th><th class="num">Keluar (Rp)</th><th class="num">Saldo (Rp)</th></tr>'
    : '<tr><th>Tanggal</th><th>No. bukti</th><th>Kategori</th><th>Keterangan</th><th class="num">Masuk</th><th class="num">Keluar</th><th class="num">Saldo</th></tr>';
  const uraian = (b) => (sempit ? `<td>${[b.no, b.kategori, b.ket].filter((x) => x).map(esc).join(' · ')}</td>`
    : `<td>${esc(b.no)}</td><td>${esc(b.kategori)}</td><td>${esc(b.ket)}</td>`);
  const baris = k.baris.map((b) =>
    `<tr><td>${tgl(b.tgl)}</td>${uraian(b)}` +
    `<td class="num">${b.masuk ? uang(b.masuk) : ''}</td><td class="num">${b.keluar ? uang(b.keluar) : ''}</td><td class="num">${uang(b.saldo)}</td></tr>`).join('');
  return `<div class="${kelasDok}">${kopBk('BUKU KAS UMUM · ' + namaBulan(k.bulan).toUpperCase())}` +
    `<table style="margin-top:10px">${kepala}` +
    `<tr><td colspan="${sempit ? 4 : 6}">Saldo awal</td><td class="num">${uang(k.awal)}</td></tr>${baris}` +
    `<tr><td colspan="${sempit ? 2 : 4}"><b>Jumlah</b></td><td class="num"><b>${uang(k.masuk)}</b></td><td class="num"><b>${uang(k.keluar)}</b></td><td class="num"><b>${uang(k.akhir)}</b></td></tr></table>` +
    ttdKepsek([tempatTanggal(), 'Bendahara', st.bendahara ? `(${esc(st.bendahara)})` : TITIK_TTD]) + '</div>';
}

// One row of the book on screen: a cash-book entry, or the day's receipts together.
function barisBuku(b) {
  return `<tr><td>${tgl(b.tgl)}</td><td>${b.id ? esc(b.no) : '<span class="mute">otomatis</span>'}</td><td>${esc(b.kategori)}</td>` +
    `<td><span>${esc(b.ket)}${b.id ? `<span class="mute"> · ${esc(b.oleh)}</span>` : ''}</span></td>` +
    `<td class="num">${b.masuk ? rp(b.masuk) : ''}</td><td class="num">${b.keluar ? rp(b.keluar) : ''}</td><td class="num">${rp(b.saldo)}</td>` +
    `<td>${b.id && bolehBatal(b.catatan) ? tombol('kas-batal', 'Batalkan', `class="b s r" data-id="${b.id}" data-sibuk="diam"`) : ''}</td></tr>`;
}

export function view() {
  const bulan = bulanKas();
  const k = bukuKas(bulan);
  buku = k;
  const nb = namaBulan(bulan);

  const tabel = '<div class="scroll"><table id="tb-kas"><thead><tr><th>Tanggal</th><th>No. bukti</th><th>Kategori</th><th>Keterangan</th>' +
    '<th class="num">Masuk</th><th class="num">Keluar</th><th class="num">Saldo</th><th></th></tr></thead>' +
    `<tbody><tr class="awal"><td colspan="6" class="mute">Saldo awal ${esc(nb)}</td><td class="num"><b>${rp(k.awal)}</b></td><td></td></tr></tbody>` +
    badanDaftar('kas', k.baris, barisBuku, '<tr><td colspan="8" class="mute">Belum ada transaksi di bulan ini.</td></tr>', { semua: true }) +
    '</table></div>';

  const kat = k.kategori.length
    ? '<table id="tb-kas-kat"><tbody>' + k.kategori.map(([n, v]) =>
      `<tr><td>${esc(n)}</td><td class="num">${rp(v)}</td><td class="num mute">${Math.round((100 * v) / k.keluar)}%</td></tr>`).join('') + '</tbody></table>'
    : '<p class="mute">Belum ada pengeluaran di bulan ini.</p>';
  const batal = (S.kas || []).filter((x) => x.batal && String(x.tgl || '').slice(0, 7) === bulan);
  const daftarBatal = batal.length
    ? '<table id="tb-kas-batal"><tbody>' + batal.map((x) =>
      `<tr><td>${tgl(x.tgl)} · ${esc(x.no)}<div class="mute">${esc(x.ket)}</div></td><td class="num"><span class="strike">${rp(x.jumlah)}</span>` +
      `<div class="mute">${esc(x.batal.alasan)} (${esc(x.batal.oleh)})</div></td></tr>`).join('') + '</tbody></table>'
    : '<p class="mute">Tidak ada.</p>';

  return `<h1>Kas &amp; Pengeluaran</h1><p class="sub">Buku kas ${esc(nb)} · penerimaan dari siswa masuk otomatis dari kuitansi</p>` +
    kpis([
      ['Saldo kas saat ini', rp(k.kini), 'dompet', 'nv'],
      ['Masuk ' + nb, rp(k.masuk), 'unduh'],
      ['Keluar ' + nb, rp(k.keluar), 'unggah', 'bad'],
      ['Saldo akhir ' + nb, rp(k.akhir), 'uang'],
    ]) +
    '<div class="bar"><button class="b" data-act="kas-keluar" data-sibuk="diam">Catat pengeluaran</button>' +
    '<button class="b o" data-act="kas-masuk" data-sibuk="diam">Catat pemasukan lain</button>' +
    `<input type="month" id="kas-bulan" value="${esc(bulan)}" aria-label="Bulan">` +
    '<button class="b o" data-act="kas-cetak" data-sibuk="diam">Cetak buku kas</button>' +
    '<button class="b o" data-act="x-kas" data-sibuk="diam">Unduh Excel</button>' +
    (admin() ? '<button class="b o" data-act="kas-atur" data-sibuk="diam">Saldo awal &amp; kategori</button>' : '') + '</div>' +
    tabel +
    '<div class="grid g2" style="margin-top:14px">' +
    `<div class="card"><h3>${ic('grafik')}Pengeluaran per kategori</h3>${kat}</div>` +
    `<div class="card"><h3>${ic('silang')}Catatan yang dibatalkan</h3>${daftarBatal}</div></div>`;
}

// Another month changes the whole page: its figures, its book and its lists.
export function setelah() {
  pilihKe('kas-bulan', (v) => { bulanDipilih = v; render(); });
}

export function lupakan() {
  bulanDipilih = '';
}

function formKas(jenis) {
  const keluar = jenis === 'keluar';
  const kat = keluar ? (S.settings || {}).kasKat || [] : KAS_MASUK;
  const isi = (keluar ? '' : '<p class="mute">Untuk uang masuk selain pembayaran siswa, misalnya bantuan, donasi, atau sewa kantin. Pembayaran siswa tidak perlu dicatat di sini.</p>') +
    '<div class="grid g2">' + field('kas-tgl', 'Tanggal', S.hariIni, `type="date" max="${esc(S.hariIni)}"`) +
    field('kas-jml', 'Jumlah (Rp)', '', 'class="am" inputmode="numeric" autocomplete="off"') + '</div>' +
    // Nothing is chosen for the user: a category left as it came is a wrong category.
    `<div class="f"><label for="kas-kat">Kategori</label><select id="kas-kat"><option value="" selected>— pilih kategori —</option>${kat.map((k) => `<option>${esc(k)}</option>`).join('')}</select></div>` +
    field('kas-ket', 'Keterangan', '', `maxlength="120" autocomplete="off" placeholder="${keluar ? 'Contoh: beli kertas HVS 5 rim' : 'Contoh: sewa kantin bulan Oktober'}"`);
  modal(keluar ? 'Catat pengeluaran' : 'Catat pemasukan lain', isi,
    `<button class="b t" data-act="kas-simpan" data-k="${keluar ? 'keluar' : 'masuk'}">Simpan</button>`, { fokus: 'kas-jml' });
}

export const aksi = {
  'kas-keluar': () => formKas('keluar'),
  'kas-masuk': () => formKas('masuk'),

  'kas-simpan': async (_, el) => {
    const t = val('kas-tgl');
    await api('kas', { jenis: el.dataset.k, tgl: t, jumlah: num(val('kas-jml')), kategori: val('kas-kat'), ket: val('kas-ket') });
    if (/^\d{4}-\d{2}/.test(t)) bulanDipilih = t.slice(0, 7);
    tutup();
    await segarkan();
    toast('Tersimpan di buku kas');
  },

  'kas-batal': async (id) => {
    const k = (S.kas || []).find((x) => x.id === id);
    if (!k) return;
    const ringkas = '<table class="ringkas"><tbody>' +
      `<tr><td>No. bukti</td><td><b>${esc(k.no || '-')}</b></td></tr>` +
      `<tr><td>Keterangan</td><td>${esc(k.ket || '-')}</td></tr>` +
      `<tr><td>Jumlah</td><td><b>${rp(k.jumlah)}</b></td></tr></tbody></table>`;
    const alasan = await tanyaAlasan({ judul: 'Batalkan catatan kas', ringkas });
    if (!alasan) return;
    await api('kas/void', { id, alasan });
    await segarkan();
    toast('Catatan dibatalkan');
  },

  'kas-atur': () => {
    const st = S.settings || {};
    const awal = Number(st.kasAwal) || 0;
    const teks = awal < 0 ? '-' + grup(-awal) : grup(awal);
    modal('Saldo awal & kategori',
      field('kas-awal', 'Saldo awal kas (Rp)', teks, `class="am" inputmode="numeric" autocomplete="off" data-asal="${esc(teks)}"`) +
      '<p class="mute">Isi dengan uang kas yang ada sebelum pencatatan di aplikasi ini dimulai. Saat tutup tahun ajaran, saldo akhir otomatis menjadi saldo awal tahun berikutnya.</p>' +
      `<div class="f"><label for="kas-kat-isi">Kategori pengeluaran (satu per baris)</label><textarea id="kas-kat-isi" rows="8">${esc((st.kasKat || []).join('\n'))}</textarea></div>`,
      '<button class="b t" data-act="kas-atur-simpan">Simpan</button>');
  },

  'kas-atur-simpan': async () => {
    const el = $('kas-awal');
    // An opening balance carried from a year that ended short is negative, which an
    // amount field cannot show once typed in; left untouched, it is sent back as it is.
    const awal = el.value === el.dataset.asal ? Number((S.settings || {}).kasAwal) || 0 : num(el.value);
    await api('kas/atur', { awal, kat: $('kas-kat-isi').value.split('\n') });
    tutup();
    await segarkan();
    toast('Pengaturan kas disimpan');
  },

  'kas-cetak': () => cetakModal('Buku Kas Umum', bukuKasHTML()),

  'x-kas': () => {
    const k = buku;
    const rows = [['Tanggal', 'No. bukti', 'Kategori', 'Keterangan', 'Masuk', 'Keluar', 'Saldo'],
      ['', '', '', 'Saldo awal', '', '', k.awal]];
    for (const b of k.baris) rows.push([tgl(b.tgl), b.no, b.kategori, b.ket, b.masuk || '', b.keluar || '', b.saldo]);
    rows.push(['', '', '', 'Jumlah', k.masuk, k.keluar, k.akhir]);
    return xlsx('buku-kas-' + k.bulan, rows);
  },
};

export const ikon = {
  'kas-cetak': 'cetak',
  'x-kas': 'unduh',
  'kas-simpan': 'simpan',
  'kas-atur-simpan': 'simpan',
  'kas-batal': 'silang',
  'kas-keluar': 'tambah',
  'kas-masuk': 'tambah',
  'kas-atur': 'gir',
};
