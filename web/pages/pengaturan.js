// The settings page (pengaturan, administrators only): the school's data, the look
// (logo, school photo, paper, theme), classes with their SPP and other fee types,
// users, the addresses for other devices, backup download and restore, closing the
// school year and the audit log. The Drive backup card fills the slot gdBox.
import { esc, rp, grup, num, namaBulan, waktuID } from '../lib/format.js';
import { api } from '../lib/api.js';
import { S, IDX, kelas, siswaDiKelas, admin, bulanIni, bulanTA, pastikanKuitansi } from '../lib/data.js';
import { tujuanBawaan, tandaNaik } from '../lib/naikkelas.js';
import { TEMA, TAMPIL, gbr } from '../lib/tampilan.js';
import { ic, hias } from '../lib/ikon.js';
import { halaman, render, segarkan, muatData, lupakanSemua, mulaiUlang } from '../lib/nav.js';
import { toast, fail } from '../lib/pesan.js';
import { dlg, modal, tutup, tanyaYa } from '../lib/dialog.js';
import { KERTAS } from '../lib/cetak.js';
import { badanDaftar, isiBagian } from '../lib/daftar.js';
import { $, field, val } from '../lib/form.js';

// Unsaved changes on the page: the bar says so, and leaving asks first.
let setKotor = false;
let gambar = {}; // pictures chosen and not saved yet: data URL, or '-' to remove
let gambarJenis = ''; // the picture being chosen: 'logo' or 'foto'
let audit = { bulan: '', list: null }; // the audit month shown, once asked for

function tandaiSetKotor() {
  if (setKotor) return;
  setKotor = true;
  const bar = $('bilah-simpan');
  if (bar) {
    bar.classList.add('kotor');
    bar.querySelector('.ket').textContent = 'Ada perubahan yang belum disimpan.';
  }
}

function pratinjau(k) {
  const g = gambar[k];
  if (g === '-') return '<span class="mute">Akan dihapus saat disimpan</span>';
  if (g) return `<img src="${esc(g)}" alt="">`;
  const ada = k === 'logo' ? TAMPIL.adaLogo : TAMPIL.adaFoto;
  if (ada) return `<img src="${esc(gbr(k))}" alt="">`;
  return `<span class="mute">${k === 'logo' ? 'Belum ada logo' : 'Memakai gambar bawaan'}</span>`;
}

function rowKelas(c) {
  return `<tr data-id="${Number(c.id) || 0}"><td><input class="k-nama" value="${esc(c.nama)}" aria-label="Nama kelas"></td>` +
    `<td><input class="am k-spp" inputmode="numeric" value="${c.spp ? grup(c.spp) : ''}" aria-label="SPP per bulan"></td>` +
    '<td><button class="b s r" data-act="del-row">hapus</button></td></tr>';
}

// The month of the school year from which a fee type is owed; before it the fee can
// be paid but counts as no arrears.
function opsiJatuhTempo(v) {
  let h = `<option value="0"${v ? '' : ' selected'}>Sejak awal tahun</option>`;
  for (let m = 1; m <= 12; m++) h += `<option value="${m}"${v === m ? ' selected' : ''}>Mulai ${esc(bulanTA(m, true))}</option>`;
  return h;
}

function rowFee(f) {
  const kls = (S.classes || []).map((c) =>
    `<label class="cek"><input type="checkbox" value="${c.id}"${(f.kelas || []).includes(c.id) ? ' checked' : ''}> ${esc(c.nama)}</label>`).join('');
  return `<tr data-id="${Number(f.id) || 0}"><td><input class="f-nama" value="${esc(f.nama)}" aria-label="Nama"></td>` +
    `<td><input class="am f-tarif" inputmode="numeric" value="${f.tarif ? grup(f.tarif) : ''}" aria-label="Tarif"></td>` +
    `<td class="f-kelas">${kls || '<span class="mute">-</span>'}</td>` +
    `<td><select class="f-jt" aria-label="Jatuh tempo">${opsiJatuhTempo(Number(f.jatuhTempo) || 0)}</select></td>` +
    '<td><button class="b s r" data-act="del-row">hapus</button></td></tr>';
}

