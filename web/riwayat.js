'use strict';
// The receipt history: every receipt of the current school year in a date range,
// cancelled ones included, newest first, with viewing and cancelling (the payment
// desk's `kw` and `batal`). Loaded after app.js; registers its view and export only.

function daftarRiwayat() {
  const [r1, r2] = rentang('r1', 'r2');
  const q = String(ui.filter.rq || '').trim().toLowerCase();
  const list = [];
  for (const p of S.payments || []) {
    if (!(p.tgl >= r1 && p.tgl <= r2)) continue;
    if (q) {
      const s = siswa(p.studentId);
      if (!(String(p.no || '') + (s ? s.nama : '') + String(p.userNama || '')).toLowerCase().includes(q)) continue;
    }
    list.push(p);
  }
  return list.sort((a, b) => b.id - a.id);
}

function untukKw(p) {
  return (p.items || []).map(itemLabel).join(', ');
}

VIEWS.riwayat = () => {
  const [r1, r2] = rentang('r1', 'r2');
  const list = daftarRiwayat();
  ui.listRiwayat = list;
  const jumlah = list.reduce((a, p) => a + (p.batal ? 0 : p.total || 0), 0);
  const baris = potong(list, 'riwayat').map((p) => {
    const s = siswa(p.studentId);
    const aksi = (p.batal ? '<span class="tag r">batal</span> ' : '') +
      `<button class="b s o" data-act="kw" data-id="${p.id}" data-sibuk="diam">${ic('mata')}Lihat</button>` +
      (p.batal ? '' : ` <button class="b s r" data-act="batal" data-id="${p.id}" data-sibuk="diam">${ic('silang')}Batalkan</button>`);
    return `<tr><td>${esc(p.no)}</td><td>${tgl(p.tgl)}</td><td>${esc(s ? s.nama : '-')} <span class="mute">${esc(s ? kelas(s.kelasId) : '')}</span></td>` +
      `<td>${esc(untukKw(p))}</td><td class="num">${p.batal ? `<span class="strike">${rp(p.total)}</span>` : rp(p.total)}</td>` +
      `<td>${esc(p.metode)}</td><td>${esc(p.userNama)}</td><td class="nw">${aksi}</td></tr>`;
  }).join('');
  return '<h1>Riwayat Kuitansi</h1>' +
    `<p class="sub">${list.length} kuitansi · sah ${rp(jumlah)}</p>` +
    `<div class="bar"><input type="date" id="r-1" value="${esc(r1)}" aria-label="Dari tanggal"> s.d. ` +
    `<input type="date" id="r-2" value="${esc(r2)}" aria-label="Sampai tanggal">` +
    `<input id="r-cari" placeholder="Cari no / nama / petugas" value="${esc(ui.filter.rq || '')}" autocomplete="off">` +
    '<button class="b o" data-act="x-riwayat" data-sibuk="diam">Unduh Excel</button></div>' +
    '<div class="scroll"><table id="tb-riwayat"><thead><tr><th>No.</th><th>Tanggal</th><th>Siswa</th><th>Untuk</th>' +
    '<th class="num">Jumlah</th><th>Metode</th><th>Petugas</th><th></th></tr></thead><tbody>' +
    (baris || '<tr><td colspan="8" class="mute">Tidak ada kuitansi pada rentang ini.</td></tr>') + '</tbody></table></div>' +
    lebih(list, 'riwayat');
};

VIEWS.riwayat.setelah = () => {
  cariKe('r-cari', 'rq');
  pilihKe('r-1', 'r1');
  pilihKe('r-2', 'r2');
};

ACT['x-riwayat'] = () => {
  const rows = [['No', 'Tanggal', 'NIS', 'Nama', 'Kelas', 'Untuk', 'Jumlah', 'Metode', 'Petugas', 'Status', 'Catatan']];
  for (const p of ui.listRiwayat || []) {
    const s = siswa(p.studentId);
    rows.push([p.no, tgl(p.tgl), s ? s.nis : '', s ? s.nama : '-', s ? kelas(s.kelasId) : '-', untukKw(p), p.total,
      p.metode, p.userNama, p.batal ? 'BATAL: ' + p.batal.alasan : 'sah', p.catatan || '']);
  }
  xlsx('riwayat-kuitansi', rows);
};
