// Attendance (absensi): a daily sheet per class and one for the teachers, where only
// those absent are marked, the teacher list, and the monthly recap with its print and
// export.
import { esc, bandingkan, namaBulan } from '../lib/format.js';
import { api } from '../lib/api.js';
import { S, kelas, siswaDiKelas, hariIni, bulanIni, admin } from '../lib/data.js';
import { render, segarkan } from '../lib/nav.js';
import { toast } from '../lib/pesan.js';
import { modal, tutup, cetakModal } from '../lib/dialog.js';
import { kopBk, kelasBk } from '../lib/dokumen.js';
import { kpis } from '../lib/kpi.js';
import { pilihKe } from '../lib/daftar.js';
import { pilihKelas } from '../lib/form.js';
import { xlsx } from '../lib/xlsx.js';

const ST_ABSEN = [['H', 'Hadir'], ['S', 'Sakit'], ['I', 'Izin'], ['A', 'Alpa']];

// The active students of a class, by name.
function siswaKelas(k) {
  return siswaDiKelas(k).filter((s) => s.status === 'aktif').sort((a, b) => bandingkan(a.nama, b.nama));
}

function guruAktif() {
  return (S.guru || []).filter((g) => g.aktif);
}

function kelasAda(id) {
  return (S.classes || []).some((c) => c.id === id);
}

// The choices: tab, date, class of the sheet, month and class (or "guru") of the recap.
const f = { atab: '', at: '', ak: '', ab: '', ark: '' };
// Marks clicked on a sheet but not yet saved, so that a redraw (another device's change
// arriving with the automatic refresh) does not throw them away: {kunci, st}.
let draf = null;
let rekapTerakhir = null; // the recap last drawn: what printing and the export use

// The choices with their defaults filled in.
function filterAbsen() {
  const pertama = (S.classes || [])[0];
  const ak = kelasAda(Number(f.ak)) ? Number(f.ak) : (pertama ? pertama.id : 0);
  let ark = String(f.ark || '');
  if (ark !== 'guru' && !kelasAda(Number(ark))) ark = pertama ? String(pertama.id) : 'guru';
  return {
    tab: ['siswa', 'guru', 'rekap'].includes(f.atab) ? f.atab : 'siswa',
    at: f.at || hariIni(),
    ak,
    ab: f.ab || bulanIni(),
    ark,
  };
}

function drafAbsen(kunci) {
  return draf && draf.kunci === kunci ? draf.st : {};
}

function kunciAbsen(fa, guru) {
  return guru ? `g|${fa.at}` : `s|${fa.at}|${fa.ak}`;
}

function segAbsen(st) {
  return '<div class="seg" role="group">' + ST_ABSEN.map(([k, label]) =>
    `<button type="button" data-act="ab-set" data-k="${k}" data-sibuk="diam" title="${label}" aria-label="${label}"` +
    `${k === st ? ' class="on"' : ''}>${k}</button>`).join('') + '</div>';
}

function tagIsi(isi) {
  return isi ? '<span class="tag g">sudah diisi</span>' : '<span class="tag y">belum diisi</span>';
}

// Monthly recap of a class (k its id) or of the teachers (k "guru").
function rekapAbsen(bulan, k) {
  const guru = k === 'guru';
  const kid = Number(k);
  const hari = Object.keys(S.absensi || {}).filter((d) => d.startsWith(bulan + '-')).sort()
    .map((d) => S.absensi[d]).filter((h) => h && (guru ? h.guruIsi : (h.kelas || []).includes(kid)));
  const orang = guru ? guruAktif() : siswaKelas(kid);
  const baris = orang.map((o) => {
    const n = { S: 0, I: 0, A: 0 };
    for (const h of hari) {
      const v = ((guru ? h.g : h.s) || {})[String(o.id)];
      if (n[v] !== undefined) n[v]++;
    }
    const hadir = hari.length - n.S - n.I - n.A;
    return { nama: o.nama, hadir, s: n.S, i: n.I, a: n.A, persen: hari.length ? Math.round((hadir / hari.length) * 100) : 0 };
  });
  return { bulan, k, hari: hari.length, baris };
}

