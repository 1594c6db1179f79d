// New-student admission (ppdb): applicants with their status, the registration fee
// (booked into the cash book by the server), the printed proof, and turning an
// accepted applicant into a student.
import { esc, rp, grup, tgl, num } from '../lib/format.js';
import { api } from '../lib/api.js';
import { S, IDX, kelas, admin, perVersi } from '../lib/data.js';
import { tombol } from '../lib/ikon.js';
import { segarkan } from '../lib/nav.js';
import { toast } from '../lib/pesan.js';
import { modal, tutup, tanyaYa, cetakModal } from '../lib/dialog.js';
import { kopBk, kotakTtd, kelasBk, barisDok } from '../lib/dokumen.js';
import { kpis } from '../lib/kpi.js';
import { daftarDisaring } from '../lib/daftar.js';
import { $, field, val, pilihKelas } from '../lib/form.js';
import { xlsx } from '../lib/xlsx.js';

// An applicant's status: its label and the colour of its tag, in the order offered.
const ST_PP = {
  daftar: { label: 'Mendaftar', tag: 'n' },
  diterima: { label: 'Diterima', tag: 'g' },
  cadangan: { label: 'Cadangan', tag: 'y' },
  ditolak: { label: 'Tidak diterima', tag: 'r' },
  jadi: { label: 'Sudah jadi siswa', tag: 'g' },
};

// A status outside the table still draws, so old or foreign data never breaks the page.
function stPP(st) {
  return (Object.hasOwn(ST_PP, st) && ST_PP[st]) || { label: `Status tidak dikenal (${st || '-'})`, tag: 'n' };
}

function cariPP(id) {
  const p = (S.ppdb || []).find((x) => x.id === id);
  if (!p) throw new Error('Pendaftar tidak ditemukan');
  return p;
}

function biayaPP() {
  return Number(S.settings && S.settings.ppdbBiaya) || 0;
}

// Every applicant, newest first, with the lower-cased text the search looks in.
const semuaPP = perVersi(() => (S.ppdb || []).map((p) => ({ p, teks: `${p.nama} ${p.no} ${p.asal}`.toLowerCase() }))
  .sort((a, b) => b.p.id - a.p.id));

function saring(f) {
  const q = String(f.q || '').trim().toLowerCase();
  const out = [];
  for (const x of semuaPP()) if ((!f.status || x.p.status === f.status) && (!q || x.teks.includes(q))) out.push(x.p);
  return out;
}

function baris(p) {
  const biaya = biayaPP();
  const st = stPP(p.status);
  const bayar = Number(p.bayar) || 0;
  const kurang = biaya > 0 && bayar < biaya && p.status !== 'ditolak'
    ? `<div class="red kecil">kurang ${rp(biaya - bayar)}</div>` : '';
  const id = `data-id="${p.id}"`;
  let t = '';
  if (p.status !== 'jadi') t += `${tombol('pp-ubah', 'Ubah', `class="b s o" ${id}`)} ${tombol('pp-bayar', 'Terima biaya', `class="b s" ${id}`)} `;
  t += `${tombol('pp-bukti', 'Bukti', `class="b s o" ${id}`)} `;
  if (admin()) {
    if (p.status === 'diterima') t += `${tombol('pp-jadi', 'Jadikan siswa', `class="b s t" ${id}`)} `;
    t += `<button class="b s r" data-act="pp-hapus" ${id}>hapus</button>`;
  }
  return `<tr><td>${esc(p.no)}<div class="mute kecil">${esc(tgl(p.tgl))}</div></td>` +
    `<td><div>${esc(p.nama)} <span class="mute">${esc(p.jk)}</span><div class="mute kecil">${esc(p.asal)}</div></div></td>` +
    `<td><div>${esc(p.wali)}<div class="mute kecil">${esc(p.wa)}</div></div></td>` +
    `<td>${p.kelasId ? esc(kelas(p.kelasId)) : '-'}</td><td><span class="tag ${st.tag}">${esc(st.label)}</span></td>` +
    `<td class="num"><div>${rp(bayar)}${kurang}</div></td><td>${t}</td></tr>`;
}

// The filters: search text; status, '' for all.
const daftar = daftarDisaring({
  id: 'daftar-pp', awal: { q: '', status: '' }, saring, cari: { 'pp-q': 'q' }, pilih: { 'pp-s': 'status' },
  tabel: {
    kunci: 'pp', baris, kosong: '<tr><td colspan="7" class="mute">Belum ada pendaftar.</td></tr>',
    kepala: '<th>No.</th><th class="nm">Nama</th><th>Wali</th><th>Kelas tujuan</th><th>Status</th><th class="num">Biaya dibayar</th><th></th>',
  },
});
const { f } = daftar;

