'use strict';
// Module pages: student savings (tabungan), attendance of students and teachers
// (absensi) and new-student admission (ppdb). Loaded after app.js, whose tables
// VIEWS, ACT and IK_AKSI it extends; it uses the shell's toolbox and touches nothing
// else. Like every page, each one is drawn from the snapshot S alone.

for (const [ikon, aksi] of [
  ['tambah', 'tab-setor ab-guru-baris pp-form'],
  ['unggah', 'tab-tarik'],
  ['kartu', 'tab-buku'],
  ['simpan', 'tab-simpan ab-simpan ab-guru-simpan ab-guru-ok pp-simpan pp-bayar-ok pp-jadi-ok pp-atur-ok'],
  ['silang', 'tab-batal'],
  ['unduh', 'x-tab x-absen x-ppdb'],
  ['gir', 'ab-guru-atur pp-atur'],
  ['cetak', 'ab-cetak pp-bukti'],
  ['pensil', 'pp-ubah'],
  ['uang', 'pp-bayar'],
  ['topi', 'pp-jadi'],
]) for (const a of aksi.split(' ')) IK_AKSI[a] = ikon;

// ---------------------------------------------------------------- shared pieces

function hariIniM() {
  if (S && S.hariIni) return S.hariIni;
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

// Shows a printable document in the dialog and puts it into the print area.
function cetakModal(judul, h) {
  modal(judul, h, '<button class="b" data-act="cetak">Cetak</button>');
  isiPrint(h);
}

// Two signature boxes (the letterhead, the boxes and the document class are the cash
// book's, kas.js): each [role, name]; no name gives the dotted line.
function kotakTtd(kiri, kanan) {
  const kol = ([peran, nama]) => [esc(peran), nama ? `(${esc(nama)})` : TITIK_TTD];
  return ttdBk(kol(kiri), kol(kanan));
}

// One row of a two-column document table: a title cell and its (already escaped) value.
function barisDok(judul, isi) {
  return `<tr><th>${esc(judul)}</th><td>${isi}</td></tr>`;
}

function pilihKelas(id, v, semua) {
  const pilih = Number(v) || 0;
  let h = semua !== undefined ? `<option value="0"${pilih === 0 ? ' selected' : ''}>${esc(semua)}</option>` : '';
  h += (S.classes || []).map((c) => `<option value="${c.id}"${c.id === pilih ? ' selected' : ''}>${esc(c.nama)}</option>`).join('');
  return `<select id="${id}">${h}</select>`;
}

function urutSiswa(a, b) {
  return bandingkan(kelas(a.kelasId), kelas(b.kelasId)) || bandingkan(a.nama, b.nama);
}

function saldoTab(id) {
  const v = S && S.tabSaldo ? S.tabSaldo[id] : 0;
  return Number(v) || 0;
}

// Re-renders when a choice or date changes to a non-empty value, keeping it in ui.filter.
function pilihanKe(idKolom, kunci) {
  const el = $(idKolom);
  if (!el) return;
  el.addEventListener('change', () => {
    if (!el.value) return;
    ui.filter[kunci] = el.value;
    render();
  });
}

// ---------------------------------------------------------------- savings

// Active students and everyone else who still has money saved.
function penabung() {
  return (S.students || []).filter((s) => s.status === 'aktif' || saldoTab(s.id) > 0);
}

VIEWS.tabungan = () => {
  const f = ui.filter;
  const q = String(f.tq || '').trim().toLowerCase();
  const tk = Number(f.tk) || 0;
  const hari = hariIniM();
  const semua = penabung();
  const list = semua.filter((s) => (!tk || s.kelasId === tk) &&
    (!q || `${s.nama} ${s.nis}`.toLowerCase().includes(q))).sort(urutSiswa);
  ui.tabList = list;

  let total = 0;
  let nabung = 0;
  for (const s of semua) {
    const v = saldoTab(s.id);
    total += v;
    if (v > 0) nabung++;
  }
  const hariIniTx = (S.tabungan || []).filter((t) => t.tgl === hari);
  const jumlahSah = (jenis) => hariIniTx.filter((t) => !t.batal && t.jenis === jenis).reduce((a, t) => a + t.jumlah, 0);

  const rows = potong(list, 'tab').map((s) => {
    const v = saldoTab(s.id);
    return `<tr><td>${esc(s.nis)}</td><td>${esc(s.nama)}</td><td>${esc(kelas(s.kelasId))}</td><td class="num"><b>${rp(v)}</b></td>` +
      `<td class="nw"><button class="b s" data-act="tab-setor" data-id="${s.id}">Setor</button> ` +
      `<button class="b s o" data-act="tab-tarik" data-id="${s.id}"${v > 0 ? '' : ' disabled'}>Tarik</button> ` +
      `<button class="b s o" data-act="tab-buku" data-id="${s.id}">Buku</button></td></tr>`;
  }).join('');

  const perKelas = (S.classes || []).map((c) => {
    const di = semua.filter((s) => s.kelasId === c.id);
    let n = 0;
    let jml = 0;
    for (const s of di) {
      const v = saldoTab(s.id);
      if (v > 0) n++;
      jml += v;
    }
    return `<tr><td>${esc(c.nama)}</td><td>${n} dari ${di.length}</td><td class="num">${rp(jml)}</td></tr>`;
  }).join('');

  const txRows = hariIniTx.slice().reverse().map((t) => {
    const s = siswa(t.studentId);
    const jml = `${t.jenis === 'setor' ? '+ ' : '− '}${rp(t.jumlah)}`;
    return `<tr><td>${esc(s ? s.nama : '-')}<div class="mute kecil">${esc(t.no)} · ${esc(t.userNama)}</div></td>` +
      `<td class="num">${t.batal ? `<span class="strike">${jml}</span>` : jml}</td>` +
      `<td class="nw">${t.batal ? '<span class="tag r">batal</span>' : `<button class="b s r" data-act="tab-batal" data-id="${t.id}">Batalkan</button>`}</td></tr>`;
  }).join('');

  return '<h1>Tabungan Siswa</h1><p class="sub">Uang tabungan adalah titipan siswa, dicatat terpisah dari kas sekolah</p>' +
    '<div class="grid kpis">' +
    kpi('Total saldo tabungan', rp(total), 'celengan', 'nv') +
    kpi('Siswa menabung', String(nabung), 'siswa') +
    kpi('Setoran hari ini', rp(jumlahSah('setor')), 'unduh') +
    kpi('Penarikan hari ini', rp(jumlahSah('tarik')), 'unggah', 'bad') + '</div>' +
    `<div class="bar"><input id="tab-q" type="search" placeholder="Cari nama / NIS" value="${esc(f.tq || '')}" aria-label="Cari siswa" autocomplete="off">` +
    pilihKelas('tab-k', tk, 'Semua kelas') +
    '<button class="b o" data-act="x-tab" data-sibuk="diam">Unduh Excel</button></div>' +
    '<div class="scroll"><table><thead><tr><th>NIS</th><th>Nama</th><th>Kelas</th><th class="num">Saldo</th><th></th></tr></thead><tbody>' +
    (rows || '<tr><td colspan="5" class="mute">Tidak ada siswa yang cocok.</td></tr>') + '</tbody></table></div>' +
    lebih(list, 'tab') +
    '<div class="grid g2">' +
    `<div class="card"><h3>${ic('grafik')}Rekap per kelas</h3><div class="gulir-x"><table><thead><tr><th>Kelas</th><th>Penabung</th><th class="num">Total saldo</th></tr></thead>` +
    `<tbody>${perKelas}</tbody></table></div></div>` +
    `<div class="card"><h3>${ic('kuitansi')}Transaksi hari ini</h3>` +
    (txRows ? `<div class="gulir-x"><table><tbody>${txRows}</tbody></table></div>` : '<p class="mute">Belum ada transaksi hari ini.</p>') +
    '</div></div>';
};

VIEWS.tabungan.setelah = () => {
  cariKe('tab-q', 'tq');
  const k = $('tab-k');
  if (k) k.addEventListener('change', () => { ui.filter.tk = Number(k.value) || 0; render(); });
};

function formTab(jenis, id) {
  const s = siswa(id);
  if (!s) throw new Error('Siswa tidak ditemukan');
  const setor = jenis === 'setor';
  const hari = hariIniM();
  modal(setor ? 'Setor tabungan' : 'Tarik tabungan',
    `<p><b>${esc(s.nama)}</b> · ${esc(s.nis)} · kelas ${esc(kelas(s.kelasId))}</p>` +
    `<p>Saldo sekarang: <b>${rp(saldoTab(id))}</b></p><div class="grid g2">` +
    field('tb-tgl', 'Tanggal', hari, `type="date" max="${esc(hari)}"`) +
    field('tb-jml', setor ? 'Jumlah setoran (Rp)' : 'Jumlah penarikan (Rp)', '', 'class="am" inputmode="numeric" autocomplete="off"') +
    '</div>' + field('tb-ket', 'Keterangan (boleh kosong)', '', 'maxlength="80" autocomplete="off"'),
    `<button class="b t" data-act="tab-simpan" data-id="${s.id}" data-k="${jenis}">Simpan</button>`);
  setTimeout(() => { const n = $('tb-jml'); if (n) n.focus(); }, 30);
}

ACT['tab-setor'] = (id) => formTab('setor', id);
ACT['tab-tarik'] = (id) => formTab('tarik', id);

ACT['tab-simpan'] = async (id, el) => {
  const jenis = el.dataset.k === 'tarik' ? 'tarik' : 'setor';
  const r = await api('tabungan', { studentId: id, jenis, tgl: val('tb-tgl'), jumlah: num(val('tb-jml')), ket: val('tb-ket') });
  await segarkan();
  toast('Tabungan tersimpan');
  cetakModal('Bukti tabungan', buktiTab(r.transaksi, r.saldo));
};

// The small printed proof of one savings transaction.
function buktiTab(t, saldo) {
  const s = siswa(t.studentId) || {};
  const setor = t.jenis === 'setor';
  const kataJumlah = typeof terbilang === 'function' ? `<br><i>${esc(terbilang(t.jumlah))}</i>` : '';
  return `<div class="${kelasBk()}">${kopBk(setor ? 'BUKTI SETORAN TABUNGAN' : 'BUKTI PENARIKAN TABUNGAN')}<table><tbody>` +
    barisDok('No. bukti', `<b>${esc(t.no)}</b>`) +
    barisDok('Tanggal', esc(tgl(t.tgl))) +
    barisDok('Siswa', `${esc(s.nama)} · NIS ${esc(s.nis)} · kelas ${esc(kelas(s.kelasId))}`) +
    barisDok(setor ? 'Setoran' : 'Penarikan', `<b>${rp(t.jumlah)}</b>${kataJumlah}`) +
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

ACT['tab-buku'] = (id) => cetakModal('Buku tabungan', bukuTab(id));

ACT['tab-batal'] = async (id) => {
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
};

ACT['x-tab'] = () => {
  xlsx('tabungan-siswa', [['NIS', 'Nama', 'Kelas', 'Saldo'],
    ...(ui.tabList || []).map((s) => [s.nis, s.nama, kelas(s.kelasId), saldoTab(s.id)])]);
};

// ---------------------------------------------------------------- attendance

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

// The attendance filters with their defaults filled in.
function filterAbsen() {
  const f = ui.filter;
  const pertama = (S.classes || [])[0];
  const ak = kelasAda(Number(f.ak)) ? Number(f.ak) : (pertama ? pertama.id : 0);
  let ark = String(f.ark || '');
  if (ark !== 'guru' && !kelasAda(Number(ark))) ark = pertama ? String(pertama.id) : 'guru';
  return {
    tab: ['siswa', 'guru', 'rekap'].includes(f.atab) ? f.atab : 'siswa',
    at: f.at || hariIniM(),
    ak,
    ab: f.ab || bulanIni(),
    ark,
  };
}

// Marks clicked on a sheet but not yet saved, so that a redraw (another device's change
// arriving with the automatic refresh) does not throw them away: {kunci, st}.
function drafAbsen(kunci) {
  return ui.absenDraf && ui.absenDraf.kunci === kunci ? ui.absenDraf.st : {};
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
  return `<div class="bar"><label for="ab-tgl">Tanggal</label><input type="date" id="ab-tgl" value="${esc(fa.at)}" max="${esc(hariIniM())}">` +
    `<label for="ab-k">Kelas</label>${pilihKelas('ab-k', fa.ak)} ${tagIsi(isi)}</div>` +
    '<div class="scroll"><table id="tb-absen"><thead><tr><th>NIS</th><th>Nama</th><th>Kehadiran</th></tr></thead><tbody>' +
    (rows || '<tr><td colspan="3" class="mute">Belum ada siswa aktif di kelas ini.</td></tr>') + '</tbody></table></div>' +
    `<div class="bar"><button class="b t" data-act="ab-simpan"${fa.ak ? '' : ' disabled'}>Simpan absensi ${esc(kelas(fa.ak))}</button>` +
    '<span class="mute">Semua siswa dianggap hadir. Ubah hanya yang tidak hadir.</span></div>';
}

function tabGuruAbsen(fa) {
  const adm = S.user && S.user.role === 'admin';
  const hari = (S.absensi || {})[fa.at];
  const status = { ...((hari && hari.g) || {}), ...drafAbsen(kunciAbsen(fa, true)) };
  const list = guruAktif();
  const rows = list.map((g) =>
    `<tr data-id="${g.id}"><td>${esc(g.nama)}</td><td>${esc(g.mapel)}</td><td>${segAbsen(status[String(g.id)] || 'H')}</td></tr>`).join('');
  let h = `<div class="bar"><label for="ab-tgl">Tanggal</label><input type="date" id="ab-tgl" value="${esc(fa.at)}" max="${esc(hariIniM())}">` +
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
  ui.rekap = r;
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

VIEWS.absensi = () => {
  const fa = filterAbsen();
  const hari = (S.absensi || {})[hariIniM()];
  const nKelas = (S.classes || []).length;
  const nIsi = hari ? (hari.kelas || []).length : 0;
  const kode = hari ? Object.values(hari.s || {}) : [];
  const guruHari = hari && hari.guruIsi ? `${Object.keys(hari.g || {}).length} tidak hadir` : 'belum diisi';
  const tab = (k, label) => `<button class="${fa.tab === k ? 'on' : ''}" data-act="ab-tab" data-k="${k}" data-sibuk="diam">${label}</button>`;
  const isi = fa.tab === 'guru' ? tabGuruAbsen(fa) : fa.tab === 'rekap' ? tabRekapAbsen(fa) : tabSiswaAbsen(fa);
  return '<h1>Absensi</h1><p class="sub">Kehadiran siswa per kelas dan kehadiran guru</p><div class="grid kpis">' +
    kpi('Kelas terisi hari ini', `${nIsi} dari ${nKelas}`, 'ceklis', 'nv') +
    kpi('Sakit / izin hari ini', String(kode.filter((v) => v === 'S' || v === 'I').length), 'kalender') +
    kpi('Alpa hari ini', String(kode.filter((v) => v === 'A').length), 'lonceng', 'bad') +
    kpi('Absensi guru hari ini', guruHari, 'topi') + '</div>' +
    `<div class="tabs">${tab('siswa', 'Absensi siswa')}${tab('guru', 'Absensi guru')}${tab('rekap', 'Rekap bulanan')}</div>` + isi;
};

VIEWS.absensi.setelah = () => {
  for (const id of ['ab-tgl', 'ab-k']) {
    const el = $(id);
    if (el) el.addEventListener('change', () => { ui.absenDraf = null; });
  }
  pilihanKe('ab-tgl', 'at');
  pilihanKe('ab-k', 'ak');
  pilihanKe('ab-bln', 'ab');
  pilihanKe('ab-rk', 'ark');
};

ACT['ab-tab'] = (_, el) => {
  ui.filter.atab = el.dataset.k;
  ui.absenDraf = null;
  render();
};

ACT['ab-set'] = (_, el) => {
  for (const b of el.parentElement.querySelectorAll('button')) b.classList.toggle('on', b === el);
  const tr = el.closest('tr[data-id]');
  const fa = filterAbsen();
  const kunci = kunciAbsen(fa, fa.tab === 'guru');
  if (!ui.absenDraf || ui.absenDraf.kunci !== kunci) ui.absenDraf = { kunci, st: {} };
  if (tr) ui.absenDraf.st[tr.dataset.id] = el.dataset.k;
};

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

ACT['ab-simpan'] = async () => {
  const fa = filterAbsen();
  const r = await api('absensi', { tgl: fa.at, kelasId: fa.ak, status: bacaSeg('tb-absen') });
  ui.absenDraf = null;
  await segarkan();
  toast(`Absensi ${kelas(fa.ak)} tersimpan: ${r.tidakHadir} tidak hadir`);
};

ACT['ab-guru-simpan'] = async () => {
  const fa = filterAbsen();
  const r = await api('absensi/guru', { tgl: fa.at, status: bacaSeg('tb-absen') });
  ui.absenDraf = null;
  await segarkan();
  toast(`Absensi guru tersimpan: ${r.tidakHadir} tidak hadir`);
};

function barisGuru(g) {
  return `<tr data-id="${Number(g.id) || 0}"><td><input class="g-nama" placeholder="Nama guru" value="${esc(g.nama)}" aria-label="Nama guru"></td>` +
    `<td><input class="g-mapel" placeholder="Mengajar / jabatan" value="${esc(g.mapel)}" aria-label="Mengajar / jabatan"></td>` +
    `<td><label class="cek"><input type="checkbox" class="g-aktif"${g.aktif === false ? '' : ' checked'}> aktif</label></td></tr>`;
}

ACT['ab-guru-atur'] = () => {
  modal('Daftar guru',
    '<p class="mute">Guru yang tidak lagi mengajar cukup dihilangkan centang aktifnya, supaya rekap lamanya tetap ada.</p>' +
    `<div class="gulir-x"><table id="tb-guru"><tbody>${(S.guru || []).map(barisGuru).join('')}${barisGuru({ id: 0, nama: '', mapel: '' })}</tbody></table></div>` +
    '<div class="bar"><button class="b o s" data-act="ab-guru-baris" data-sibuk="diam">Tambah baris</button></div>',
    '<button class="b t" data-act="ab-guru-ok">Simpan</button>');
};

ACT['ab-guru-baris'] = () => {
  const tb = document.querySelector('#tb-guru tbody');
  tb.insertAdjacentHTML('beforeend', barisGuru({ id: 0, nama: '', mapel: '' }));
  tb.lastElementChild.querySelector('input').focus();
};

ACT['ab-guru-ok'] = async () => {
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
};

function judulRekap(r) {
  const bln = namaBulan(r.bulan).toUpperCase();
  return r.k === 'guru' ? `REKAP ABSENSI GURU · ${bln}` : `REKAP ABSENSI KELAS ${kelas(Number(r.k))} · ${bln}`;
}

ACT['ab-cetak'] = () => {
  const r = ui.rekap;
  if (!r) return;
  const rows = r.baris.map((b, i) =>
    `<tr><td class="num">${i + 1}</td><td>${esc(b.nama)}</td><td class="num">${b.hadir}</td><td class="num">${b.s}</td>` +
    `<td class="num">${b.i}</td><td class="num">${b.a}</td><td class="num">${b.persen}</td></tr>`).join('');
  cetakModal('Rekap absensi', `<div class="${kelasBk()}">${kopBk(judulRekap(r))}<p>Absensi diisi ${r.hari} hari.</p>` +
    '<table><tbody><tr><th class="num">No</th><th>Nama</th><th class="num">Hadir</th><th class="num">Sakit</th><th class="num">Izin</th>' +
    `<th class="num">Alpa</th><th class="num">%</th></tr>${rows}</tbody></table></div>`);
};

ACT['x-absen'] = () => {
  const r = ui.rekap;
  if (!r) return;
  xlsx('rekap-absensi-' + r.bulan, [['Nama', 'Hadir', 'Sakit', 'Izin', 'Alpa', 'Kehadiran %'],
    ...r.baris.map((b) => [b.nama, b.hadir, b.s, b.i, b.a, b.persen])]);
};

// ---------------------------------------------------------------- admission

const ST_PP = [
  ['daftar', 'Mendaftar', 'n'],
  ['diterima', 'Diterima', 'g'],
  ['cadangan', 'Cadangan', 'y'],
  ['ditolak', 'Tidak diterima', 'r'],
  ['jadi', 'Sudah jadi siswa', 'g'],
];

// A status outside the table still draws, so old or foreign data never breaks the page.
function stPP(st) {
  const r = ST_PP.find((x) => x[0] === st);
  return r ? { label: r[1], tag: r[2] } : { label: `Status tidak dikenal (${st || '-'})`, tag: 'n' };
}

function cariPP(id) {
  const p = (S.ppdb || []).find((x) => x.id === id);
  if (!p) throw new Error('Pendaftar tidak ditemukan');
  return p;
}

function biayaPP() {
  return Number(S.settings && S.settings.ppdbBiaya) || 0;
}

VIEWS.ppdb = () => {
  const f = ui.filter;
  const adm = S.user && S.user.role === 'admin';
  const q = String(f.pq || '').trim().toLowerCase();
  const ps = f.ps || '';
  const biaya = biayaPP();
  const semua = S.ppdb || [];
  const list = semua.filter((p) => (!ps || p.status === ps) &&
    (!q || `${p.nama} ${p.no} ${p.asal}`.toLowerCase().includes(q))).sort((a, b) => b.id - a.id);
  ui.ppList = list;

  const rows = potong(list, 'pp').map((p) => {
    const st = stPP(p.status);
    const bayar = Number(p.bayar) || 0;
    const kurang = biaya > 0 && bayar < biaya && p.status !== 'ditolak'
      ? `<div class="red kecil">kurang ${rp(biaya - bayar)}</div>` : '';
    let tombol = '';
    if (p.status !== 'jadi') {
      tombol += `<button class="b s o" data-act="pp-ubah" data-id="${p.id}">Ubah</button> ` +
        `<button class="b s" data-act="pp-bayar" data-id="${p.id}">Terima biaya</button> `;
    }
    tombol += `<button class="b s o" data-act="pp-bukti" data-id="${p.id}">Bukti</button> `;
    if (adm) {
      if (p.status === 'diterima') tombol += `<button class="b s t" data-act="pp-jadi" data-id="${p.id}">Jadikan siswa</button> `;
      tombol += `<button class="b s r" data-act="pp-hapus" data-id="${p.id}">hapus</button>`;
    }
    return `<tr><td>${esc(p.no)}<div class="mute kecil">${esc(tgl(p.tgl))}</div></td>` +
      `<td><div>${esc(p.nama)} <span class="mute">${esc(p.jk)}</span><div class="mute kecil">${esc(p.asal)}</div></div></td>` +
      `<td><div>${esc(p.wali)}<div class="mute kecil">${esc(p.wa)}</div></div></td>` +
      `<td>${p.kelasId ? esc(kelas(p.kelasId)) : '-'}</td><td><span class="tag ${st.tag}">${esc(st.label)}</span></td>` +
      `<td class="num"><div>${rp(bayar)}${kurang}</div></td><td>${tombol}</td></tr>`;
  }).join('');

  const opsi = `<option value="">Semua status</option>` +
    ST_PP.map(([k, label]) => `<option value="${k}"${k === ps ? ' selected' : ''}>${esc(label)}</option>`).join('');
  return '<h1>Penerimaan Siswa Baru</h1>' +
    `<p class="sub">Biaya pendaftaran ${biaya ? rp(biaya) : 'belum diatur'} · uang yang diterima otomatis masuk ke buku kas</p>` +
    '<div class="grid kpis">' +
    kpi('Pendaftar', String(semua.length), 'daftar', 'nv') +
    kpi('Diterima', String(semua.filter((p) => p.status === 'diterima' || p.status === 'jadi').length), 'centang') +
    kpi('Sudah jadi siswa', String(semua.filter((p) => p.status === 'jadi').length), 'topi') +
    kpi('Biaya pendaftaran diterima', rp(semua.reduce((a, p) => a + (Number(p.bayar) || 0), 0)), 'uang') + '</div>' +
    '<div class="bar"><button class="b" data-act="pp-form" data-id="0">Tambah pendaftar</button>' +
    `<input id="pp-q" type="search" placeholder="Cari nama / nomor / asal sekolah" value="${esc(f.pq || '')}" aria-label="Cari pendaftar" autocomplete="off">` +
    `<select id="pp-s" aria-label="Status">${opsi}</select>` +
    '<button class="b o" data-act="x-ppdb" data-sibuk="diam">Unduh Excel</button>' +
    (adm ? '<button class="b o" data-act="pp-atur">Biaya pendaftaran</button>' : '') + '</div>' +
    '<div class="scroll"><table><thead><tr><th>No.</th><th>Nama</th><th>Wali</th><th>Kelas tujuan</th><th>Status</th>' +
    '<th class="num">Biaya dibayar</th><th></th></tr></thead><tbody>' +
    (rows || '<tr><td colspan="7" class="mute">Belum ada pendaftar.</td></tr>') + '</tbody></table></div>' +
    lebih(list, 'pp') +
    '<p class="mute">Pendaftar untuk tahun ajaran depan sebaiknya dijadikan siswa <b>setelah</b> tutup tahun ajaran, supaya tidak ikut naik kelas.</p>';
};

VIEWS.ppdb.setelah = () => {
  cariKe('pp-q', 'pq');
  const s = $('pp-s');
  if (s) s.addEventListener('change', () => { ui.filter.ps = s.value; render(); });
};

function formPP(id) {
  const p = id ? cariPP(id) : null;
  const jk = p && p.jk === 'P' ? 'P' : 'L';
  const st = p && ST_PP.some((x) => x[0] === p.status && x[0] !== 'jadi') ? p.status : 'daftar';
  const opsiSt = ST_PP.filter((x) => x[0] !== 'jadi').map(([k, label]) =>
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
    `<button class="b t" data-act="pp-simpan" data-id="${p ? p.id : 0}">Simpan</button>`);
  setTimeout(() => { const n = $('pp-nama'); if (n) n.focus(); }, 30);
}

ACT['pp-form'] = (id) => formPP(id || 0);
ACT['pp-ubah'] = (id) => formPP(id);

ACT['pp-simpan'] = async (id) => {
  await api('ppdb', {
    id: id || 0, nama: val('pp-nama'), jk: val('pp-jk'), asal: val('pp-asal'), kelasId: Number(val('pp-kelas')) || 0,
    wali: val('pp-wali'), wa: val('pp-wa'), status: val('pp-st'), catatan: val('pp-cat'),
  });
  tutup();
  await segarkan();
  toast(id ? 'Data pendaftar diperbarui' : 'Pendaftar ditambahkan');
};

ACT['pp-bayar'] = (id) => {
  const p = cariPP(id);
  const bayar = Number(p.bayar) || 0;
  const sisa = Math.max(0, biayaPP() - bayar);
  modal('Terima biaya pendaftaran',
    `<p><b>${esc(p.nama)}</b> · ${esc(p.no)}</p><p>Sudah dibayar: <b>${rp(bayar)}</b></p>` +
    field('pp-jml', 'Jumlah diterima (Rp)', sisa ? grup(sisa) : '', 'class="am" inputmode="numeric" autocomplete="off"') +
    '<p class="mute">Uang ini langsung tercatat sebagai pemasukan di buku kas.</p>',
    `<button class="b t" data-act="pp-bayar-ok" data-id="${p.id}">Simpan</button>`);
  setTimeout(() => { const n = $('pp-jml'); if (n) n.focus(); }, 30);
};

ACT['pp-bayar-ok'] = async (id) => {
  await api('ppdb/bayar', { id, jumlah: num(val('pp-jml')) });
  tutup();
  await segarkan();
  toast('Biaya diterima dan masuk ke buku kas');
};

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

ACT['pp-bukti'] = (id) => cetakModal('Bukti pendaftaran', buktiPP(cariPP(id)));

ACT['pp-jadi'] = (id) => {
  const p = cariPP(id);
  modal('Jadikan siswa',
    `<p><b>${esc(p.nama)}</b> akan masuk ke Data Siswa. Nama, wali, dan nomor WhatsApp ikut terbawa.</p>` +
    '<div class="grid g2">' + field('pj-nis', 'NIS', '', 'autocomplete="off"') +
    `<div class="f"><label for="pj-kelas">Kelas</label>${pilihKelas('pj-kelas', p.kelasId)}</div></div>`,
    `<button class="b t" data-act="pp-jadi-ok" data-id="${p.id}">Jadikan siswa</button>`);
  setTimeout(() => { const n = $('pj-nis'); if (n) n.focus(); }, 30);
};

ACT['pp-jadi-ok'] = async (id) => {
  const s = await api('ppdb/jadi', { id, nis: val('pj-nis'), kelasId: Number(val('pj-kelas')) || 0 });
  tutup();
  await segarkan();
  toast(`${s.nama} sekarang menjadi siswa`);
};

ACT['pp-hapus'] = async (id) => {
  const p = cariPP(id);
  const ya = await tanyaYa({
    judul: 'Hapus pendaftar', tombol: 'Hapus',
    isi: `<p>Pendaftar <b>${esc(p.nama)}</b> (${esc(p.no || '-')}) akan dihapus.</p>`,
  });
  if (!ya) return;
  await api('ppdb/delete', { id });
  await segarkan();
  toast('Pendaftar dihapus');
};

ACT['pp-atur'] = () => {
  const b = biayaPP();
  modal('Biaya pendaftaran',
    field('pp-biaya', 'Biaya pendaftaran per calon siswa (Rp)', b ? grup(b) : '0', 'class="am" inputmode="numeric" autocomplete="off"'),
    '<button class="b t" data-act="pp-atur-ok">Simpan</button>');
};

ACT['pp-atur-ok'] = async () => {
  await api('ppdb/atur', { biaya: num(val('pp-biaya')) });
  tutup();
  await segarkan();
  toast('Biaya pendaftaran disimpan');
};

ACT['x-ppdb'] = () => {
  xlsx('pendaftar-siswa-baru', [
    ['No', 'Tanggal', 'Nama', 'JK', 'Asal sekolah', 'Wali', 'WA', 'Kelas tujuan', 'Status', 'Biaya dibayar', 'Catatan'],
    ...(ui.ppList || []).map((p) => [p.no, tgl(p.tgl), p.nama, p.jk, p.asal, p.wali, p.wa,
      p.kelasId && IDX.c[p.kelasId] ? kelas(p.kelasId) : '', stPP(p.status).label, Number(p.bayar) || 0, p.catatan]),
  ]);
};
