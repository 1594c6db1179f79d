// The students page (siswa): the list with its search and filters, the student form,
// deleting, the list export and the import from a spreadsheet with its template. The
// fee card of a student (action kartu) is shared with the arrears list.
import { esc, rp, grup, num } from '../lib/format.js';
import { api } from '../lib/api.js';
import { S, siswa, kelas, bulanTA, siswaUrut, perVersi, admin } from '../lib/data.js';
import { akun } from '../lib/akun.js';
import { tombol } from '../lib/ikon.js';
import { segarkan } from '../lib/nav.js';
import { toast, galat } from '../lib/pesan.js';
import { dlg, modal, tutup, tanyaYa } from '../lib/dialog.js';
import { tabelDaftar, daftarDisaring, cariMenyempit } from '../lib/daftar.js';
import { $, field, val } from '../lib/form.js';
import { xlsx, bacaBaris } from '../lib/xlsx.js';
import { aksi as aksiKartu, ikon as ikonKartu } from '../lib/kartu.js';
import { riwayatSiswa as riwayatPengingat } from '../lib/antrian.js';

const STATUS_SISWA = ['aktif', 'keluar', 'lulus'];

// Column titles a sheet may use, normalised to the letters a to z, per import field.
const JUDUL_IMPOR = {
  nis: ['nis', 'nisn', 'noinduk'],
  nama: ['nama', 'namasiswa'],
  kelas: ['kelas'],
  wali: ['wali', 'namawali', 'orangtua'],
  wa: ['wa', 'whatsapp', 'nowa', 'hp', 'nohp', 'telepon'],
  potongan: ['potongan'],
  lama: ['tunggakanlama', 'tunggakan'],
};

let impor = []; // the rows read from the chosen file, until they are sent

// ---------------------------------------------------------------- the list

// The lower-cased text the search looks in, per student: made once per snapshot, while
// the page is idle (or at the first key if that comes sooner).
const teksCari = perVersi(() => new Map((S.students || []).map((st) => [st, `${st.nama}${st.nis}${st.wali}`.toLowerCase()])));

const menyempit = cariMenyempit();

function saringSiswa(f) {
  const kls = Number(f.kelas) || 0;
  const q = String(f.q || '').toLowerCase().trim();
  const teks = q ? teksCari() : null;
  const semua = siswaUrut();
  return menyempit(semua, `${kls} ${f.status}`, q, (i) => (!f.status || semua[i].status === f.status) && (!kls || semua[i].kelasId === kls),
    (i) => teks.get(semua[i]).includes(q));
}

function barisSiswa(st) {
  const a = akun(st);
  const pot = st.potongan > 0 ? ` <span class="tag y" title="${esc(st.ketPotongan)}">potongan</span>` : '';
  return `<tr><td>${esc(st.nis)}</td><td><b>${esc(st.nama)}</b>${pot}</td><td>${esc(kelas(st.kelasId))}</td>` +
    `<td>${esc(st.wali)}</td><td>${esc(st.wa)}</td><td class="num">${rp(a.tarif)}</td>` +
    `<td class="num${a.total > 0 ? ' red' : ''}">${rp(a.total)}</td>` +
    `<td><span class="tag ${st.status === 'aktif' ? 'g' : 'n'}">${esc(st.status)}</span></td>` +
    `<td class="nw">${tombol('siswa-form', 'Ubah', `class="b s o" data-id="${Number(st.id)}"`)} ` +
    `${tombol('kartu', 'Kartu', `class="b s o" data-id="${Number(st.id)}"`)} ` +
    `${tombol('pengingat-riwayat', 'Pengingat', `class="b s o" data-id="${Number(st.id)}" data-sibuk="diam"`)}</td></tr>`;
}

function isiDaftar(list) {
  if (!list.length) return '<div class="card mute">Belum ada siswa. Tambah satu per satu atau impor dari Excel.</div>';
  return tabelDaftar('siswa', list, {
    kepala: '<th>NIS</th><th class="nm">Nama</th><th>Kelas</th><th>Wali</th><th>WhatsApp</th><th class="num">SPP/bulan</th>' +
      '<th class="num">Tunggakan</th><th>Status</th><th></th>',
    baris: barisSiswa,
  });
}

function jumlahTeks(list) {
  return `${list.length} siswa ditampilkan dari ${(S.students || []).length}`;
}