export function view() {
  const biaya = biayaPP();
  const semua = S.ppdb || [];
  const list = daftar.daftar();
  const opsi = '<option value="">Semua status</option>' +
    Object.entries(ST_PP).map(([k, { label }]) => `<option value="${k}"${k === f.status ? ' selected' : ''}>${esc(label)}</option>`).join('');
  return '<h1>Penerimaan Siswa Baru</h1>' +
    `<p class="sub">Biaya pendaftaran ${biaya ? rp(biaya) : 'belum diatur'} · uang yang diterima otomatis masuk ke buku kas</p>` +
    kpis([
      ['Pendaftar', String(semua.length), 'daftar', 'nv'],
      ['Diterima', String(semua.filter((p) => p.status === 'diterima' || p.status === 'jadi').length), 'centang'],
      ['Sudah jadi siswa', String(semua.filter((p) => p.status === 'jadi').length), 'topi'],
      ['Biaya pendaftaran diterima', rp(semua.reduce((a, p) => a + (Number(p.bayar) || 0), 0)), 'uang'],
    ]) +
    '<div class="bar"><button class="b" data-act="pp-form" data-id="0">Tambah pendaftar</button>' +
    `<input id="pp-q" type="search" placeholder="Cari nama / nomor / asal sekolah" value="${esc(f.q)}" aria-label="Cari pendaftar" autocomplete="off">` +
    `<select id="pp-s" aria-label="Status">${opsi}</select>` +
    '<button class="b o" data-act="x-ppdb" data-sibuk="diam">Unduh Excel</button>' +
    (admin() ? '<button class="b o" data-act="pp-atur">Biaya pendaftaran</button>' : '') + '</div>' +
    daftar.html(list) +
    '<p class="mute">Pendaftar untuk tahun ajaran depan sebaiknya dijadikan siswa <b>setelah</b> tutup tahun ajaran, supaya tidak ikut naik kelas.</p>';
}

export const { setelah, lupakan } = daftar;

function formPP(id) {
  const p = id ? cariPP(id) : null;
  const jk = p && p.jk === 'P' ? 'P' : 'L';
  const st = p && Object.hasOwn(ST_PP, p.status) && p.status !== 'jadi' ? p.status : 'daftar';
  const opsiSt = Object.entries(ST_PP).filter(([k]) => k !== 'jadi').map(([k, { label }]) =>
    `<option value="${k}"${k === st ? ' selected' : ''}>${esc(label)}</option>`).join('');
  modal(p ? 'Ubah pendaftar' : 'Tambah pendaftar',
    field('pp-nama', 'Nama calon siswa', p ? p.nama : '', 'autocomplete="off"') +
    '<div class="grid g2"><div class="f"><label for="pp-jk">Jenis kelamin</label><select id="pp-jk">' +
    `<option value="L"${jk === 'L' ? ' selected' : ''}>Laki-laki</option><option value="P"${jk === 'P' ? ' selected' : ''}>Perempuan</option></select></div>` +
    field('pp-asal', 'Asal sekolah', p ? p.asal : '', 'autocomplete="off"') +
    `<div class="f"><label for="pp-kelas">Kelas tujuan</label>${pilihKelas('pp-kelas', p ? p.kelasId : 0, 'Belum ditentukan')}</div>` +
    field('pp-wali', 'Nama wali', p ? p.wali : '', 'autocomplete="off"') +
    field('pp-wa', 'No. WhatsApp wali', p ? p.wa : '', 'type="tel" inputmode="tel" autocomplete="off"') +
    `<div class="f"><label for="pp-st">Status</label><select id="pp-st">${opsiSt}</select></div></div>` +
    field('pp-cat', 'Catatan', p ? p.catatan : '', 'autocomplete="off"'),
    `<button class="b t" data-act="pp-simpan" data-id="${p ? p.id : 0}">Simpan</button>`, { fokus: 'pp-nama' });
}

async function simpanPP(id) {
  await api('ppdb', {
    id: id || 0, nama: val('pp-nama'), jk: val('pp-jk'), asal: val('pp-asal'), kelasId: Number(val('pp-kelas')) || 0,
    wali: val('pp-wali'), wa: val('pp-wa'), status: val('pp-st'), catatan: val('pp-cat'),
  });
  tutup();
  await segarkan();
  toast(id ? 'Data pendaftar diperbarui' : 'Pendaftar ditambahkan');
}

function bayarPP(id) {
  const p = cariPP(id);
  const bayar = Number(p.bayar) || 0;
  const sisa = Math.max(0, biayaPP() - bayar);
  modal('Terima biaya pendaftaran',
    `<p><b>${esc(p.nama)}</b> · ${esc(p.no)}</p><p>Sudah dibayar: <b>${rp(bayar)}</b></p>` +
    field('pp-jml', 'Jumlah diterima (Rp)', sisa ? grup(sisa) : '', 'class="am" inputmode="numeric" autocomplete="off"') +
    '<p class="mute">Uang ini langsung tercatat sebagai pemasukan di buku kas.</p>',
    `<button class="b t" data-act="pp-bayar-ok" data-id="${p.id}">Simpan</button>`, { fokus: 'pp-jml' });
}

