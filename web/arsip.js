'use strict';
// The archive page (arsip): the receipts of closed school years, looked up and
// reprinted as archive copies. Read-only. Loaded after app.js and bayar.js.

VIEWS.arsip = () => {
  const a = ui.arsip || (ui.arsip = { tahun: null, ta: '', isi: null, q: '' });
  if (!a.tahun) {
    if (!a.memuat) setTimeout(() => ACT['arsip-muat'](), 0);
    return '<h1>Arsip Tahun Lalu</h1><div class="card">Memuat…</div>';
  }
  if (!a.tahun.length) {
    return '<h1>Arsip Tahun Lalu</h1><div class="card"><h3>Belum ada arsip</h3>' +
      '<p>Arsip dibuat otomatis saat <b>Tutup tahun ajaran</b>. Setelah itu kuitansi tahun yang ditutup tetap bisa dicari dan dicetak ulang dari halaman ini.</p></div>';
  }
  const opsi = a.tahun.map((t) =>
    `<option value="${esc(t.ta)}"${t.ta === a.ta ? ' selected' : ''}>${esc(t.ta)} — ${Number(t.kuitansi) || 0} kuitansi</option>`).join('');
  let isi;
  if (!a.isi || a.isi.ta !== a.ta) {
    isi = '<p class="mute">Memuat isi arsip…</p>';
  } else {
    const list = saringArsip(a);
    const kas = a.isi.kasAkhir !== undefined && a.isi.kasAkhir !== null ? ` · saldo kas akhir tahun ${rp(a.isi.kasAkhir)}` : '';
    isi = `<p class="mute">Tahun ${esc(a.ta)}: ${(a.isi.payments || []).length} kuitansi${kas}</p>` +
      (list.length
        ? '<div class="gulir-x"><table><thead><tr><th>No. kuitansi</th><th>Tanggal</th><th>Siswa</th><th class="num">Jumlah</th><th></th></tr></thead><tbody>' +
          potong(list, 'ar').map(({ p, st }) => `<tr><td>${esc(p.no)}${p.batal ? ' <span class="tag r">batal</span>' : ''}</td>` +
            `<td>${esc(tgl(p.tgl))}</td><td>${st ? esc(st.nama) : '(siswa tidak ada di arsip)'}${st && st.nis ? `<span class="mute"> · ${esc(st.nis)}</span>` : ''}</td>` +
            `<td class="num">${rp(p.total)}</td><td><button class="b s o" data-act="arsip-kw" data-id="${Number(p.id)}">Lihat / cetak</button></td></tr>`).join('') +
          '</tbody></table></div>' + lebih(list, 'ar')
        : '<p class="mute">Tidak ada kuitansi yang cocok.</p>');
  }
  return '<h1>Arsip Tahun Lalu</h1><p class="sub">Data tahun ajaran yang sudah ditutup. Hanya bisa dilihat dan dicetak ulang, tidak bisa diubah.</p>' +
    `<div class="card"><div class="bar"><label for="ar-ta">Tahun ajaran</label><select id="ar-ta">${opsi}</select>` +
    `<input id="ar-cari" class="ar-cari" placeholder="Cari nama siswa / NIS / nomor kuitansi" value="${esc(a.q)}" autocomplete="off" aria-label="Cari kuitansi arsip"></div>` +
    `${isi}</div>`;
};

VIEWS.arsip.setelah = () => {
  const a = ui.arsip;
  const pilih = $('ar-ta');
  if (pilih) {
    pilih.addEventListener('change', () => {
      a.ta = pilih.value;
      a.isi = null;
      ui.lim.ar = 0;
      render();
      ACT['arsip-isi']().catch(() => { /* the page keeps saying it is loading */ });
    });
  }
  const cari = $('ar-cari');
  if (cari) {
    cari.addEventListener('input', () => {
      a.q = cari.value;
      cariRender('ar-cari');
    });
  }
};

// The receipts of the loaded year that hold every word of the search, each with the
// student as the current data knows it.
function saringArsip(a) {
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

ACT['arsip-muat'] = async () => {
  const a = ui.arsip || (ui.arsip = { tahun: null, ta: '', isi: null, q: '' });
  a.memuat = true;
  try {
    const r = await api('arsip');
    a.tahun = Array.isArray(r.tahun) ? r.tahun : [];
  } catch (e) {
    // Asked again at the next drawing of the page.
    return;
  } finally {
    a.memuat = false;
  }
  if (page !== 'arsip') return;
  if (a.tahun.length && !a.ta) {
    a.ta = a.tahun[0].ta;
    render();
    await ACT['arsip-isi']().catch(() => {});
  } else render();
};

ACT['arsip-isi'] = async () => {
  const a = ui.arsip;
  if (!a || !a.ta) return;
  const ta = a.ta;
  const isi = await api('arsip/isi?ta=' + encodeURIComponent(ta));
  // The archive keeps no student list: today's students give the names.
  isi.siswa = {};
  for (const st of S.students || []) isi.siswa[st.id] = { id: st.id, nama: st.nama, nis: st.nis };
  if (a.ta !== ta) return;
  a.isi = isi;
  if (page === 'arsip') {
    const y = window.scrollY;
    render();
    window.scrollTo(0, y);
  }
};

ACT['arsip-kw'] = (id) => {
  const a = ui.arsip;
  const p = a && a.isi ? (a.isi.payments || []).find((x) => x.id === id) : null;
  if (!p) {
    toast('Kuitansi tidak ditemukan di arsip', true);
    return;
  }
  const html = kuitansiArsipHTML(p, siswa(p.studentId), a.isi);
  modal(`Kuitansi ${p.no} (arsip ${a.isi.ta || a.ta})`, html, '<button class="b" data-act="cetak">Cetak</button>');
  isiPrint(html);
};

IK_AKSI['arsip-kw'] = 'mata';
