// Moving classes up at the year closing: the grade a class name shows, the class each
// class moves up to by default, and what in a chosen mapping deserves a second look.
// Pure functions of the class and fee lists they are given; nothing here reads the
// snapshot.

const ROMAWI = { I: 1, II: 2, III: 3, IV: 4, V: 5, VI: 6, VII: 7, VIII: 8, IX: 9, X: 10, XI: 11, XII: 12 };

// The grade and the suffix a class name shows: "1A", "Kelas 2 B", "VII-A", "10 IPA 1"
// give {tingkat: 1, akhiran: 'a'} and so on (the suffix folded to lower case, spaces,
// dots and dashes dropped); null when the name shows no grade (1 to 12).
export function tingkatKelas(nama) {
  const t = String(nama || '').trim().replace(/^kelas\s*/i, '');
  let angka = 0;
  let sisa = '';
  let m = /^(\d{1,2})(.*)$/.exec(t);
  if (m) {
    angka = Number(m[1]);
    sisa = m[2];
  } else if ((m = /^([IVX]+)(?![IVX])(.*)$/i.exec(t))) {
    angka = ROMAWI[m[1].toUpperCase()] || 0;
    sisa = m[2];
  }
  if (!angka || angka > 12) return null;
  return { tingkat: angka, akhiran: sisa.toLowerCase().replace(/[\s.-]+/g, '') };
}

// The class each class moves up to by default, by id: the class of the next grade
// with the same suffix (1A → 2A), 0 (graduates) for the highest grade the names show,
// and '' (no choice: the administrator must choose) when the name shows no grade or
// the next grade has no class of that suffix.
export function tujuanBawaan(classes) {
  const info = classes.map((c) => ({ c, t: tingkatKelas(c.nama) }));
  const puncak = Math.max(0, ...info.filter((x) => x.t).map((x) => x.t.tingkat));
  const out = {};
  for (const { c, t } of info) {
    if (!t) { out[c.id] = ''; continue; }
    if (t.tingkat === puncak) { out[c.id] = 0; continue; }
    const naik = info.find((x) => x.t && x.t.tingkat === t.tingkat + 1 && x.t.akhiran === t.akhiran);
    out[c.id] = naik ? naik.c.id : '';
  }
  return out;
}

// What deserves a second look in a mapping (class id → target id, 0 graduating, ''
// not chosen): classes moved into their own grade (or into themselves), two or more
// classes merged into one, and fee types restricted to certain classes that the
// pupils were billed this year and would be billed again in their new class (entry
// fees, say). Each flag is {jenis, teks, kelas: [ids]}; `murid(id)` counts a class's
// active pupils for the fee flag's amount.
export function tandaNaik(classes, fees, naik, murid = () => 0) {
  const byId = new Map(classes.map((c) => [c.id, c]));
  const nama = (id) => (byId.get(id) ? byId.get(id).nama : String(id));
  const out = [];
  for (const c of classes) {
    const t = naik[c.id];
    if (t === '' || t === undefined || t === 0) continue;
    if (t === c.id) {
      out.push({ jenis: 'tetap', kelas: [c.id], teks: `${c.nama} → ${c.nama}: murid kelas ini tidak naik kelas.` });
      continue;
    }
    const a = tingkatKelas(c.nama);
    const b = byId.get(t) ? tingkatKelas(byId.get(t).nama) : null;
    if (a && b && b.tingkat <= a.tingkat) {
      out.push({ jenis: 'tingkat', kelas: [c.id], teks: `${c.nama} → ${nama(t)}: naik ke tingkat yang sama${b.tingkat < a.tingkat ? ' atau lebih rendah' : ''}, bukan ke tingkat berikutnya.` });
    }
  }
  const perTujuan = new Map();
  for (const c of classes) {
    const t = naik[c.id];
    if (t === '' || t === undefined || t === 0) continue;
    if (!perTujuan.has(t)) perTujuan.set(t, []);
    perTujuan.get(t).push(c.id);
  }
  for (const [t, asal] of perTujuan) {
    if (asal.length < 2) continue;
    out.push({ jenis: 'gabung', kelas: asal, teks: `${asal.map(nama).join(' dan ')} digabung menjadi satu kelas ${nama(t)}.` });
  }
  for (const c of classes) {
    const t = naik[c.id];
    if (t === '' || t === undefined || t === 0) continue;
    const ulang = fees.filter((f) => (f.kelas || []).length && f.kelas.includes(c.id) && f.kelas.includes(t));
    if (!ulang.length) continue;
    const per = ulang.reduce((a, f) => a + (Number(f.tarif) || 0), 0);
    out.push({
      jenis: 'tagihan', kelas: [c.id], per, n: murid(c.id),
      teks: `Murid ${c.nama} akan ditagih lagi di ${nama(t)}: ${ulang.map((f) => f.nama).join(', ')}.`,
    });
  }
  return out;
}
