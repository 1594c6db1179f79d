// Spreadsheets (SheetJS, the 930 KB file xlsx.min.js): loaded on the first export,
// import or template, never with the page, so signing in does not wait for it. The
// file is the library's full browser build as served since the start (its module
// build lacks the code pages that old .xls files need); a script element added at
// that moment brings it with its own globals (XLSX, cptable and two of its helpers).

let dimuat = null;

// The library, loading it on first use.
export function pustaka() {
  if (window.XLSX) return Promise.resolve(window.XLSX);
  if (!dimuat) {
    dimuat = new Promise((selesai, gagal) => {
      const s = document.createElement('script');
      s.src = '/xlsx.min.js';
      s.onload = () => (window.XLSX ? selesai(window.XLSX) : gagal(new Error('Pustaka Excel tidak termuat')));
      s.onerror = () => {
        s.remove();
        dimuat = null;
        gagal(new Error('Pustaka Excel tidak bisa dimuat. Periksa sambungan ke komputer utama, lalu coba lagi.'));
      };
      document.head.appendChild(s);
    });
  }
  return dimuat;
}

// Saves name.xlsx with one sheet "Data" built from rows (the first row the titles).
export async function xlsx(nama, rows) {
  const X = await pustaka();
  const wb = X.utils.book_new();
  X.utils.book_append_sheet(wb, X.utils.aoa_to_sheet(rows), 'Data');
  X.writeFile(wb, nama + '.xlsx');
}

// The rows of the first sheet of a spreadsheet file's bytes, each a list of cells.
// Cells are read as their text (raw), so a CSV's "0812..." or a NIS "001" stays text.
export async function bacaBaris(buf) {
  const X = await pustaka();
  const wb = X.read(new Uint8Array(buf), { type: 'array', raw: true });
  const ws = wb.Sheets[wb.SheetNames[0]];
  if (!ws) return [];
  return X.utils.sheet_to_json(ws, { header: 1, defval: '', blankrows: false });
}
