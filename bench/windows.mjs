// Start-up of the Windows build under Wine against the Linux build, on one school:
// the time from starting the program until /api/alamat answers, data.json loaded.
//   WINEPREFIX=... node bench/windows.mjs dist/pundira.exe build/pundira DATADIR [runs]
// Wine stands in for Windows: its figures show the program's own work plus Wine's.
import { spawn } from 'node:child_process';
import { cpSync, rmSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { freePort, winPath } from '../tests/http/lib.mjs';

const [EXE, BIN, DATA, RUNS = '5'] = process.argv.slice(2);
const WINE = process.env.WINE || '/usr/lib/wine/wine64';

async function startOnce(windows) {
  const dir = mkdtempSync(join(tmpdir(), 'pundira-winbench-'));
  cpSync(join(DATA, 'data.json'), join(dir, 'data.json'));
  const port = await freePort();
  const args = ['-no-open', '-data', windows ? winPath(dir) : dir, '-port', String(port)];
  const t0 = process.hrtime.bigint();
  const child = windows
    ? spawn(WINE, [resolve(EXE), ...args], { stdio: 'ignore' })
    : spawn(BIN, args, { stdio: 'ignore' });
  for (;;) {
    try {
      if ((await fetch(`http://127.0.0.1:${port}/api/alamat`)).ok) break;
    } catch {}
    await new Promise((r) => setTimeout(r, 2));
  }
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  child.kill('SIGKILL');
  await new Promise((r) => child.on('exit', r));
  rmSync(dir, { recursive: true, force: true });
  return ms;
}

for (const [name, windows] of [['linux', false], ['windows-under-wine', true]]) {
  const ms = [];
  for (let i = 0; i < +RUNS; i++) ms.push(await startOnce(windows));
  ms.sort((a, b) => a - b);
  console.log(JSON.stringify({ name: `start-up until the first answer (${name})`,
    median_ms: +ms[ms.length >> 1].toFixed(1), max_ms: +ms.at(-1).toFixed(1), runs: ms.length }));
}
