// The daily closing (page setoran, "Setoran Harian"): at the end of a day a cashier
// counts the drawer, and the count is saved on the server as a numbered closing
// beside the cash the server's own receipts say that cashier took (POST
// /api/setoran). The page shows the day's receipts per method, the receipts
// cancelled that day and the day's cash-book movements, then either the count to
// fill in or the closing already saved, with its print. Administrators see every
// cashier's closing of the day with its difference, which cashiers took cash on a
// day without closing it, and cancel a closing with a reason. A receipt of a closed
// day may still be cancelled: the closing then says by how much its cash changed.
import { esc, rp, tgl, tglPanjang, bandingkan, grup, num } from '../lib/format.js';
import { api } from '../lib/api.js';
import { S, siswa, admin, perVersi } from '../lib/data.js';
import { ic, hias, tombol } from '../lib/ikon.js';
import { render, segarkan } from '../lib/nav.js';
import { toast } from '../lib/pesan.js';
import { cetakModal, tanyaYa, tanyaAlasan } from '../lib/dialog.js';
import { kopBk, ttdBk, kelasBk, tempatTanggal, TITIK_TTD } from '../lib/dokumen.js';
import { pilihKe } from '../lib/daftar.js';
import { $ } from '../lib/form.js';
import { xlsx } from '../lib/xlsx.js';

const PECAHAN = [100000, 50000, 20000, 10000, 5000, 2000, 1000, 500, 200, 100];

// The day and the cashier shown (0: the signed-in user), and the count being typed.
const pilihan = { hari: '', petugas: 0 };
let hitung = {}; // denomination -> pieces
let modal = null; // the change float typed, or null for the cashier's last one
let catatan = '';

function lupakanHitung() {
  hitung = {};
  modal = null;
  catatan = '';
}

// Paid in cash: the method "Tunai" in any letter case, or none (as the server counts).
function tunai(p) {
  const m = String(p.metode || '').trim().toLowerCase();
  return m === '' || m === 'tunai';
}

// The records of each day, in stored order: the receipts dated that day, those
// cancelled that day, the cash-book entries dated that day, and the closings of it.
const perHari = perVersi(() => {
  const m = new Map();
  const hari = (t) => {
    let h = m.get(t);
    if (!h) m.set(t, (h = { kw: [], batal: [], kas: [], st: [] }));
    return h;
  };
  for (const p of S.payments || []) {
    hari(p.tgl).kw.push(p);
    if (p.batal) hari(String(p.batal.waktu || '').slice(0, 10)).batal.push(p);
  }
  for (const k of S.kas || []) hari(k.tgl).kas.push(k);
  for (const x of S.setoran || []) hari(x.tgl).st.push(x);
  return m;
});

function catatanHari(hari) {
  return perHari().get(hari) || { kw: [], batal: [], kas: [], st: [] };
}

// The valid closing of a cashier's day, or null.
function setoranSah(uid, hari) {
  return catatanHari(hari).st.find((x) => x.userId === uid && !x.batal) || null;
}

function namaPetugas(uid) {
  const u = (S.users || []).find((x) => x.id === uid);
  if (u) return u.nama;
  if (S.user && S.user.id === uid) return S.user.nama;
  const c = [...(S.payments || []), ...(S.setoran || [])].find((x) => x.userId === uid);
  return c ? c.userNama : '-';
}

// What a cashier's closing of a day says now: the cash of their receipts then and
// now, and the difference a later cancellation made.
function berubah(x) {
  return x && !x.batal ? (x.tunaiKini || 0) - (x.tunai || 0) : 0;
}

