'use strict';
// The payment desk (page bayar) and everything a receipt needs: the receipt document
// in its current-year and archived forms, showing, printing with the print counter,
// cancelling with a reason, the amount in words and the two WhatsApp texts.
// Loaded after app.js and before modul.js; other pages call these functions by name.

// ---------------------------------------------------------------- words and texts

const KATA = ['', 'satu', 'dua', 'tiga', 'empat', 'lima', 'enam', 'tujuh', 'delapan', 'sembilan', 'sepuluh', 'sebelas'];

function eja(x) {
  if (x < 12) return KATA[x];
  if (x < 20) return eja(x - 10) + ' belas';
  if (x < 100) return eja(Math.floor(x / 10)) + ' puluh ' + eja(x % 10);
  if (x < 200) return 'seratus ' + eja(x - 100);
  if (x < 1000) return eja(Math.floor(x / 100)) + ' ratus ' + eja(x % 100);
  if (x < 2000) return 'seribu ' + eja(x - 1000);
  if (x < 1e6) return eja(Math.floor(x / 1000)) + ' ribu ' + eja(x % 1000);
  if (x < 1e9) return eja(Math.floor(x / 1e6)) + ' juta ' + eja(x % 1e6);
  return eja(Math.floor(x / 1e9)) + ' miliar ' + eja(x % 1e9);
}

// The amount in Indonesian words with "rupiah" (12500 -> "Dua belas ribu lima ratus
// rupiah"). Any page may call terbilang(n) for a receipt's "Terbilang" line.
function terbilang(n) {
  let x = Math.floor(Number(n) + 0.5);
  if (!Number.isFinite(x) || x < 0) x = 0;
  const t = eja(x).replace(/\s+/g, ' ').trim();
  return t ? t[0].toUpperCase() + t.slice(1) + ' rupiah' : 'Nol rupiah';
}

// The WhatsApp reminder of what a student still owes; the arrears page sends
// pesanTagihan(student) as the text of its WhatsApp link.
function pesanTagihan(st) {
  const r = ring(st.id);
  const set = (S && S.settings) || {};
  const baris = [
    `Yth. ${st.wali || 'Bapak/Ibu'}, wali dari ananda ${st.nama} (kelas ${kelas(st.kelasId)}).`,
    '',
    `Kami informasikan administrasi ${set.nama || ''} yang belum kami terima:`,
  ];
  if (r.sisaSpp > 0) baris.push(`- SPP bulan ${(r.bulanTunggak || []).map((m) => bulanTA(m)).join(', ')}: ${rp(r.sisaSpp)}`);
  for (const fs of r.fees || []) {
    if (fs.sisa > 0) {
      const f = fee(fs.feeId);
      baris.push(`- ${f ? f.nama : 'Lain-lain'}: ${rp(fs.sisa)}`);
    }
  }
  if (r.lamaSisa > 0) baris.push(`- Tunggakan tahun lalu: ${rp(r.lamaSisa)}`);
  baris.push('', `Total: ${rp(r.total)}`);
  if (set.rekening) baris.push(`Pembayaran dapat melalui ${set.rekening}.`);
  baris.push('', 'Mohon abaikan pesan ini apabila sudah membayar. Terima kasih.');
  baris.push((set.bendahara ? set.bendahara + ', ' : '') + 'Bendahara');
  return baris.join('\n');
}

