// A phone's first load: from pressing "Masuk" on the sign-in page to a drawn dashboard,
// in Debian's Chromium at a phone's width over an emulated weak Wi-Fi (4 Mbps down,
// 50 ms latency; the DevTools protocol's Network.emulateNetworkConditions), the answers
// gzip-compressed as a device on the Wi-Fi gets them.
//   node bench/telepon.mjs BIN DATADIR [--quick]
// Prints one JSON line: {name, median_ms, p95_ms, max_ms, runs, goal_ms}.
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

async function main() {
  let chromium;
  try {
    ({ chromium } = await import('playwright-core'));
  } catch {
    console.error('telepon: playwright-core is not installed (npm ci); skipped');
    return;
  }
  if (!existsSync(CHROMIUM)) {
    console.error('telepon: no Chromium at ' + CHROMIUM + '; skipped');
    return;
  }
  const work = DATA + '/telepon-bench';
  rmSync(work, { recursive: true, force: true });
  cpSync(DATA + '/data.json', work + '/data.json');
  const port = await freePort();
  const child = spawn(BIN, ['-no-open', '-data', work, '-port', String(port)], {
    stdio: 'ignore', env: { ...process.env, PUNDIRA_KOMPRESI: 'selalu' },
  });
  const url = `http://127.0.0.1:${port}`;
  for (;;) {
    try { if ((await fetch(url + '/api/alamat')).ok) break; } catch {}
    await new Promise((r) => setTimeout(r, 20));
  }
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-sandbox', '--disable-gpu'] });
  const ms = [];
  try {
    for (let i = 0; i < (QUICK ? 2 : 5); i++) {
      const ctx = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
      const page = await ctx.newPage();
      const cdp = await ctx.newCDPSession(page);
      await cdp.send('Network.enable');
      // The sign-in page itself is loaded before the clock starts.
      await page.goto(url);
      await page.locator('#l-user').waitFor();
      await cdp.send('Network.emulateNetworkConditions', {
        offline: false, latency: 50, downloadThroughput: (4e6 / 8), uploadThroughput: (4e6 / 8),
      });
      await page.fill('#l-user', 'admin');
      await page.fill('#l-pass', 'rahasia123');
      const t0 = Date.now();
      await page.click('button[data-act="masuk"]');
      await page.locator('.kpis .kpi').first().waitFor({ timeout: 60000 });
      ms.push(Date.now() - t0);
      await ctx.close();
    }
  } finally {
    await browser.close();
    child.kill('SIGKILL');
    rmSync(work, { recursive: true, force: true });
  }
  const s = [...ms].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.round(q * (s.length - 1)))];
  console.log(JSON.stringify({ name: 'phone first load: sign-in to drawn dashboard (4 Mbps, 50 ms)', median_ms: at(0.5),
    p95_ms: at(0.95), max_ms: s[s.length - 1], runs: s.length, goal_ms: 2000 }));
}

main().catch((e) => { console.error(e); process.exit(1); });