// The day of one cashier: receipts per method, those cancelled that day, the day's
// cash book, and the cash their valid receipts come to.
function dataHari(uid, hari) {
  const c = catatanHari(hari);
  const milik = (x) => x.userId === uid;
  const kw = c.kw.filter((p) => !p.batal && milik(p));
  const per = new Map();
  for (const p of kw) {
    const g = per.get(p.metode || '') || { metode: p.metode || 'Tunai', n: 0, jumlah: 0 };
    g.n++;
    g.jumlah += p.total || 0;
    per.set(p.metode || '', g);
  }
  const kas = c.kas.filter((k) => !k.batal && milik(k));
  return {
    uid, hari, nama: namaPetugas(uid),
    baris: [...per.values()].sort((a, b) => bandingkan(a.metode, b.metode)),
    batal: c.batal.filter(milik),
    kas,
    n: kw.length,
    total: kw.reduce((a, p) => a + (p.total || 0), 0),
    tunai: kw.filter(tunai).reduce((a, p) => a + (p.total || 0), 0),
    masuk: kas.reduce((a, k) => a + (k.jenis === 'masuk' ? k.jumlah : 0), 0),
    keluar: kas.reduce((a, k) => a + (k.jenis === 'masuk' ? 0 : k.jumlah), 0),
    setoran: setoranSah(uid, hari),
  };
}

// Every cashier with cash receipts or a closing on a day, with what they took and
// their closing: the administrator's overview of the day.
function rekapHari(hari) {
  const c = catatanHari(hari);
  const m = new Map();
  const dari = (uid, nama) => {
    let r = m.get(uid);
    if (!r) m.set(uid, (r = { uid, nama, tunai: 0, n: 0, setoran: null, batal: [] }));
    return r;
  };
  for (const p of c.kw) {
    if (p.batal || !tunai(p)) continue;
    const r = dari(p.userId, p.userNama);
    r.tunai += p.total || 0;
    r.n++;
  }
  for (const x of c.st) {
    const r = dari(x.userId, x.userNama);
    if (x.batal) r.batal.push(x);
    else r.setoran = x;
  }
  return [...m.values()].sort((a, b) => bandingkan(a.nama, b.nama));
}

// Days on which a cashier took cash and did not close it, newest first.
const belumDitutup = perVersi(() => {
  const out = [];
  for (const [hari] of perHari()) {
    for (const r of rekapHari(hari)) if (r.tunai > 0 && !r.setoran) out.push({ hari, ...r });
  }
  return out.sort((a, b) => (a.hari < b.hari ? 1 : a.hari > b.hari ? -1 : bandingkan(a.nama, b.nama)));
});

// The change float offered: what was typed, else the cashier's last closing's.
function modalAwal() {
  if (modal !== null) return modal;
  const mine = (S.setoran || []).filter((x) => x.userId === S.user.id && !x.batal);
  return mine.length ? mine[mine.length - 1].modalAwal || 0 : 0;
}

function uangDihitung(h) {
  return PECAHAN.reduce((a, v) => a + v * (Number(h[v]) || 0), 0);
}

function selisihTeks(s) {
  if (!s) return rp(0);
  return `<span class="red">${rp(s)} (${s < 0 ? 'kurang' : 'lebih'})</span>`;
}

function catatanBerubah(x) {
  const d = berubah(x);
  if (!d) return '';
  return `<div class="pita kuning st-berubah"><span><b>Berubah setelah ditutup:</b> tunai dari kuitansi sekarang ${rp(x.tunaiKini)} ` +
    `(${d < 0 ? 'berkurang' : 'bertambah'} ${rp(Math.abs(d))} sejak setoran ${esc(x.no)}), karena ada kuitansi hari itu yang dibatalkan atau ditambahkan.</span></div>`;
}

// The printed copy stays in the closed dialog: only the tables on the page carry ids.
function idLayar(id, cetak) {
  return cetak ? '' : ` id="${id}"`;
}

function tabelPerMetode(d, cetak) {
  return `<table${idLayar('st-metode', cetak)}>` + '<tr><th>Metode</th><th class="num">Kuitansi</th><th class="num">Jumlah</th></tr>' +
    (d.baris.map((g) => `<tr><td>${esc(g.metode)}</td><td class="num">${g.n}</td><td class="num">${rp(g.jumlah)}</td></tr>`).join('') ||
      '<tr><td colspan="3" class="mute">Tidak ada kuitansi pada hari ini.</td></tr>') +
    `<tr><td><b>Jumlah</b></td><td class="num"><b>${d.n}</b></td><td class="num"><b>${rp(d.total)}</b></td></tr></table>`;
}

