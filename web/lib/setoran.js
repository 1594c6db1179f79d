// The cashier's daily closing ("Setoran Harian"): for one day, what each cashier took
// per payment method, the receipts cancelled that day, the day's cash-book movements,
// and a count of the notes and coins in the drawer set against the cash receipts.
// Everything is worked out from the snapshot and nothing is stored: the count lives in
// the page until it is reloaded. Administrators may look at every cashier or one; a
// cashier sees their own work. Drawn as a card of the reports page.
import { esc, rp, tgl, tglPanjang, bandingkan } from './format.js';
import { S, siswa, admin, perVersi } from './data.js';
import { ic, hias } from './ikon.js';
import { cetakModal } from './dialog.js';
import { kopBk, ttdBk, kelasBk, tempatTanggal, TITIK_TTD } from './dokumen.js';
import { pilihKe } from './daftar.js';
import { $ } from './form.js';
import { xlsx } from './xlsx.js';

const PECAHAN = [100000, 50000, 20000, 10000, 5000, 2000, 1000, 500, 200, 100];

const pilihan = { hari: '', petugas: 0 }; // the day and (for administrators) the cashier shown
const hitung = {}; // denomination -> count in the drawer

// Forgets the day and the cashier chosen (a new school year); the count stays.
export function lupakanSetoran() {
  pilihan.hari = '';
  pilihan.petugas = 0;
}

function tunai(p) {
  return String(p.metode || 'Tunai').trim().toLowerCase() === 'tunai';
}

// The records of each day, in stored order: the receipts dated that day, those
// cancelled that day, and the cash-book entries dated that day.
const perHari = perVersi(() => {
  const m = new Map();
  const hari = (t) => {
    let h = m.get(t);
    if (!h) m.set(t, (h = { kw: [], batal: [], kas: [] }));
    return h;
  };
  for (const p of S.payments || []) {
    hari(p.tgl).kw.push(p);
    if (p.batal) hari(String(p.batal.waktu || '').slice(0, 10)).batal.push(p);
  }
  for (const k of S.kas || []) hari(k.tgl).kas.push(k);
  return m;
});

function catatanHari(hari) {
  return perHari().get(hari) || { kw: [], batal: [], kas: [] };
}

// The cashiers an administrator may choose: every user, and anyone else who appears
// in the day's records.
function petugasSetoran(hari) {
  const m = new Map();
  for (const u of S.users || []) m.set(u.id, u.nama);
  const c = catatanHari(hari);
  for (const x of [...c.kw, ...c.kas]) if (!m.has(x.userId)) m.set(x.userId, x.userNama);
  return [...m].sort((a, b) => bandingkan(a[1], b[1]));
}

function dataSetoran() {
  const adm = admin();
  if (!pilihan.hari) pilihan.hari = S.hariIni || '';
  const hari = pilihan.hari;
  const pilih = adm ? Number(pilihan.petugas) || 0 : S.user.id;
  const milik = (x) => !pilih || x.userId === pilih;
  const c = catatanHari(hari);
  const kw = c.kw.filter((p) => !p.batal && milik(p));
  const per = new Map();
  for (const p of kw) {
    const kunci = (p.userNama || '') + '\u0000' + (p.metode || '');
    const g = per.get(kunci) || { petugas: p.userNama || '', metode: p.metode || '', n: 0, jumlah: 0 };
    g.n++;
    g.jumlah += p.total || 0;
    per.set(kunci, g);
  }
  const baris = [...per.values()].sort((a, b) => bandingkan(a.petugas, b.petugas) || bandingkan(a.metode, b.metode));
  const batal = c.batal.filter(milik);
  const kas = c.kas.filter((k) => !k.batal && milik(k));
  let nama = 'Semua petugas';
  if (!adm) nama = S.user.nama;
  else if (pilih) nama = (petugasSetoran(hari).find(([id]) => id === pilih) || [0, '-'])[1];
  return {
    adm, hari, pilih, nama, baris, batal, kas,
    n: kw.length,
    total: kw.reduce((a, p) => a + (p.total || 0), 0),
    seharusnya: kw.filter(tunai).reduce((a, p) => a + (p.total || 0), 0),
    masuk: kas.reduce((a, k) => a + (k.jenis === 'masuk' ? k.jumlah : 0), 0),
    keluar: kas.reduce((a, k) => a + (k.jenis === 'masuk' ? 0 : k.jumlah), 0),
  };
}

function uangDihitung() {
  return PECAHAN.reduce((a, v) => a + v * (hitung[v] || 0), 0);
}

function selisihHTML(d) {
  const s = uangDihitung() - d.seharusnya;
  if (!s) return rp(0);
  return `<span class="red">${rp(s)} (${s < 0 ? 'kurang' : 'lebih'})</span>`;
}

// The printed copy stays in the closed dialog: only the tables on the page carry ids.
function idLayar(id, cetak) {
  return cetak ? '' : ` id="${id}"`;
}

