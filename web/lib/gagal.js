// The card shown where a page could not be drawn or a module of the client could not
// be loaded: the data is safe, reload, and what to tell the seller. It imports nothing,
// so the loader can show it whichever other module failed to load; the message is made
// safe as text by the browser itself.

function teks(s) {
  const el = document.createElement('span');
  el.textContent = s;
  return el.innerHTML;
}

export function kartuGagal(kunci, e) {
  const pesan = e && e.message !== undefined ? e.message : String(e);
  return '<div class="card gagal-hal"><h3>Halaman ini gagal ditampilkan</h3>' +
    '<p>Data tetap aman. Coba muat ulang halaman; bila masih sama, beri tahu penjual dengan menyebut keterangan di bawah.</p>' +
    `<p class="mono">${teks(kunci)}: ${teks(pesan)}</p><button class="b" data-act="muat-ulang">Muat ulang</button></div>`;
}