function tabelBatal(d, cetak) {
  if (!d.batal.length) return '<p class="mute">Tidak ada kuitansi yang dibatalkan hari ini.</p>';
  return `<table${idLayar('st-batal', cetak)}${cetak ? '' : ' class="kartu-hp"'}>` + '<tr><th>No.</th><th class="nm">Siswa</th><th class="num">Jumlah</th><th>Alasan</th></tr>' +
    d.batal.map((p) => {
      const s = siswa(p.studentId);
      return `<tr><td class="nw">${esc(p.no)}<div class="mute">${tgl(p.tgl)}</div></td><td>${esc(s ? s.nama : '-')}</td>` +
        `<td class="num"><span class="strike">${rp(p.total)}</span></td><td>${esc(p.batal.alasan)}<div class="mute">${esc(p.batal.oleh)}</div></td></tr>`;
    }).join('') + '</table>';
}

function tabelKasHari(d, cetak) {
  if (!d.kas.length) return '<p class="mute">Tidak ada catatan kas pada hari ini.</p>';
  return `<table${idLayar('st-kas', cetak)}${cetak ? '' : ' class="kartu-hp"'}>` + '<tr><th>No. bukti</th><th>Keterangan</th><th class="num">Masuk</th><th class="num">Keluar</th></tr>' +
    d.kas.map((k) => `<tr><td class="nw">${esc(k.no)}</td><td>${esc(k.kategori)}: ${esc(k.ket)}</td>` +
      `<td class="num">${k.jenis === 'masuk' ? rp(k.jumlah) : ''}</td><td class="num">${k.jenis === 'masuk' ? '' : rp(k.jumlah)}</td></tr>`).join('') +
    `<tr><td colspan="2"><b>Jumlah</b></td><td class="num"><b>${rp(d.masuk)}</b></td><td class="num"><b>${rp(d.keluar)}</b></td></tr></table>`;
}

// The count: on screen with inputs while the day is open, otherwise (and on paper)
// with the pieces written; the figures below it are the saved ones once closed.
function tabelHitung(d, cetak) {
  const x = d.setoran;
  const h = x ? x.hitungan || {} : hitung;
  const isian = !cetak && !x;
  const baris = PECAHAN.filter((v) => isian || Number(h[v])).map((v) => {
    const n = Number(h[v]) || 0;
    const sel = isian
      ? `<input class="st-n" data-nilai="${v}" inputmode="numeric" maxlength="6" autocomplete="off" value="${n || ''}" aria-label="Jumlah ${rp(v)}">`
      : String(n);
    return `<tr><td>${rp(v)}</td><td class="num">${sel}</td><td class="num"${idLayar('st-v-' + v, cetak)}>${rp(v * n)}</td></tr>`;
  }).join('') || '<tr><td colspan="3" class="mute">Tidak ada uang di laci.</td></tr>';
  const dihitung = uangDihitung(h);
  const modalNilai = x ? x.modalAwal : modalAwal();
  const tunaiNilai = x ? x.tunai : d.tunai;
  const modalSel = isian
    ? `<input class="am st-modal" id="st-modal" inputmode="numeric" autocomplete="off" value="${modalNilai ? grup(modalNilai) : ''}" aria-label="Modal awal">`
    : rp(modalNilai);
  return `<table${idLayar('st-hitung', cetak)}><tr><th>Pecahan</th><th class="num">Lembar / keping</th><th class="num">Nilai</th></tr>${baris}` +
    `<tr><td colspan="2"><b>Uang dihitung</b></td><td class="num"><b${idLayar('st-dihitung', cetak)}>${rp(dihitung)}</b></td></tr>` +
    `<tr><td colspan="2">Modal awal (uang kembalian)</td><td class="num">${modalSel}</td></tr>` +
    `<tr><td colspan="2">Tunai dari kuitansi</td><td class="num"${idLayar('st-tunai', cetak)}>${rp(tunaiNilai)}</td></tr>` +
    `<tr><td colspan="2"><b>Selisih</b></td><td class="num"${idLayar('st-selisih', cetak)}>${selisihTeks(x ? x.selisih : dihitung - modalNilai - tunaiNilai)}</td></tr></table>`;
}