// The filters: search text, class id ('' for all), status ('aktif' until chosen; '' for all).
const daftar = daftarDisaring({
  id: 'daftar-siswa', awal: { q: '', kelas: '', status: 'aktif' }, saring: saringSiswa, isi: isiDaftar,
  idRingkas: 's-jumlah', ringkas: jumlahTeks, cari: { 's-cari': 'q' }, pilih: { 's-kelas': 'kelas', 's-status': 'status' },
  siapkan: teksCari,
});
const { f } = daftar;

export function view() {
  const list = daftar.daftar();
  const opsiKelas = '<option value="">Semua kelas</option>' + (S.classes || []).map((c) =>
    `<option value="${c.id}"${Number(f.kelas) === c.id ? ' selected' : ''}>${esc(c.nama)}</option>`).join('');
  const opsiStatus = [['aktif', 'Aktif'], ['keluar', 'Keluar'], ['lulus', 'Lulus'], ['', 'Semua status']].map(([v, l]) =>
    `<option value="${v}"${v === f.status ? ' selected' : ''}>${l}</option>`).join('');
  return `<h1>Data Siswa</h1><p class="sub" id="s-jumlah">${jumlahTeks(list)}</p>` +
    `<div class="bar"><input id="s-cari" placeholder="Cari nama / NIS / wali" value="${esc(f.q)}" autocomplete="off" aria-label="Cari siswa">` +
    `<select id="s-kelas" aria-label="Kelas">${opsiKelas}</select><select id="s-status" aria-label="Status">${opsiStatus}</select>` +
    '<button class="b" data-act="siswa-form" data-id="0">+ Tambah siswa</button>' +
    (admin() ? '<button class="b o" data-act="impor">Impor dari Excel</button>' : '') +
    '<button class="b o" data-act="x-siswa">Unduh Excel</button></div>' +
    daftar.html(list);
}

export const { setelah } = daftar;

export function lupakan() {
  daftar.lupakan();
  impor = [];
}

// ---------------------------------------------------------------- the form

function formSiswa(id) {
  if (!(S.classes || []).length) {
    toast('Tambahkan kelas dulu di menu Pengaturan', true);
    return;
  }
  const st = id ? siswa(id) : null;
  if (id && !st) throw new Error('Siswa tidak ditemukan');
  const s = st || { nis: '', nama: '', kelasId: 0, status: 'aktif', wali: '', wa: '', mulai: 1, tunggakanLama: 0, potongan: 0, ketPotongan: '', catatan: '', override: {} };
  const pilih = (idk, label, opsi) => `<div class="f"><label for="${idk}">${esc(label)}</label><select id="${idk}">${opsi}</select></div>`;
  const kelasOpsi = (S.classes || []).map((c) =>
    `<option value="${c.id}"${c.id === s.kelasId ? ' selected' : ''}>${esc(c.nama)} (${rp(c.spp)})</option>`).join('');
  const statusOpsi = STATUS_SISWA.map((x) => `<option${x === s.status ? ' selected' : ''}>${x}</option>`).join('');
  let bulanOpsi = '';
  for (let m = 1; m <= 12; m++) bulanOpsi += `<option value="${m}"${m === (Number(s.mulai) || 1) ? ' selected' : ''}>${esc(bulanTA(m))}</option>`;
  const jumlah = (n) => (n ? grup(n) : '');
  const ov = s.override || {};
  const fees = S.fees || [];
  const isi = '<div class="grid g2">' +
    field('sf-nis', 'NIS', s.nis, 'autocomplete="off"') +
    field('sf-nama', 'Nama siswa', s.nama, 'autocomplete="off"') +
    pilih('sf-kelas', 'Kelas', kelasOpsi) +
    pilih('sf-status', 'Status', statusOpsi) +
    field('sf-wali', 'Nama wali', s.wali, 'autocomplete="off"') +
    field('sf-wa', 'No. WhatsApp wali', s.wa, 'inputmode="tel" autocomplete="off"') +
    pilih('sf-mulai', 'Mulai ditagih SPP bulan', bulanOpsi) +
    field('sf-lama', 'Tunggakan tahun lalu (Rp)', jumlah(s.tunggakanLama), 'class="am" inputmode="numeric" autocomplete="off"') +
    field('sf-pot', 'Potongan SPP per bulan (Rp)', jumlah(s.potongan), 'class="am" inputmode="numeric" autocomplete="off"') +
    field('sf-ketpot', 'Keterangan potongan', s.ketPotongan, 'autocomplete="off"') + '</div>' +
    field('sf-catatan', 'Catatan', s.catatan, 'autocomplete="off"') +
    (fees.length
      ? '<h3>Tagihan khusus siswa ini</h3><p class="mute">Kosongkan untuk mengikuti tarif umum. Isi 0 untuk membebaskan.</p><div class="grid g2">' +
        fees.map((fe) => {
          const v = ov[String(fe.id)];
          return field('sf-ov-' + fe.id, `${fe.nama} (umum ${rp(fe.tarif)})`, v === undefined || v === null ? '' : String(v), `class="sf-ov" data-fee="${fe.id}" inputmode="numeric" autocomplete="off"`);
        }).join('') + '</div>'
      : '');
  const tombolForm = (st && admin() ? `<button class="b r" data-act="siswa-hapus" data-id="${Number(st.id)}">Hapus</button>` : '') +
    `<button class="b t" data-act="siswa-simpan" data-id="${st ? Number(st.id) : 0}">Simpan</button>`;
  modal(st ? 'Ubah siswa' : 'Tambah siswa', isi, tombolForm, { fokus: st ? 'sf-nama' : 'sf-nis' });
}

