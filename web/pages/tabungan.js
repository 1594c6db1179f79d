// Student savings (tabungan): deposits and withdrawals per student with a printed
// proof, the student's savings book, and cancelling with a reason. Savings are money
// held for the students, kept apart from the school's cash.
import { esc, rp, tgl, num, terbilang } from '../lib/format.js';
import { api } from '../lib/api.js';
import { S, siswa, kelas, siswaUrut, hariIni, perVersi, bolehBatal } from '../lib/data.js';
import { ic, tombol } from '../lib/ikon.js';
import { segarkan } from '../lib/nav.js';
import { toast } from '../lib/pesan.js';
import { modal, tanyaAlasan, cetakModal } from '../lib/dialog.js';
import { kopBk, kotakTtd, kelasBk, barisDok } from '../lib/dokumen.js';
import { kpis } from '../lib/kpi.js';
import { daftarDisaring } from '../lib/daftar.js';
import { $, field, val, pilihKelas } from '../lib/form.js';
import { xlsx } from '../lib/xlsx.js';

function saldoTab(id) {
  const v = S && S.tabSaldo ? S.tabSaldo[id] : 0;
  return Number(v) || 0;
}

// Active students and everyone else who still has money saved, by class and name,
// with the lower-cased text the search looks in.
const penabung = perVersi(() => siswaUrut().filter((s) => s.status === 'aktif' || saldoTab(s.id) > 0)
  .map((s) => ({ s, teks: `${s.nama} ${s.nis}`.toLowerCase() })));

function saring(f) {
  const q = String(f.q || '').trim().toLowerCase();
  const tk = Number(f.kelas) || 0;
  const out = [];
  for (const x of penabung()) if ((!tk || x.s.kelasId === tk) && (!q || x.teks.includes(q))) out.push(x.s);
  return out;
}

function baris(s) {
  const v = saldoTab(s.id);
  return `<tr><td>${esc(s.nis)}</td><td>${esc(s.nama)}</td><td>${esc(kelas(s.kelasId))}</td><td class="num"><b>${rp(v)}</b></td>` +
    `<td class="nw">${tombol('tab-setor', 'Setor', `class="b s" data-id="${s.id}"`)} ` +
    `${tombol('tab-tarik', 'Tarik', `class="b s o" data-id="${s.id}"${v > 0 ? '' : ' disabled'}`)} ` +
    `${tombol('tab-buku', 'Buku', `class="b s o" data-id="${s.id}"`)}</td></tr>`;
}

// The filters: search text; class id, 0 for all.
const daftar = daftarDisaring({
  id: 'daftar-tab', awal: { q: '', kelas: 0 }, saring, cari: { 'tab-q': 'q' }, pilih: { 'tab-k': 'kelas' },
  tabel: {
    kunci: 'tab', kepala: '<th>NIS</th><th>Nama</th><th>Kelas</th><th class="num">Saldo</th><th></th>',
    baris, kosong: '<tr><td colspan="5" class="mute">Tidak ada siswa yang cocok.</td></tr>',
  },
});
const { f } = daftar;

