// The archive page (arsip): the receipts of closed school years, looked up and
// reprinted as archive copies. Read-only.
import { esc, rp, tgl } from '../lib/format.js';
import { api } from '../lib/api.js';
import { S, siswa } from '../lib/data.js';
import { tombol } from '../lib/ikon.js';
import { halaman, render } from '../lib/nav.js';
import { toast } from '../lib/pesan.js';
import { cetakModal } from '../lib/dialog.js';
import { badanDaftar, lebih, isiBagian, cariKe, pilihKe, lupakanBatas } from '../lib/daftar.js';
import { $ } from '../lib/form.js';
import { kuitansiArsipHTML } from '../lib/kuitansi.js';

// The list of archived years (null until loaded), the year chosen, its archive with
// the current students added, and the search text.
const kosong = () => ({ tahun: null, ta: '', isi: null, q: '', memuat: false });
let a = kosong();

// The receipts of the loaded year that hold every word of the search, each with the
// student as the current data knows it.
function saringArsip() {
  const kata = String(a.q || '').toLowerCase().split(/\s+/).filter((k) => k);
  const siswaA = a.isi.siswa || {};
  const out = [];
  for (const p of a.isi.payments || []) {
    const st = siswaA[p.studentId];
    if (kata.length) {
      const teks = [p.no, st ? st.nama : '', st ? st.nis : '', p.tgl].join(' ').toLowerCase();
      if (!kata.every((k) => teks.includes(k))) continue;
    }
    out.push({ p, st });
  }
  return out;
}

function baris({ p, st }) {
  return `<tr><td><span class="nw">${esc(p.no)}</span>${p.batal ? ' <span class="tag r">batal</span>' : ''}</td>` +
    `<td>${esc(tgl(p.tgl))}</td><td>${st ? esc(st.nama) : '(siswa tidak ada di arsip)'}${st && st.nis ? `<span class="mute"> · ${esc(st.nis)}</span>` : ''}</td>` +
    `<td class="num">${rp(p.total)}</td><td>${tombol('arsip-kw', 'Lihat / cetak', `class="b s o" data-id="${Number(p.id)}"`)}</td></tr>`;
}

function isiDaftar() {
  if (!a.isi || a.isi.ta !== a.ta) return '<p class="mute">Memuat isi arsip…</p>';
  const list = saringArsip();
  const kas = a.isi.kasAkhir !== undefined && a.isi.kasAkhir !== null ? ` · saldo kas akhir tahun ${rp(a.isi.kasAkhir)}` : '';
  return `<p class="mute">Tahun ${esc(a.ta)}: ${(a.isi.payments || []).length} kuitansi${kas}</p>` +
    (list.length
      ? '<div class="gulir-x"><table><thead><tr><th>No. kuitansi</th><th>Tanggal</th><th>Siswa</th><th class="num">Jumlah</th><th></th></tr></thead>' +
        badanDaftar('ar', list, baris) + '</table></div>' + lebih(list, 'ar')
      : '<p class="mute">Tidak ada kuitansi yang cocok.</p>');
}

function gambarDaftar() {
  const el = $('daftar-arsip');
  if (el && halaman === 'arsip') isiBagian(el, isiDaftar());
}

export function view() {
  if (!a.tahun) {
    if (!a.memuat) setTimeout(() => muatTahun(), 0);
    return '<h1>Arsip Tahun Lalu</h1><div class="card">Memuat…</div>';
  }
  if (!a.tahun.length) {
    return '<h1>Arsip Tahun Lalu</h1><div class="card"><h3>Belum ada arsip</h3>' +
      '<p>Arsip dibuat otomatis saat <b>Tutup tahun ajaran</b>. Setelah itu kuitansi tahun yang ditutup tetap bisa dicari dan dicetak ulang dari halaman ini.</p></div>';
  }
  const opsi = a.tahun.map((t) =>
    `<option value="${esc(t.ta)}"${t.ta === a.ta ? ' selected' : ''}>${esc(t.ta)} — ${Number(t.kuitansi) || 0} kuitansi</option>`).join('');
  return '<h1>Arsip Tahun Lalu</h1><p class="sub">Data tahun ajaran yang sudah ditutup. Hanya bisa dilihat dan dicetak ulang, tidak bisa diubah.</p>' +
    `<div class="card"><div class="bar"><label for="ar-ta">Tahun ajaran</label><select id="ar-ta">${opsi}</select>` +
    `<input id="ar-cari" class="ar-cari" placeholder="Cari nama siswa / NIS / nomor kuitansi" value="${esc(a.q)}" autocomplete="off" aria-label="Cari kuitansi arsip"></div>` +
    `<div id="daftar-arsip">${isiDaftar()}</div></div>`;
}

export function setelah() {
  pilihKe('ar-ta', (v) => {
    a.ta = v;
    a.isi = null;
    lupakanBatas();
    gambarDaftar();
    muatIsi().catch(() => { /* the page keeps saying it is loading */ });
  });
  cariKe('ar-cari', (v) => { a.q = v; }, gambarDaftar);
}

// Closing a year makes a new archive: the list is asked for again.
export function lupakan() {
  a = kosong();
}

// The list of archived years; the first is chosen and loaded when none is.
async function muatTahun() {
  const ini = a;
  ini.memuat = true;
  try {
    const r = await api('arsip');
    ini.tahun = Array.isArray(r.tahun) ? r.tahun : [];
  } catch (e) {
    // Asked again at the next drawing of the page.
    return;
  } finally {
    ini.memuat = false;
  }
  if (ini !== a || halaman !== 'arsip') return;
  if (a.tahun.length && !a.ta) {
    a.ta = a.tahun[0].ta;
    render();
    await muatIsi().catch(() => {});
  } else render();
}

// The chosen year's archive, with the current students' names (the archive keeps no
// student list).
async function muatIsi() {
  const ini = a;
  if (!ini.ta) return;
  const ta = ini.ta;
  const isi = await api('arsip/isi?ta=' + encodeURIComponent(ta));
  isi.siswa = {};
  for (const st of S.students || []) isi.siswa[st.id] = { id: st.id, nama: st.nama, nis: st.nis };
  if (ini !== a || a.ta !== ta) return;
  a.isi = isi;
  gambarDaftar();
}

export const aksi = {
  'arsip-kw': (id) => {
    const p = a.isi ? (a.isi.payments || []).find((x) => x.id === id) : null;
    if (!p) {
      toast('Kuitansi tidak ditemukan di arsip', true);
      return;
    }
    cetakModal(`Kuitansi ${p.no} (arsip ${a.isi.ta || a.ta})`, kuitansiArsipHTML(p, siswa(p.studentId), a.isi));
  },
};

export const ikon = { 'arsip-kw': 'mata' };
