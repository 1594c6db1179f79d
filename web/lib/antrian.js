// The reminder queue of the arrears page ("Antrian pengingat"), the log of the
// reminders sent this year, the letters for guardians without WhatsApp, and a
// student's reminder history. The queue holds the students in arrears that are due a
// reminder today, largest debt first; its first row is the one the keys act on
// (Enter sends, T puts off, S skips), and a row handled leaves it, so a bursar works
// through the school in one sitting.
import { esc, rp, waNum, waTautan, terbilang, tglPanjang, tgl, grup, num } from './format.js';
import { S, siswa, kelas, hariIni } from './data.js';
import { api } from './api.js';
import { akun } from './akun.js';
import {
  dalamTunggakan, menunggu, teksPengingat, labelPengingat, riwayat, tahapBerikut, terakhir, tambahHari, rincian,
} from './pengingat.js';
import { segarkan } from './nav.js';
import { toast, fail } from './pesan.js';
import { dlg, modal, tutup } from './dialog.js';
import { isiPrint, pasangKertas } from './cetak.js';
import { tabelDaftar, isiBagian, pilihKe, cariKe } from './daftar.js';
import { $ } from './form.js';
import { xlsx } from './xlsx.js';
import { tombol } from './ikon.js';
import { logoDokumen } from './tampilan.js';
import { kotakTtd, tempatTanggal } from './dokumen.js';

const AWAL = { kelas: '', min: 0, bulan: 0 };
const f = { ...AWAL }; // the queue's filters: class id ('' all), least amount, least months
// What this sitting did: counts per kind, the students handled (they leave the
// queue), the students ticked for letters.
let sesi = { wa: 0, surat: 0, tunda: 0, lewat: 0, ditangani: new Set(), centang: new Set() };
let sedang = false; // a reminder is being recorded: keys wait

export function lupakan() {
  Object.assign(f, AWAL);
  sesi = { wa: 0, surat: 0, tunda: 0, lewat: 0, ditangani: new Set(), centang: new Set() };
}

// The queue as the filters give it now.
export function antrian() {
  const k = String(f.kelas || '');
  const hari = hariIni();
  return dalamTunggakan().filter((x) => !sesi.ditangani.has(x.s.id) && !menunggu(x, hari) &&
    (!k || String(x.s.kelasId) === k) && x.a.total >= f.min && x.bulan >= f.bulan);
}

function hitungan(list) {
  const selesai = sesi.wa + sesi.surat + sesi.tunda + sesi.lewat;
  const rinci = [sesi.wa && `${sesi.wa} WA`, sesi.surat && `${sesi.surat} surat`, sesi.tunda && `${sesi.tunda} ditunda`,
    sesi.lewat && `${sesi.lewat} dilewati`].filter((x) => x);
  return `${selesai} selesai${rinci.length ? ' (' + rinci.join(', ') + ')' : ''} · ${list.length} lagi`;
}

function baris(x, i) {
  const { s, a } = x;
  const no = waNum(s.wa);
  const cek = sesi.centang.has(s.id) ? ' checked' : '';
  return `<tr data-id="${s.id}"${i === 0 ? ' class="kini"' : ''}>` +
    `<td><label class="cek"><input type="checkbox" data-act="a-cek" data-id="${s.id}"${cek} aria-label="Pilih ${esc(s.nama)} untuk surat"> ` +
    `<b>${esc(s.nama)}</b></label><div class="mute">${esc(kelas(s.kelasId))}${s.wali ? ' · ' + esc(s.wali) : ''}</div></td>` +
    `<td class="num red">${rp(a.total)}</td><td>${x.bulan ? x.bulan + ' bulan' : '-'}</td>` +
    `<td><span class="tag ${x.tahap === 3 ? 'r' : x.tahap === 2 ? 'y' : 'n'}">tahap ${x.tahap}</span></td>` +
    `<td class="mute">${esc(labelPengingat(x.akhir) || 'belum pernah')}</td>` +
    '<td class="nw">' + (no
    ? tombol('a-wa', 'Kirim WA', `class="b s t" data-id="${s.id}" data-sibuk="diam"`)
    : '<span class="tag n">tanpa WA</span>') + ' ' +
    tombol('a-tunda', 'Tunda', `class="b s o" data-id="${s.id}" data-sibuk="diam"`) + ' ' +
    tombol('a-lewat', 'Lewati', `class="b s o" data-id="${s.id}" data-sibuk="diam"`) + '</td></tr>';
}