function kepalaSetoran(x) {
  if (!x) return '';
  return `<p class="st-no">Setoran <b>${esc(x.no)}</b> · ditutup ${esc(x.waktu)}${x.catatan ? ' · ' + esc(x.catatan) : ''}</p>`;
}

// The card of one cashier's day: the figures, then the count or the saved closing.
function kartuHari(d) {
  const saya = d.uid === S.user.id;
  const x = d.setoran;
  let bawah;
  if (x) {
    bawah = kepalaSetoran(x) + catatanBerubah(x) + `<div class="gulir-x">${tabelHitung(d, false)}</div>` +
      '<div class="bar">' + tombol('setoran-cetak', 'Cetak setoran', `class="b" data-id="${x.id}" data-sibuk="diam"`) +
      (admin() ? ' ' + tombol('setoran-batal', 'Batalkan setoran', `class="b r" data-id="${x.id}" data-sibuk="diam"`) : '') + '</div>';
  } else if (saya) {
    bawah = `<div class="gulir-x">${tabelHitung(d, false)}</div>` +
      `<div class="f"><label for="st-catatan">Catatan (opsional)</label><input id="st-catatan" autocomplete="off" maxlength="1000" value="${esc(catatan)}"></div>` +
      '<div class="bar"><button class="b t" data-act="setoran-simpan">Simpan setoran</button>' +
      '<span class="mute kecil">Setelah disimpan, hitungan tidak bisa diubah; admin dapat membatalkannya bila perlu dihitung ulang.</span></div>';
  } else {
    bawah = `<p class="red st-belum">${esc(d.nama)} belum menutup setoran hari ini.</p>`;
  }
  return `<div class="card" id="setoran"><h3>${ic('uang')}Setoran ${esc(d.nama)} · ${esc(tglPanjang(d.hari))}</h3>` +
    '<div class="grid g2 st-grid"><div>' +
    `<h4>Penerimaan per metode</h4><div class="gulir-x">${tabelPerMetode(d)}</div>` +
    `<h4>Kuitansi dibatalkan hari ini</h4><div class="gulir-x">${tabelBatal(d)}</div>` +
    `<h4>Buku kas hari ini</h4><p class="mute kecil">Tidak termasuk dalam hitungan uang laci.</p><div class="gulir-x">${tabelKasHari(d)}</div>` +
    `</div><div><h4>Hitung uang di laci</h4>${bawah}</div></div>` +
    '<div class="bar"><button class="b o s" data-act="x-setoran" data-sibuk="diam">Unduh Excel</button></div></div>';
}

function keadaanSetoran(r) {
  if (!r.setoran) return '<span class="tag r">belum ditutup</span>';
  const d = berubah(r.setoran);
  if (d) return `<span class="tag y">berubah setelah ditutup ${d < 0 ? '−' : '+'}${rp(Math.abs(d))}</span>`;
  return '<span class="tag g">ditutup</span>';
}

// The administrator's overview of a day: every cashier, their cash and closing.
function kartuRekap(hari) {
  const rows = rekapHari(hari);
  const isi = rows.length ? rows.map((r) => {
    const x = r.setoran;
    const aksi = x
      ? tombol('setoran-cetak', 'Cetak', `class="b s o" data-id="${x.id}" data-sibuk="diam"`) + ' ' +
        tombol('setoran-batal', 'Batalkan', `class="b s r" data-id="${x.id}" data-sibuk="diam"`)
      : '';
    return `<tr><td><a href="#" data-act="setoran-petugas" data-id="${r.uid}">${esc(r.nama)}</a></td><td class="num">${rp(r.tunai)}</td>` +
      `<td class="nw">${x ? esc(x.no) : '-'}</td><td class="num">${x ? rp(uangDihitung(x.hitungan || {})) : '-'}</td>` +
      `<td class="num">${x ? selisihTeks(x.selisih) : '-'}</td><td>${keadaanSetoran(r)}` +
      (r.batal.length ? `<div class="mute kecil">${r.batal.map((b) => `${esc(b.no)} dibatalkan: ${esc(b.batal.alasan)}`).join('<br>')}</div>` : '') +
      `</td><td class="nw">${aksi}</td></tr>`;
  }).join('') : '<tr><td colspan="7" class="mute">Tidak ada penerimaan tunai atau setoran pada hari ini.</td></tr>';
  return `<div class="card" id="st-rekap"><h3>${ic('siswa')}Semua petugas · ${esc(tglPanjang(hari))}</h3><div class="gulir-x"><table id="tb-st-rekap" class="kartu-hp">` +
    '<thead><tr><th>Petugas</th><th class="num">Tunai dari kuitansi</th><th>Setoran</th><th class="num">Dihitung</th><th class="num">Selisih</th><th>Keadaan</th><th></th></tr></thead>' +
    `<tbody>${isi}</tbody></table></div></div>`;
}