function tabSiswaAbsen(fa) {
  const hari = (S.absensi || {})[fa.at];
  const isi = !!(hari && (hari.kelas || []).includes(fa.ak));
  const status = { ...((hari && hari.s) || {}), ...drafAbsen(kunciAbsen(fa, false)) };
  const list = fa.ak ? siswaKelas(fa.ak) : [];
  const rows = list.map((s) =>
    `<tr data-id="${s.id}"><td>${esc(s.nis)}</td><td>${esc(s.nama)}</td><td>${segAbsen(status[String(s.id)] || 'H')}</td></tr>`).join('');
  return `<div class="bar"><label for="ab-tgl">Tanggal</label><input type="date" id="ab-tgl" value="${esc(fa.at)}" max="${esc(hariIni())}">` +
    `<label for="ab-k">Kelas</label>${pilihKelas('ab-k', fa.ak)} ${tagIsi(isi)}</div>` +
    '<div class="scroll"><table id="tb-absen"><thead><tr><th>NIS</th><th class="nm">Nama</th><th>Kehadiran</th></tr></thead><tbody>' +
    (rows || '<tr><td colspan="3" class="mute">Belum ada siswa aktif di kelas ini.</td></tr>') + '</tbody></table></div>' +
    `<div class="bar"><button class="b t" data-act="ab-simpan"${fa.ak ? '' : ' disabled'}>Simpan absensi ${esc(kelas(fa.ak))}</button>` +
    '<span class="mute">Semua siswa dianggap hadir. Ubah hanya yang tidak hadir.</span></div>';
}

function tabGuruAbsen(fa) {
  const adm = admin();
  const hari = (S.absensi || {})[fa.at];
  const status = { ...((hari && hari.g) || {}), ...drafAbsen(kunciAbsen(fa, true)) };
  const list = guruAktif();
  const rows = list.map((g) =>
    `<tr data-id="${g.id}"><td>${esc(g.nama)}</td><td>${esc(g.mapel)}</td><td>${segAbsen(status[String(g.id)] || 'H')}</td></tr>`).join('');
  let h = `<div class="bar"><label for="ab-tgl">Tanggal</label><input type="date" id="ab-tgl" value="${esc(fa.at)}" max="${esc(hariIni())}">` +
    tagIsi(!!(hari && hari.guruIsi)) + (adm ? ' <button class="b o s" data-act="ab-guru-atur">Kelola daftar guru</button>' : '') + '</div>';
  if (!list.length) {
    return h + '<p class="mute">Daftar guru masih kosong.' +
      (adm ? ' Klik "Kelola daftar guru" untuk mengisinya.' : ' Minta admin mengisinya.') + '</p>';
  }
  h += '<div class="scroll"><table id="tb-absen"><thead><tr><th>Nama</th><th>Mengajar</th><th>Kehadiran</th></tr></thead>' +
    `<tbody>${rows}</tbody></table></div>` +
    '<div class="bar"><button class="b t" data-act="ab-guru-simpan">Simpan absensi guru</button></div>';
  return h;
}

function persenTag(r, adaHari) {
  if (!adaHari) return '<span class="tag n">-</span>';
  const w = r.persen >= 90 ? 'g' : r.persen >= 75 ? 'y' : 'r';
  return `<span class="tag ${w}">${r.persen}%</span>`;
}

function tabRekapAbsen(fa) {
  const r = rekapAbsen(fa.ab, fa.ark);
  rekapTerakhir = r;
  const opsi = (S.classes || []).map((c) => `<option value="${c.id}"${String(c.id) === fa.ark ? ' selected' : ''}>${esc(c.nama)}</option>`).join('') +
    `<option value="guru"${fa.ark === 'guru' ? ' selected' : ''}>Guru</option>`;
  const kosong = (n) => (n ? String(n) : '');
  const rows = r.baris.map((b) =>
    `<tr><td>${esc(b.nama)}</td><td class="num">${b.hadir}</td><td class="num">${kosong(b.s)}</td><td class="num">${kosong(b.i)}</td>` +
    `<td class="num${b.a > 0 ? ' red' : ''}">${kosong(b.a)}</td><td>${persenTag(b, r.hari > 0)}</td></tr>`).join('');
  return `<div class="bar"><label for="ab-bln">Bulan</label><input type="month" id="ab-bln" value="${esc(fa.ab)}">` +
    `<select id="ab-rk" aria-label="Kelas atau guru">${opsi}</select>` +
    '<button class="b o" data-act="ab-cetak">Cetak rekap</button><button class="b o" data-act="x-absen" data-sibuk="diam">Unduh Excel</button></div>' +
    `<p>${esc(namaBulan(fa.ab))} · absensi diisi ${r.hari} hari</p>` +
    '<div class="scroll"><table><thead><tr><th>Nama</th><th class="num">Hadir</th><th class="num">Sakit</th><th class="num">Izin</th>' +
    '<th class="num">Alpa</th><th>Kehadiran</th></tr></thead><tbody>' +
    (rows || '<tr><td colspan="6" class="mute">Belum ada data.</td></tr>') + '</tbody></table></div>';
}

