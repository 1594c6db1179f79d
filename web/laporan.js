'use strict';
// Reports: the valid receipts of a date range grouped four ways, and the SPP recap of
// one class month by month. The daily closing (setoran.js) is drawn at the end of
// this page. Loaded after app.js; registers its view and actions only.

// Values summed by label, largest sum first.
function kelompok(list, labelDari, nilaiDari) {
  const m = new Map();
  for (const x of list) {
    const k = labelDari(x);
    m.set(k, (m.get(k) || 0) + nilaiDari(x));
  }
  return [...m].sort((a, b) => b[1] - a[1]);
}

function kwDalam(dari, sampai) {
  return sah().filter((p) => p.tgl >= dari && p.tgl <= sampai);
}

function kelasRekap() {
  const kls = S.classes || [];
  if (ui.filter.lk === undefined || !kls.some((c) => c.id === ui.filter.lk)) ui.filter.lk = kls.length ? kls[0].id : 0;
  return ui.filter.lk;
}

// Thousands of rupiah in Indonesian number form: 12500 shows 12,5.
const RIBUAN = new Intl.NumberFormat('id-ID', { maximumFractionDigits: 3 });

function selRekap(s, m) {
  const r = ring(s.id);
  const p = r.paid[m] || 0;
  let k = '';
  if (m < Math.max(1, Number(s.mulai) || 1)) k = 'cn';
  else if (p >= r.tarif) k = 'cg';
  else if (p > 0) k = 'cy';
  else if (m <= S.n) k = 'cr';
  return `<td class="num${k ? ' ' + k : ''}">${p ? esc(RIBUAN.format(p / 1000)) : '–'}</td>`;
}

function kartuRekap() {
  const lk = kelasRekap();
  const opsi = (S.classes || []).map((c) => `<option value="${c.id}"${c.id === lk ? ' selected' : ''}>${esc(c.nama)}</option>`).join('');
  const murid = siswaDiKelas(lk).filter((s) => s.status === 'aktif').sort((a, b) => bandingkan(a.nama, b.nama));
  const bulan = [];
  for (let m = 1; m <= 12; m++) bulan.push(`<th class="num">${esc(bulanTA(m, false).slice(0, 3))}</th>`);
  const isi = murid.length
    ? murid.map((s) => {
      const r = ring(s.id);
      let sel = '';
      for (let m = 1; m <= 12; m++) sel += selRekap(s, m);
      return `<tr><td>${esc(s.nama)}</td>${sel}<td class="num">${r.sisaSpp > 0 ? `<span class="red">${rp(r.sisaSpp)}</span>` : rp(0)}</td></tr>`;
    }).join('')
    : '<tr><td colspan="14" class="mute">Tidak ada siswa aktif di kelas ini.</td></tr>';
  return `<div class="card"><h3>${ic('topi')}Rekap SPP per kelas</h3><div class="bar">` +
    `<label for="l-kelas">Kelas</label><select id="l-kelas">${opsi}</select>` +
    '<span class="tag g">lunas</span><span class="tag y">kurang</span><span class="tag r">belum bayar</span>' +
    '<button class="b o s" data-act="x-rekap" data-sibuk="diam">Unduh Excel</button></div>' +
    `<div class="gulir-x"><table id="tb-rekap"><thead><tr><th>Siswa</th>${bulan.join('')}<th class="num">Tunggakan SPP</th></tr></thead>` +
    `<tbody>${isi}</tbody></table></div><p class="mute kecil">Angka dalam ribuan rupiah.</p></div>`;
}

function tabelKelompok(judul, ikon, baris, id) {
  const isi = baris.length
    ? `<table id="${id}"><tbody>${baris.map(([k, v]) => `<tr><td>${esc(k)}</td><td class="num">${rp(v)}</td></tr>`).join('')}</tbody></table>`
    : '<p class="mute">Tidak ada data</p>';
  return `<div class="card"><h3>${ic(ikon)}${esc(judul)}</h3>${isi}</div>`;
}

VIEWS.laporan = () => {
  const [l1, l2] = rentang('l1', 'l2');
  const kw = kwDalam(l1, l2);
  const total = kw.reduce((a, p) => a + (p.total || 0), 0);
  const item = [];
  for (const p of kw) for (const it of p.items || []) item.push(it);
  const jenis = kelompok(item, (it) => (it.jenis === 'spp' ? 'SPP' : itemLabel(it)), (it) => it.jumlah || 0);
  const metode = kelompok(kw, (p) => p.metode || '', (p) => p.total || 0);
  const petugas = kelompok(kw, (p) => p.userNama || '', (p) => p.total || 0);
  const hari = kelompok(kw, (p) => p.tgl, (p) => p.total || 0)
    .sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0))
    .map(([d, v]) => [tgl(d), v]);

  return '<h1>Laporan</h1><p class="sub">Penerimaan sah (tidak termasuk kuitansi yang dibatalkan)</p>' +
    `<div class="bar"><input type="date" id="l-1" value="${esc(l1)}" aria-label="Dari tanggal"> s.d. ` +
    `<input type="date" id="l-2" value="${esc(l2)}" aria-label="Sampai tanggal">` +
    `<b id="l-total">Total: ${rp(total)}</b><span class="mute">(${kw.length} kuitansi)</span>` +
    '<button class="b o s" data-act="x-laporan" data-sibuk="diam">Unduh Excel</button></div>' +
    '<div class="grid g2">' +
    tabelKelompok('Per jenis pembayaran', 'kuitansi', jenis, 'lp-jenis') +
    tabelKelompok('Per metode', 'dompet', metode, 'lp-metode') +
    tabelKelompok('Per petugas', 'siswa', petugas, 'lp-petugas') +
    tabelKelompok('Per hari', 'kalender', hari, 'lp-hari') + '</div>' +
    kartuRekap() +
    (typeof kartuSetoran === 'function' ? kartuSetoran() : '');
};

VIEWS.laporan.setelah = () => {
  pilihKe('l-1', 'l1');
  pilihKe('l-2', 'l2');
  pilihKe('l-kelas', 'lk', Number);
  if (typeof setoranSetelah === 'function') setoranSetelah();
};

ACT['x-laporan'] = () => {
  const [l1, l2] = rentang('l1', 'l2');
  const rows = [['No', 'Tanggal', 'Nama', 'Kelas', 'Jenis', 'Jumlah', 'Metode', 'Petugas']];
  for (const p of kwDalam(l1, l2)) {
    const s = siswa(p.studentId);
    for (const it of p.items || []) {
      rows.push([p.no, tgl(p.tgl), s ? s.nama : '-', s ? kelas(s.kelasId) : '-', itemLabel(it), it.jumlah, p.metode, p.userNama]);
    }
  }
  xlsx(`penerimaan-${l1}-sd-${l2}`, rows);
};

ACT['x-rekap'] = () => {
  const lk = kelasRekap();
  const judul = ['NIS', 'Nama'];
  for (let m = 1; m <= 12; m++) judul.push(bulanTA(m, false));
  judul.push('Tunggakan SPP');
  const rows = [judul];
  for (const s of siswaDiKelas(lk)) {
    if (s.status !== 'aktif') continue;
    const r = ring(s.id);
    const row = [s.nis, s.nama];
    for (let m = 1; m <= 12; m++) row.push(r.paid[m] || 0);
    row.push(r.sisaSpp);
    rows.push(row);
  }
  xlsx('rekap-spp-' + kelas(lk), rows);
};
