'use strict';
// The students page (siswa): the list with its search and filters, the student form,
// deleting, the fee card "Kartu SPP", the list export and the import from a
// spreadsheet with its template. Loaded after app.js and bayar.js.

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

// ---------------------------------------------------------------- the list

let siswaTerurut = { s: null, list: [] };
// Every student sorted by class name, then name; sorted once per loaded snapshot.
function siswaUrut() {
  if (siswaTerurut.s !== S) {
    const list = (S.students || []).map((st) => ({ st, k: kelas(st.kelasId) }));
    list.sort((a, b) => bandingkan(a.k, b.k) || bandingkan(a.st.nama, b.st.nama));
    siswaTerurut = { s: S, list: list.map((x) => x.st) };
  }
  return siswaTerurut.list;
}

function saringSiswa() {
  const f = ui.filter;
  const status = f.status === undefined ? 'aktif' : f.status;
  const kls = Number(f.skelas) || 0;
  const q = String(f.sq || '').toLowerCase().trim();
  return siswaUrut().filter((st) => (!status || st.status === status) && (!kls || st.kelasId === kls) &&
    (!q || `${st.nama}${st.nis}${st.wali}`.toLowerCase().includes(q)));
}

function barisSiswa(st) {
  const r = ring(st.id);
  const pot = st.potongan > 0 ? ` <span class="tag y" title="${esc(st.ketPotongan)}">potongan</span>` : '';
  return `<tr><td>${esc(st.nis)}</td><td><b>${esc(st.nama)}</b>${pot}</td><td>${esc(kelas(st.kelasId))}</td>` +
    `<td>${esc(st.wali)}</td><td>${esc(st.wa)}</td><td class="num">${rp(r.tarif)}</td>` +
    `<td class="num${r.total > 0 ? ' red' : ''}">${rp(r.total)}</td>` +
    `<td><span class="tag ${st.status === 'aktif' ? 'g' : 'n'}">${esc(st.status)}</span></td>` +
    `<td class="nw"><button class="b s o" data-act="siswa-form" data-id="${Number(st.id)}">Ubah</button> ` +
    `<button class="b s o" data-act="kartu" data-id="${Number(st.id)}">Kartu</button></td></tr>`;
}

VIEWS.siswa = () => {
  const f = ui.filter;
  const status = f.status === undefined ? 'aktif' : f.status;
  const list = saringSiswa();
  const semua = (S.students || []).length;
  const adm = S.user && S.user.role === 'admin';
  const opsiKelas = '<option value="">Semua kelas</option>' + (S.classes || []).map((c) =>
    `<option value="${c.id}"${Number(f.skelas) === c.id ? ' selected' : ''}>${esc(c.nama)}</option>`).join('');
  const opsiStatus = [['aktif', 'Aktif'], ['keluar', 'Keluar'], ['lulus', 'Lulus'], ['', 'Semua status']].map(([v, l]) =>
    `<option value="${v}"${v === status ? ' selected' : ''}>${l}</option>`).join('');
  const isi = list.length
    ? '<div class="scroll"><table><thead><tr><th>NIS</th><th>Nama</th><th>Kelas</th><th>Wali</th><th>WhatsApp</th>' +
      '<th class="num">SPP/bulan</th><th class="num">Tunggakan</th><th>Status</th><th></th></tr></thead><tbody>' +
      potong(list, 'siswa').map(barisSiswa).join('') + '</tbody></table></div>' + lebih(list, 'siswa')
    : '<div class="card mute">Belum ada siswa. Tambah satu per satu atau impor dari Excel.</div>';
  return `<h1>Data Siswa</h1><p class="sub">${list.length} siswa ditampilkan dari ${semua}</p>` +
    `<div class="bar"><input id="s-cari" placeholder="Cari nama / NIS / wali" value="${esc(f.sq || '')}" autocomplete="off" aria-label="Cari siswa">` +
    `<select id="s-kelas" aria-label="Kelas">${opsiKelas}</select><select id="s-status" aria-label="Status">${opsiStatus}</select>` +
    '<button class="b" data-act="siswa-form" data-id="0">+ Tambah siswa</button>' +
    (adm ? '<button class="b o" data-act="impor">Impor dari Excel</button>' : '') +
    '<button class="b o" data-act="x-siswa">Unduh Excel</button></div>' + isi;
};