export function view() {
  const fa = filterAbsen();
  const hari = (S.absensi || {})[hariIni()];
  const nKelas = (S.classes || []).length;
  const nIsi = hari ? (hari.kelas || []).length : 0;
  const kode = hari ? Object.values(hari.s || {}) : [];
  const guruHari = hari && hari.guruIsi ? `${Object.keys(hari.g || {}).length} tidak hadir` : 'belum diisi';
  const tab = (k, label) => `<button class="${fa.tab === k ? 'on' : ''}" data-act="ab-tab" data-k="${k}" data-sibuk="diam">${label}</button>`;
  const isi = fa.tab === 'guru' ? tabGuruAbsen(fa) : fa.tab === 'rekap' ? tabRekapAbsen(fa) : tabSiswaAbsen(fa);
  return '<h1>Absensi</h1><p class="sub">Kehadiran siswa per kelas dan kehadiran guru</p>' + kpis([
      ['Kelas terisi hari ini', `${nIsi} dari ${nKelas}`, 'ceklis', 'nv'],
      ['Sakit / izin hari ini', String(kode.filter((v) => v === 'S' || v === 'I').length), 'kalender'],
      ['Alpa hari ini', String(kode.filter((v) => v === 'A').length), 'lonceng', 'bad'],
      ['Absensi guru hari ini', guruHari, 'topi'],
    ]) +
    `<div class="tabs">${tab('siswa', 'Absensi siswa')}${tab('guru', 'Absensi guru')}${tab('rekap', 'Rekap bulanan')}</div>` + isi;
}

// A new date or class forgets unsaved marks; every choice redraws the page (its
// figures, tabs and sheet all follow it).
export function setelah() {
  const pilih = (id, k) => pilihKe(id, (v) => {
    if (id === 'ab-tgl' || id === 'ab-k') draf = null;
    f[k] = v;
    render();
  });
  pilih('ab-tgl', 'at');
  pilih('ab-k', 'ak');
  pilih('ab-bln', 'ab');
  pilih('ab-rk', 'ark');
}

export function lupakan() {
  for (const k of Object.keys(f)) f[k] = '';
  draf = null;
}

function pilihTab(_, el) {
  f.atab = el.dataset.k;
  draf = null;
  render();
}

function tandai(_, el) {
  for (const b of el.parentElement.querySelectorAll('button')) b.classList.toggle('on', b === el);
  const tr = el.closest('tr[data-id]');
  const fa = filterAbsen();
  const kunci = kunciAbsen(fa, fa.tab === 'guru');
  if (!draf || draf.kunci !== kunci) draf = { kunci, st: {} };
  if (tr) draf.st[tr.dataset.id] = el.dataset.k;
}

// Reads the sheet: only the people marked S, I or A are sent; everyone else was present.
function bacaSeg(idTabel) {
  const status = {};
  for (const tr of document.querySelectorAll(`#${idTabel} tbody tr[data-id]`)) {
    const on = tr.querySelector('.seg button.on');
    const k = on ? on.dataset.k : 'H';
    if (k === 'S' || k === 'I' || k === 'A') status[tr.dataset.id] = k;
  }
  return status;
}

async function simpanSiswa() {
  const fa = filterAbsen();
  const r = await api('absensi', { tgl: fa.at, kelasId: fa.ak, status: bacaSeg('tb-absen') });
  draf = null;
  await segarkan();
  toast(`Absensi ${kelas(fa.ak)} tersimpan: ${r.tidakHadir} tidak hadir`);
}

async function simpanGuru() {
  const fa = filterAbsen();
  const r = await api('absensi/guru', { tgl: fa.at, status: bacaSeg('tb-absen') });
  draf = null;
  await segarkan();
  toast(`Absensi guru tersimpan: ${r.tidakHadir} tidak hadir`);
}