function kartuBelum() {
  const list = belumDitutup();
  const isi = list.length
    ? '<div class="scroll st-belum-box"><table id="tb-st-belum" class="kartu-hp"><thead><tr><th>Tanggal</th><th>Petugas</th><th class="num">Tunai</th><th class="num">Kuitansi</th></tr></thead><tbody>' +
      list.slice(0, 200).map((r) => `<tr><td><a href="#" data-act="setoran-hari" data-k="${esc(r.hari)}" data-id="${r.uid}">${esc(tgl(r.hari))}</a></td>` +
        `<td>${esc(r.nama)}</td><td class="num">${rp(r.tunai)}</td><td class="num">${r.n}</td></tr>`).join('') + '</tbody></table></div>'
    : '<p class="mute">Semua hari dengan penerimaan tunai sudah ditutup.</p>';
  return `<div class="card" id="st-belum-ditutup"><h3>${ic('lonceng')}Belum ditutup (${list.length})</h3>${isi}</div>`;
}

function petugasDipilih() {
  return admin() && pilihan.petugas ? pilihan.petugas : S.user.id;
}

export function view() {
  if (!pilihan.hari) pilihan.hari = S.hariIni || '';
  const hari = pilihan.hari;
  const uid = petugasDipilih();
  let pilih = '';
  if (admin()) {
    const ids = new Map((S.users || []).map((u) => [u.id, u.nama]));
    for (const r of rekapHari(hari)) if (!ids.has(r.uid)) ids.set(r.uid, r.nama);
    pilih = '<div class="f"><label for="st-petugas">Petugas</label><select id="st-petugas">' +
      [...ids].sort((a, b) => bandingkan(a[1], b[1])).map(([id, n]) =>
        `<option value="${id}"${id === uid ? ' selected' : ''}>${esc(n)}${id === S.user.id ? ' (saya)' : ''}</option>`).join('') + '</select></div>';
  }
  // Label above field, side by side on a wide screen and one under the other on a
  // phone, so a long cashier name never pushes the choice past the edge.
  return '<h1>Setoran Harian</h1><p class="sub">Hitung uang di laci di akhir hari, lalu simpan setorannya. Selisih dihitung dari kuitansi tunai yang tercatat.</p>' +
    `<div class="grid g2 st-pilih"><div class="f"><label for="st-tgl">Tanggal</label><input type="date" id="st-tgl" value="${esc(hari)}" max="${esc(S.hariIni)}"></div>${pilih}</div>` +
    (admin() ? kartuRekap(hari) : '') +
    kartuHari(dataHari(uid, hari)) +
    (admin() ? kartuBelum() : '');
}

function dataKini() {
  return dataHari(petugasDipilih(), pilihan.hari || S.hariIni || '');
}

// The figures under the count follow every keystroke in place, so the field being
// typed in stays.
function hitungUlang() {
  const d = dataKini();
  const dihitung = uangDihitung(hitung);
  for (const v of PECAHAN) {
    const el = $('st-v-' + v);
    if (el) el.textContent = rp(v * (Number(hitung[v]) || 0));
  }
  $('st-dihitung').textContent = rp(dihitung);
  $('st-selisih').innerHTML = selisihTeks(dihitung - modalAwal() - d.tunai);
}