// The three texts of the reminder steps and the pause between two reminders.
function kartuPengingat(p) {
  const teks = Array.isArray(p.teks) ? p.teks : [];
  const judul = ['Tahap 1: pemberitahuan', 'Tahap 2: lebih tegas', 'Tahap 3: undangan ke kantor sekolah'];
  return `<div class="card nanti"><h3>${ic('lonceng')}Pengingat tunggakan</h3>` +
    '<p class="mute">Kata dalam kurung kurawal diganti otomatis: {nama}, {kelas}, {wali}, {rincian} (daftar tunggakan), {total}, {sekolah}, {bendahara}, {rekening}.</p>' +
    '<div class="grid g3">' + judul.map((j, i) =>
      `<div class="f"><label for="p-peng-${i}">${j}</label><textarea id="p-peng-${i}" rows="10" maxlength="2000">${esc(teks[i] || '')}</textarea></div>`).join('') +
    '</div><div class="grid g3">' +
    field('p-jeda', 'Jeda antar pengingat (hari)', String(Number(p.jedaHari) || 7), 'inputmode="numeric" maxlength="2"') + '</div></div>';
}

// The audit entries, newest first; a month holds hundreds, built as the box scrolls.
function auditTabel(list) {
  if (!list || !list.length) return '<p class="mute">Belum ada catatan untuk bulan ini.</p>';
  return '<table class="audit">' + badanDaftar('audit', list, (a) =>
    `<tr><td class="mute nw">${esc(a.waktu)}</td><td>${esc(a.oleh)}</td><td>${esc(a.aksi)}</td></tr>`, '', { semua: true }) + '</table>';
}

function kartuPengguna() {
  const rows = (S.users || []).map((u) =>
    `<tr><td>${esc(u.nama)}</td><td>${esc(u.username)}</td><td>${esc(u.role)}</td>` +
    `<td>${u.aktif ? '<span class="tag g">aktif</span>' : '<span class="tag n">nonaktif</span>'}</td>` +
    `<td><button class="b s o" data-act="user-form" data-id="${u.id}">Ubah</button></td></tr>`).join('');
  return `<div class="card nanti" id="kartu-pengguna"><h3>${ic('siswa')}Pengguna</h3><div class="gulir-x"><table class="kartu-hp">` +
    `<thead><tr><th>Nama</th><th>Nama pengguna</th><th>Peran</th><th>Status</th><th></th></tr></thead><tbody>${rows}</tbody></table></div>` +
    '<div class="bar"><button class="b o" data-act="user-form" data-id="0">+ Pengguna</button></div></div>';
}