function isiAntrian(list) {
  const kini = list[0];
  return `<p class="sub" id="a-hitung">${esc(hitungan(list))}</p>` +
    (kini ? `<p class="pita-kini">Berikutnya: <b>${esc(kini.s.nama)}</b> · tahap ${kini.tahap} · ` +
      '<kbd>Enter</kbd> kirim WA · <kbd>T</kbd> tunda · <kbd>S</kbd> lewati</p>' : '') +
    tabelDaftar('antrian', list.map((x, i) => [x, i]), {
      id: 'tb-antrian',
      kepala: '<th><label class="cek"><input type="checkbox" data-act="a-cek-semua" aria-label="Pilih semua untuk surat"> Siswa</label></th>' +
        '<th class="num">Tunggakan</th><th>Menunggak</th><th>Langkah</th><th>Pengingat terakhir</th><th></th>',
      baris: ([x, i]) => baris(x, i),
      kosong: '<tr><td colspan="6" class="mute">Tidak ada siswa yang perlu diingatkan hari ini.</td></tr>',
    });
}

// The queue tab: its filters, the letter and export buttons, and the list.
export function kartuAntrian() {
  const list = antrian();
  const k = String(f.kelas || '');
  const opsi = '<option value="">Semua kelas</option>' + (S.classes || []).map((c) =>
    `<option value="${c.id}"${String(c.id) === k ? ' selected' : ''}>${esc(c.nama)}</option>`).join('');
  const opsiBulan = [[0, 'Berapa pun bulannya'], [1, 'Menunggak 1 bulan atau lebih'], [2, '2 bulan atau lebih'], [3, '3 bulan atau lebih']]
    .map(([v, t]) => `<option value="${v}"${f.bulan === v ? ' selected' : ''}>${t}</option>`).join('');
  return `<div class="bar"><select id="a-kelas" aria-label="Kelas">${opsi}</select>` +
    `<input id="a-min" class="am" inputmode="numeric" autocomplete="off" placeholder="Tunggakan minimal" aria-label="Tunggakan minimal" value="${f.min ? grup(f.min) : ''}">` +
    `<select id="a-bulan" aria-label="Lama menunggak">${opsiBulan}</select>` +
    `<button class="b o" data-act="a-surat" data-sibuk="diam">Cetak surat${sesi.centang.size ? ` (${sesi.centang.size})` : ''}</button>` +
    '<button class="b o" data-act="x-antrian" data-sibuk="diam">Unduh Excel</button></div>' +
    `<div class="daftar" id="daftar-antrian">${isiAntrian(list)}</div>`;
}

function gambarAntrian() {
  const el = $('daftar-antrian');
  if (!el) return;
  isiBagian(el, isiAntrian(antrian()));
  const b = document.querySelector('[data-act="a-surat"]');
  if (b) b.lastChild.textContent = `Cetak surat${sesi.centang.size ? ` (${sesi.centang.size})` : ''}`;
}

export function antrianSetelah() {
  pilihKe('a-kelas', (v) => { f.kelas = v; gambarAntrian(); }, { kosong: true });
  pilihKe('a-bulan', (v) => { f.bulan = Number(v) || 0; gambarAntrian(); }, { kosong: true });
  cariKe('a-min', (v) => { f.min = num(v); }, gambarAntrian);
}

// A row handled leaves the queue; the next one becomes the first.
function selesai(id, jenis) {
  sesi[jenis]++;
  sesi.ditangani.add(id);
  sesi.centang.delete(id);
}

