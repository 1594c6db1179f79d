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

const HARI_EXCEL = Date.UTC(1899, 11, 30); // day 0 of the spreadsheet's date numbers

// Saves name.xlsx with one sheet "Data" built from rows (the first row the titles).
// A date written as the client shows it (17/08/2025) becomes a real date cell shown
// the same way, so the spreadsheet sorts and sums by it; every column is as wide as
// its longest text (up to 60 characters).
export async function xlsx(nama, rows) {
  const X = await pustaka();
  const wb = X.utils.book_new();
  const ws = X.utils.aoa_to_sheet(rows);
  const lebar = [];
  for (const [alamat, sel] of Object.entries(ws)) {
    if (alamat[0] === '!') continue;
    const m = sel.t === 's' ? /^(\d{2})\/(\d{2})\/(\d{4})$/.exec(sel.v) : null;
    if (m && +m[2] >= 1 && +m[2] <= 12 && +m[1] >= 1 && +m[1] <= 31) {
      sel.t = 'n';
      sel.v = (Date.UTC(+m[3], +m[2] - 1, +m[1]) - HARI_EXCEL) / 86400000;
      sel.z = 'dd/mm/yyyy';
      delete sel.w;
    }
    const kol = X.utils.decode_cell(alamat).c;
    const n = m ? 10 : String(sel.v === undefined || sel.v === null ? '' : sel.v).length;
    lebar[kol] = Math.max(lebar[kol] || 6, Math.min(60, n + 2));
  }
  ws['!cols'] = Array.from(lebar, (w) => ({ wch: w || 8 }));
  X.utils.book_append_sheet(wb, ws, 'Data');
  X.writeFile(wb, nama + '.xlsx');
}

// The rows of the first sheet of a spreadsheet file's bytes, each a list of cells with
// its row number in the sheet as `baris` (1 is the sheet's first row, as the
// spreadsheet program shows it). Empty rows are left out. Cells are read as their
// text (raw), so a CSV's "0812..." or a NIS "001" stays text.
export async function bacaBaris(buf) {
  const X = await pustaka();
  const wb = X.read(new Uint8Array(buf), { type: 'array', raw: true });
  const ws = wb.Sheets[wb.SheetNames[0]];
  if (!ws || !ws['!ref']) return [];
  const awal = X.utils.decode_range(ws['!ref']).s.r;
  const rows = X.utils.sheet_to_json(ws, { header: 1, defval: '', blankrows: true });
  const out = [];
  rows.forEach((r, i) => {
    if (!r.some((c) => String(c).trim() !== '')) return;
    r.baris = awal + i + 1;
    out.push(r);
  });
  return out;
}
