// Merging what changed since a revision (GET /api/state?sejak=) into a held snapshot.
// Imports nothing, so the same function is what the client runs and what the tests
// check against two full snapshots.

// The newest audit entries the snapshot shows.
const AUDIT_TAMPIL = 200;
// Values of the snapshot that every answer carries whole.
const TUNGGAL = ['rev', 'v', 'settings', 'adaLogo', 'adaFoto', 'payTotal', 'n', 'hariIni', 'cadangan', 'versi', 'user'];
// Per-student figures: a value replaces, null removes.
const PER_SISWA = ['ringkasan', 'tabSaldo', 'bayarTerakhir'];

// Whether the changes d can be merged into s: not when the server sent the whole
// snapshot, when the due months moved on (every summary changes with them) or when
// the snapshot was another user's or their role changed (what they may see differs).
export function bisaGabung(s, d) {
  return !!s && !!d && d.penuh === false && d.n === s.n && !!d.user && !!s.user &&
    d.user.id === s.user.id && d.user.role === s.user.role;
}

// Whether revision a (as the server names it: data set "." number) comes before b
// of the same data set.
export function lebihLama(a, b) {
  const i = String(a).lastIndexOf('.');
  const j = String(b).lastIndexOf('.');
  return i >= 0 && j >= 0 && a.slice(0, i) === b.slice(0, j) && Number(a.slice(i + 1)) < Number(b.slice(j + 1));
}

// Merges d into s in place, in the order the server keeps: a changed record where it
// stood, a new one at the end. Returns s.
export function gabung(s, d) {
  for (const k of TUNGGAL) if (k in d) s[k] = d[k];
  for (const [nama, isi] of Object.entries(d.ubah || {})) {
    if (Array.isArray(isi)) {
      const daftar = s[nama] || (s[nama] = []);
      const posisi = new Map(daftar.map((x, i) => [x.id, i]));
      for (const x of isi) {
        const i = posisi.get(x.id);
        if (i === undefined) {
          posisi.set(x.id, daftar.length);
          daftar.push(x);
        } else daftar[i] = x;
      }
    } else Object.assign(s[nama] || (s[nama] = {}), isi);
  }
  for (const [nama, kunci] of Object.entries(d.hapus || {})) {
    const isi = s[nama];
    if (Array.isArray(isi)) {
      const buang = new Set(kunci);
      s[nama] = isi.filter((x) => !buang.has(x.id));
    } else if (isi) for (const k of kunci) delete isi[k];
  }
  for (const k of PER_SISWA) {
    if (!d[k]) continue;
    const peta = s[k] || (s[k] = {});
    for (const [id, nilai] of Object.entries(d[k])) {
      if (nilai === null) delete peta[id];
      else peta[id] = nilai;
    }
  }
  if (d.auditBaru && s.audit) s.audit = s.audit.concat(d.auditBaru).slice(-AUDIT_TAMPIL);
  return s;
}
