'use strict';
// The arrears list: active students who still owe something, largest debt first,
// with the WhatsApp reminder to their guardian. Loaded after app.js and bayar.js
// (the reminder text is the payment desk's `pesanTagihan`); registers its view and
// actions only.

function daftarTunggakan() {
  const q = String(ui.filter.q || '').trim().toLowerCase();
  const k = String(ui.filter.kelas || '');
  const list = [];
  for (const s of S.students || []) {
    if (s.status !== 'aktif') continue;
    if (k && String(s.kelasId) !== k) continue;
    if (ring(s.id).total <= 0) continue;
    if (q && !(String(s.nama || '') + String(s.nis || '')).toLowerCase().includes(q)) continue;
    list.push(s);
  }
  return list.sort((a, b) => ring(b.id).total - ring(a.id).total);
}

function bulanTunggakTeks(r) {
  return (r.bulanTunggak || []).map((m) => bulanTA(m, false)).join(', ');
}

function bulanDitagih() {
  return S.n > 0 ? bulanTA(S.n, false) : '-';
}

VIEWS.tunggakan = () => {
  const list = daftarTunggakan();
  ui.listTunggakan = list;
  const jumlah = list.reduce((a, s) => a + ring(s.id).total, 0);
  const k = String(ui.filter.kelas || '');
  const opsi = '<option value="">Semua kelas</option>' + (S.classes || []).map((c) =>
    `<option value="${c.id}"${String(c.id) === k ? ' selected' : ''}>${esc(c.nama)}</option>`).join('');
  // Row buttons carry their icons already: adding them one by one afterwards costs more
  // than the rest of the page on a large school.
  const baris = potong(list, 'tunggakan').map((s) => {
    const r = ring(s.id);
    return `<tr><td><b>${esc(s.nama)}</b>${s.wali ? `<div class="mute">${esc(s.wali)}</div>` : ''}</td><td>${esc(kelas(s.kelasId))}</td>` +
      `<td>${esc(bulanTunggakTeks(r) || '-')}</td><td class="num">${rp(r.sisaSpp)}</td><td class="num">${rp(r.total - r.sisaSpp)}</td>` +
      `<td class="num red">${rp(r.total)}</td><td class="nw"><button class="b s t" data-act="wa" data-id="${s.id}" data-sibuk="diam">${ic('wa')}Tagih WA</button> ` +
      `<button class="b s o" data-act="kartu" data-id="${s.id}" data-sibuk="diam">${ic('kartu')}Kartu</button> ` +
      `<button class="b s" data-act="bayar-pilih" data-id="${s.id}" data-sibuk="diam">${ic('dompet')}Bayar</button></td></tr>`;
  }).join('');
  return '<h1>Tunggakan</h1>' +
    `<p class="sub">${list.length} siswa · total ${rp(jumlah)} · dihitung sampai ${esc(bulanDitagih())}</p>` +
    `<div class="bar"><input id="t-cari" placeholder="Cari nama / NIS" value="${esc(ui.filter.q || '')}" autocomplete="off">` +
    `<select id="t-kelas" aria-label="Kelas">${opsi}</select>` +
    '<button class="b o" data-act="x-tunggakan" data-sibuk="diam">Unduh Excel</button></div>' +
    '<div class="scroll"><table id="tb-tunggakan"><thead><tr><th>Siswa</th><th>Kelas</th><th>SPP belum lunas</th>' +
    '<th class="num">SPP</th><th class="num">Lainnya</th><th class="num">Total</th><th></th></tr></thead><tbody>' +
    (baris || '<tr><td colspan="7" class="mute">Tidak ada tunggakan.</td></tr>') + '</tbody></table></div>' +
    lebih(list, 'tunggakan');
};

VIEWS.tunggakan.setelah = () => {
  cariKe('t-cari', 'q');
  $('t-kelas').addEventListener('change', (e) => {
    // "Semua kelas" is the empty value, which pilihKe would ignore.
    ui.filter.kelas = e.target.value;
    render();
  });
};

ACT['x-tunggakan'] = () => {
  const rows = [['NIS', 'Nama', 'Kelas', 'Wali', 'WA', 'SPP belum lunas', 'Tunggakan SPP', 'Tunggakan lain', 'Total']];
  for (const s of ui.listTunggakan || []) {
    const r = ring(s.id);
    rows.push([s.nis, s.nama, kelas(s.kelasId), s.wali, s.wa, bulanTunggakTeks(r), r.sisaSpp, r.total - r.sisaSpp, r.total]);
  }
  xlsx('tunggakan', rows);
};

ACT.wa = (id) => {
  const s = siswa(id);
  if (!s) return;
  const no = waNum(s.wa);
  modal(`Tagihan untuk ${s.nama}`,
    `<div class="f"><textarea id="wa-teks" rows="12" aria-label="Pesan">${esc(pesanTagihan(s))}</textarea></div>` +
    (no ? '' : '<p class="red">Nomor WhatsApp wali belum diisi.</p>'),
    '<button class="b o" data-act="salin" data-sibuk="diam">Salin pesan</button>' +
    (no ? `<button class="b t" data-act="wa-buka" data-id="${s.id}" data-sibuk="diam">Buka WhatsApp</button>` : ''));
};

ACT['wa-buka'] = (id) => {
  const s = siswa(id);
  const ta = $('wa-teks');
  if (!s || !ta) return;
  window.open(waTautan(s.wa, ta.value), '_blank', 'noopener');
};

ACT.salin = async () => {
  const ta = $('wa-teks');
  if (!ta) return;
  try {
    await navigator.clipboard.writeText(ta.value);
  } catch (e) {
    // Without a secure page (an address on the LAN) the clipboard interface is missing.
    ta.select();
    document.execCommand('copy');
  }
  toast('Pesan disalin');
};