VIEWS.siswa.setelah = () => {
  cariKe('s-cari', 'sq');
  for (const [id, k] of [['s-kelas', 'skelas'], ['s-status', 'status']]) {
    $(id).addEventListener('change', (e) => {
      ui.filter[k] = e.target.value;
      render();
    });
  }
};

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
        fees.map((f) => {
          const v = ov[String(f.id)];
          return field('sf-ov-' + f.id, `${f.nama} (umum ${rp(f.tarif)})`, v === undefined || v === null ? '' : String(v), `class="sf-ov" data-fee="${f.id}" inputmode="numeric" autocomplete="off"`);
        }).join('') + '</div>'
      : '');
  const adm = S.user && S.user.role === 'admin';
  const tombol = (st && adm ? `<button class="b r" data-act="siswa-hapus" data-id="${Number(st.id)}">Hapus</button>` : '') +
    `<button class="b t" data-act="siswa-simpan" data-id="${st ? Number(st.id) : 0}">Simpan</button>`;
  modal(st ? 'Ubah siswa' : 'Tambah siswa', isi, tombol);
  setTimeout(() => { const n = $(st ? 'sf-nama' : 'sf-nis'); if (n) n.focus(); }, 30);
}

ACT['siswa-form'] = (id) => formSiswa(id || 0);

ACT['siswa-simpan'] = async (id) => {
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
};

ACT['siswa-hapus'] = async (id) => {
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
};

// ---------------------------------------------------------------- the fee card

// The fee card document of a student; kartuHTML(st) needs the receipt list loaded.
function kartuHTML(st) {
  const set = S.settings || {};
  const r = ring(st.id);
  const n = Number(S.n) || 0;
  const mulai = Number(st.mulai) || 1;
  // The date of the latest receipt holding each month's SPP, from the student's own list.
  const tglBulan = {};
  for (const p of bayarSiswa(st.id)) {
    for (const it of p.items || []) {
      if (it.jenis === 'spp' && (!tglBulan[it.bulan] || p.tgl > tglBulan[it.bulan])) tglBulan[it.bulan] = p.tgl;
    }
  }
  let bulan = '';
  for (let m = 1; m <= 12; m++) {
    const dibayar = (r.paid && r.paid[m]) || 0;
    let status;
    if (m < mulai) status = '<td class="cn">-</td>';
    else if (dibayar >= r.tarif) status = '<td class="cg">Lunas</td>';
    else if (m > n) status = '<td>Belum jatuh tempo</td>';
    else if (dibayar > 0) status = '<td class="cy">Kurang</td>';
    else status = '<td class="cr">Belum bayar</td>';
    bulan += `<tr><td>${esc(bulanTA(m, true))}</td><td class="num">${rp(dibayar)}</td><td>${esc(tgl(tglBulan[m] || ''))}</td>${status}</tr>`;
  }
  let lain = '';
  for (const fs of r.fees || []) {
    if (!fs.tagihan && !fs.dibayar) continue;
    const f = fee(fs.feeId);
    lain += `<tr><td>${esc(f ? f.nama : 'Lain-lain')}</td><td class="num">${rp(fs.tagihan)}</td><td class="num">${rp(fs.dibayar)}</td><td class="num">${rp(fs.sisa)}</td></tr>`;
  }
  if (st.tunggakanLama > 0) {
    lain += `<tr><td>Tunggakan tahun lalu</td><td class="num">${rp(st.tunggakanLama)}</td><td class="num">${rp(r.lamaDibayar)}</td><td class="num">${rp(r.lamaSisa)}</td></tr>`;
  }
  lain += `<tr><td colspan="3"><b>Total tunggakan saat ini</b></td><td class="num"><b${r.total > 0 ? ' class="red"' : ''}>${rp(r.total)}</b></td></tr>`;
  const logo = TAMPIL.adaLogo ? `<img class="kw-logo" src="${esc(gbr('logo'))}" alt="">` : '';
  return `<div class="kw kartu-spp${logo ? ' ada-logo' : ''}">${logo}<div class="kw-judul">${esc(set.nama)}</div>` +
    `<div class="kw-judul2">KARTU SPP · TA ${esc(set.ta)}</div>` +
    '<table class="kartu-info"><tbody>' +
    `<tr><td class="mute">Nama</td><td><b>${esc(st.nama)}</b></td><td class="mute">NIS / Kelas</td><td>${esc(st.nis)} / ${esc(kelas(st.kelasId))}</td></tr>` +
    `<tr><td class="mute">Wali</td><td>${esc(st.wali || '-')}</td><td class="mute">SPP / bulan</td><td>${rp(r.tarif)}</td></tr></tbody></table>` +
    '<table class="kartu-bulan"><thead><tr><th>Bulan</th><th class="num">Dibayar</th><th>Tgl. bayar</th><th>Status</th></tr></thead>' +
    `<tbody>${bulan}</tbody></table>` +
    '<table class="kartu-lain"><thead><tr><th>Pembayaran lain</th><th class="num">Tagihan</th><th class="num">Dibayar</th><th class="num">Sisa</th></tr></thead>' +
    `<tbody>${lain}</tbody></table></div>`;
}

// Shows and prints a student's fee card: data-act="kartu" data-id (the arrears page too).
ACT.kartu = async (id) => {
  await pastikanKuitansi();
  const st = siswa(id);
  if (!st) throw new Error('Siswa tidak ditemukan');
  const html = kartuHTML(st);
  modal('Kartu SPP', html, '<button class="b" data-act="cetak">Cetak</button>');
  isiPrint(html);
};

