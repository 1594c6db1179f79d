// The payment desk (page bayar): find a student, tick what is paid, adjust amounts,
// save one receipt, then show and print it. Built for the counter: a keyboard and
// barcode-scanner friendly search (a search that finds nobody keeps its text selected,
// so the next scan replaces it), amounts filled in, typing an amount ticks its row, the
// caret in the first ticked amount, the total and the save button always in view,
// over-payments caught on the row they are typed in, Ctrl+Enter to save, and one
// idempotency key per form against a double receipt.
import { esc, rp, grup, num } from '../lib/format.js';
import { api } from '../lib/api.js';
import { S, siswa, kelas, perVersi, bulanIni } from '../lib/data.js';
import { pengingatTerakhirHTML as terakhirHTML } from '../lib/pengingat.js';
import { akun } from '../lib/akun.js';
import { halaman, go, render, muatData } from '../lib/nav.js';
import { toast, fail, galat, lupakanGalat } from '../lib/pesan.js';
import { dlg } from '../lib/dialog.js';
import { tampilKuitansi, cetakKuitansi, aksi as aksiKuitansi, ikon as ikonKuitansi } from '../lib/kuitansi.js';
import { $, field, val } from '../lib/form.js';

// The open payment form, or null while the page shows the student search: the student,
// the form's idempotency key (made at the first save), whether the user has touched
// the table, whether the caret was put into the first amount, and the table's rows.
let form = null;

// ---------------------------------------------------------------- student search

const CARI_MAKS = 30;

// Every active student, and every one who left or graduated and still owes, with the
// lower-cased text the search looks in, made once per loaded snapshot so that a
// keystroke only compares strings.
const indeksCari = perVersi(() => (S.students || []).filter((x) => x.status === 'aktif' || akun(x).total > 0).map((x) => ({
  st: x, teks: [x.nama, x.nis, kelas(x.kelasId), x.wali, x.status === 'aktif' ? '' : x.status].join(' ').toLowerCase(),
})));

function hasilCari(q) {
  const kata = String(q || '').toLowerCase().trim().split(/\s+/).filter((k) => k);
  const out = [];
  for (const r of indeksCari()) {
    if (kata.every((k) => r.teks.includes(k))) {
      out.push(r.st);
      if (out.length >= CARI_MAKS) break;
    }
  }
  return out;
}

// The status of a student who is no longer at the school, as a tag.
function tagStatus(st) {
  return st.status === 'aktif' ? '' : `<span class="tag n">${esc(st.status)}</span> `;
}

function barisCari(list) {
  if (!list.length) return '<div class="mute kosong">Tidak ada siswa yang cocok.</div>';
  return list.map((st, i) => {
    const t = akun(st).total;
    return `<div class="hasil${i === 0 ? ' sorot' : ''}" data-act="bayar-pilih" data-id="${Number(st.id)}" data-sibuk="diam">` +
      `<b>${esc(st.nama)}</b><span class="mute"> · ${esc(st.nis)} · ${esc(kelas(st.kelasId))}</span> ${tagStatus(st)}` +
      (t > 0 ? `<span class="tag r">${rp(t)}</span>` : '<span class="tag g">lunas</span>') + '</div>';
  }).join('');
}

function viewCari() {
  return '<h1>Terima Pembayaran</h1><p class="sub">Ketik nama, NIS, atau kelas untuk mencari siswa.</p>' +
    '<div class="card"><input id="b-cari" class="cari-besar" placeholder="Cari siswa..." autocomplete="off" aria-label="Cari siswa">' +
    `<div class="pick" id="b-hasil">${barisCari(hasilCari(''))}</div></div>`;
}