async function kirimWA(id) {
  const s = siswa(id);
  if (!s) throw new Error('Siswa tidak ditemukan');
  if (!waNum(s.wa)) throw new Error(`Nomor WhatsApp wali ${s.nama} belum diisi. Tunda, lewati, atau cetak surat.`);
  if (sedang) return;
  sedang = true;
  try {
    const tahap = tahapBerikut(id);
    // Opened first, while the key press or click still allows a new window.
    window.open(waTautan(s.wa, teksPengingat(s, tahap)), '_blank', 'noopener');
    await api('pengingat', { studentId: id, tahap, via: 'wa' });
    selesai(id, 'wa');
  } finally {
    sedang = false;
  }
  await segarkan();
}

function bukaTunda(id) {
  const s = siswa(id);
  if (!s) throw new Error('Siswa tidak ditemukan');
  const hari = hariIni();
  const cepat = [3, 7, 14].map((n) => `<button class="b o" data-act="a-tunda-hari" data-id="${id}" data-k="${n}" data-sibuk="diam">${n} hari</button>`).join(' ');
  modal(`Tunda pengingat ${s.nama}`,
    `<p>Siswa ini tidak muncul di antrian sampai tanggal yang dipilih.</p><div class="bar">${cepat}</div>` +
    `<div class="f"><label for="a-sampai">Atau sampai tanggal</label><input type="date" id="a-sampai" min="${esc(hari)}" max="${esc(tambahHari(hari, 90))}" value="${esc(tambahHari(hari, 7))}"></div>`,
    `<button class="b t" data-act="a-tunda-simpan" data-id="${id}">Tunda</button>`, { fokus: 'a-sampai' });
}

async function tunda(id, sampai) {
  if (sedang) return;
  sedang = true;
  try {
    await api('pengingat/tunda', { studentId: id, sampai });
    selesai(id, 'tunda');
    tutup();
  } finally {
    sedang = false;
  }
  toast(`Ditunda sampai ${tglPanjang(sampai)}`);
  await segarkan();
}

function lewati(id) {
  selesai(id, 'lewat');
  gambarAntrian();
}

// Keys on the queue tab act on its first row.
export function tekan(e) {
  if (dlg.open || e.ctrlKey || e.altKey || e.metaKey || e.repeat) return;
  const t = e.target;
  if (t && /^(INPUT|SELECT|TEXTAREA)$/.test(t.tagName)) return;
  const k = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (k !== 'Enter' && k !== 't' && k !== 's') return;
  // Enter on a focused button is that button's click.
  if (k === 'Enter' && t && /^(BUTTON|A)$/.test(t.tagName)) return;
  const x = antrian()[0];
  if (!x) return;
  e.preventDefault();
  const jalan = async (fn) => {
    try { await fn(); } catch (err) { fail(err); }
  };
  if (k === 'Enter') jalan(() => kirimWA(x.s.id));
  else if (k === 't') jalan(() => bukaTunda(x.s.id));
  else jalan(() => lewati(x.s.id));
}

// ---------------------------------------------------------------- letters