function tabelPerMetode(d, cetak) {
  return `<table${idLayar('st-metode', cetak)}>` + '<tr><th>Petugas</th><th>Metode</th><th class="num">Kuitansi</th><th class="num">Jumlah</th></tr>' +
    (d.baris.map((g) => `<tr><td>${esc(g.petugas)}</td><td>${esc(g.metode)}</td><td class="num">${g.n}</td><td class="num">${rp(g.jumlah)}</td></tr>`).join('') ||
      '<tr><td colspan="4" class="mute">Tidak ada kuitansi pada hari ini.</td></tr>') +
    `<tr><td colspan="2"><b>Jumlah</b></td><td class="num"><b>${d.n}</b></td><td class="num"><b>${rp(d.total)}</b></td></tr></table>`;
}

function tabelBatal(d, cetak) {
  if (!d.batal.length) return '<p class="mute">Tidak ada kuitansi yang dibatalkan hari ini.</p>';
  return `<table${idLayar('st-batal', cetak)}>` + '<tr><th>No.</th><th>Siswa</th><th class="num">Jumlah</th><th>Alasan</th></tr>' +
    d.batal.map((p) => {
      const s = siswa(p.studentId);
      return `<tr><td>${esc(p.no)}<div class="mute">${tgl(p.tgl)} · ${esc(p.userNama)}</div></td><td>${esc(s ? s.nama : '-')}</td>` +
        `<td class="num"><span class="strike">${rp(p.total)}</span></td><td>${esc(p.batal.alasan)}<div class="mute">${esc(p.batal.oleh)}</div></td></tr>`;
    }).join('') + '</table>';
}

function tabelKasHari(d, cetak) {
  if (!d.kas.length) return '<p class="mute">Tidak ada catatan kas pada hari ini.</p>';
  return `<table${idLayar('st-kas', cetak)}>` + '<tr><th>No. bukti</th><th>Keterangan</th><th class="num">Masuk</th><th class="num">Keluar</th></tr>' +
    d.kas.map((k) => `<tr><td>${esc(k.no)}</td><td>${esc(k.kategori)}: ${esc(k.ket)}<div class="mute">${esc(k.userNama)}</div></td>` +
      `<td class="num">${k.jenis === 'masuk' ? rp(k.jumlah) : ''}</td><td class="num">${k.jenis === 'masuk' ? '' : rp(k.jumlah)}</td></tr>`).join('') +
    `<tr><td colspan="2"><b>Jumlah</b></td><td class="num"><b>${rp(d.masuk)}</b></td><td class="num"><b>${rp(d.keluar)}</b></td></tr></table>`;
}

// The count of the drawer; on screen with inputs, in print with the counts written.
function tabelHitung(d, cetak) {
  // On paper only the denominations counted are listed.
  const baris = PECAHAN.filter((v) => !cetak || hitung[v]).map((v) => {
    const n = hitung[v] || 0;
    const isian = cetak ? String(n)
      : `<input class="st-n" data-nilai="${v}" inputmode="numeric" maxlength="6" autocomplete="off" value="${n || ''}" aria-label="Jumlah ${rp(v)}">`;
    return `<tr><td>${rp(v)}</td><td class="num">${isian}</td><td class="num"${idLayar('st-v-' + v, cetak)}>${rp(v * n)}</td></tr>`;
  }).join('');
  return `<table${idLayar('st-hitung', cetak)}><tr><th>Pecahan</th><th class="num">Lembar / keping</th><th class="num">Nilai</th></tr>${baris}` +
    `<tr><td colspan="2"><b>Uang dihitung</b></td><td class="num"><b${idLayar('st-dihitung', cetak)}>${rp(uangDihitung())}</b></td></tr>` +
    `<tr><td colspan="2">Tunai seharusnya (kuitansi tunai)</td><td class="num"${idLayar('st-seharusnya', cetak)}>${rp(d.seharusnya)}</td></tr>` +
    `<tr><td colspan="2"><b>Selisih</b></td><td class="num"${idLayar('st-selisih', cetak)}>${selisihHTML(d)}</td></tr></table>`;
}

// The card on the reports page.
export function kartuSetoran() {
  const d = dataSetoran();
  const pilih = d.adm
    ? '<label for="st-petugas">Petugas</label><select id="st-petugas"><option value="0">Semua petugas</option>' +
      petugasSetoran(d.hari).map(([id, n]) => `<option value="${id}"${id === d.pilih ? ' selected' : ''}>${esc(n)}</option>`).join('') + '</select>'
    : `<span>Petugas: <b>${esc(d.nama)}</b></span>`;
  return `<div class="card" id="setoran"><h3>${ic('uang')}Setoran Harian</h3>` +
    `<div class="bar"><label for="st-tgl">Tanggal</label><input type="date" id="st-tgl" value="${esc(d.hari)}" max="${esc(S.hariIni)}">${pilih}` +
    '<button class="b o s" data-act="setoran-cetak" data-sibuk="diam">Cetak setoran</button>' +
    '<button class="b o s" data-act="x-setoran" data-sibuk="diam">Unduh Excel</button></div>' +
    '<div class="grid g2"><div>' +
    `<h4>Penerimaan per petugas dan metode</h4><div class="gulir-x">${tabelPerMetode(d)}</div>` +
    `<h4>Kuitansi dibatalkan hari ini</h4><div class="gulir-x">${tabelBatal(d)}</div>` +
    `<h4>Buku kas hari ini</h4><p class="mute kecil">Tidak termasuk dalam hitungan uang laci.</p><div class="gulir-x">${tabelKasHari(d)}</div>` +
    `</div><div><h4>Hitung uang di laci</h4><div class="gulir-x">${tabelHitung(d, false)}</div></div></div></div>`;
}