export function view() {
  if (!admin()) throw new Error('halaman ini hanya untuk admin');
  const st = S.settings || {};
  const tema = TEMA.some((t) => t[0] === st.tema) ? st.tema : 'biru';
  const kertas = KERTAS[st.kertas] ? st.kertas : 'a4';
  const daftarKertas = Object.entries(KERTAS).map(([k, v]) =>
    `<option value="${k}"${k === kertas ? ' selected' : ''}>${esc(v.label)}</option>`).join('');
  const pilihTema = TEMA.map(([k, label, nv, tl]) =>
    `<label class="tema-o"><input type="radio" name="tema" value="${k}"${k === tema ? ' checked' : ''}>` +
    `<span class="tema-p" style="background:linear-gradient(135deg,${nv},${tl})"></span>${esc(label)}</label>`).join('');
  const gambar = (k, judul, tombol, ket) => `<div><label>${judul}</label><div class="pratinjau" id="pv-${k}">${pratinjau(k)}</div>` +
    `<div class="bar"><button class="b s o" data-act="pilih-gbr" data-k="${k}">${ic('unggah')}${tombol}</button>` +
    `<button class="b s r" data-act="hapus-gbr" data-k="${k}">hapus</button></div><p class="mute kecil">${ket}</p></div>`;

  return '<h1>Pengaturan</h1><p class="sub">Hanya admin yang bisa membuka halaman ini.</p>' +
    '<div id="zona-set">' +
    `<div class="card"><h3>${ic('topi')}Sekolah</h3><div class="grid g2">` +
    field('p-nama', 'Nama sekolah / lembaga', st.nama) +
    field('p-npsn', 'NPSN', st.npsn, 'inputmode="numeric" maxlength="8"') +
    field('p-bend', 'Nama bendahara', st.bendahara) +
    field('p-kepsek', 'Nama kepala sekolah (tanda tangan "Mengetahui")', st.kepsek) +
    field('p-nip', 'NIP kepala sekolah', st.nipKepsek, 'inputmode="numeric" maxlength="40"') +
    field('p-alamat', 'Alamat', st.alamat) +
    field('p-kota', 'Kota', st.kota) +
    field('p-telp', 'Telepon', st.telp) +
    field('p-rek', 'Info rekening / cara bayar (untuk pesan WA)', st.rekening) +
    `</div><p class="mute">Tahun ajaran ${esc(st.ta)}, mulai ${esc(st.taStart)}. Ganti lewat "Tutup tahun ajaran" di bawah.</p></div>` +
    `<div class="card"><h3>${ic('mata')}Tampilan</h3><div class="grid g3">` +
    gambar('logo', 'Logo sekolah', 'Pilih logo', 'Muncul di menu, halaman masuk, kuitansi, dan kartu SPP.') +
    gambar('foto', 'Foto sekolah (halaman masuk)', 'Pilih foto', 'Foto gedung atau kegiatan sekolah. Otomatis diperkecil.') +
    `<div><div class="f"><label for="p-kertas">Ukuran kertas cetak</label><select id="p-kertas">${daftarKertas}</select></div>` +
    '<p class="mute kecil">Pilih "Struk 80 mm" bila memakai printer struk (printer kasir). Satu kuitansi A4 memakai satu lembar penuh padahal isinya sepertiga halaman.</p>' +
    `<label>Warna tema</label><div class="tema-pilih">${pilihTema}</div><p class="mute kecil">Berlaku untuk semua pengguna setelah disimpan.</p></div>` +
    '</div><input type="file" id="p-file" accept="image/png,image/jpeg,image/webp" hidden></div>' +
    `<div class="card nanti"><h3>${ic('uang')}Kelas dan tarif SPP</h3><div class="gulir-x"><table id="tb-kelas" class="kartu-hp">` +
    `<thead><tr><th>Nama kelas</th><th>SPP per bulan (Rp)</th><th></th></tr></thead><tbody>${(S.classes || []).map(rowKelas).join('')}</tbody></table></div>` +
    '<div class="bar"><button class="b o s" data-act="add-kelas">Kelas</button></div></div>' +
    `<div class="card nanti"><h3>${ic('kuitansi')}Jenis pembayaran lain</h3>` +
    '<p class="mute">Contoh: uang gedung, seragam, buku, kegiatan. "Berlaku untuk" kosong berarti semua kelas.</p><div class="gulir-x"><table id="tb-fee" class="kartu-hp">' +
    `<thead><tr><th>Nama</th><th>Tarif (Rp)</th><th>Berlaku untuk kelas</th><th>Jatuh tempo</th><th></th></tr></thead><tbody>${(S.fees || []).map(rowFee).join('')}</tbody></table></div>` +
    '<div class="bar"><button class="b o s" data-act="add-fee">Jenis pembayaran</button></div></div>' +
    kartuPengingat(st.pengingat || {}) +
    `<div class="bilah-simpan${setKotor ? ' kotor' : ''}" id="bilah-simpan"><span class="ket">` +
    (setKotor ? 'Ada perubahan yang belum disimpan.' : 'Tombol ini menyimpan data sekolah, tampilan, kelas &amp; tarif SPP, jenis pembayaran lain, dan teks pengingat.') +
    '</span><button class="b t" data-act="set-simpan">Simpan pengaturan</button></div>' +
    '</div>' +
    kartuPengguna() +
    `<div class="card nanti"><h3>${ic('siswa')}Akses dari komputer / HP lain</h3><div id="alamat">Memuat...</div></div>` +
    '<div id="gdBox"></div>' +
    `<div class="card nanti"><h3>${ic('simpan')}Backup data</h3>` +
    '<p class="mute">Aplikasi menyimpan salinan otomatis di folder <b>data/backups</b>. Untuk salinan di luar komputer, aktifkan Cadangan Google Drive di atas, atau unduh backup rutin ke flashdisk.</p>' +
    `<div class="bar"><a href="/api/backup" download class="tanpa-garis" id="unduh-backup"><button class="b o" type="button" tabindex="-1">${ic('unduh')}Unduh backup sekarang</button></a>` +
    '<button class="b r" data-act="pulih">Pulihkan dari file backup</button>' +
    '<input type="file" id="p-pulih" accept=".json,application/json" hidden></div></div>' +
    `<div class="card nanti"><h3>${ic('kalender')}Tutup tahun ajaran</h3>` +
    '<p class="mute">Sisa tunggakan tiap siswa dipindah menjadi "tunggakan tahun lalu", siswa naik kelas, dan penomoran kuitansi mulai baru. Backup otomatis dibuat sebelumnya.</p>' +
    `<button class="b r" data-act="tutup-tahun">Tutup tahun ajaran ${esc(st.ta)}...</button></div>` +
    `<div class="card nanti"><h3>${ic('ceklis')}Catatan aktivitas</h3><div class="bar"><label for="a-bulan">Bulan</label>` +
    `<input type="month" id="a-bulan" value="${esc(audit.bulan || bulanIni())}">` +
    '<button class="b o s" data-act="audit-muat" data-sibuk="diam">Tampilkan</button>' +
    '<span class="mute kecil">Catatan lengkap disimpan per bulan di folder data (audit/), tidak ikut terbuang.</span></div>' +
    `<div class="scroll audit-box" id="audit-box">${auditTabel(audit.list || (S.audit || []).slice().reverse())}</div></div>`;
}