// The letter to one student's guardian: letterhead, addressee, the text of the step
// with the arrears table where the text names {rincian}, the total in figures and in
// words, and the bursar's signature.
function suratHTML(s, tahap) {
  const set = S.settings || {};
  const a = akun(s);
  const penanda = '\u0000RINCIAN\u0000';
  const teks = teksPengingat({ ...s }, tahap);
  const r = rincian(s);
  const tabel = '<table class="surat-tabel"><thead><tr><th style="width:3em">No.</th><th>Uraian</th><th class="num" style="width:30%">Jumlah</th></tr></thead><tbody>' +
    r.map(([k, v], i) => `<tr><td>${i + 1}</td><td>${esc(k)}</td><td class="num">${rp(v)}</td></tr>`).join('') +
    `<tr><td colspan="2"><b>Jumlah</b></td><td class="num"><b>${rp(a.total)}</b></td></tr></tbody></table>` +
    `<p><b>Terbilang:</b> <i>${esc(terbilang(a.total))}</i></p>`;
  // The filled text's own list of lines gives way to the table.
  const daftarBaris = r.map(([k, v]) => `- ${k}: ${rp(v)}`).join('\n');
  let isi = daftarBaris && teks.includes(daftarBaris) ? teks.replace(daftarBaris, penanda) : teks + '\n' + penanda;
  const paragraf = (t) => t.split(/\n{2,}/).map((p) => p.trim()).filter((p) => p)
    .map((p) => `<p>${esc(p).replace(/\n/g, '<br>')}</p>`).join('');
  const [sebelum, sesudah = ''] = isi.split(penanda);
  isi = paragraf(sebelum) + tabel + paragraf(sesudah);
  const alamat = [set.alamat, set.kota].filter((x) => x).join(', ');
  const logo = logoDokumen();
  return '<div class="surat">' +
    `<div class="surat-kop">${logo}<div><div class="surat-sekolah">${esc(set.nama)}</div>` +
    (alamat ? `<div>${esc(alamat)}</div>` : '') + (set.telp ? `<div>Telp. ${esc(set.telp)}</div>` : '') + '</div></div>' +
    `<div class="surat-tgl">${tempatTanggal()}</div>` +
    `<p>Perihal: <b>Pemberitahuan tunggakan administrasi${tahap > 1 ? ` (ke-${tahap})` : ''}</b></p>` +
    `<p>Kepada Yth.<br><b>${esc(s.wali || 'Bapak/Ibu wali murid')}</b><br>Wali dari ${esc(s.nama)} (NIS ${esc(s.nis)}, kelas ${esc(kelas(s.kelasId))})</p>` +
    `<div class="surat-isi">${isi}</div>` +
    kotakTtd(['Mengetahui,', ''], ['Bendahara', set.bendahara || '']) + '</div>';
}

function dipilih() {
  return [...sesi.centang].map((id) => siswa(id)).filter((s) => s);
}

function bukaSurat() {
  const list = dipilih();
  if (!list.length) throw new Error('Centang dulu siswa yang akan dikirimi surat.');
  const html = list.map((s) => suratHTML(s, tahapBerikut(s.id))).join('');
  modal(`Surat pengingat (${list.length})`, `<div class="surat-pratinjau">${html}</div>`,
    `<button class="b" data-act="a-surat-cetak" data-sibuk="diam">Cetak dan catat ${list.length} surat</button>`);
}

// Each letter printed is recorded as a reminder by letter, then the letters print on A4.
async function cetakSurat() {
  const list = dipilih();
  if (!list.length || sedang) return;
  const tahap = new Map(list.map((s) => [s.id, tahapBerikut(s.id)]));
  sedang = true;
  try {
    for (const s of list) {
      await api('pengingat', { studentId: s.id, tahap: tahap.get(s.id), via: 'surat' });
      selesai(s.id, 'surat');
    }
  } finally {
    sedang = false;
  }
  // Filled only now: closing the dialog while the letters are recorded empties the
  // print area, and the letters must still print.
  isiPrint(list.map((s) => suratHTML(s, tahap.get(s.id))).join(''));
  pasangKertas('a4');
  window.print();
  tutup();
  toast(`${list.length} surat dicatat`);
  await segarkan();
}

// ---------------------------------------------------------------- the log

function barisLog(p) {
  const s = siswa(p.studentId);
  return `<tr><td class="nw">${esc(tgl(p.tgl))} <span class="mute">${esc(String(p.waktu || '').slice(11, 16))}</span></td>` +
    `<td><b>${esc(s ? s.nama : '-')}</b><div class="mute">${esc(s ? kelas(s.kelasId) : '')}</div></td>` +
    `<td>tahap ${esc(p.tahap)}</td><td>${p.via === 'surat' ? 'Surat' : 'WhatsApp'}</td>` +
    `<td class="num">${rp(p.total)}</td><td>${esc(p.userNama)}</td></tr>`;
}

const KEPALA_LOG = '<th>Waktu</th><th>Siswa</th><th>Tahap</th><th>Lewat</th><th class="num">Tunggakan saat itu</th><th>Petugas</th>';

// The log tab: every reminder of this school year, newest first.
export function kartuLog() {
  const list = ((S && S.pengingat) || []).slice().reverse();
  return `<div class="bar"><span class="sub">${list.length} pengingat tahun ajaran ini</span>` +
    '<button class="b o" data-act="x-log-pengingat" data-sibuk="diam">Unduh Excel</button></div>' +
    tabelDaftar('log-pengingat', list, {
      id: 'tb-log-pengingat', kepala: KEPALA_LOG, baris: barisLog,
      kosong: '<tr><td colspan="6" class="mute">Belum ada pengingat yang dikirim tahun ajaran ini.</td></tr>',
    });
}

