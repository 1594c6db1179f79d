// Receipts: the receipt document in its current-year and archived forms, the proof of
// payment sent by WhatsApp, and showing, printing (with the print counter) and
// cancelling a receipt. Its actions (kw, cetak-kw, batal) serve every page that lists
// receipts.
import { esc, rp, tgl, waNum, waTautan, terbilang, bulanDari } from './format.js';
import { api } from './api.js';
import { S, siswa, kelas, itemLabel, adaKuitansi, pastikanKuitansi } from './data.js';
import { logoDokumen } from './tampilan.js';
import { ic } from './ikon.js';
import { dlg, modal, tanyaAlasan } from './dialog.js';
import { isiPrint, cetak } from './cetak.js';
import { toast } from './pesan.js';
import { segarkan } from './nav.js';

function kwBatal(p) {
  if (!p.batal) return '';
  const b = p.batal;
  return `<p class="red kw-batal">Dibatalkan oleh ${esc(b.oleh)} (${esc(b.waktu)}): ${esc(b.alasan)}</p>`;
}

function kwItems(p, label) {
  return '<table class="kw-items"><tbody>' +
    (p.items || []).map((it) => `<tr class="item"><td>${esc(label(it))}</td><td class="num">${rp(it.jumlah)}</td></tr>`).join('') +
    `<tr class="kw-total"><td><b>Total</b></td><td class="num"><b>${rp(p.total)}</b></td></tr></tbody></table>` +
    `<p class="kw-terbilang"><span class="mute">Terbilang:</span> <i>${esc(terbilang(p.total))}</i></p>`;
}

// What the student still owed right after the payment, as the server worked it out
// when it took the payment (receipts made before it was kept have none).
function kwSisa(p) {
  if (p.sisaSetelah === undefined || p.sisaSetelah === null) return '';
  return `<table class="kw-sisa"><tbody><tr><td>Sisa tunggakan setelah pembayaran ini</td><td class="num"><b>${rp(p.sisaSetelah)}</b></td></tr></tbody></table>`;
}

// The signatures: the cashier who took the money signs as "Penerima,"; the bursar
// named in the settings keeps a place of their own beside it.
// The place and date stand above both, so the two names stay level on any paper.
function kwTtd(p, set) {
  const tempat = `${set.kota ? esc(set.kota) + ', ' : ''}${esc(tgl(p.tgl))}`;
  const kol = (peran, nama) => `<td><div>${peran}</div><div class="ttd-ruang"></div><b>${esc(nama)}</b></td>`;
  return `<div class="kw-tempat">${tempat}</div><table class="ttd kw-ttd"><tbody><tr>` +
    (set.bendahara ? kol('Bendahara,', set.bendahara) : '<td></td>') +
    kol('Penerima,', p.userNama) + '</tr></tbody></table>';
}

function kwJudul(p, tanda) {
  const stempel = p.batal ? ' <span class="batal">DIBATALKAN</span>' : '';
  return `<div class="kw-judul2">KUITANSI PEMBAYARAN${stempel}${tanda ? ' ' + tanda : ''}</div>`;
}

// The receipt of a current-year payment; salinan adds the copy label (and, in print,
// the watermark).
export function kuitansiHTML(p, salinan) {
  const set = (S && S.settings) || {};
  const st = siswa(p.studentId);
  const alamat = [set.npsn ? 'NPSN ' + set.npsn : '', set.alamat, set.kota, set.telp ? 'Telp. ' + set.telp : '']
    .filter((x) => x).join(' · ');
  const logo = logoDokumen();
  const penerima = st ? (st.wali || st.nama) : '-';
  const dirinci = st ? `${st.nama} · NIS ${st.nis} · Kelas ${kelas(st.kelasId)}` : '-';
  return `<div class="kw${salinan ? ' salinan' : ''}${logo ? ' ada-logo' : ''}">${logo}` +
    `<div class="kw-judul">${esc(set.nama)}</div>` +
    (alamat ? `<div class="kw-alamat mute">${esc(alamat)}</div>` : '') +
    kwJudul(p, salinan ? '<span class="salinan-tanda">SALINAN</span>' : '') +
    '<table class="kw-info"><tbody>' +
    `<tr><td class="mute">No. kuitansi</td><td><b>${esc(p.no)}</b></td></tr>` +
    `<tr><td class="mute">Tanggal</td><td>${esc(tgl(p.tgl))}</td></tr>` +
    `<tr><td class="mute">Telah terima dari</td><td>${esc(penerima)}</td></tr>` +
    `<tr><td class="mute">Siswa</td><td>${esc(dirinci)}</td></tr></tbody></table>` +
    kwItems(p, itemLabel) +
    kwSisa(p) +
    `<p class="mute kw-ket">Metode: ${esc(p.metode)}${p.catatan ? ' · ' + esc(p.catatan) : ''} · TA ${esc(p.ta)}</p>` +
    kwBatal(p) +
    kwTtd(p, set) + '</div>';
}