export function view() {
  const hari = hariIni();
  const semua = penabung();
  const list = daftar.daftar();

  let total = 0;
  let nabung = 0;
  const perKelas = new Map();
  for (const { s } of semua) {
    const v = saldoTab(s.id);
    total += v;
    if (v > 0) nabung++;
    const k = perKelas.get(s.kelasId) || { n: 0, di: 0, jml: 0 };
    k.di++;
    if (v > 0) k.n++;
    k.jml += v;
    perKelas.set(s.kelasId, k);
  }
  const hariIniTx = (S.tabungan || []).filter((t) => t.tgl === hari);
  const jumlahSah = (jenis) => hariIniTx.filter((t) => !t.batal && t.jenis === jenis).reduce((a, t) => a + t.jumlah, 0);

  const rekap = (S.classes || []).map((c) => {
    const k = perKelas.get(c.id) || { n: 0, di: 0, jml: 0 };
    return `<tr><td>${esc(c.nama)}</td><td>${k.n} dari ${k.di}</td><td class="num">${rp(k.jml)}</td></tr>`;
  }).join('');

  const txRows = hariIniTx.slice().reverse().map((t) => {
    const s = siswa(t.studentId);
    const jml = `${t.jenis === 'setor' ? '+ ' : '− '}${rp(t.jumlah)}`;
    return `<tr><td>${esc(s ? s.nama : '-')}<div class="mute kecil">${esc(t.no)} · ${esc(t.userNama)}</div></td>` +
      `<td class="num">${t.batal ? `<span class="strike">${jml}</span>` : jml}</td>` +
      `<td class="nw">${t.batal ? '<span class="tag r">batal</span>' : bolehBatal(t) ? `<button class="b s r" data-act="tab-batal" data-id="${t.id}">Batalkan</button>` : ''}</td></tr>`;
  }).join('');

  return '<h1>Tabungan Siswa</h1><p class="sub">Uang tabungan adalah titipan siswa, dicatat terpisah dari kas sekolah</p>' +
    kpis([
      ['Total saldo tabungan', rp(total), 'celengan', 'nv'],
      ['Siswa menabung', String(nabung), 'siswa'],
      ['Setoran hari ini', rp(jumlahSah('setor')), 'unduh'],
      ['Penarikan hari ini', rp(jumlahSah('tarik')), 'unggah', 'bad'],
    ]) +
    `<div class="bar"><input id="tab-q" type="search" placeholder="Cari nama / NIS" value="${esc(f.q)}" aria-label="Cari siswa" autocomplete="off">` +
    pilihKelas('tab-k', f.kelas, 'Semua kelas', 'Kelas') +
    '<button class="b o" data-act="x-tab" data-sibuk="diam">Unduh Excel</button></div>' +
    daftar.html(list) +
    '<div class="grid g2">' +
    `<div class="card nanti"><h3>${ic('grafik')}Rekap per kelas</h3><div class="gulir-x"><table><thead><tr><th>Kelas</th><th>Penabung</th><th class="num">Total saldo</th></tr></thead>` +
    `<tbody>${rekap}</tbody></table></div></div>` +
    `<div class="card nanti"><h3>${ic('kuitansi')}Transaksi hari ini</h3>` +
    (txRows ? `<div class="gulir-x"><table><tbody>${txRows}</tbody></table></div>` : '<p class="mute">Belum ada transaksi hari ini.</p>') +
    '</div></div>';
}

export const { setelah, lupakan } = daftar;

function formTab(jenis, id) {
  const s = siswa(id);
  if (!s) throw new Error('Siswa tidak ditemukan');
  const setor = jenis === 'setor';
  const hari = hariIni();
  modal(setor ? 'Setor tabungan' : 'Tarik tabungan',
    `<p><b>${esc(s.nama)}</b> · ${esc(s.nis)} · kelas ${esc(kelas(s.kelasId))}</p>` +
    `<p>Saldo sekarang: <b>${rp(saldoTab(id))}</b></p><div class="grid g2">` +
    field('tb-tgl', 'Tanggal', hari, `type="date" max="${esc(hari)}"`) +
    field('tb-jml', setor ? 'Jumlah setoran (Rp)' : 'Jumlah penarikan (Rp)', '', 'class="am" inputmode="numeric" autocomplete="off"') +
    '</div>' + field('tb-ket', 'Keterangan (boleh kosong)', '', 'maxlength="80" autocomplete="off"'),
    `<button class="b t" data-act="tab-simpan" data-id="${s.id}" data-k="${jenis}">Simpan</button>`, { fokus: 'tb-jml' });
}

// The small printed proof of one savings transaction.
function buktiTab(t, saldo) {
  const s = siswa(t.studentId) || {};
  const setor = t.jenis === 'setor';
  return `<div class="${kelasBk()}">${kopBk(setor ? 'BUKTI SETORAN TABUNGAN' : 'BUKTI PENARIKAN TABUNGAN')}<table><tbody>` +
    barisDok('No. bukti', `<b>${esc(t.no)}</b>`) +
    barisDok('Tanggal', esc(tgl(t.tgl))) +
    barisDok('Siswa', `${esc(s.nama)} · NIS ${esc(s.nis)} · kelas ${esc(kelas(s.kelasId))}`) +
    barisDok(setor ? 'Setoran' : 'Penarikan', `<b>${rp(t.jumlah)}</b><br><i>${esc(terbilang(t.jumlah))}</i>`) +
    (t.ket ? barisDok('Keterangan', esc(t.ket)) : '') +
    barisDok('Saldo setelah transaksi', `<b>${rp(saldo)}</b>`) +
    '</tbody></table>' + kotakTtd([setor ? 'Penyetor' : 'Penerima', ''], ['Petugas', t.userNama]) + '</div>';
}