export function setelah() {
  const zona = $('zona-set');
  zona.addEventListener('input', tandaiSetKotor);
  zona.addEventListener('change', tandaiSetKotor);
  $('p-file').addEventListener('change', async (e) => {
    const f = e.target.files && e.target.files[0];
    if (!f) return;
    const k = gambarJenis === 'foto' ? 'foto' : 'logo';
    try {
      const url = await kecilkan(f, k === 'logo' ? 320 : 1400, k === 'foto');
      gambar[k] = url;
      $('pv-' + k).innerHTML = pratinjau(k);
      tandaiSetKotor();
      toast('Gambar siap. Klik "Simpan pengaturan" untuk menerapkan.');
    } catch (err) {
      fail(err);
    }
  });
  $('p-pulih').addEventListener('change', async (e) => {
    const inp = e.target;
    const f = inp.files && inp.files[0];
    if (!f) return;
    try {
      const teks = await f.text();
      inp.value = '';
      await pulihkan(teks);
    } catch (err) {
      fail(err);
    }
  });
  fetch('/api/alamat', { cache: 'no-store' }).then((r) => r.json()).then((list) => {
    const el = $('alamat');
    if (!el || !Array.isArray(list)) return;
    el.innerHTML = list.length
      ? '<p>Petugas lain cukup membuka alamat ini di browser (harus terhubung ke jaringan / Wi-Fi yang sama):</p>' +
        list.map((a) => `<div class="alamat">${esc(a)}</div>`).join('')
      : '<p>Komputer ini belum terhubung ke jaringan.</p>';
  }).catch(() => { /* "Memuat..." stays */ });
}

// Scales a picture down in the browser (never up) and encodes it as a data URL.
function kecilkan(file, maks, jpeg) {
  return new Promise((selesai, gagal) => {
    const url = URL.createObjectURL(file);
    const img = new Image();
    img.onload = () => {
      URL.revokeObjectURL(url);
      const skala = Math.min(1, maks / Math.max(img.naturalWidth, img.naturalHeight));
      const c = document.createElement('canvas');
      c.width = Math.max(1, Math.round(img.naturalWidth * skala));
      c.height = Math.max(1, Math.round(img.naturalHeight * skala));
      c.getContext('2d').drawImage(img, 0, 0, c.width, c.height);
      const hasil = jpeg ? c.toDataURL('image/jpeg', 0.82) : c.toDataURL('image/png');
      if (hasil.length > 880000) gagal(new Error('Gambar masih terlalu besar, pilih yang lain'));
      else selesai(hasil);
    };
    img.onerror = () => {
      URL.revokeObjectURL(url);
      gagal(new Error('File gambar tidak bisa dibaca'));
    };
    img.src = url;
  });
}

function pilihGambar(_, el) {
  gambarJenis = el.dataset.k;
  const inp = $('p-file');
  inp.value = '';
  inp.click();
}

function hapusGambar(_, el) {
  const k = el.dataset.k === 'foto' ? 'foto' : 'logo';
  gambar[k] = '-';
  $('pv-' + k).innerHTML = pratinjau(k);
  tandaiSetKotor();
}

function tambahKelas() {
  const tb = document.querySelector('#tb-kelas tbody');
  tb.insertAdjacentHTML('beforeend', rowKelas({ id: 0, nama: '', spp: 0 }));
  tandaiSetKotor();
  tb.lastElementChild.querySelector('input').focus();
}

function tambahFee() {
  const tb = document.querySelector('#tb-fee tbody');
  tb.insertAdjacentHTML('beforeend', rowFee({ id: 0, nama: '', tarif: 0, kelas: [] }));
  tandaiSetKotor();
  tb.lastElementChild.querySelector('input').focus();
}

function hapusBaris(_, el) {
  const tr = el.closest('tr');
  if (tr) tr.remove();
  tandaiSetKotor();
}

