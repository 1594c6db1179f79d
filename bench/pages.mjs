// Measures in the browser (Debian's Chromium, headless) on a generated data folder how
// long every page takes to draw after a fresh snapshot, and how long each keystroke of
// every page's search takes to redraw what it changes: the work, putting it in place
// and the layout that follows, timed with performance.now inside the page. Both at the
// machine's own speed and with the CPU slowed four times through the DevTools protocol
// (Emulation.setCPUThrottlingRate), like a modest office PC.
//   node bench/pages.mjs BIN DATADIR [--quick]
// Prints one JSON line per figure: {name, median_ms, p95_ms, max_ms, min_ms, runs, goal_ms,
// cpu_ms}: wall times, and the median CPU time of the page's main thread (per keystroke:
// the mean).
// The page is driven through the client's own functions: those of its modules, or the
// global ones of a client built before the modules, so one run of this file measures
// either.
import { spawn } from 'node:child_process';
import { cpSync, rmSync, existsSync } from 'node:fs';
import net from 'node:net';

const [, , BIN, DATA, flag] = process.argv;
const QUICK = flag === '--quick';
const CHROMIUM = '/usr/bin/chromium';
const PELAN = 4; // CPU slowdown of the second pass

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

function stats(name, ms, extra) {
  const s = [...ms].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.round(q * (s.length - 1)))];
  console.log(JSON.stringify({ name, median_ms: +at(0.5).toFixed(3), p95_ms: +at(0.95).toFixed(3), max_ms: +s[s.length - 1].toFixed(3),
    min_ms: +s[0].toFixed(3), runs: s.length, ...extra }));
}

// CPU time of the page's main thread so far, in ms. On a busy machine the wall time of
// a drawing also counts the waits for a core; this counts only the work.
async function threadTime(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  const m = metrics.find((x) => x.name === 'ThreadTime');
  return m ? m.value * 1000 : NaN;
}

// CPU time the main thread spends on one page.evaluate of fn, the round trip's own
// share (an empty evaluate's) taken off.
async function cpuDari(page, cdp, fn, arg) {
  const t0 = await threadTime(cdp);
  const hasil = await page.evaluate(fn, arg);
  const t1 = await threadTime(cdp);
  await page.evaluate(() => 0);
  const t2 = await threadTime(cdp);
  return { hasil, cpu: Math.max(0, t1 - t0 - (t2 - t1)) };
}

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

// Page key, label, needs the receipt list, date fields set to a whole-year range.
const PAGES = [
  ['dashboard', 'dashboard', true],
  ['bayar', 'payment desk', false],
  ['tunggakan', 'arrears list', false],
  ['siswa', 'students', false],
  ['riwayat', 'receipt history, this month', true],
  ['kas', 'cash book, this month', true],
  ['tabungan', 'savings', false],
  ['absensi', 'attendance', false],
  ['ppdb', 'admission', false],
  ['laporan', 'reports, this month', true],
  ['arsip', 'archive', false],
  ['pengaturan', 'settings', false],
  ['riwayat', 'receipt history, whole year', true, ['r-1', 'r-2']],
  ['laporan', 'reports, whole year', true, ['l-1', 'l-2']],
  // Every student in arrears, due a reminder or not, in the queue of the arrears page.
  ['tunggakan', 'reminder queue, every student in arrears', false, null, '[data-act="t-tab"][data-k="antrian"]', 150],
];

