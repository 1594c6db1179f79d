// The data the client shows: the last state snapshot `S` (GET /api/state) and the
// indexes built from it (`IDX`), with the look-ups every page uses. Both live here
// and only here, so whatever replaces or updates the snapshot rebuilds the indexes
// with it; `versi` counts those changes, and lists worked out from the data are
// kept until it moves (`perVersi`). Pages read `S` and never replace it.
import { api } from './api.js';
import { bulanDari, bandingkan } from './format.js';
import { pakaiTampilan } from './tampilan.js';
import { gabung, bisaGabung, lebihLama } from './gabung.js';

export let S = null; // the last snapshot, or null while signed out
export let IDX = { c: {}, s: {}, f: {}, pay: {}, kelasSiswa: {} };
export let versi = 0; // moves with every change of S
let kuitansiAda = false; // whether S.payments holds the receipt list
let sebagian = false; // whether S is only the first drawing's part (see muatAwal)
let tagKini = { jalur: '', tag: '' }; // the form and tag of S as the server sent it
let generasi = 0; // moves when the snapshot is let go, so an answer asked for before is dropped

// Whether the receipt list is loaded (S.payments is missing otherwise).
export function adaKuitansi() {
  return kuitansiAda;
}

// Whether S is the whole snapshot every page draws from, not only the first drawing's
// part.
export function lengkap() {
  return !!S && !sebagian;
}

// Loads the snapshot, with the receipt list when perluKuitansi, and rebuilds the
// indexes: classes, students and fee types by id, the valid receipts of each
// student, the students of each class. A snapshot held is brought up to date with
// what changed since its revision (the receipt list too, once held, whether the page
// needs it or not); the whole snapshot comes only the first time, when the server
// cannot tell what changed, or when the receipts are wanted and not yet held. With
// hanyaBerubah, a snapshot the server still tags as the one held is left as it is.
// Returns whether S changed.
export async function muat(perluKuitansi, { diam = false, hanyaBerubah = false } = {}) {
  const denganKuitansi = perluKuitansi || kuitansiAda;
  const bentuk = 'state' + (denganKuitansi ? '' : '?pay=0');
  // The first drawing's part is no snapshot to bring up to date: the lists it leaves
  // out would stay missing.
  const sejak = S && S.rev && !sebagian && (kuitansiAda || !perluKuitansi) ? S.rev : '';
  const tag = { lama: hanyaBerubah && tagKini.jalur === bentuk ? tagKini.tag : '', baru: '' };
  const zaman = generasi;
  let s = await api(sejak ? `state?sejak=${encodeURIComponent(sejak)}${denganKuitansi ? '' : '&pay=0'}` : bentuk,
    undefined, { diam, tag });
  // Meanwhile the user may have signed out, or another answer replaced what was asked
  // about: changes without the receipts must never be merged into a snapshot with
  // them (the receipts of those revisions would be missing for good), nor older ones
  // over newer.
  if (s === null || zaman !== generasi) return false;
  if (s.penuh === false && (denganKuitansi !== kuitansiAda || (S && lebihLama(s.rev, S.rev)))) return false;
  if (s.penuh === false && !bisaGabung(S, s)) {
    tag.lama = '';
    s = await api(bentuk, undefined, { diam, tag });
    if (s === null || zaman !== generasi) return false;
  }
  if (s.penuh === false) {
    gabung(S, s);
  } else {
    delete s.penuh;
    kuitansiAda = Array.isArray(s.payments);
    if (!kuitansiAda) delete s.payments;
    S = s;
    sebagian = false;
  }
  tagKini = { jalur: bentuk, tag: tag.baru };
  diubah();
  return true;
}

// The first drawing after signing in, for a phone on a weak Wi-Fi: only what the
// dashboard shows before the receipts are in (the classes, fee types and settings,
// each student's class, status and first billed month, each summary's tariff and
// totals). Whatever comes next loads the whole snapshot in its place; no other page
// is drawn from this part. Returns whether S changed.
export async function muatAwal({ diam = false } = {}) {
  const zaman = generasi;
  const s = await api('state?awal=1', undefined, { diam });
  if (zaman !== generasi || (S && !sebagian)) return false;
  kuitansiAda = false;
  sebagian = true;
  S = s;
  tagKini = { jalur: '', tag: '' };
  diubah();
  return true;
}