export function setelah() {
  pilihKe('st-tgl', (v) => { pilihan.hari = v; lupakanHitung(); render(); });
  pilihKe('st-petugas', (v) => { pilihan.petugas = Number(v) || 0; render(); });
  const box = $('st-hitung');
  if (!box || !$('st-modal')) return;
  box.addEventListener('input', (e) => {
    const el = e.target;
    if (el.id === 'st-modal') {
      modal = num(el.value);
    } else if (el.classList.contains('st-n')) {
      const digit = el.value.replace(/\D/g, '');
      if (digit !== el.value) el.value = digit;
      hitung[el.dataset.nilai] = digit ? parseInt(digit, 10) : 0;
    } else return;
    hitungUlang();
  });
  const c = $('st-catatan');
  if (c) c.addEventListener('input', () => { catatan = c.value; });
}

function setoranHTML(d) {
  const st = S.settings || {};
  const x = d.setoran;
  const sub = (judul, isi) => `<div class="st-sub"><b>${esc(judul)}</b></div>${isi}`;
  return `<div class="${kelasBk()} st-dok">${kopBk('SETORAN HARIAN · ' + tglPanjang(d.hari).toUpperCase())}` +
    `<div class="tengah">${x ? `No. <b>${esc(x.no)}</b> · ` : ''}Petugas: ${esc(d.nama)}</div>` +
    (x && berubah(x) ? `<div class="tengah red">Berubah setelah ditutup: tunai sekarang ${rp(x.tunaiKini)} (${berubah(x) < 0 ? '−' : '+'}${rp(Math.abs(berubah(x)))})</div>` : '') +
    sub('Penerimaan per metode', tabelPerMetode(d, true)) +
    sub('Kuitansi dibatalkan hari ini', tabelBatal(d, true)) +
    sub('Buku kas hari ini (tidak termasuk hitungan laci)', tabelKasHari(d, true)) +
    sub('Hitung uang di laci', tabelHitung(d, true)) +
    (x && x.catatan ? `<div>Catatan: ${esc(x.catatan)}</div>` : '') +
    ttdBk(['&nbsp;', 'Diserahkan oleh,', 'Petugas', `(${esc(d.nama)})`],
      [tempatTanggal(), 'Diterima oleh,', 'Bendahara', st.bendahara ? `(${esc(st.bendahara)})` : TITIK_TTD]) + '</div>';
}

function cariSetoran(id) {
  const x = (S.setoran || []).find((s) => s.id === id);
  if (!x) throw new Error('Setoran tidak ditemukan');
  return x;
}

async function simpan() {
  const d = dataKini();
  if (d.uid !== S.user.id || d.setoran) return;
  const dihitung = uangDihitung(hitung);
  const m = modalAwal();
  const selisih = dihitung - m - d.tunai;
  if (selisih) {
    const ya = await tanyaYa({
      judul: 'Simpan setoran dengan selisih?',
      tombol: 'Simpan setoran',
      isi: `<p>Uang dihitung ${rp(dihitung)}, modal awal ${rp(m)}, tunai dari kuitansi ${rp(d.tunai)}: ` +
        `selisih <b class="red">${rp(selisih)} (${selisih < 0 ? 'kurang' : 'lebih'})</b>.</p>` +
        '<p class="mute">Periksa lagi hitungannya. Setelah disimpan, hitungan hanya bisa diulang bila admin membatalkan setoran ini.</p>',
    });
    if (!ya) return;
  }
  const h = {};
  for (const v of PECAHAN) if (Number(hitung[v]) > 0) h[v] = Number(hitung[v]);
  const x = await api('setoran', { tgl: d.hari, modalAwal: m, hitungan: h, catatan: (catatan || '').trim() });
  lupakanHitung();
  await segarkan();
  toast('Setoran disimpan: ' + x.no);
  const baru = (S.setoran || []).find((s) => s.id === x.id);
  if (baru) cetakModal('Setoran ' + baru.no, setoranHTML(dataHari(baru.userId, baru.tgl)));
}