async function simpanBayarPP(id) {
  await api('ppdb/bayar', { id, jumlah: num(val('pp-jml')) });
  tutup();
  await segarkan();
  toast('Biaya diterima dan masuk ke buku kas');
}

function buktiPP(p) {
  const wali = [p.wali, p.wa].filter((x) => x).map(esc).join(' · ');
  return `<div class="${kelasBk()}">${kopBk('BUKTI PENDAFTARAN SISWA BARU')}<table><tbody>` +
    barisDok('No. pendaftaran', `<b>${esc(p.no)}</b>`) +
    barisDok('Tanggal daftar', esc(tgl(p.tgl))) +
    barisDok('Nama calon siswa', `${esc(p.nama)} (${p.jk === 'P' ? 'perempuan' : 'laki-laki'})`) +
    barisDok('Asal sekolah', esc(p.asal)) +
    barisDok('Wali', wali) +
    barisDok('Kelas tujuan', p.kelasId ? esc(kelas(p.kelasId)) : '-') +
    barisDok('Status', esc(stPP(p.status).label)) +
    barisDok('Biaya pendaftaran dibayar', `<b>${rp(p.bayar)}</b>`) +
    '</tbody></table>' + kotakTtd(['Wali calon siswa', p.wali], ['Petugas', p.userNama]) + '</div>';
}

function jadikanPP(id) {
  const p = cariPP(id);
  modal('Jadikan siswa',
    `<p><b>${esc(p.nama)}</b> akan masuk ke Data Siswa. Nama, wali, dan nomor WhatsApp ikut terbawa.</p>` +
    '<div class="grid g2">' + field('pj-nis', 'NIS', '', 'autocomplete="off"') +
    `<div class="f"><label for="pj-kelas">Kelas</label>${pilihKelas('pj-kelas', p.kelasId)}</div></div>`,
    `<button class="b t" data-act="pp-jadi-ok" data-id="${p.id}">Jadikan siswa</button>`, { fokus: 'pj-nis' });
}

async function simpanJadiPP(id) {
  const s = await api('ppdb/jadi', { id, nis: val('pj-nis'), kelasId: Number(val('pj-kelas')) || 0 });
  tutup();
  await segarkan();
  toast(`${s.nama} sekarang menjadi siswa`);
}

async function hapusPP(id) {
  const p = cariPP(id);
  const ya = await tanyaYa({
    judul: 'Hapus pendaftar', tombol: 'Hapus',
    isi: `<p>Pendaftar <b>${esc(p.nama)}</b> (${esc(p.no || '-')}) akan dihapus.</p>`,
  });
  if (!ya) return;
  await api('ppdb/delete', { id });
  await segarkan();
  toast('Pendaftar dihapus');
}

function aturPP() {
  const b = biayaPP();
  modal('Biaya pendaftaran',
    field('pp-biaya', 'Biaya pendaftaran per calon siswa (Rp)', b ? grup(b) : '0', 'class="am" inputmode="numeric" autocomplete="off"'),
    '<button class="b t" data-act="pp-atur-ok">Simpan</button>');
}

async function simpanAturPP() {
  await api('ppdb/atur', { biaya: num(val('pp-biaya')) });
  tutup();
  await segarkan();
  toast('Biaya pendaftaran disimpan');
}

function eksporPP() {
  return xlsx('pendaftar-siswa-baru', [
    ['No', 'Tanggal', 'Nama', 'JK', 'Asal sekolah', 'Wali', 'WA', 'Kelas tujuan', 'Status', 'Biaya dibayar', 'Catatan'],
    ...daftar.terakhir().map((p) => [p.no, tgl(p.tgl), p.nama, p.jk, p.asal, p.wali, p.wa,
      p.kelasId && IDX.c[p.kelasId] ? kelas(p.kelasId) : '', stPP(p.status).label, Number(p.bayar) || 0, p.catatan]),
  ]);
}

export const aksi = {
  'pp-form': (id) => formPP(id || 0),
  'pp-ubah': (id) => formPP(id),
  'pp-simpan': simpanPP,
  'pp-bayar': bayarPP,
  'pp-bayar-ok': simpanBayarPP,
  'pp-bukti': (id) => cetakModal('Bukti pendaftaran', buktiPP(cariPP(id))),
  'pp-jadi': jadikanPP,
  'pp-jadi-ok': simpanJadiPP,
  'pp-hapus': hapusPP,
  'pp-atur': aturPP,
  'pp-atur-ok': simpanAturPP,
  'x-ppdb': eksporPP,
};

export const ikon = {
  'pp-form': 'tambah',
  'pp-simpan': 'simpan',
  'pp-bayar-ok': 'simpan',
  'pp-jadi-ok': 'simpan',
  'pp-atur-ok': 'simpan',
  'x-ppdb': 'unduh',
  'pp-atur': 'gir',
  'pp-bukti': 'cetak',
  'pp-ubah': 'pensil',
  'pp-bayar': 'uang',
  'pp-jadi': 'topi',
};