// The snapshot S was changed in place: the look, the indexes and every list worked
// out from it follow.
export function diubah() {
  const s = S;
  const st = s.settings || {};
  pakaiTampilan({ tema: st.tema, adaLogo: s.adaLogo, adaFoto: s.adaFoto, imgV: st.imgV });
  const idx = { c: {}, s: {}, f: {}, pay: {}, kelasSiswa: {} };
  for (const c of s.classes || []) idx.c[c.id] = c;
  for (const x of s.students || []) {
    idx.s[x.id] = x;
    (idx.kelasSiswa[x.kelasId] = idx.kelasSiswa[x.kelasId] || []).push(x);
  }
  for (const f of s.fees || []) idx.f[f.id] = f;
  if (kuitansiAda) for (const p of s.payments) if (!p.batal) (idx.pay[p.studentId] = idx.pay[p.studentId] || []).push(p);
  IDX = idx;
  versi++;
}

export async function pastikanKuitansi() {
  if (!kuitansiAda) await muat(true);
}

// Forgets the snapshot (signing out, a session the server no longer knows).
export function lepas() {
  generasi++;
  S = null;
  kuitansiAda = false;
  sebagian = false;
  tagKini = { jalur: '', tag: '' };
  IDX = { c: {}, s: {}, f: {}, pay: {}, kelasSiswa: {} };
  versi++;
}

// A function giving fn()'s value, worked out again only after the data changed.
export function perVersi(fn) {
  let v = -1;
  let nilai;
  return () => {
    if (v !== versi) {
      nilai = fn();
      v = versi;
    }
    return nilai;
  };
}

export function kelas(id) {
  const c = IDX.c[id];
  return c ? c.nama : '-';
}
export function siswa(id) { return IDX.s[id]; }
export function fee(id) { return IDX.f[id]; }
export function bayarSiswa(id) { return IDX.pay[id] || []; }
export function siswaDiKelas(id) { return IDX.kelasSiswa[id] || []; }

export function admin() {
  return !!(S && S.user && S.user.role === 'admin');
}

// Whether the signed-in user may cancel a record (a receipt, a cash-book entry, a
// savings transaction), as the server allows it: an administrator any that stands,
// anyone else only what they recorded themselves today.
export function bolehBatal(x) {
  if (!S || !S.user || !x || x.batal) return false;
  if (admin()) return true;
  return x.userId === S.user.id && String(x.waktu || '').slice(0, 10) === hariIni();
}

// The student's account summary from the server, or an all-zero one.
export function ring(id) {
  const r = S && S.ringkasan ? S.ringkasan[id] : null;
  return r || { tarif: 0, paid: new Array(13).fill(0), sisaSpp: 0, bulanTunggak: [], fees: [], lamaDibayar: 0, lamaSisa: 0, total: 0 };
}

// Month i (1..12) of the current school year by name, with its year on request.
export function bulanTA(i, pakaiTahun) {
  return bulanDari(S && S.settings ? S.settings.taStart : '', i, pakaiTahun);
}

export function itemLabel(it) {
  if (it.jenis === 'spp') return 'SPP ' + bulanTA(it.bulan, true);
  if (it.jenis === 'lama') return 'Tunggakan tahun lalu';
  const f = fee(it.feeId);
  return f ? f.nama : 'Lain-lain';
}

const sahKini = perVersi(() => (kuitansiAda && S ? S.payments.filter((p) => !p.batal) : []));
// The receipts that are not cancelled, in stored order; none while the list is not loaded.
export function sah() {
  return sahKini();
}

// Every student sorted by class name, then name. Most changes of the data (a payment)
// leave the order as it was: the last order, checked pair by pair, then stands without
// sorting again.
let urutLalu = [];
const urutan = (a, b) => bandingkan(kelas(a.kelasId), kelas(b.kelasId)) || bandingkan(a.nama, b.nama);
export const siswaUrut = perVersi(() => {
  const semua = (S && S.students) || [];
  if (urutLalu.length === semua.length) {
    const lalu = urutLalu.map((st) => IDX.s[st.id]);
    let tetap = lalu.every((st) => st);
    for (let i = 1; tetap && i < lalu.length; i++) tetap = urutan(lalu[i - 1], lalu[i]) <= 0;
    if (tetap && new Set(lalu).size === lalu.length) {
      urutLalu = lalu;
      return lalu;
    }
  }
  const list = semua.map((st) => ({ st, k: kelas(st.kelasId) }));
  list.sort((a, b) => bandingkan(a.k, b.k) || bandingkan(a.st.nama, b.st.nama));
  urutLalu = list.map((x) => x.st);
  return urutLalu;
});

export function hariIni() {
  if (S && S.hariIni) return S.hariIni;
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

export function bulanIni() {
  return hariIni().slice(0, 7);
}