function setelahCari() {
  const inp = $('b-cari');
  const box = $('b-hasil');
  inp.focus();
  const sorot = (arah) => {
    const rows = [...box.querySelectorAll('.hasil')];
    if (!rows.length) return;
    const i = rows.findIndex((r) => r.classList.contains('sorot'));
    const j = Math.max(0, Math.min(rows.length - 1, i + arah));
    if (i >= 0) rows[i].classList.remove('sorot');
    rows[j].classList.add('sorot');
    rows[j].scrollIntoView({ block: 'nearest' });
  };
  inp.addEventListener('input', () => { box.innerHTML = barisCari(hasilCari(inp.value)); });
  inp.addEventListener('keydown', (e) => {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      sorot(e.key === 'ArrowDown' ? 1 : -1);
    } else if (e.key === 'Enter' && !e.ctrlKey && !e.metaKey) {
      e.preventDefault();
      // A scanner types faster than any redraw could lag: search the field as it is now.
      const list = hasilCari(inp.value);
      const rows = [...box.querySelectorAll('.hasil')];
      const i = Math.max(0, rows.findIndex((r) => r.classList.contains('sorot')));
      const st = rows.length && rows[i] ? siswa(Number(rows[i].dataset.id)) : list[0];
      if (st && list.some((x) => x.id === st.id)) pilihSiswa(st.id);
      else if (list.length) pilihSiswa(list[0].id);
      else {
        // Nobody found: the next scan replaces the text instead of adding to it.
        box.innerHTML = barisCari(list);
        inp.select();
      }
    } else if (e.key === 'Escape') {
      e.preventDefault();
      inp.value = '';
      box.innerHTML = barisCari(hasilCari(''));
    }
  });
}

// ---------------------------------------------------------------- payment form

function pilihSiswa(id) {
  if (!siswa(id)) throw new Error('Siswa tidak ditemukan');
  form = { sid: id, idem: '', disentuh: false, fokusSudah: false, rows: [] };
  if (halaman !== 'bayar') go('bayar');
  else render();
}

// The rows a student can pay now, in table order.
function barisBayar(st) {
  const a = akun(st);
  const rows = [];
  for (const b of a.bulan) {
    if (!b.bayar) continue;
    rows.push({
      k: 'spp-' + b.m, label: 'SPP ' + b.nama, sisa: b.sisa, centang: b.jatuh,
      tag: b.jatuh ? `<span class="tag r">${b.tag}</span>` : `<span class="tag n">${b.tag}</span>`,
      item: { jenis: 'spp', bulan: b.m },
    });
  }
  for (const f of a.lain) {
    if (!(f.sisa > 0)) continue;
    // Not due yet: still payable, but no arrears until its month.
    const tag = f.jatuh ? '' : `<span class="tag n">belum jatuh tempo${f.bulanJatuh ? ' · ' + esc(f.bulanJatuh) : ''}</span>`;
    rows.push({ k: 'fee-' + f.feeId, label: f.nama, sisa: f.sisa, centang: false, tag, item: { jenis: 'fee', feeId: f.feeId } });
  }
  if (a.lama.sisa > 0) rows.push({ k: 'lama-0', label: 'Tunggakan tahun lalu', sisa: a.lama.sisa, centang: false, tag: '', item: { jenis: 'lama' } });
  return rows;
}

function awalTanggal() {
  const m = /^(\d{4})-(\d{2})$/.exec(String((S.settings || {}).taStart || ''));
  return (m ? `${m[1]}-${m[2]}` : bulanIni()) + '-01';
}