// One student's reminders, for the students page.
export function riwayatSiswa(id) {
  const s = siswa(id);
  if (!s) throw new Error('Siswa tidak ditemukan');
  const list = riwayat(id).slice().reverse();
  const tunda = s.tundaSampai && s.tundaSampai >= hariIni() ? `<p>Pengingat ditunda sampai <b>${esc(tglPanjang(s.tundaSampai))}</b>.</p>` : '';
  modal(`Riwayat pengingat ${s.nama}`, tunda + (list.length
    ? `<div class="gulir-x"><table class="kartu-hp"><thead><tr>${KEPALA_LOG}</tr></thead><tbody>${list.map(barisLog).join('')}</tbody></table></div>`
    : '<p class="mute">Belum pernah diingatkan tahun ajaran ini.</p>') +
    `<p>Langkah berikutnya: <b>tahap ${tahapBerikut(id)}</b>.</p>`);
}

export const aksi = {
  'a-wa': kirimWA,
  'a-tunda': bukaTunda,
  'a-tunda-hari': (id, el) => tunda(id, tambahHari(hariIni(), Number(el.dataset.k) || 7)),
  'a-tunda-simpan': (id) => {
    const v = $('a-sampai') ? $('a-sampai').value : '';
    if (!v) throw new Error('Pilih tanggalnya dulu.');
    return tunda(id, v);
  },
  'a-lewat': lewati,
  'a-cek': (id, el) => {
    if (el.checked) sesi.centang.add(id);
    else sesi.centang.delete(id);
    const b = document.querySelector('[data-act="a-surat"]');
    if (b) b.lastChild.textContent = `Cetak surat${sesi.centang.size ? ` (${sesi.centang.size})` : ''}`;
  },
  'a-cek-semua': (_, el) => {
    const tb = $('tb-antrian');
    for (const c of tb ? tb.querySelectorAll('tbody input[data-act="a-cek"]') : []) {
      c.checked = el.checked;
      if (el.checked) sesi.centang.add(Number(c.dataset.id));
      else sesi.centang.delete(Number(c.dataset.id));
    }
    const b = document.querySelector('[data-act="a-surat"]');
    if (b) b.lastChild.textContent = `Cetak surat${sesi.centang.size ? ` (${sesi.centang.size})` : ''}`;
  },
  'a-surat': bukaSurat,
  'a-surat-cetak': cetakSurat,
  'pengingat-riwayat': riwayatSiswa,
  'x-antrian': () => {
    const rows = [['NIS', 'Nama', 'Kelas', 'Wali', 'WA', 'Tunggakan', 'Bulan menunggak', 'Tahap berikutnya', 'Pengingat terakhir']];
    for (const x of antrian()) rows.push([x.s.nis, x.s.nama, kelas(x.s.kelasId), x.s.wali, x.s.wa, x.a.total, x.bulan, x.tahap, labelPengingat(x.akhir)]);
    return xlsx('antrian-pengingat', rows);
  },
  'x-log-pengingat': () => {
    const rows = [['Tanggal', 'Waktu', 'NIS', 'Nama', 'Kelas', 'Tahap', 'Lewat', 'Tunggakan saat itu', 'Petugas']];
    for (const p of (S && S.pengingat) || []) {
      const s = siswa(p.studentId);
      rows.push([p.tgl, p.waktu, s ? s.nis : '', s ? s.nama : '', s ? kelas(s.kelasId) : '', p.tahap, p.via === 'surat' ? 'Surat' : 'WhatsApp', p.total, p.userNama]);
    }
    return xlsx('riwayat-pengingat', rows);
  },
};

export const ikon = {
  'a-wa': 'wa', 'a-tunda': 'kalender', 'a-surat': 'cetak', 'a-surat-cetak': 'cetak',
  'x-antrian': 'unduh', 'x-log-pengingat': 'unduh', 'pengingat-riwayat': 'lonceng',
};
