// The dashboard: the day's and the year's figures at a glance, drawn from the snapshot
// with the receipt list. Drawn first without it (right after signing in, from the
// first drawing's part of the snapshot: see muatAwal for what that part holds), the
// figures of the receipts say they are on their way.
import { esc, rp, BULAN, bulanKalender, persen } from '../lib/format.js';
import { S, siswa, sah, bulanTA, adaKuitansi } from '../lib/data.js';
import { akun } from '../lib/akun.js';
import { ic } from '../lib/ikon.js';
import { kpis } from '../lib/kpi.js';
import { badanDaftar } from '../lib/daftar.js';

function sapaan(jam) {
  if (jam < 11) return 'Selamat pagi';
  if (jam < 15) return 'Selamat siang';
  if (jam < 18) return 'Selamat sore';
  return 'Selamat malam';
}

export function view() {
  const st = S.settings || {};
  const hari = S.hariIni || '';
  const bulan = hari.slice(0, 7);
  const aktif = (S.students || []).filter((s) => s.status === 'aktif');

  let hariIni = 0;
  let bulanIniSum = 0;
  let semua = 0;
  const perBulan = {};
  const kwHariIni = [];
  for (const p of sah()) {
    const t = p.total || 0;
    semua += t;
    const b = String(p.tgl || '').slice(0, 7);
    perBulan[b] = (perBulan[b] || 0) + t;
    if (p.tgl === hari) {
      hariIni += t;
      kwHariIni.push(p);
    }
    if (b === bulan) bulanIniSum += t;
  }

  let tunggak = 0;
  let nTunggak = 0;
  let sisaSpp = 0;
  let kewajiban = 0;
  const perKelas = {};
  for (const s of aktif) {
    const a = akun(s);
    tunggak += a.total;
    if (a.total > 0) nTunggak++;
    sisaSpp += a.sisaSpp;
    kewajiban += a.kewajiban;
    const k = (perKelas[s.kelasId] = perKelas[s.kelasId] || { n: 0, kw: 0, sisa: 0, total: 0 });
    k.n++;
    k.kw += a.kewajiban;
    k.sisa += a.sisaSpp;
    k.total += a.total;
  }
  const kepatuhan = kewajiban > 0 ? persen(1 - sisaSpp / kewajiban) : '-';

  const bulanN = S.n > 0 ? bulanTA(S.n, false) : '-';
  const u = S.user || {};
  const spanduk = '<div class="spanduk"><div class="bar" style="justify-content:space-between;margin:0"><div>' +
    `<div>${esc(sapaan(new Date().getHours()))}, ${esc(u.nama)}</div>` +
    `<h1 class="judul">${esc(st.nama)}</h1>` +
    `<div>${ic('kalender')}Tahun ajaran ${esc(st.ta)} · SPP ditagih sampai ${esc(bulanN)}</div></div>` +
    '<button class="b" data-go="bayar">Terima pembayaran</button></div></div>';

  const ada = adaKuitansi();
  const TUNGGU = '…';
  const ubin = kpis([
    ['Siswa aktif', aktif.length, 'siswa'],
    ['Diterima hari ini', ada ? rp(hariIni) : TUNGGU, 'uang'],
    ['Diterima bulan ini', ada ? rp(bulanIniSum) : TUNGGU, 'kalender'],
    ['Total diterima', ada ? rp(semua) : TUNGGU, 'dompet', 'nv'],
    ['Total tunggakan', rp(tunggak), 'lonceng', 'bad'],
    ['Siswa menunggak', nTunggak, 'siswa', 'bad'],
    ['Kepatuhan SPP', kepatuhan, 'centang', 'nv'],
  ]);

  const bulanTa = bulanKalender(st.taStart);
  const nilai = bulanTa.map((b) => perBulan[b] || 0);
  const skala = Math.max(1, ...nilai);
  const batang = bulanTa.map((b, i) =>
    `<div title="${esc(rp(nilai[i]))}"><div class="bw"><div class="bt" style="height:${Math.round((100 * nilai[i]) / skala)}%"></div></div>` +
    `<div class="bl">${esc(BULAN[+b.slice(5) - 1].slice(0, 3))}</div></div>`).join('');

  kwHariIni.sort((a, b) => b.id - a.id);
  const memuat = '<p class="mute">Memuat kuitansi…</p>';
  const daftarHariIni = !ada ? memuat : kwHariIni.length
    ? '<table class="hari-ini"><tbody>' + kwHariIni.slice(0, 8).map((p) => {
      const s = siswa(p.studentId);
      return `<tr><td>${esc(s ? s.nama : '-')}</td><td class="mute">${esc(p.userNama)}</td><td class="num">${rp(p.total)}</td></tr>`;
    }).join('') + '</tbody></table>'
    : '<p class="mute">Belum ada pembayaran hari ini.</p>';

  // 60 classes of a large school: the rows are built as they come into view.
  const barisKelas = (c) => {
    const k = perKelas[c.id] || { n: 0, kw: 0, sisa: 0, total: 0 };
    let kep = '-';
    if (k.kw > 0) {
      const rasio = 1 - k.sisa / k.kw;
      kep = rasio < 0.8 ? `<span class="red">${persen(rasio)}</span>` : persen(rasio);
    }
    return `<tr><td>${esc(c.nama)}</td><td class="num">${k.n}</td><td class="num">${rp(k.kw)}</td>` +
      `<td class="num">${rp(k.sisa)}</td><td class="num">${kep}</td><td class="num">${rp(k.total)}</td></tr>`;
  };

  return spanduk + ubin +
    '<div class="grid g2">' +
    `<div class="card"><h3>${ic('grafik')}Penerimaan per bulan</h3>${ada ? `<div class="bars">${batang}</div>` : memuat}</div>` +
    `<div class="card"><h3>${ic('kuitansi')}Pembayaran hari ini${ada ? ` (${kwHariIni.length})` : ''}</h3>${daftarHariIni}</div></div>` +
    `<div class="card"><h3>${ic('topi')}Ringkasan per kelas</h3><div class="gulir-x"><table id="tb-per-kelas"><thead><tr>` +
    '<th>Kelas</th><th class="num">Siswa aktif</th><th class="num">Kewajiban SPP</th><th class="num">Tunggakan SPP</th>' +
    `<th class="num">Kepatuhan</th><th class="num">Total tunggakan</th></tr></thead>${badanDaftar('per-kelas', S.classes || [], barisKelas, '', { semua: true })}</table></div></div>`;
}
