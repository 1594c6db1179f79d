// The receipt history: every receipt of the current school year in a date range,
// cancelled ones included, newest first, with viewing and cancelling.
import { esc, rp, tgl } from '../lib/format.js';
import { S, siswa, kelas, itemLabel, perVersi, bolehBatal } from '../lib/data.js';
import { tombol } from '../lib/ikon.js';
import { daftarDisaring, pilihKe, cariMenyempit } from '../lib/daftar.js';
import { $ } from '../lib/form.js';
import { rentang } from '../lib/rentang.js';
import { xlsx } from '../lib/xlsx.js';
import { aksi as aksiKuitansi, ikon as ikonKuitansi } from '../lib/kuitansi.js';

// Every receipt, newest first; made once per snapshot. The receipts are stored in the
// order they were made, so turning them round is all it takes as a rule.
const semua = perVersi(() => {
  const list = (S.payments || []).slice().reverse();
  for (let i = 1; i < list.length; i++) {
    if (list[i].id > list[i - 1].id) return list.sort((a, b) => b.id - a.id);
  }
  return list;
});

// The lower-cased text the search looks in, per receipt (number, student, cashier), in
// the order of semua(): made once per snapshot, while the page is idle (or at the first
// key if that comes sooner).
const teksCari = perVersi(() => semua().map((p) => {
  const s = siswa(p.studentId);
  return (String(p.no || '') + (s ? s.nama : '') + String(p.userNama || '')).toLowerCase();
}));

const menyempit = cariMenyempit();

function daftarRiwayat(f) {
  const [r1, r2] = rentang(f);
  const q = String(f.q || '').trim().toLowerCase();
  const list = semua();
  const teks = q ? teksCari() : null;
  return menyempit(list, `${r1} ${r2}`, q, (i) => list[i].tgl >= r1 && list[i].tgl <= r2, (i) => teks[i].includes(q));
}

function untukKw(p) {
  return (p.items || []).map(itemLabel).join(', ');
}

function baris(p) {
  const s = siswa(p.studentId);
  const aksi = (p.batal ? '<span class="tag r">batal</span> ' : '') +
    tombol('kw', 'Lihat', `class="b s o" data-id="${p.id}" data-sibuk="diam"`) +
    (bolehBatal(p) ? ` ${tombol('batal', 'Batalkan', `class="b s r" data-id="${p.id}" data-sibuk="diam"`)}` : '');
  return `<tr><td class="nw">${esc(p.no)}</td><td class="nw">${tgl(p.tgl)}</td><td>${esc(s ? s.nama : '-')} <span class="mute">${esc(s ? kelas(s.kelasId) : '')}</span></td>` +
    `<td>${esc(untukKw(p))}</td><td class="num">${p.batal ? `<span class="strike">${rp(p.total)}</span>` : rp(p.total)}</td>` +
    `<td>${esc(p.metode)}</td><td>${esc(p.userNama)}</td><td class="nw">${aksi}</td></tr>`;
}

function ringkasan(list) {
  const jumlah = list.reduce((a, p) => a + (p.batal ? 0 : p.total || 0), 0);
  return `${list.length} kuitansi · sah ${rp(jumlah)}`;
}

// The filters: the first and last day, and the search text.
const daftar = daftarDisaring({
  id: 'daftar-riwayat',
  awal: { dari: '', sampai: '', q: '' },
  saring: daftarRiwayat,
  tabel: {
    kunci: 'riwayat',
    id: 'tb-riwayat',
    kepala: '<th>No.</th><th>Tanggal</th><th class="nm">Siswa</th><th>Untuk</th><th class="num">Jumlah</th><th>Metode</th><th>Petugas</th><th></th>',
    baris,
    kosong: '<tr><td colspan="8" class="mute">Tidak ada kuitansi pada rentang ini.</td></tr>',
  },
  idRingkas: 'r-jumlah',
  ringkas: ringkasan,
  cari: { 'r-cari': 'q' },
  siapkan: teksCari,
});
const { f } = daftar;

export function view() {
  const [r1, r2] = rentang(f);
  const list = daftar.daftar();
  return '<h1>Riwayat Kuitansi</h1>' +
    `<p class="sub" id="r-jumlah">${ringkasan(list)}</p>` +
    `<div class="bar"><input type="date" id="r-1" value="${esc(r1)}" aria-label="Dari tanggal"> s.d. ` +
    `<input type="date" id="r-2" value="${esc(r2)}" aria-label="Sampai tanggal">` +
    `<input id="r-cari" placeholder="Cari no / nama / petugas" value="${esc(f.q)}" autocomplete="off">` +
    '<button class="b o" data-act="x-riwayat" data-sibuk="diam">Unduh Excel</button></div>' +
    daftar.html(list);
}

// A cleared date field keeps the date held.
export function setelah() {
  daftar.setelah();
  for (const [id, k] of [['r-1', 'dari'], ['r-2', 'sampai']]) pilihKe(id, (v) => { f[k] = v; daftar.gambar(); });
}

export const { lupakan } = daftar;

export const aksi = {
  ...aksiKuitansi,
  'x-riwayat': () => {
    const rows = [['No', 'Tanggal', 'NIS', 'Nama', 'Kelas', 'Untuk', 'Jumlah', 'Metode', 'Petugas', 'Status', 'Catatan']];
    for (const p of daftar.terakhir()) {
      const s = siswa(p.studentId);
      rows.push([p.no, tgl(p.tgl), s ? s.nis : '', s ? s.nama : '-', s ? kelas(s.kelasId) : '-', untukKw(p), p.total,
        p.metode, p.userNama, p.batal ? 'BATAL: ' + p.batal.alasan : 'sah', p.catatan || '']);
    }
    return xlsx('riwayat-kuitansi', rows);
  },
};

export const ikon = { ...ikonKuitansi, 'x-riwayat': 'unduh' };