// ---------------------------------------------------------------- export and import

ACT['x-siswa'] = () => {
  const rows = [['NIS', 'Nama', 'Kelas', 'Wali', 'WA', 'Status', 'SPP/bulan', 'Potongan', 'Tunggakan Lama', 'Total Tunggakan']];
  for (const st of S.students || []) {
    const r = ring(st.id);
    rows.push([st.nis, st.nama, kelas(st.kelasId), st.wali, st.wa, st.status, r.tarif, st.potongan || 0, st.tunggakanLama || 0, r.total]);
  }
  xlsx('data-siswa', rows);
};

ACT.templat = () => {
  const c = (S.classes || [])[0];
  const ws = XLSX.utils.aoa_to_sheet([
    ['NIS', 'Nama', 'Kelas', 'Wali', 'WA', 'Potongan', 'Tunggakan Lama'],
    ['26001', 'Ahmad Contoh', c ? c.nama : '1A', 'Bpk. Contoh', '081200001111', 0, 0],
  ]);
  const wb = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(wb, ws, 'Data');
  XLSX.writeFile(wb, 'contoh-impor-siswa.xlsx');
};

ACT.impor = () => {
  ui.impor = [];
  modal('Impor siswa dari Excel',
    '<p>Siapkan file Excel dengan judul kolom di baris pertama: <b>NIS, Nama, Kelas, Wali, WA, Potongan, Tunggakan Lama</b>. ' +
    'Nama kelas harus sama dengan yang ada di Pengaturan. NIS yang sudah ada akan diperbarui.</p>' +
    '<div class="bar"><button class="b o" data-act="templat">Unduh contoh file</button></div>' +
    '<div class="f"><input type="file" id="impor-file" accept=".xlsx,.xls,.csv" aria-label="File Excel"></div>' +
    '<div id="impor-pratinjau"></div>',
    '<button class="b t" data-act="impor-kirim" id="impor-kirim" disabled>Impor</button>');
  $('impor-file').addEventListener('change', async (e) => {
    const f = e.target.files && e.target.files[0];
    if (!f) return;
    try {
      ui.impor = bacaImpor(await f.arrayBuffer());
    } catch (err) {
      ui.impor = [];
      $('impor-pratinjau').innerHTML = '';
      $('impor-kirim').disabled = true;
      galat('File tidak bisa dibaca: ' + (err && err.message ? err.message : String(err)));
      return;
    }
    const contoh = ui.impor.slice(0, 5).map((r) =>
      `<tr><td>${esc(r.nis)}</td><td>${esc(r.nama)}</td><td>${esc(r.kelas)}</td><td>${esc(r.wali)}</td><td>${esc(r.wa)}</td></tr>`).join('');
    $('impor-pratinjau').innerHTML = `<p><b>${ui.impor.length} baris terbaca.</b> Contoh 5 pertama:</p>` +
      `<div class="gulir-x"><table class="ringkas"><tbody>${contoh}</tbody></table></div>`;
    $('impor-kirim').disabled = !ui.impor.length;
  });
};

// The import rows of a spreadsheet file: first sheet, titles in the first row.
function bacaImpor(buf) {
  // raw: a CSV's "0812..." or NIS "001" stays text instead of turning into a number.
  const wb = XLSX.read(new Uint8Array(buf), { type: 'array', raw: true });
  const ws = wb.Sheets[wb.SheetNames[0]];
  if (!ws) return [];
  const baris = XLSX.utils.sheet_to_json(ws, { header: 1, defval: '', blankrows: false });
  if (!baris.length) return [];
  const judul = baris[0].map((j) => String(j).toLowerCase().replace(/[^a-z]/g, ''));
  const kolom = {};
  for (const [k, nama] of Object.entries(JUDUL_IMPOR)) kolom[k] = judul.findIndex((j) => nama.includes(j));
  const teks = (r, k) => (kolom[k] < 0 ? '' : String(r[kolom[k]] === undefined || r[kolom[k]] === null ? '' : r[kolom[k]]).trim());
  return baris.slice(1).map((r) => ({
    nis: teks(r, 'nis'), nama: teks(r, 'nama'), kelas: teks(r, 'kelas'), wali: teks(r, 'wali'), wa: teks(r, 'wa'),
    potongan: num(teks(r, 'potongan')), lama: num(teks(r, 'lama')),
  })).filter((r) => r.nis || r.nama);
}

ACT['impor-kirim'] = async () => {
  const rows = ui.impor || [];
  if (!rows.length) return;
  const r = await api('students/import', { rows });
  ui.impor = [];
  tutup();
  await segarkan();
  toast(`Impor selesai: ${r.baru} baru, ${r.diperbarui} diperbarui`);
};