function barisGuru(g) {
  return `<tr data-id="${Number(g.id) || 0}"><td><input class="g-nama" placeholder="Nama guru" value="${esc(g.nama)}" aria-label="Nama guru"></td>` +
    `<td><input class="g-mapel" placeholder="Mengajar / jabatan" value="${esc(g.mapel)}" aria-label="Mengajar / jabatan"></td>` +
    `<td><label class="cek"><input type="checkbox" class="g-aktif"${g.aktif === false ? '' : ' checked'}> aktif</label></td></tr>`;
}

function aturGuru() {
  modal('Daftar guru',
    '<p class="mute">Guru yang tidak lagi mengajar cukup dihilangkan centang aktifnya, supaya rekap lamanya tetap ada.</p>' +
    `<div class="gulir-x"><table id="tb-guru"><tbody>${(S.guru || []).map(barisGuru).join('')}${barisGuru({ id: 0, nama: '', mapel: '' })}</tbody></table></div>` +
    '<div class="bar"><button class="b o s" data-act="ab-guru-baris" data-sibuk="diam">Tambah baris</button></div>',
    '<button class="b t" data-act="ab-guru-ok">Simpan</button>');
}

function barisGuruBaru() {
  const tb = document.querySelector('#tb-guru tbody');
  tb.insertAdjacentHTML('beforeend', barisGuru({ id: 0, nama: '', mapel: '' }));
  tb.lastElementChild.querySelector('input').focus();
}

async function simpanDaftarGuru() {
  const guru = [...document.querySelectorAll('#tb-guru tbody tr')].map((tr) => ({
    id: Number(tr.dataset.id) || 0,
    nama: tr.querySelector('.g-nama').value,
    mapel: tr.querySelector('.g-mapel').value,
    aktif: tr.querySelector('.g-aktif').checked,
  }));
  await api('guru', { guru });
  tutup();
  await segarkan();
  toast('Daftar guru disimpan');
}

function judulRekap(r) {
  const bln = namaBulan(r.bulan).toUpperCase();
  return r.k === 'guru' ? `REKAP ABSENSI GURU · ${bln}` : `REKAP ABSENSI KELAS ${kelas(Number(r.k))} · ${bln}`;
}

function cetakRekap() {
  const r = rekapTerakhir;
  if (!r) return;
  const rows = r.baris.map((b, i) =>
    `<tr><td class="num">${i + 1}</td><td>${esc(b.nama)}</td><td class="num">${b.hadir}</td><td class="num">${b.s}</td>` +
    `<td class="num">${b.i}</td><td class="num">${b.a}</td><td class="num">${b.persen}</td></tr>`).join('');
  cetakModal('Rekap absensi', `<div class="${kelasBk()}">${kopBk(judulRekap(r))}<p>Absensi diisi ${r.hari} hari.</p>` +
    '<table><tbody><tr><th class="num">No</th><th>Nama</th><th class="num">Hadir</th><th class="num">Sakit</th><th class="num">Izin</th>' +
    `<th class="num">Alpa</th><th class="num">%</th></tr>${rows}</tbody></table></div>`);
}

function eksporRekap() {
  const r = rekapTerakhir;
  if (!r) return;
  return xlsx('rekap-absensi-' + r.bulan, [['Nama', 'Hadir', 'Sakit', 'Izin', 'Alpa', 'Kehadiran %'],
    ...r.baris.map((b) => [b.nama, b.hadir, b.s, b.i, b.a, b.persen])]);
}

export const aksi = {
  'ab-tab': pilihTab,
  'ab-set': tandai,
  'ab-simpan': simpanSiswa,
  'ab-guru-simpan': simpanGuru,
  'ab-guru-atur': aturGuru,
  'ab-guru-baris': barisGuruBaru,
  'ab-guru-ok': simpanDaftarGuru,
  'ab-cetak': cetakRekap,
  'x-absen': eksporRekap,
};

export const ikon = {
  'ab-guru-baris': 'tambah',
  'ab-simpan': 'simpan',
  'ab-guru-simpan': 'simpan',
  'ab-guru-ok': 'simpan',
  'x-absen': 'unduh',
  'ab-guru-atur': 'gir',
  'ab-cetak': 'cetak',
};
