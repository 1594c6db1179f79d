// Measures how long the overview pages, the students page and each keystroke of the
// desk's search take to draw in the browser (Debian's Chromium, headless) on a
// generated data folder: the markup, putting it in place and the layout that follows,
// timed with performance.now inside the page.
//   node bench/pages.mjs BIN DATADIR [--quick]
// Prints one JSON line per page: {name, median_ms, p95_ms, max_ms, runs, cpu_ms}.
import { spawn } from 'node:child_process';
import { cpSync, rmSync, existsSync } from 'node:fs';
import net from 'node:net';

const [, , BIN, DATA, flag] = process.argv;
const QUICK = flag === '--quick';
const CHROMIUM = '/usr/bin/chromium';

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

function stats(name, ms, extra) {
  const s = [...ms].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.round(q * (s.length - 1)))];
  console.log(JSON.stringify({ name, median_ms: +at(0.5).toFixed(3), p95_ms: +at(0.95).toFixed(3), max_ms: +s[s.length - 1].toFixed(3), runs: s.length, ...extra }));
}

// CPU time of the page's renderer process so far, in ms.
async function processTime(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  const m = metrics.find((x) => x.name === 'ProcessTime');
  return m ? m.value * 1000 : NaN;
}

// Page key, the filters set before drawing (whole-year ranges are the worst case), label.
const PAGES = [
  ['dashboard', {}, 'dashboard'],
  ['tunggakan', {}, 'arrears list'],
  ['riwayat', {}, 'receipt history, this month'],
  ['riwayat', { r1: '0000-01-01', r2: '9999-12-31' }, 'receipt history, whole year'],
  ['laporan', {}, 'reports, this month'],
  ['laporan', { l1: '0000-01-01', l2: '9999-12-31' }, 'reports, whole year'],
  ['kas', {}, 'cash book, this month'],
];

async function main() {
  let chromium;
  try {
    ({ chromium } = await import('playwright-core'));
  } catch {
    console.error('pages: playwright-core is not installed (npm ci); page draw times skipped');
    return;
  }
  if (!existsSync(CHROMIUM)) {
    console.error('pages: no Chromium at ' + CHROMIUM + '; page draw times skipped');
    return;
  }
  const work = DATA + '/pages-bench';
  rmSync(work, { recursive: true, force: true });
  cpSync(DATA + '/data.json', work + '/data.json');
  const port = await freePort();
  const child = spawn(BIN, ['-no-open', '-data', work, '-port', String(port)], { stdio: 'ignore' });
  const url = `http://127.0.0.1:${port}`;
  for (;;) {
    try { if ((await fetch(url + '/api/alamat')).ok) break; } catch {}
    await new Promise((r) => setTimeout(r, 20));
  }
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-sandbox', '--disable-gpu'] });
  try {
    const page = await (await browser.newContext({ viewport: { width: 1280, height: 860 } })).newPage();
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    await page.goto(url);
    await page.fill('#l-user', 'admin');
    await page.fill('#l-pass', 'rahasia123');
    await page.click('button[data-act="masuk"]');
    await page.locator('nav .who').waitFor();
    const runs = QUICK ? 3 : 15;
    for (const [key, filter, label] of PAGES) {
      await page.evaluate(async ({ key, filter }) => {
        Object.assign(ui.filter, filter);
        await go(key);
      }, { key, filter });
      const cpu0 = await processTime(cdp);
      const ms = await page.evaluate((n) => {
        const out = [];
        for (let i = 0; i < n; i++) {
          const t0 = performance.now();
          render();
          void document.body.offsetHeight;
          out.push(performance.now() - t0);
        }
        return out;
      }, runs);
      // The renderer's CPU time per drawing holds still on a busy machine, where the
      // wall time also counts the waits for a core.
      const cpu = ((await processTime(cdp)) - cpu0) / runs;
      stats(`page draw: ${label}`, ms, { cpu_ms: +cpu.toFixed(1) });
      await page.evaluate(() => { ui.filter = {}; });
    }

    // The students page: sorting every student and drawing the first 200 rows, with the
    // sort made afresh each time as after a new snapshot.
    await page.evaluate(() => go('siswa'));
    const siswaMs = await page.evaluate((n) => {
      const out = [];
      for (let i = 0; i < n; i++) {
        siswaTerurut = { s: null, list: [] };
        const t0 = performance.now();
        render();
        void document.body.offsetHeight;
        out.push(performance.now() - t0);
      }
      return out;
    }, runs);
    stats('page draw: students, first 200 rows', siswaMs);

    // The desk's search: each keystroke of a name and of a NIS typed letter by letter,
    // the first of each word with the search index made afresh as after a new snapshot.
    await page.evaluate(() => { ui.bayar = null; return go('bayar'); });
    const cariMs = await page.evaluate((n) => {
      const out = [];
      const el = document.getElementById('b-cari');
      const contoh = S.students.filter((x) => x.status === 'aktif').slice(0, n);
      for (const st of contoh) {
        for (const q of [st.nama.toLowerCase(), String(st.nis)]) {
          cariIndeks = { s: null, list: [] };
          for (let i = 1; i <= q.length; i++) {
            el.value = q.slice(0, i);
            const t0 = performance.now();
            el.dispatchEvent(new Event('input', { bubbles: true }));
            void document.body.offsetHeight;
            out.push(performance.now() - t0);
          }
        }
      }
      return out;
    }, runs);
    stats('desk search, one keystroke', cariMs);
  } finally {
    await browser.close();
    child.kill('SIGKILL');
    rmSync(work, { recursive: true, force: true });
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