// The proof of payment sent to the guardian after a receipt.
function pesanBukti(p) {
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

// WhatsApp's click-to-chat address for a number and a text.
function waTautan(nomor, teks) {
  return `https://wa.me/${encodeURIComponent(waNum(nomor))}?text=${encodeURIComponent(teks)}`;
}

// ---------------------------------------------------------------- receipt documents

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

function kwJudul(p, tanda) {
  const stempel = p.batal ? ' <span class="batal">DIBATALKAN</span>' : '';
  return `<div class="kw-judul2">KUITANSI PEMBAYARAN${stempel}${tanda ? ' ' + tanda : ''}</div>`;
}

// The receipt of a current-year payment; salinan adds the copy label (and, in print,
// the watermark). Other pages put kuitansiHTML(p, salinan) into the print area.
function kuitansiHTML(p, salinan) {
  const set = (S && S.settings) || {};
  const st = siswa(p.studentId);
  const alamat = [set.npsn ? 'NPSN ' + set.npsn : '', set.alamat, set.kota, set.telp ? 'Telp. ' + set.telp : '']
    .filter((x) => x).join(' · ');
  const logo = TAMPIL.adaLogo ? `<img class="kw-logo" src="${esc(gbr('logo'))}" alt="">` : '';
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
    `<p class="mute kw-ket">Metode: ${esc(p.metode)}${p.catatan ? ' · ' + esc(p.catatan) : ''} · TA ${esc(p.ta)} · Petugas: ${esc(p.userNama)}</p>` +
    kwBatal(p) +
    `<div class="ttd">${set.kota ? esc(set.kota) + ', ' : ''}${esc(tgl(p.tgl))}<br>Bendahara,<div class="ttd-ruang"></div>` +
    `<b>${esc(set.bendahara || p.userNama)}</b></div></div>`;
}

// The receipt of a closed year, drawn only from that year's archive isi (settings,
// fees) so that its names and months are the year's own; st is the student as the
// current data still knows it, or nothing. Always an archive copy.
function kuitansiArsipHTML(p, st, isi) {
  const set = (isi && isi.settings) || (S && S.settings) || {};
  const fees = (isi && isi.fees) || [];
  const m = /^(\d{4})-(\d{2})$/.exec(String(set.taStart || ''));
  const bulan = (i) => {
    const n = Number(i);
    if (!m || +m[2] < 1 || +m[2] > 12 || !Number.isInteger(n) || n < 1 || n > 12) return 'bulan ke-' + i;
    const idx = +m[2] - 1 + n - 1;
    return `${BULAN[idx % 12]} ${+m[1] + Math.floor(idx / 12)}`;
  };
  const label = (it) => {
    if (it.jenis === 'spp') return 'SPP ' + bulan(it.bulan);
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

// ---------------------------------------------------------------- showing, printing, cancelling

// Receipts seen on this device outside the loaded receipt list (a new receipt right
// after saving), so that printing it does not have to fetch every receipt first.
const kwBaru = {};

function cariKuitansi(id) {
  if (kuitansiAda && S && S.payments) {
    const p = S.payments.find((x) => x.id === id);
    if (p) return p;
  }
  return kwBaru[id] || null;
}

// Shows a receipt in the dialog with its print and WhatsApp buttons: tampilKuitansi(p).
function tampilKuitansi(p) {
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

// Counts the print on the server, then prints: cetakKuitansi(id). Only the first
// print is unmarked; a count that cannot be sent never blocks printing.
async function cetakKuitansi(id) {
  const p = await kuitansiDimuat(id);
  if (!p) return;
  let cetak = 1;
  try {
    const r = await api('payment/cetak', { id });
    cetak = Number(r.cetak) || 1;
  } catch (e) {
    cetak = 1;
  }
  p.cetak = Math.max(Number(p.cetak) || 0, cetak);
  isiPrint(kuitansiHTML(p, cetak > 1));
  pasangKertas(S && S.settings ? S.settings.kertas : '');
  window.print();
}

ACT.kw = async (id) => {
  const p = await kuitansiDimuat(id);
  if (!p) return;
  tampilKuitansi(p);
};

ACT['cetak-kw'] = (id) => cetakKuitansi(id);

// Cancels a receipt after asking for a reason: any page may carry a button with
// data-act="batal" and data-id set to the receipt's id.
ACT.batal = async (id) => {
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
};

// ---------------------------------------------------------------- the desk: student search

const CARI_MAKS = 30;

// Every active student with the lower-cased text the search looks in, made once per
// loaded snapshot so that a keystroke only compares strings.
let cariIndeks = { s: null, list: [] };
function indeksCari() {
  if (cariIndeks.s !== S) {
    cariIndeks = {
      s: S,
      list: (S.students || []).filter((x) => x.status === 'aktif').map((x) => ({
        st: x, teks: [x.nama, x.nis, kelas(x.kelasId), x.wali].join(' ').toLowerCase(),
      })),
    };
  }
  return cariIndeks.list;
}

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

function barisCari(list) {
  if (!list.length) return '<div class="mute kosong">Tidak ada siswa yang cocok.</div>';
  return list.map((st, i) => {
    const t = ring(st.id).total;
    return `<div class="hasil${i === 0 ? ' sorot' : ''}" data-act="bayar-pilih" data-id="${Number(st.id)}" data-sibuk="diam">` +
      `<b>${esc(st.nama)}</b><span class="mute"> · ${esc(st.nis)} · ${esc(kelas(st.kelasId))}</span> ` +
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
    let i = rows.findIndex((r) => r.classList.contains('sorot'));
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
    } else if (e.key === 'Escape') {
      e.preventDefault();
      inp.value = '';
      box.innerHTML = barisCari(hasilCari(''));
    }
  });
}

// ---------------------------------------------------------------- the desk: payment form

function pilihSiswa(id) {
  if (!siswa(id)) throw new Error('Siswa tidak ditemukan');
  ui.bayar = { sid: id, idem: '', disentuh: false, fokusSudah: false };
  if (page !== 'bayar') go('bayar');
  else render();
}

// Opens the payment form of a student from any page: data-act="bayar-pilih" data-id.
ACT['bayar-pilih'] = (id) => pilihSiswa(id);

ACT['bayar-ganti'] = () => {
  ui.bayar = null;
  render();
};

// The rows a student can pay now, in table order.
function barisBayar(st) {
  const r = ring(st.id);
  const n = Number(S.n) || 0;
  const mulai = Number(st.mulai) || 1;
  const rows = [];
  for (let m = 1; m <= 12; m++) {
    if (m < mulai) continue;
    const sisa = Math.max(0, (r.tarif || 0) - ((r.paid && r.paid[m]) || 0));
    if (sisa <= 0) continue;
    const jatuh = m <= n;
    rows.push({
      k: 'spp-' + m, label: 'SPP ' + bulanTA(m), sisa, centang: jatuh,
      tag: jatuh ? '<span class="tag r">jatuh tempo</span>' : '<span class="tag n">bulan depan</span>',
      item: { jenis: 'spp', bulan: m },
    });
  }
  for (const fs of r.fees || []) {
    if (!(fs.sisa > 0)) continue;
    const f = fee(fs.feeId);
    rows.push({ k: 'fee-' + fs.feeId, label: f ? f.nama : 'Lain-lain', sisa: fs.sisa, centang: false, tag: '', item: { jenis: 'fee', feeId: fs.feeId } });
  }
  if (r.lamaSisa > 0) rows.push({ k: 'lama-0', label: 'Tunggakan tahun lalu', sisa: r.lamaSisa, centang: false, tag: '', item: { jenis: 'lama' } });
  return rows;
}

function awalTanggal() {
  const m = /^(\d{4})-(\d{2})$/.exec(String((S.settings || {}).taStart || ''));
  return (m ? `${m[1]}-${m[2]}` : bulanIni()) + '-01';
}

function viewForm() {
  const st = siswa(ui.bayar.sid);
  if (!st) {
    ui.bayar = null;
    return viewCari();
  }
  const r = ring(st.id);
  const rows = barisBayar(st);
  ui.bayar.rows = rows;
  const tabel = rows.length
    ? '<table class="items" id="tb-bayar"><thead><tr><th></th><th>Pembayaran</th><th class="num">Sisa tagihan</th><th class="num">Dibayar sekarang</th></tr></thead><tbody>' +
      rows.map((x) => `<tr data-k="${esc(x.k)}"><td><input type="checkbox" class="b-cek" aria-label="Bayar ${esc(x.label)}"${x.centang ? ' checked' : ''}></td>` +
        `<td>${esc(x.label)} ${x.tag}</td><td class="num">${rp(x.sisa)}</td>` +
        `<td class="num"><input class="am" inputmode="numeric" autocomplete="off" value="${grup(x.sisa)}" aria-label="Dibayar ${esc(x.label)}"></td></tr>`).join('') +
      '</tbody></table>'
    : '<p class="lunas-pesan">Semua tagihan siswa ini sudah lunas.</p>';
  const hari = S.hariIni || '';
  return '<h1>Terima Pembayaran</h1><p class="sub"><a href="#" data-act="bayar-ganti">← Ganti siswa</a></p>' +
    '<div class="card grid g3 b-siswa">' +
    `<div><label>Siswa</label><b>${esc(st.nama)}</b><div>NIS ${esc(st.nis)} · Kelas ${esc(kelas(st.kelasId))}</div></div>` +
    `<div><label>Wali</label>${esc(st.wali || '-')}<div class="mute">${esc(st.wa)}</div></div>` +
    `<div><label>Total tunggakan saat ini</label><b class="b-tunggak${r.total > 0 ? ' red' : ''}">${rp(r.total)}</b>` +
    `<div class="mute">SPP ${rp(r.tarif)}/bulan</div></div></div>` +
    `<div class="card"><h3>Pilih yang dibayar</h3>${tabel}</div>` +
    '<div class="card"><div class="grid g3">' +
    `<div class="f"><label for="b-tgl">Tanggal</label><input type="date" id="b-tgl" value="${esc(hari)}" max="${esc(hari)}" min="${esc(awalTanggal())}"></div>` +
    '<div class="f"><label for="b-metode">Metode</label><select id="b-metode"><option>Tunai</option><option>Transfer</option><option>QRIS</option></select></div>' +
    field('b-catatan', 'Catatan (opsional)', '', 'autocomplete="off"') + '</div>' +
    '<label class="cek b-lebih"><input type="checkbox" id="b-lebih"> Terima kelebihan bayar (jumlah boleh melebihi sisa tagihan)</label>' +
    '<div class="bar b-simpan"><span>Total dibayar:</span> <span class="total" id="b-total">Rp0</span>' +
    '<button class="b t" data-act="bayar-simpan">Simpan &amp; Cetak Kuitansi</button></div></div>';
}

// The items of the ticked rows whose amount is above 0, in table order.
function itemsBayar() {
  const out = [];
  if (!ui.bayar || !ui.bayar.rows) return out;
  for (const x of ui.bayar.rows) {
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
  if (tb) tb.addEventListener('input', () => { if (ui.bayar) ui.bayar.disentuh = true; });
  if (!ui.bayar.fokusSudah) {
    ui.bayar.fokusSudah = true;
    const am = document.querySelector('#tb-bayar .am');
    if (am) {
      am.focus();
      am.select();
    }
  }
}

function kunciBaru() {
  if (window.crypto && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return String(Date.now()) + String(Math.random());
}

ACT['bayar-simpan'] = async () => {
  const b = ui.bayar;
  if (!b) return;
  const items = itemsBayar();
  if (!items.length) {
    toast('Centang dulu yang dibayar, dan isi jumlahnya', true);
    return;
  }
  // One key per form: a save repeated after a lost answer gets the receipt already made.
  if (!b.idem) b.idem = kunciBaru();
  const p = await api('payment', {
    studentId: b.sid, tgl: val('b-tgl'), metode: $('b-metode').value, catatan: val('b-catatan'),
    lebih: $('b-lebih').checked, idem: b.idem, items,
  });
  ui.bayar = null;
  ui.galat = '';
  try {
    await muat();
  } catch (e) {
    fail(e);
  }
  render();
  tampilKuitansi(p);
  toast('Tersimpan: ' + p.no);
};

VIEWS.bayar = () => (ui.bayar ? viewForm() : viewCari());
VIEWS.bayar.setelah = () => (ui.bayar ? setelahForm() : setelahCari());

IK_AKSI['cetak-kw'] = 'cetak';