function bacaKelas() {
  return [...document.querySelectorAll('#tb-kelas tbody tr')].map((tr) => ({
    id: Number(tr.dataset.id) || 0,
    nama: tr.querySelector('.k-nama').value.trim(),
    spp: num(tr.querySelector('.k-spp').value),
  }));
}

function bacaFee() {
  return [...document.querySelectorAll('#tb-fee tbody tr')].map((tr) => ({
    id: Number(tr.dataset.id) || 0,
    nama: tr.querySelector('.f-nama').value.trim(),
    tarif: num(tr.querySelector('.f-tarif').value),
    kelas: [...tr.querySelectorAll('.f-kelas input:checked')].map((c) => Number(c.value)),
    jatuhTempo: Number(tr.querySelector('.f-jt').value) || 0,
  }));
}

// The reminder texts as the settings request carries them: only when changed, so
// that saving other settings never writes the defaults into the file.
function pengingatDiubah() {
  const lama = (S.settings && S.settings.pengingat) || {};
  const baru = { teks: [0, 1, 2].map((i) => $('p-peng-' + i).value), jedaHari: Number(val('p-jeda')) || 0 };
  const sama = baru.jedaHari === Number(lama.jedaHari) && baru.teks.every((t, i) => t === ((lama.teks || [])[i] || ''));
  return sama ? {} : { pengingat: baru };
}

async function simpan() {
  const classes = bacaKelas();
  const fees = bacaFee();
  const ubah = [];
  for (const k of classes) {
    const lama = k.id ? IDX.c[k.id] : null;
    if (lama && lama.spp !== k.spp) {
      ubah.push({ nama: lama.nama, lama: lama.spp, baru: k.spp, siswa: siswaDiKelas(k.id).filter((s) => s.status === 'aktif').length });
    }
  }
  const hapus = (S.classes || []).filter((c) => !classes.some((k) => k.id === c.id));
  if (ubah.length || hapus.length) {
    let isi = '';
    if (ubah.length) {
      isi += '<table class="ringkas kartu-hp"><thead><tr><th>Kelas</th><th class="num">Tarif lama</th><th class="num">Tarif baru</th><th class="num">Siswa terdampak</th></tr></thead><tbody>' +
        ubah.map((u) => {
          const aneh = u.baru > u.lama * 3 || u.baru * 3 < u.lama;
          return `<tr><td>${esc(u.nama)}</td><td class="num">${rp(u.lama)}</td><td class="num"><b${aneh ? ' class="red"' : ''}>${rp(u.baru)}</b></td><td class="num">${u.siswa}</td></tr>`;
        }).join('') +
        '</tbody></table><p class="mute">Tarif berlaku untuk SELURUH bulan tahun ajaran ini, termasuk bulan yang sudah lunas.</p>';
    }
    if (hapus.length) {
      isi += `<div class="pita merah"><span>Kelas berikut akan dihapus: ${hapus.map((c) => `<b>${esc(c.nama)}</b>`).join(', ')}. Kelas yang masih dipakai siswa akan ditolak server.</span></div>`;
    }
    if (!(await tanyaYa({ judul: 'Periksa perubahan tarif', tombol: 'Simpan perubahan', isi }))) return;
  }
  const tema = document.querySelector('input[name="tema"]:checked');
  await api('settings', {
    settings: {
      nama: val('p-nama'), npsn: val('p-npsn'), bendahara: val('p-bend'), kepsek: val('p-kepsek'), nipKepsek: val('p-nip'), alamat: val('p-alamat'),
      kota: val('p-kota'), telp: val('p-telp'), rekening: val('p-rek'),
      tema: tema ? tema.value : 'biru', kertas: val('p-kertas') || 'a4',
      logo: gambar.logo || '', foto: gambar.foto || '',
      ...pengingatDiubah(),
    },
    classes,
    fees,
  });
  gambar = {};
  setKotor = false;
  await segarkan();
  toast('Pengaturan disimpan');
}