// Another day or cashier redraws the card alone.
function gambarUlang() {
  const el = $('setoran');
  if (!el) return;
  el.outerHTML = kartuSetoran();
  hias($('setoran'));
  setoranSetelah();
}

// Wires the card once it is on the page.
export function setoranSetelah() {
  pilihKe('st-tgl', (v) => { pilihan.hari = v; gambarUlang(); });
  pilihKe('st-petugas', (v) => { pilihan.petugas = Number(v); gambarUlang(); });
  const box = $('st-hitung');
  // The sums follow every keystroke in place, so the field being typed in stays.
  box.addEventListener('input', (e) => {
    const el = e.target;
    if (!el.classList.contains('st-n')) return;
    const digit = el.value.replace(/\D/g, '');
    if (digit !== el.value) el.value = digit;
    const v = Number(el.dataset.nilai);
    const n = digit ? parseInt(digit, 10) : 0;
    hitung[v] = n;
    const d = dataSetoran();
    $('st-v-' + v).textContent = rp(v * n);
    $('st-dihitung').textContent = rp(uangDihitung());
    $('st-selisih').innerHTML = selisihHTML(d);
  });
}

function setoranHTML(d) {
  const st = S.settings || {};
  const sub = (judul, isi) => `<div style="margin-top:10px"><b>${esc(judul)}</b></div>${isi}`;
  return `<div class="${kelasBk()}">${kopBk('SETORAN HARIAN · ' + tglPanjang(d.hari).toUpperCase())}` +
    `<div class="tengah">Petugas: ${esc(d.nama)}</div>` +
    sub('Penerimaan per petugas dan metode', tabelPerMetode(d, true)) +
    sub('Kuitansi dibatalkan hari ini', tabelBatal(d, true)) +
    sub('Buku kas hari ini (tidak termasuk hitungan laci)', tabelKasHari(d, true)) +
    sub('Hitung uang di laci', tabelHitung(d, true)) +
    ttdBk(['&nbsp;', 'Diserahkan oleh,', 'Petugas', d.pilih || !d.adm ? `(${esc(d.nama)})` : TITIK_TTD],
      [tempatTanggal(), 'Diterima oleh,', 'Bendahara', st.bendahara ? `(${esc(st.bendahara)})` : TITIK_TTD]) + '</div>';
}

export const aksi = {
  'setoran-cetak': () => cetakModal('Setoran Harian', setoranHTML(dataSetoran())),
  'x-setoran': () => {
    const d = dataSetoran();
    const rows = [['Setoran harian', tgl(d.hari), 'Petugas', d.nama], [],
      ['Petugas', 'Metode', 'Kuitansi', 'Jumlah']];
    for (const g of d.baris) rows.push([g.petugas, g.metode, g.n, g.jumlah]);
    rows.push(['Jumlah', '', d.n, d.total], [], ['Kuitansi dibatalkan', 'Siswa', 'Jumlah', 'Alasan', 'Dibatalkan oleh']);
    for (const p of d.batal) {
      const s = siswa(p.studentId);
      rows.push([p.no, s ? s.nama : '-', p.total, p.batal.alasan, p.batal.oleh]);
    }
    rows.push([], ['No. bukti', 'Kategori', 'Keterangan', 'Masuk', 'Keluar', 'Petugas']);
    for (const k of d.kas) rows.push([k.no, k.kategori, k.ket, k.jenis === 'masuk' ? k.jumlah : '', k.jenis === 'masuk' ? '' : k.jumlah, k.userNama]);
    rows.push(['Jumlah', '', '', d.masuk, d.keluar], [], ['Pecahan', 'Lembar / keping', 'Nilai']);
    for (const v of PECAHAN) rows.push([v, hitung[v] || 0, v * (hitung[v] || 0)]);
    const dihitung = uangDihitung();
    rows.push(['Uang dihitung', '', dihitung], ['Tunai seharusnya', '', d.seharusnya], ['Selisih', '', dihitung - d.seharusnya]);
    return xlsx('setoran-harian-' + d.hari, rows);
  },
};

export const ikon = { 'setoran-cetak': 'cetak', 'x-setoran': 'unduh' };
