// The student's fee card "Kartu SPP": every SPP month with what was paid, when and its
// state, the other fees and last year's arrears. Its action (kartu) serves the
// students page and the arrears list.
import { esc, rp, tgl } from './format.js';
import { S, siswa, kelas, bayarSiswa, bulanTA, pastikanKuitansi } from './data.js';
import { akun } from './akun.js';
import { pengingatTerakhirHTML } from './pengingat.js';
import { logoDokumen } from './tampilan.js';
import { cetakModal } from './dialog.js';

// The card document; needs the receipt list loaded for the payment dates.
export function kartuHTML(st) {
  const set = S.settings || {};
  const a = akun(st);
  // The date of the latest receipt holding each month's SPP, from the student's own list.
  const tglBulan = {};
  for (const p of bayarSiswa(st.id)) {
    for (const it of p.items || []) {
      if (it.jenis === 'spp' && (!tglBulan[it.bulan] || p.tgl > tglBulan[it.bulan])) tglBulan[it.bulan] = p.tgl;
    }
  }
  const bulan = a.bulan.map((b) => `<tr><td>${esc(bulanTA(b.m, true))}</td><td class="num">${rp(b.dibayar)}</td>` +
    `<td>${esc(tgl(tglBulan[b.m] || ''))}</td><td${b.warna ? ` class="${b.warna}"` : ''}>${esc(b.label)}</td></tr>`).join('');
  let lain = '';
  for (const f of a.lain) {
    if (!f.tagihan && !f.dibayar) continue;
    const nanti = f.jatuh ? '' : ` <span class="mute">(belum jatuh tempo${f.bulanJatuh ? ', mulai ' + esc(f.bulanJatuh) : ''})</span>`;
    lain += `<tr><td>${esc(f.nama)}${nanti}</td><td class="num">${rp(f.tagihan)}</td><td class="num">${rp(f.dibayar)}</td><td class="num">${rp(f.sisa)}</td></tr>`;
  }
  if (a.lama.tagihan > 0) {
    lain += `<tr><td>Tunggakan tahun lalu</td><td class="num">${rp(a.lama.tagihan)}</td><td class="num">${rp(a.lama.dibayar)}</td><td class="num">${rp(a.lama.sisa)}</td></tr>`;
  }
  lain += `<tr><td colspan="3"><b>Total tunggakan saat ini</b></td><td class="num"><b${a.total > 0 ? ' class="red"' : ''}>${rp(a.total)}</b></td></tr>`;
  const logo = logoDokumen();
  return `<div class="kw kartu-spp${logo ? ' ada-logo' : ''}">${logo}<div class="kw-judul">${esc(set.nama)}</div>` +
    `<div class="kw-judul2">KARTU SPP · TA ${esc(set.ta)}</div>` +
    '<table class="kartu-info"><tbody>' +
    `<tr><td class="mute">Nama</td><td><b>${esc(st.nama)}</b></td><td class="mute">NIS / Kelas</td><td>${esc(st.nis)} / ${esc(kelas(st.kelasId))}</td></tr>` +
    `<tr><td class="mute">Wali</td><td>${esc(st.wali || '-')}</td><td class="mute">SPP / bulan</td><td>${rp(a.tarif)}</td></tr>` +
    (pengingatTerakhirHTML(st.id) ? `<tr><td colspan="4" class="kartu-pengingat">${pengingatTerakhirHTML(st.id)}</td></tr>` : '') + '</tbody></table>' +
    '<table class="kartu-bulan"><thead><tr><th>Bulan</th><th class="num">Dibayar</th><th>Tgl. bayar</th><th>Status</th></tr></thead>' +
    `<tbody>${bulan}</tbody></table>` +
    '<table class="kartu-lain"><thead><tr><th>Pembayaran lain</th><th class="num">Tagihan</th><th class="num">Dibayar</th><th class="num">Sisa</th></tr></thead>' +
    `<tbody>${lain}</tbody></table></div>`;
}

export const aksi = {
  kartu: async (id) => {
    await pastikanKuitansi();
    const st = siswa(id);
    if (!st) throw new Error('Siswa tidak ditemukan');
    cetakModal('Kartu SPP', kartuHTML(st));
  },
};

export const ikon = { kartu: 'kartu' };