function formPengguna(id) {
  const u = id ? (S.users || []).find((x) => x.id === id) : null;
  if (id && !u) throw new Error('Pengguna tidak ditemukan');
  const role = u ? u.role : 'petugas';
  const isi = field('u-nama', 'Nama lengkap', u ? u.nama : '', 'autocomplete="off"') +
    field('u-user', 'Nama pengguna', u ? u.username : '', 'autocomplete="off" autocapitalize="off"') +
    field('u-pass', u ? 'Kata sandi baru (kosongkan jika tidak diganti)' : 'Kata sandi (min. 8 karakter)', '', 'type="password" autocomplete="new-password"') +
    `<div class="f"><label for="u-role">Peran</label><select id="u-role"><option value="petugas"${role === 'petugas' ? ' selected' : ''}>Petugas (input pembayaran &amp; siswa)</option>` +
    `<option value="admin"${role === 'admin' ? ' selected' : ''}>Admin (semua akses)</option></select></div>` +
    `<label class="cek"><input type="checkbox" id="u-aktif"${!u || u.aktif ? ' checked' : ''}> Akun aktif</label>`;
  modal(u ? 'Ubah pengguna' : 'Tambah pengguna', isi, `<button class="b t" data-act="user-simpan" data-id="${u ? u.id : 0}">Simpan</button>`,
    { fokus: 'u-nama' });
}

async function simpanPengguna(id) {
  await api('user', {
    id: id || 0, nama: val('u-nama'), username: val('u-user'), password: $('u-pass').value,
    role: $('u-role').value, aktif: $('u-aktif').checked,
  });
  tutup();
  await muatData();
  // Unsaved settings typed on the same page must survive adding a user: then only
  // the users card is redrawn.
  const kartu = $('kartu-pengguna');
  if (halaman === 'pengaturan' && setKotor && kartu) {
    kartu.outerHTML = kartuPengguna();
    hias($('kartu-pengguna'));
  } else render();
  toast('Pengguna disimpan');
}

function pilihBerkas() {
  const inp = $('p-pulih');
  inp.value = '';
  inp.click();
}

async function pulihkan(teks) {
  let data;
  try {
    data = JSON.parse(teks);
  } catch (e) {
    throw new Error('Berkas ini bukan JSON yang bisa dibaca. Pilih berkas backup dari aplikasi ini.');
  }
  if (!data || typeof data !== 'object' || !Array.isArray(data.users) || !data.settings || typeof data.settings !== 'object' || !data.settings.ta) {
    throw new Error('Berkas ini bukan backup Aplikasi Pundira (tidak ada data pengguna / tahun ajaran).');
  }
  const nSiswa = Array.isArray(data.students) ? data.students.length : 0;
  const nKw = Array.isArray(data.payments) ? data.payments.length : 0;
  const waktu = waktuID(data.meta && data.meta.diubah);
  await pastikanKuitansi();
  const st = S.settings || {};
  const kwSekarang = (S.payments || []).length;
  const baris = (judul, berkas, kini, tebal) =>
    `<tr><td>${judul}</td><td>${tebal ? `<b>${esc(berkas)}</b>` : esc(berkas)}</td><td>${esc(kini)}</td></tr>`;
  let isi = '<table class="ringkas"><thead><tr><th></th><th>Berkas backup</th><th>Data sekarang</th></tr></thead><tbody>' +
    baris('Tahun ajaran', data.settings.ta, st.ta, true) +
    baris('Sekolah', data.settings.nama || '-', st.nama || '-') +
    baris('Jumlah siswa', nSiswa, (S.students || []).length, true) +
    baris('Jumlah kuitansi', nKw, kwSekarang, true) +
    baris('Disimpan', waktu, '-') +
    '</tbody></table><div class="pita merah"><span><b>Data sekarang akan DIHAPUS dan diganti.</b>';
  if (data.settings.ta !== st.ta) isi += ' Perhatikan: tahun ajaran di berkas <b>berbeda</b> dengan yang sedang berjalan.';
  if (nKw < kwSekarang) isi += ` Berkas ini memuat <b>${kwSekarang - nKw} kuitansi lebih sedikit</b> daripada data sekarang.`;
  isi += '</span></div>';
  if (!(await tanyaYa({ judul: 'Pulihkan data dari berkas backup', tombol: 'Ganti data sekarang', ketik: 'GANTI', isi }))) return;
  await api('restore', data);
  toast('Data dipulihkan');
  await mulaiUlang();
}