async function batalkan(id) {
  const x = cariSetoran(id);
  const alasan = await tanyaAlasan({
    judul: `Batalkan setoran ${x.no}`,
    ringkas: '<table class="ringkas"><tbody>' +
      `<tr><td>Setoran</td><td><b>${esc(x.no)}</b></td></tr>` +
      `<tr><td>Petugas</td><td>${esc(x.userNama)}</td></tr>` +
      `<tr><td>Tanggal</td><td>${esc(tgl(x.tgl))}</td></tr>` +
      `<tr><td>Selisih</td><td>${selisihTeks(x.selisih)}</td></tr></tbody></table>` +
      '<p class="mute">Setoran tetap tersimpan sebagai jejak, ditandai dibatalkan; petugas lalu bisa menghitung dan menyimpan ulang hari itu.</p>',
  });
  if (!alasan) return;
  await api('setoran/void', { id, alasan });
  await segarkan();
  toast('Setoran dibatalkan');
}

export function masuk({ baru }) {
  if (baru) {
    pilihan.hari = '';
    pilihan.petugas = 0;
  }
}

// A count typed and not saved yet.
export function kotor() {
  const d = dataKini();
  if (d.setoran || !PECAHAN.some((v) => Number(hitung[v]) > 0)) return null;
  return {
    judul: 'Tinggalkan hitungan setoran?',
    tombol: 'Tinggalkan',
    isi: '<p>Hitungan uang di laci <b>belum disimpan</b>. Kalau berpindah halaman sekarang, hitungan itu hilang.</p>',
  };
}

export function sibuk() {
  return PECAHAN.some((v) => Number(hitung[v]) > 0);
}

export function lupakan() {
  pilihan.hari = '';
  pilihan.petugas = 0;
  lupakanHitung();
}

export const aksi = {
  'setoran-simpan': simpan,
  'setoran-cetak': (id) => {
    const x = cariSetoran(id);
    cetakModal('Setoran ' + x.no, setoranHTML(dataHari(x.userId, x.tgl)));
  },
  'setoran-batal': batalkan,
  'setoran-petugas': (id) => { pilihan.petugas = id; render(); },
  'setoran-hari': (id, el) => { pilihan.hari = el.dataset.k; pilihan.petugas = id; lupakanHitung(); render(); },
  'x-setoran': () => {
    const d = dataKini();
    const x = d.setoran;
    const h = x ? x.hitungan || {} : hitung;
    const rows = [['Setoran harian', tgl(d.hari), 'Petugas', d.nama, 'No.', x ? x.no : 'belum ditutup'], [],
      ['Metode', 'Kuitansi', 'Jumlah']];
    for (const g of d.baris) rows.push([g.metode, g.n, g.jumlah]);
    rows.push(['Jumlah', d.n, d.total], [], ['Kuitansi dibatalkan', 'Siswa', 'Jumlah', 'Alasan', 'Dibatalkan oleh']);
    for (const p of d.batal) {
      const s = siswa(p.studentId);
      rows.push([p.no, s ? s.nama : '-', p.total, p.batal.alasan, p.batal.oleh]);
    }
    rows.push([], ['No. bukti', 'Kategori', 'Keterangan', 'Masuk', 'Keluar']);
    for (const k of d.kas) rows.push([k.no, k.kategori, k.ket, k.jenis === 'masuk' ? k.jumlah : '', k.jenis === 'masuk' ? '' : k.jumlah]);
    rows.push(['Jumlah', '', '', d.masuk, d.keluar], [], ['Pecahan', 'Lembar / keping', 'Nilai']);
    for (const v of PECAHAN) rows.push([v, Number(h[v]) || 0, v * (Number(h[v]) || 0)]);
    const dihitung = uangDihitung(h);
    const m = x ? x.modalAwal : modalAwal();
    const t = x ? x.tunai : d.tunai;
    rows.push(['Uang dihitung', '', dihitung], ['Modal awal', '', m], ['Tunai dari kuitansi', '', t],
      ['Selisih', '', x ? x.selisih : dihitung - m - t]);
    if (x && berubah(x)) rows.push(['Berubah setelah ditutup', '', berubah(x)]);
    return xlsx('setoran-harian-' + d.hari, rows);
  },
};

export const ikon = {
  'setoran-cetak': 'cetak', 'x-setoran': 'unduh', 'setoran-simpan': 'simpan', 'setoran-batal': 'silang',
};