// The receipt of a closed year, drawn only from that year's archive isi (settings,
// fees) so that its names and months are the year's own; st is the student as the
// current data still knows it, or nothing. Always an archive copy.
export function kuitansiArsipHTML(p, st, isi) {
  const set = (isi && isi.settings) || (S && S.settings) || {};
  const fees = (isi && isi.fees) || [];
  const label = (it) => {
    if (it.jenis === 'spp') return 'SPP ' + bulanDari(set.taStart, it.bulan, true);
    if (it.jenis === 'lama') return 'Tunggakan tahun sebelumnya';
    const f = fees.find((x) => x.id === it.feeId);
    return f ? f.nama : 'Pembayaran lain';
  };
  const nama = st ? st.nama : '(tidak ada di data sekarang)';
  const nis = st && st.nis ? ' · NIS ' + st.nis : '';
  return '<div class="kw salinan">' +
    `<div class="kw-judul">${esc(set.nama)}</div>` +
    kwJudul(p, '<span class="salinan-tanda">SALINAN ARSIP</span>') +
    '<table class="kw-info"><tbody>' +
    `<tr><td class="mute">No. kuitansi</td><td><b>${esc(p.no)}</b></td></tr>` +
    `<tr><td class="mute">Tahun ajaran</td><td>${esc(p.ta || (isi && isi.ta))}</td></tr>` +
    `<tr><td class="mute">Tanggal</td><td>${esc(tgl(p.tgl))}</td></tr>` +
    `<tr><td class="mute">Siswa</td><td>${esc(nama + nis)}</td></tr></tbody></table>` +
    kwItems(p, label) +
    `<p class="mute kw-ket">Metode: ${esc(p.metode || '-')} · Petugas: ${esc(p.userNama || '-')}</p>` +
    kwBatal(p) + '</div>';
}

// The proof of payment sent to the guardian after a receipt.
export function pesanBukti(p) {
  const st = siswa(p.studentId);
  return [
    `Terima kasih. Pembayaran ananda ${st ? st.nama : '-'} telah kami terima.`,
    `No: ${p.no}`,
    `Tanggal: ${tgl(p.tgl)}`,
    ...(p.items || []).map((it) => `- ${itemLabel(it)}: ${rp(it.jumlah)}`),
    `Total: ${rp(p.total)}`,
    ((S && S.settings) || {}).nama || '',
  ].join('\n');
}

// Receipts seen on this device outside the loaded receipt list (a new receipt right
// after saving), so that printing it does not have to fetch every receipt first.
const kwBaru = {};

export function cariKuitansi(id) {
  if (adaKuitansi() && S && S.payments) {
    const p = S.payments.find((x) => x.id === id);
    if (p) return p;
  }
  return kwBaru[id] || null;
}

// Shows a receipt in the dialog with its print and WhatsApp buttons.
export function tampilKuitansi(p) {
  kwBaru[p.id] = p;
  const st = siswa(p.studentId);
  const nomor = st ? waNum(st.wa) : '';
  let tombol = `<button class="b" data-act="cetak-kw" data-id="${Number(p.id)}">Cetak</button>`;
  if (nomor && !p.batal) {
    tombol += `<a class="b t" id="kw-wa" href="${esc(waTautan(nomor, pesanBukti(p)))}" target="_blank" rel="noopener noreferrer">${ic('wa')}Kirim bukti via WA</a>`;
  }
  modal(`Kuitansi ${p.no}`, kuitansiHTML(p, p.cetak > 0), tombol);
  // modal() puts the document in the dialog; the print area keeps the unmarked one.
  isiPrint(kuitansiHTML(p, false));
}

// The receipt of an id, loading the receipt list first when it is not held yet;
// null (and a toast) when there is no such receipt.
async function kuitansiDimuat(id) {
  let p = cariKuitansi(id);
  if (!p) {
    await pastikanKuitansi();
    p = cariKuitansi(id);
  }
  if (!p) toast('Kuitansi tidak ditemukan', true);
  return p;
}

// Counts the print on the server, then prints. Only the first print is unmarked; a
// count that cannot be sent never blocks printing.
export async function cetakKuitansi(id) {
  const p = await kuitansiDimuat(id);
  if (!p) return;
  let kali = 1;
  try {
    const r = await api('payment/cetak', { id });
    kali = Number(r.cetak) || 1;
  } catch (e) {
    kali = 1;
  }
  p.cetak = Math.max(Number(p.cetak) || 0, kali);
  isiPrint(kuitansiHTML(p, kali > 1));
  cetak();
  // The count's answer can come after the cashier closed the receipt's dialog; the
  // print area then must not keep this receipt for the next Ctrl+P of another page.
  if (!dlg.open) isiPrint('');
}

// Cancels a receipt after asking for a reason.
async function batalkan(id) {
  await pastikanKuitansi();
  const p = cariKuitansi(id);
  if (!p) return;
  const st = siswa(p.studentId);
  const alasan = await tanyaAlasan({
    judul: `Batalkan kuitansi ${p.no}`,
    ringkas: '<table class="ringkas"><tbody>' +
      `<tr><td>Kuitansi</td><td><b>${esc(p.no)}</b></td></tr>` +
      `<tr><td>Siswa</td><td>${esc(st ? st.nama : '-')}</td></tr>` +
      `<tr><td>Tanggal</td><td>${esc(tgl(p.tgl))}</td></tr>` +
      `<tr><td>Jumlah</td><td><b>${rp(p.total)}</b></td></tr></tbody></table>` +
      '<p class="mute">Kuitansi tetap tersimpan sebagai jejak, ditandai DIBATALKAN, dan dikeluarkan dari semua laporan serta buku kas.</p>',
  });
  if (!alasan) return;
  await api('payment/void', { id, alasan });
  delete kwBaru[id];
  await segarkan();
  toast('Kuitansi dibatalkan');
}

export const aksi = {
  kw: async (id) => {
    const p = await kuitansiDimuat(id);
    if (p) tampilKuitansi(p);
  },
  'cetak-kw': (id) => cetakKuitansi(id),
  batal: (id) => batalkan(id),
};

export const ikon = { kw: 'mata', 'cetak-kw': 'cetak', batal: 'silang' };