// The year closing, step one: the new year and where each class moves up to. Each
// class starts at the class of the next grade with the same suffix, the highest grade
// graduates, and a class whose name shows no grade starts at no choice, so the
// administrator must choose; what deserves a second look is said under the table as
// the choices change.
function tutupTahun() {
  const st = S.settings || {};
  const [a, b] = String(st.ta || '').split('/').map((x) => parseInt(x, 10));
  const baru = Number.isFinite(a) && Number.isFinite(b) ? `${a + 1}/${b + 1}` : '';
  const m = /^(\d{4})-(\d{2})$/.exec(st.taStart || '');
  const mulai = m ? `${+m[1] + 1}-${m[2]}` : '';
  const kls = S.classes || [];
  const bawaan = tujuanBawaan(kls);
  const baris = kls.map((c) => {
    const t = bawaan[c.id];
    const opsi = `<option value=""${t === '' ? ' selected' : ''}>— pilih —</option>` +
      `<option value="0"${t === 0 ? ' selected' : ''}>Lulus</option>` +
      kls.map((x) => `<option value="${x.id}"${x.id === t ? ' selected' : ''}>${esc(x.nama)}</option>`).join('');
    return `<tr><td>${esc(c.nama)}</td><td>→</td><td><select class="naik" data-kelas="${c.id}" aria-label="Tujuan ${esc(c.nama)}">${opsi}</select></td></tr>`;
  }).join('');
  modal(`Tutup tahun ajaran ${st.ta || ''}`,
    '<p class="red">Tindakan ini tidak bisa dibatalkan dari dalam aplikasi (hanya lewat pemulihan backup). Pastikan semua pembayaran tahun ini sudah diinput.</p>' +
    '<div class="grid g2">' + field('ty-ta', 'Tahun ajaran baru', baru) + field('ty-mulai', 'Bulan pertama', mulai, 'type="month"') + '</div>' +
    `<h3>Naik kelas</h3><p class="mute kecil">Tujuan awal: kelas tingkat berikutnya dengan huruf yang sama; tingkat tertinggi lulus. Periksa setiap baris.</p>` +
    `<table class="naik-tb"><tbody>${baris}</tbody></table><div id="naik-tanda"></div>`,
    '<button class="b r" data-act="tutup-tahun-ok">Tutup tahun ajaran</button>');
  dlg.querySelector('.naik-tb').addEventListener('change', tandaiNaik);
  tandaiNaik();
}

function pilihanNaik() {
  const naik = {};
  for (const s of dlg.querySelectorAll('select.naik')) naik[s.dataset.kelas] = s.value === '' ? '' : Number(s.value);
  return naik;
}

const muridAktif = (id) => siswaDiKelas(id).filter((s) => s.status === 'aktif').length;

function daftarTanda(tanda) {
  return tanda.map((t) => `<li>${esc(t.teks)}${t.jenis === 'tagihan' ? ` <b>${rp(t.per)}</b> per murid${t.n ? `, ${t.n} murid` : ''}.` : ''}</li>`).join('');
}

// The flags of the mapping chosen, under the table and on the rows they are about.
function tandaiNaik() {
  const naik = pilihanNaik();
  const tanda = tandaNaik(S.classes || [], S.fees || [], naik, muridAktif);
  const ditandai = new Set(tanda.flatMap((t) => t.kelas));
  for (const s of dlg.querySelectorAll('select.naik')) {
    s.closest('tr').classList.toggle('naik-periksa', ditandai.has(Number(s.dataset.kelas)));
    s.closest('tr').classList.toggle('naik-kosong', s.value === '');
  }
  const el = $('naik-tanda');
  if (el) el.innerHTML = tanda.length ? `<div class="pita kuning"><span><b>Periksa lagi:</b><ul>${daftarTanda(tanda)}</ul></span></div>` : '';
}