// Page key, label, search field; the history's search runs over the whole year.
const SEARCHES = [
  ['bayar', 'payment desk', 'b-cari'],
  ['tunggakan', 'arrears list', 't-cari'],
  ['siswa', 'students', 's-cari'],
  ['riwayat', 'receipt history, whole year', 'r-cari'],
  ['tabungan', 'savings', 'tab-q'],
  ['ppdb', 'admission', 'pp-q'],
  ['arsip', 'archive', 'ar-cari'],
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
    // The client's drawing, switching, loading and snapshot, from its modules or, for a
    // client built before them, its globals; kept for the bench on the window.
    const queries = await page.evaluate(async (n) => {
      /* global render, go, muat, S */
      if (typeof render === 'function' && typeof muat === 'function') {
        window.bangku = { render, go: (k) => go(k), muat, S: () => S };
      } else {
        const nav = await import('/lib/nav.js');
        const data = await import('/lib/data.js');
        window.bangku = { render: nav.render, go: (k) => nav.go(k), muat: data.muat, S: () => data.S };
      }
      // After signing in the shell holds only the dashboard's first part of the
      // snapshot (no names); the whole one follows in the background.
      await window.bangku.muat(false);
      const aktif = window.bangku.S().students.filter((x) => x.status === 'aktif');
      const out = [];
      for (let i = 0; i < n; i++) {
        const st = aktif[Math.floor((i * aktif.length) / n)];
        out.push(st.nama.toLowerCase(), String(st.nis));
      }
      return out;
    }, QUICK ? 1 : 3);

    // One payment seen by another device: the client's time to take the changes in
    // (reading the answer, merging it, rebuilding the indexes), with every receipt held.
    const terapkan = await page.evaluate(async (n) => {
      let gabung;
      try { ({ gabung } = await import('/lib/gabung.js')); } catch { return null; }
      const data = await import('/lib/data.js');
      await data.muat(true);
      const siswa = data.S.students.filter((x) => x.status === 'aktif' && data.ring(x.id).lamaSisa > 10000);
      const out = [];
      for (let i = 0; i < n; i++) {
        const rev = data.S.rev;
        await fetch('/api/payment', { method: 'POST', headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify({ studentId: siswa[i % siswa.length].id, tgl: data.S.hariIni, metode: 'Tunai', items: [{ jenis: 'lama', jumlah: 1000 }] }) });
        const teks = await (await fetch('/api/state?sejak=' + encodeURIComponent(rev), { cache: 'no-store' })).text();
        const t0 = performance.now();
        gabung(data.S, JSON.parse(teks));
        data.diubah();
        out.push(performance.now() - t0);
      }
      return out;
    }, runs);
    if (terapkan) stats('one payment, another device: client apply', terapkan, { goal_ms: 20 });

    for (const rate of [1, PELAN]) {
      await cdp.send('Emulation.setCPUThrottlingRate', { rate });
      const pelan = rate > 1 ? `, CPU slowed ${rate}×` : '';
      const goal = (biasa) => (rate > 1 ? { goal_ms: biasa === 50 ? 200 : 50 } : { goal_ms: biasa });

      // Every page drawn from a fresh snapshot, as after any change or the refresh.
      for (const [key, label, kuitansi, tanggal, tab, goalMs] of PAGES) {
        await page.evaluate((key) => window.bangku.go(key), key);
        if (tab) await page.click(tab);
        if (tanggal) {
          await page.evaluate((ids) => {
            for (const [id, v] of [[ids[0], '1900-01-01'], [ids[1], '2999-12-31']]) {
              const el = document.getElementById(id);
              el.value = v;
              el.dispatchEvent(new Event('change', { bubbles: true }));
            }
          }, tanggal);
        }
        await page.waitForTimeout(300); // the archive asks for its years once
        const ms = [];
        const cpu = [];
        for (let i = 0; i < runs; i++) {
          await page.evaluate((kuitansi) => window.bangku.muat(kuitansi), kuitansi);
          const r = await cpuDari(page, cdp, () => {
            const t0 = performance.now();
            window.bangku.render();
            void document.body.offsetHeight;
            return performance.now() - t0;
          });
          ms.push(r.hasil);
          cpu.push(r.cpu);
        }
        stats(`page draw: ${label}${pelan}`, ms, { ...(goalMs && rate === 1 ? { goal_ms: goalMs } : goal(50)), cpu_ms: +median(cpu).toFixed(1) });
        // Back to the page's first tab, which the other rows measure.
        if (tab) await page.click(tab.replace(/data-k="[^"]*"/, 'data-k="daftar"'));
      }

      // Each keystroke of every search, typed letter by letter: the work the keystroke
      // starts, run at once instead of after the search's pause.
      for (const [key, label, id] of SEARCHES) {
        await page.evaluate((key) => window.bangku.go(key), key);
        if (key === 'riwayat') {
          await page.evaluate(() => {
            for (const [id, v] of [['r-1', '1900-01-01'], ['r-2', '2999-12-31']]) {
              const el = document.getElementById(id);
              el.value = v;
              el.dispatchEvent(new Event('change', { bubbles: true }));
            }
          });
        }
        await page.waitForTimeout(300);
        const { hasil: ms, cpu } = await cpuDari(page, cdp, ({ id, queries }) => {
          const ketik = (el, teks) => {
            const asli = window.setTimeout;
            let tunda = null;
            window.setTimeout = (fn) => { tunda = fn; return 0; };
            const t0 = performance.now();
            try {
              el.value = teks;
              el.dispatchEvent(new Event('input', { bubbles: true }));
            } finally {
              window.setTimeout = asli;
            }
            if (tunda) tunda();
            void document.body.offsetHeight;
            return performance.now() - t0;
          };
          const out = [];
          for (const q of queries) {
            const el = document.getElementById(id);
            if (!el) return out;
            ketik(el, '');
            for (let i = 1; i <= q.length; i++) out.push(ketik(document.getElementById(id), q.slice(0, i)));
          }
          ketik(document.getElementById(id), '');
          return out;
        }, { id, queries });
        // The CPU time covers the clearing of the field before each word and at the end too.
        if (ms.length) stats(`search keystroke: ${label}${pelan}`, ms, { ...goal(16), cpu_ms: +(cpu / (ms.length + queries.length + 1)).toFixed(2) });
      }
    }
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
  } finally {
    await browser.close();
    child.kill('SIGKILL');
    rmSync(work, { recursive: true, force: true });
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