async function simpanSiswa(id) {
  const override = {};
  for (const el of dlg.querySelectorAll('.sf-ov')) if (el.value.trim() !== '') override[el.dataset.fee] = num(el.value);
  await api('student', {
    id: id || 0, nis: val('sf-nis'), nama: val('sf-nama'), kelasId: Number($('sf-kelas').value),
    status: $('sf-status').value, wali: val('sf-wali'), wa: val('sf-wa'), mulai: Number($('sf-mulai').value),
    tunggakanLama: num(val('sf-lama')), potongan: num(val('sf-pot')), ketPotongan: val('sf-ketpot'),
    catatan: val('sf-catatan'), override,
  });
  tutup();
  await segarkan();
  toast(id ? 'Siswa diperbarui' : 'Siswa ditambahkan');
}

async function hapusSiswa(id) {
  const st = siswa(id);
  if (!st) throw new Error('Siswa tidak ditemukan');
  const ya = await tanyaYa({
    judul: 'Hapus siswa',
    tombol: 'Hapus',
    isi: `<p>Siswa <b>${esc(st.nama)}</b> (NIS ${esc(st.nis || '-')}) akan dihapus dari data.</p>` +
      '<p class="mute">Siswa yang sudah pernah membayar tidak bisa dihapus — ubah statusnya menjadi "keluar" supaya riwayat pembayarannya tetap utuh.</p>',
  });
  if (!ya) return;
  await api('student/delete', { id });
  tutup();
  await segarkan();
  toast('Siswa dihapus');
}

// ---------------------------------------------------------------- export and import

function ekspor() {
  const rows = [['NIS', 'Nama', 'Kelas', 'Wali', 'WA', 'Status', 'SPP/bulan', 'Potongan', 'Tunggakan Lama', 'Total Tunggakan']];
  for (const st of S.students || []) {
    const a = akun(st);
    rows.push([st.nis, st.nama, kelas(st.kelasId), st.wali, st.wa, st.status, a.tarif, st.potongan || 0, st.tunggakanLama || 0, a.total]);
  }
  return xlsx('data-siswa', rows);
}

function templat() {
  const c = (S.classes || [])[0];
  return xlsx('contoh-impor-siswa', [
    ['NIS', 'Nama', 'Kelas', 'Wali', 'WA', 'Potongan', 'Tunggakan Lama'],
    ['26001', 'Ahmad Contoh', c ? c.nama : '1A', 'Bpk. Contoh', '081200001111', 0, 0],
  ]);
}

// The import rows of a spreadsheet file: first sheet, titles in the first row.
async function bacaImpor(buf) {
  const baris = await bacaBaris(buf);
  if (!baris.length) return [];
  const judul = baris[0].map((j) => String(j).toLowerCase().replace(/[^a-z]/g, ''));
  const kolom = {};
  for (const [k, nama] of Object.entries(JUDUL_IMPOR)) kolom[k] = judul.findIndex((j) => nama.includes(j));
  const teks = (r, k) => (kolom[k] < 0 ? '' : String(r[kolom[k]] === undefined || r[kolom[k]] === null ? '' : r[kolom[k]]).trim());
  return baris.slice(1).map((r) => ({
    nis: teks(r, 'nis'), nama: teks(r, 'nama'), kelas: teks(r, 'kelas'), wali: teks(r, 'wali'), wa: teks(r, 'wa'),
    potongan: num(teks(r, 'potongan')), lama: num(teks(r, 'lama')), baris: r.baris,
  })).filter((r) => r.nis || r.nama);
}