function viewForm() {
  const st = siswa(form.sid);
  if (!st) {
    form = null;
    return viewCari();
  }
  const a = akun(st);
  const rows = barisBayar(st);
  form.rows = rows;
  const tabel = rows.length
    ? '<table class="items" id="tb-bayar"><thead><tr><th></th><th>Pembayaran</th><th class="num">Sisa tagihan</th><th class="num">Dibayar sekarang</th></tr></thead><tbody>' +
      rows.map((x) => `<tr data-k="${esc(x.k)}"><td><input type="checkbox" class="b-cek" aria-label="Bayar ${esc(x.label)}"${x.centang ? ' checked' : ''}></td>` +
        `<td>${esc(x.label)} ${x.tag}</td><td class="num">${rp(x.sisa)}</td>` +
        `<td class="num"><input class="am" inputmode="numeric" autocomplete="off" value="${grup(x.sisa)}" aria-label="Dibayar ${esc(x.label)}"></td></tr>`).join('') +
      '</tbody></table>'
    : '<p class="lunas-pesan">Semua tagihan siswa ini sudah lunas.</p>';
  const hari = S.hariIni || '';
  return '<h1>Terima Pembayaran</h1><p class="sub"><a href="#" data-act="bayar-ganti">← Ganti siswa</a></p>' +
    '<div class="b-form"><div class="card grid g3 b-siswa">' +
    `<div><label>Siswa</label><b>${esc(st.nama)}</b> ${tagStatus(st)}<div>NIS ${esc(st.nis)} · Kelas ${esc(kelas(st.kelasId))}</div></div>` +
    `<div><label>Wali</label>${esc(st.wali || '-')}<div class="mute">${esc(st.wa)}</div></div>` +
    `<div><label>Total tunggakan saat ini</label><b class="b-tunggak${a.total > 0 ? ' red' : ''}">${rp(a.total)}</b>` +
    `<div class="mute">SPP ${rp(a.tarif)}/bulan</div>${terakhirHTML(st.id) ? `<div class="b-pengingat">${terakhirHTML(st.id)}</div>` : ''}</div></div>` +
    `<div class="card"><h3>Pilih yang dibayar</h3>${tabel}</div>` +
    '<div class="card"><div class="grid g3">' +
    `<div class="f"><label for="b-tgl">Tanggal</label><input type="date" id="b-tgl" value="${esc(hari)}" max="${esc(hari)}" min="${esc(awalTanggal())}"></div>` +
    '<div class="f"><label for="b-metode">Metode</label><select id="b-metode"><option>Tunai</option><option>Transfer</option><option>QRIS</option></select></div>' +
    field('b-catatan', 'Catatan (opsional)', '', 'autocomplete="off"') + '</div>' +
    '<label class="cek b-lebih"><input type="checkbox" id="b-lebih"> Terima kelebihan bayar (jumlah boleh melebihi sisa tagihan)</label></div>' +
    // Stays at the bottom of the window however long the table is.
    '<div class="b-kaki" id="b-kaki"><div class="b-jumlah"><span>Total dibayar:</span> <span class="total" id="b-total">Rp0</span></div>' +
    '<div class="galat-slot" id="b-galat"></div>' +
    '<button class="b t" data-act="bayar-simpan">Simpan &amp; Cetak Kuitansi</button></div></div>';
}

// The items of the ticked rows whose amount is above 0, in table order.
function itemsBayar() {
  const out = [];
  if (!form) return out;
  for (const x of form.rows) {
    const tr = document.querySelector(`#tb-bayar tr[data-k="${x.k}"]`);
    if (!tr || !tr.querySelector('.b-cek').checked) continue;
    const jumlah = num(tr.querySelector('.am').value);
    if (jumlah > 0) out.push({ ...x.item, jumlah });
  }
  return out;
}

function hitungBayar() {
  const el = $('b-total');
  if (el) el.textContent = rp(itemsBayar().reduce((a, it) => a + it.jumlah, 0));
}

function setelahForm() {
  hitungBayar();
  const tb = $('tb-bayar');
  if (tb) {
    // Every tick or amount marks the form as touched; an amount typed ticks its row,
    // and the total follows.
    tb.addEventListener('input', (e) => {
      if (form) form.disentuh = true;
      const tr = e.target.closest('tr');
      if (tr) tr.classList.remove('salah');
      if (tr && e.target.classList.contains('am') && num(e.target.value) > 0) tr.querySelector('.b-cek').checked = true;
      hitungBayar();
    });
  }
  if (!form.fokusSudah) {
    form.fokusSudah = true;
    const cek = document.querySelector('#tb-bayar .b-cek:checked');
    const am = cek ? cek.closest('tr').querySelector('.am') : document.querySelector('#tb-bayar .am');
    if (am) {
      am.focus();
      am.select();
    }
  }
}

// The first ticked row whose amount is more than it owes, while over-payment is not
// accepted: its row, and the refusal in the server's own words.
function lebihBayar() {
  if (!form || $('b-lebih').checked) return null;
  const st = siswa(form.sid);
  for (const x of form.rows) {
    const tr = document.querySelector(`#tb-bayar tr[data-k="${x.k}"]`);
    if (!tr || !tr.querySelector('.b-cek').checked) continue;
    const jumlah = num(tr.querySelector('.am').value);
    if (jumlah <= x.sisa) continue;
    const pesan = (x.sisa > 0
      ? `${x.label} untuk ${st.nama} sisanya ${rp(x.sisa)}, tetapi yang diketik ${rp(jumlah)}. Periksa lagi jumlahnya.`
      : `${x.label} untuk ${st.nama} sudah lunas.`) + ' Bila memang menerima kelebihan bayar, centang "Terima kelebihan bayar".';
    return { tr, pesan };
  }
  return null;
}

