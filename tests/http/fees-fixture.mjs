// A small school written as data.json into a fresh data folder before the binary
// starts, and sign-in for its two operators. Shared by the fee office tests.
import { before, after } from 'node:test';
import { writeFileSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { Client, tempDir, startServer } from './lib.mjs';

// Password "rahasia123" with this salt (PBKDF2-HMAC-SHA256, 120 000 rounds).
const SALT = '00112233445566778899aabbccddeeff';
const HASH = '81e18eae4c817c8768105e52c2ddfc4dc2afd51ff16c2f9a55d267da18b52444';

export const ADMIN = 1, PETUGAS = 2;
export const K1A = 3, K2A = 4;
export const BUKU = 5, SERAGAM = 6;
export const ADI = 7, BUDI = 8, CICI = 9, DODI = 10;

// The store: 1A pays SPP 100 000 and 2A 150 000; "Buku" (200 000) is billed to every
// class, "Seragam" (300 000) to 1A only. Adi (1A) and Budi (2A) are billed from the
// first month; Cici (1A) has left; Dodi (1A) starts in month 3 and owes 100 000
// from last year.
export function school(extra = {}) {
  const student = (id, nis, nama, kelasId, more = {}) => ({
    id, nis, nama, kelasId, wali: '', wa: '', status: 'aktif', mulai: 1, potongan: 0,
    ketPotongan: '', tunggakanLama: 0, catatan: '', ...more,
  });
  const user = (id, nama, username, role) => ({ id, nama, username, role, aktif: true, salt: SALT, hash: HASH });
  return {
    settings: {
      nama: 'SD Contoh', alamat: '', kota: 'Bandung', telp: '', ta: '2025/2026', taStart: '2025-07',
      bendahara: '', rekening: '', tema: 'biru', imgV: 0, kasAwal: 0, ppdbBiaya: 0,
    },
    classes: [{ id: K1A, nama: '1A', spp: 100000 }, { id: K2A, nama: '2A', spp: 150000 }],
    fees: [
      { id: BUKU, nama: 'Buku', tarif: 200000, kelas: [] },
      { id: SERAGAM, nama: 'Seragam', tarif: 300000, kelas: [K1A] },
    ],
    students: [
      student(ADI, '001', 'Adi', K1A),
      student(BUDI, '002', 'Budi', K2A),
      student(CICI, '003', 'Cici', K1A, { status: 'keluar' }),
      student(DODI, '004', 'Dodi', K1A, { mulai: 3, tunggakanLama: 100000 }),
    ],
    payments: [], kas: [], tabungan: [], guru: [], absensi: {}, ppdb: [],
    users: [user(ADMIN, 'Bu Admin', 'admin', 'admin'), user(PETUGAS, 'Pak Kasir', 'kasir', 'petugas')],
    seq: {}, nextId: 11, audit: [], version: 1,
    meta: { id: 'a1b2c3d4', rev: 1, diubah: '2025-08-01T08:00:00+07:00', pc: 'uji' },
    ...extra,
  };
}

// A fresh data folder holding the store as data.json.
export function dataDirWith(store) {
  const dir = tempDir('pundira-fees-');
  writeFileSync(join(dir, 'data.json'), JSON.stringify(store));
  return dir;
}

export function readStore(dir) {
  return JSON.parse(readFileSync(join(dir, 'data.json'), 'utf8'));
}

// A client signed in as admin ("admin") or counter staff ("kasir").
export async function signIn(srv, username = 'admin') {
  const c = new Client(srv.url);
  const r = await c.post('/api/login', { username, password: 'rahasia123' });
  if (r.status !== 200) throw new Error(`sign-in ${username} failed: ${r.status} ${JSON.stringify(r.body)}`);
  return c;
}

export const TODAY = '2025-08-17 10:00:00';

// One server on a fixture school for a group of tests, with an admin and a cashier
// signed in.
export function onSchool(store, faketime = TODAY) {
  const ctx = {};
  before(async () => {
    ctx.dir = dataDirWith(store);
    ctx.srv = await startServer({ dataDir: ctx.dir, faketime });
    ctx.admin = await signIn(ctx.srv, 'admin');
    ctx.kasir = await signIn(ctx.srv, 'kasir');
  });
  after(async () => {
    await ctx.srv?.stop();
    rmSync(ctx.dir, { recursive: true, force: true });
  });
  return ctx;
}