// Step two: the review with what will really happen, flags and all, confirmed by a
// typed word; with a flag standing, a longer one, so no wrong mapping goes through
// with a click.
async function tutupTahunOk() {
  const st = S.settings || {};
  const naik = pilihanNaik();
  const kls = S.classes || [];
  const belum = kls.filter((c) => naik[c.id] === '');
  if (belum.length) throw new Error(`Pilih dulu tujuan naik kelas untuk ${belum.map((c) => c.nama).join(', ')}.`);
  const taBaru = val('ty-ta');
  const mulaiBaru = val('ty-mulai');
  const tanda = tandaNaik(kls, S.fees || [], naik, muridAktif);
  const pr = await api('closeyear/pratinjau');
  const perKelas = new Map((pr.kelas || []).map((k) => [k.kelasId, k]));
  let nNaik = 0;
  let nLulus = 0;
  const baris = kls.map((c) => {
    const n = muridAktif(c.id);
    const t = naik[c.id];
    let jadi;
    if (t) {
      nNaik += n;
      jadi = esc(kelas(t));
    } else {
      nLulus += n;
      jadi = '<span class="mute">LULUS</span>';
    }
    const k = perKelas.get(c.id) || { bawa: 0 };
    return `<tr><td>${esc(c.nama)}</td><td class="num">${n}</td><td>${jadi}</td><td class="num">${rp(k.bawa)}</td></tr>`;
  }).join('');
  let isi = `<div class="scroll" style="max-height:240px"><table id="tb-tinjau-naik"><thead><tr><th>Kelas sekarang</th><th class="num">Siswa</th><th>Menjadi</th><th class="num">Tunggakan dibawa</th></tr></thead><tbody>${baris}</tbody></table></div>`;
  if (tanda.length) isi += `<div class="pita merah" id="tinjau-tanda"><span><b>Ada yang perlu diperiksa:</b><ul>${daftarTanda(tanda)}</ul></span></div>`;
  if (pr.bulanJatuh < 12) {
    const sisaBulan = 12 - pr.bulanJatuh;
    isi += '<div class="pita kuning" id="tinjau-dini"><span><b>Tahun ajaran belum sampai bulan terakhirnya.</b> ' +
      `SPP ${sisaBulan} bulan yang belum jatuh tempo (${esc(bulanTA(pr.bulanJatuh + 1, false))}–${esc(bulanTA(12, false))}) ikut dibawa sebagai tunggakan tahun lalu: ` +
      `<b>${rp(pr.belumJatuh)}</b> dari ${rp(pr.bawa)} yang dibawa.</span></div>`;
  }
  isi += '<table class="ringkas"><tbody>' +
    `<tr><td>Siswa naik kelas</td><td class="num">${nNaik}</td></tr>` +
    `<tr><td>Siswa diluluskan</td><td class="num">${nLulus}</td></tr>` +
    `<tr><td>Tunggakan yang dibawa ke tahun baru</td><td class="num" id="tinjau-bawa">${rp(pr.bawa)}</td></tr>` +
    `<tr><td>Tahun ajaran baru</td><td><b>${esc(taBaru)}</b> mulai ${esc(mulaiBaru)}</td></tr></tbody></table>` +
    `<div class="pita merah"><span>Seluruh kuitansi tahun ${esc(st.ta)} dipindahkan ke <b>Arsip Tahun Lalu</b> (tetap bisa dicari dan dicetak ulang), dan tindakan ini tidak bisa dibatalkan dari dalam aplikasi.</span></div>`;
  const ketik = tanda.length ? 'TUTUP MESKI ADA PERINGATAN' : 'TUTUP';
  if (!(await tanyaYa({ judul: `Periksa dulu sebelum menutup tahun ${st.ta || ''}`, tombol: 'Tutup tahun ajaran', ketik, isi }))) return;
  await api('closeyear', { ta: taBaru, taStart: mulaiBaru, naik });
  tutup();
  lupakanSemua();
  await segarkan();
  toast('Tahun ajaran baru dimulai');
}

async function muatAudit() {
  const bulan = val('a-bulan') || bulanIni();
  const r = await api('audit?bulan=' + encodeURIComponent(bulan));
  audit.bulan = bulan;
  audit.list = r.entri || [];
  const box = $('audit-box');
  if (box) isiBagian(box, auditTabel(audit.list));
  toast(`${audit.list.length} catatan pada ${namaBulan(bulan)}`);
}

// Opening the page starts clean: nothing unsaved, no picture chosen.
export function masuk() {
  setKotor = false;
  gambar = {};
}

export function kotor() {
  if (!setKotor) return null;
  return {
    judul: 'Perubahan pengaturan belum disimpan',
    tombol: 'Tinggalkan tanpa menyimpan',
    isi: '<p>Ada perubahan di Pengaturan yang <b>belum disimpan</b>. Kalau berpindah halaman sekarang, perubahan itu hilang. ' +
      'Tekan <b>Batal</b>, lalu <b>Simpan pengaturan</b> bila ingin menyimpannya.</p>',
  };
}

export function sibuk() {
  return setKotor;
}

export function lupakan() {
  setKotor = false;
  gambar = {};
  audit = { bulan: '', list: null };
}

export const aksi = {
  'pilih-gbr': pilihGambar,
  'hapus-gbr': hapusGambar,
  'add-kelas': tambahKelas,
  'add-fee': tambahFee,
  'del-row': hapusBaris,
  'set-simpan': simpan,
  'user-form': formPengguna,
  'user-simpan': simpanPengguna,
  pulih: pilihBerkas,
  'tutup-tahun': tutupTahun,
  'tutup-tahun-ok': tutupTahunOk,
  'audit-muat': muatAudit,
};

export const ikon = {
  'set-simpan': 'simpan',
  'user-simpan': 'simpan',
  'add-kelas': 'tambah',
  'add-fee': 'tambah',
  pulih: 'unggah',
  'user-form': 'siswa',
};