// A class name as the import matches it on the server: letter case, surrounding spaces
// and a leading word "Kelas" do not count.
function kunciKelas(nama) {
  return String(nama || '').trim().toLowerCase().replace(/^kelas\s+/, '').trim();
}

// The rows whose class the school does not have.
function kelasTakDikenal(rows) {
  const ada = new Set((S.classes || []).map((c) => kunciKelas(c.nama)));
  return rows.filter((r) => !ada.has(kunciKelas(r.kelas)));
}

function bukaImpor() {
  impor = [];
  modal('Impor siswa dari Excel',
    '<p>Siapkan file Excel dengan judul kolom di baris pertama: <b>NIS, Nama, Kelas, Wali, WA, Potongan, Tunggakan Lama</b>. ' +
    'Nama kelas harus sama dengan yang ada di Pengaturan. NIS yang sudah ada akan diperbarui.</p>' +
    '<div class="bar"><button class="b o" data-act="templat">Unduh contoh file</button></div>' +
    '<div class="f"><input type="file" id="impor-file" accept=".xlsx,.xls,.csv" aria-label="File Excel"></div>' +
    '<div id="impor-pratinjau"></div>',
    '<button class="b t" data-act="impor-kirim" id="impor-kirim" disabled>Impor</button>');
  $('impor-file').addEventListener('change', async (e) => {
    const file = e.target.files && e.target.files[0];
    if (!file) return;
    try {
      impor = await bacaImpor(await file.arrayBuffer());
    } catch (err) {
      impor = [];
      $('impor-pratinjau').innerHTML = '';
      $('impor-kirim').disabled = true;
      galat('File tidak bisa dibaca: ' + (err && err.message ? err.message : String(err)));
      return;
    }
    const salah = kelasTakDikenal(impor);
    const tabel = (rows) => rows.map((r) =>
      `<tr${salah.includes(r) ? ' class="impor-salah"' : ''}><td class="mute">${esc(r.baris)}</td><td>${esc(r.nis)}</td><td>${esc(r.nama)}</td><td>${esc(r.kelas)}</td><td>${esc(r.wali)}</td><td>${esc(r.wa)}</td></tr>`).join('');
    // The rows with a class the school does not have are shown before anything is sent.
    const peringatan = salah.length
      ? `<div class="pita merah" id="impor-kelas"><span><b>${salah.length} baris memakai kelas yang belum ada di Pengaturan</b> ` +
        `(tambahkan kelasnya dulu, atau perbaiki filenya): ${salah.slice(0, 20).map((r) => `baris ${esc(r.baris)} (${esc(r.kelas || 'kosong')})`).join(', ')}` +
        `${salah.length > 20 ? `, dan ${salah.length - 20} baris lain` : ''}.</span></div>` +
        // the rows past the five shown above, so none stands twice
        (salah.some((r) => impor.indexOf(r) >= 5)
          ? `<div class="gulir-x"><table class="ringkas"><tbody>${tabel(salah.filter((r) => impor.indexOf(r) >= 5).slice(0, 20))}</tbody></table></div>`
          : '')
      : '';
    $('impor-pratinjau').innerHTML = `<p><b>${impor.length} baris terbaca.</b> Contoh 5 pertama:</p>` +
      `<div class="gulir-x"><table class="ringkas"><tbody>${tabel(impor.slice(0, 5))}</tbody></table></div>` + peringatan;
    $('impor-kirim').disabled = !impor.length || salah.length > 0;
  });
}

async function kirimImpor() {
  const rows = impor;
  if (!rows.length) return;
  const r = await api('students/import', { rows });
  impor = [];
  tutup();
  await segarkan();
  toast(`Impor selesai: ${r.baru} baru, ${r.diperbarui} diperbarui`);
}

export const aksi = {
  ...aksiKartu,
  'pengingat-riwayat': riwayatPengingat,
  'siswa-form': (id) => formSiswa(id || 0),
  'siswa-simpan': simpanSiswa,
  'siswa-hapus': hapusSiswa,
  'x-siswa': ekspor,
  templat,
  impor: bukaImpor,
  'impor-kirim': kirimImpor,
};

export const ikon = {
  ...ikonKartu,
  'pengingat-riwayat': 'lonceng',
  'siswa-form': 'pensil',
  'siswa-simpan': 'simpan',
  'x-siswa': 'unduh',
  templat: 'unduh',
  impor: 'unggah',
  'impor-kirim': 'unggah',
};