// The student's savings book of this school year: the opening balance is worked back
// from the current balance, so money saved in earlier years is carried in it.
function bukuTab(id) {
  const s = siswa(id);
  if (!s) throw new Error('Siswa tidak ditemukan');
  const tx = (S.tabungan || []).filter((t) => t.studentId === id && !t.batal);
  const arah = (t) => (t.jenis === 'setor' ? t.jumlah : -t.jumlah);
  let saldo = saldoTab(id) - tx.reduce((a, t) => a + arah(t), 0);
  let rows = `<tr><td colspan="5">Saldo awal tahun ajaran</td><td class="num">${rp(saldo)}</td></tr>`;
  for (const t of tx) {
    saldo += arah(t);
    rows += `<tr><td class="nw">${esc(tgl(t.tgl))}</td><td class="nw">${esc(t.no)}</td><td>${esc(t.ket)}</td>` +
      `<td class="num">${t.jenis === 'setor' ? rp(t.jumlah) : ''}</td><td class="num">${t.jenis === 'setor' ? '' : rp(t.jumlah)}</td>` +
      `<td class="num">${rp(saldo)}</td></tr>`;
  }
  rows += `<tr><td colspan="5"><b>Saldo akhir</b></td><td class="num"><b>${rp(saldo)}</b></td></tr>`;
  return `<div class="${kelasBk()}">${kopBk('BUKU TABUNGAN SISWA')}` +
    `<p><b>${esc(s.nama)}</b> · NIS ${esc(s.nis)} · kelas ${esc(kelas(s.kelasId))} · TA ${esc(S.settings ? S.settings.ta : '')}</p>` +
    '<table><tbody><tr><th>Tanggal</th><th>No. bukti</th><th>Keterangan</th><th class="num">Setor</th><th class="num">Tarik</th><th class="num">Saldo</th></tr>' +
    rows + '</tbody></table></div>';
}

export const aksi = {
  'tab-setor': (id) => formTab('setor', id),
  'tab-tarik': (id) => formTab('tarik', id),

  'tab-simpan': async (id, el) => {
    const jenis = el.dataset.k === 'tarik' ? 'tarik' : 'setor';
    const r = await api('tabungan', { studentId: id, jenis, tgl: val('tb-tgl'), jumlah: num(val('tb-jml')), ket: val('tb-ket') });
    await segarkan();
    toast('Tabungan tersimpan');
    cetakModal('Bukti tabungan', buktiTab(r.transaksi, r.saldo));
  },

  'tab-buku': (id) => cetakModal('Buku tabungan', bukuTab(id)),

  'tab-batal': async (id) => {
    const t = (S.tabungan || []).find((x) => x.id === id);
    if (!t) throw new Error('Transaksi tidak ditemukan');
    const ringkas = '<table class="ringkas"><tbody>' +
      `<tr><td>No.</td><td><b>${esc(t.no || '-')}</b></td></tr>` +
      `<tr><td>Jenis</td><td>${t.jenis === 'setor' ? 'Setoran' : 'Penarikan'}</td></tr>` +
      `<tr><td>Jumlah</td><td><b>${rp(t.jumlah)}</b></td></tr></tbody></table>` +
      '<p class="mute">Saldo tabungan siswa akan disesuaikan kembali.</p>';
    const alasan = await tanyaAlasan({ judul: 'Batalkan transaksi tabungan', ringkas });
    if (!alasan) return;
    await api('tabungan/void', { id, alasan });
    await segarkan();
    toast('Transaksi dibatalkan');
  },

  'x-tab': () => xlsx('tabungan-siswa', [['NIS', 'Nama', 'Kelas', 'Saldo'],
    ...daftar.terakhir().map((s) => [s.nis, s.nama, kelas(s.kelasId), saldoTab(s.id)])]),
};

export const ikon = {
  'tab-setor': 'tambah',
  'tab-tarik': 'unggah',
  'tab-buku': 'kartu',
  'tab-simpan': 'simpan',
  'tab-batal': 'silang',
  'x-tab': 'unduh',
};