// Shows a refusal beside the save button, marking the row it is about.
function tolak(pesan, tr) {
  for (const x of document.querySelectorAll('#tb-bayar tr.salah')) x.classList.remove('salah');
  if (tr) {
    tr.classList.add('salah');
    const am = tr.querySelector('.am');
    am.focus();
    am.select();
  }
  galat(pesan, { tempat: 'b-galat' });
}

function kunciBaru() {
  if (window.crypto && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return String(Date.now()) + String(Math.random());
}

async function simpan() {
  const b = form;
  if (!b) return;
  const items = itemsBayar();
  if (!items.length) {
    toast('Centang dulu yang dibayar, dan isi jumlahnya', true);
    return;
  }
  const lebih = lebihBayar();
  if (lebih) {
    tolak(lebih.pesan, lebih.tr);
    return;
  }
  // One key per form: a save repeated after a lost answer gets the receipt already made.
  if (!b.idem) b.idem = kunciBaru();
  let p;
  try {
    p = await api('payment', {
      studentId: b.sid, tgl: val('b-tgl'), metode: $('b-metode').value, catatan: val('b-catatan'),
      lebih: $('b-lebih').checked, idem: b.idem, items,
    });
  } catch (e) {
    if (e.jaringan || form !== b) throw e;
    // A refusal names the line it is about by its label.
    const x = b.rows.find((r) => String(e.message).startsWith(r.label + ' '));
    tolak(e.message, x ? document.querySelector(`#tb-bayar tr[data-k="${x.k}"]`) : null);
    return;
  }
  form = null;
  lupakanGalat();
  try {
    await muatData();
  } catch (e) {
    fail(e);
  }
  render();
  tampilKuitansi(p);
  toast('Tersimpan: ' + p.no);
  // The receipt itself goes to the printer; "Cetak" in its dialog prints copies.
  await cetakKuitansi(p.id);
}

// ---------------------------------------------------------------- the page

export function view() {
  return form ? viewForm() : viewCari();
}

export function setelah() {
  if (form) setelahForm();
  else setelahCari();
}

// Opened by the user (menu, F2, history): the empty search, never an old form.
export function masuk({ baru }) {
  if (baru) form = null;
}

// A form with an amount the user typed and did not save yet.
export function kotor() {
  if (!form || !form.disentuh || !itemsBayar().some((it) => it.jumlah > 0)) return null;
  return {
    judul: 'Tinggalkan pembayaran ini?',
    tombol: 'Tinggalkan',
    isi: '<p>Ada nominal yang sudah diketik tetapi <b>belum disimpan</b>. Kalau berpindah halaman sekarang, isian itu hilang.</p>',
  };
}

export function sibuk() {
  return !!form;
}

function dalamIsian(el) {
  return !!el && /^(INPUT|SELECT|TEXTAREA)$/.test(el.tagName);
}

// Ctrl+Enter saves; Escape outside a field closes the form.
export function tekan(e) {
  if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
    const b = document.querySelector('#main [data-act="bayar-simpan"]');
    if (b && !b.disabled) {
      e.preventDefault();
      b.click();
    }
    return;
  }
  if (e.key === 'Escape' && form && !dlg.open && !dalamIsian(document.activeElement)) {
    form = null;
    render();
  }
}

export function lupakan() {
  form = null;
}

export const aksi = {
  ...aksiKuitansi,
  // Opens the payment form of a student from any page: data-act="bayar-pilih" data-id.
  'bayar-pilih': (id) => pilihSiswa(id),
  'bayar-ganti': () => {
    form = null;
    render();
  },
  'bayar-simpan': simpan,
};

export const ikon = { ...ikonKuitansi, 'bayar-pilih': 'dompet', 'bayar-simpan': 'cetak' };
