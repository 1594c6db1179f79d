// Starts the real pundira binary on a free loopback port with a temporary data
// folder, and talks to it over real HTTP with a cookie jar per client.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import net from 'node:net';

export const BIN = process.env.PUNDIRA_BIN || new URL('../../build/pundira', import.meta.url).pathname;
// The Windows build, when set, run under Wine (WINEPREFIX and WINEDEBUG come from the caller).
export const EXE = process.env.PUNDIRA_EXE || '';
const WINE = process.env.WINE || '/usr/lib/wine/wine64';

// A Linux path as Windows names it under Wine (drive Z: is the root folder).
export const winPath = (p) => 'Z:' + p.replaceAll('/', '\\');

export function tempDir(prefix = 'pundira-') {
  return mkdtempSync(join(tmpdir(), prefix));
}

export async function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.unref();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

let fakeTimeLibPath = null;
function fakeTimeLib() {
  if (!fakeTimeLibPath) {
    for (const d of readdirSync('/usr/lib')) {
      const p = join('/usr/lib', d, 'faketime', 'libfaketime.so.1');
      if (existsSync(p)) { fakeTimeLibPath = p; break; }
    }
    if (!fakeTimeLibPath) throw new Error('libfaketime not found (Debian package faketime)');
  }
  return fakeTimeLibPath;
}

// The servers started by this process and not yet ended: a test that fails before its
// own stop() is reached leaves one, and it would keep the test process alive for good.
export const serverHidup = new Set();

// Starts the binary. opts: {dataDir, port, args, env, faketime: '2025-08-17 10:00:00',
// windows: run EXE under Wine (the default when PUNDIRA_EXE is set), bin: another copy
// of the Linux binary, exe: another .exe (a path as Windows names it is fine),
// defaultData: leave -data out, dataDir being the folder the program uses then}.
// Resolves once /api/alamat answers. The returned server has stop(), url, port, output().
export async function startServer(opts = {}) {
  const dataDir = opts.dataDir || tempDir();
  const port = opts.port || (await freePort());
  const windows = opts.windows ?? !!EXE;
  // defaultData: the program's own default folder (dataDir must then name it).
  const args = ['-no-open', ...(opts.defaultData ? [] : ['-data', windows ? winPath(dataDir) : dataDir]),
    '-port', String(port), ...(opts.args || [])];
  const env = { ...process.env, ...(opts.env || {}) };
  // The library is preloaded directly: the faketime wrapper leaves a semaphore in
  // /dev/shm named after its process id whenever it is killed, and a later wrapper
  // that happens to get the same id then refuses to start.
  if (opts.faketime) {
    env.LD_PRELOAD = [fakeTimeLib(), env.LD_PRELOAD].filter(Boolean).join(' ');
    env.FAKETIME = '@' + opts.faketime;
  }
  const child = windows
    ? spawn(WINE, [opts.exe || EXE, ...args], { env, stdio: ['ignore', 'pipe', 'pipe'] })
    : spawn(opts.bin || BIN, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stdout.on('data', (d) => (out += d));
  child.stderr.on('data', (d) => (err += d));
  let exited = null;
  const exitPromise = new Promise((res) => child.on('exit', (code) => { exited = code; serverHidup.delete(srv); res(code); }));
  const srv = {
    child, dataDir, port, url: `http://127.0.0.1:${port}`,
    output: () => out, errors: () => err, exitCode: () => exited, exit: exitPromise,
    async stop({ keepData = false } = {}) {
      if (exited === null) { child.kill('SIGKILL'); await exitPromise; }
      if (!keepData && !opts.dataDir) rmSync(dataDir, { recursive: true, force: true });
    },
  };
  serverHidup.add(srv);
  if (opts.noWait) return srv;
  const deadline = Date.now() + (windows ? 60000 : 15000);
  for (;;) {
    if (exited !== null) throw new Error(`server exited ${exited}: ${err}${out}`);
    try {
      const r = await fetch(srv.url + '/api/alamat');
      if (r.ok) break;
    } catch {}
    if (Date.now() > deadline) throw new Error('server did not start: ' + err);
    await new Promise((r) => setTimeout(r, 50));
  }
  // The port the banner names may differ from the one asked for (a busy port moves on).
  return srv;
}

// A client with its own cookie jar.
export class Client {
  constructor(base) { this.base = base; this.cookies = new Map(); }
  cookieHeader() { return [...this.cookies].map(([k, v]) => `${k}=${v}`).join('; '); }
  async raw(path, init = {}) {
    const headers = { ...(init.headers || {}) };
    if (this.cookies.size) headers.cookie = this.cookieHeader();
    const r = await fetch(this.base + path, { ...init, headers, redirect: 'manual' });
    for (const c of r.headers.getSetCookie?.() || []) {
      const [kv] = c.split(';');
      const i = kv.indexOf('=');
      this.cookies.set(kv.slice(0, i), kv.slice(i + 1));
    }
    return r;
  }
  // POST a JSON body (object or raw string); returns {status, body, headers}.
  async post(path, body = {}, headers = {}) {
    const r = await this.raw(path, {
      method: 'POST',
      headers: { 'content-type': 'application/json', ...headers },
      body: typeof body === 'string' ? body : JSON.stringify(body),
    });
    return { status: r.status, body: await parse(r), headers: r.headers };
  }
  async get(path) {
    const r = await this.raw(path);
    return { status: r.status, body: await parse(r), headers: r.headers };
  }
}

async function parse(r) {
  const t = await r.text();
  try { return JSON.parse(t); } catch { return t; }
}

// Sets up a school with an admin (admin / rahasia123) and returns a signed-in client.
export async function setupSchool(srv, extra = {}) {
  const c = new Client(srv.url);
  const r = await c.post('/api/setup', {
    sekolah: 'SD Contoh', nama: 'Bu Admin', username: 'admin', password: 'rahasia123',
    ta: '2025/2026', taStart: '2025-07', ...extra,
  });
  if (r.status !== 200) throw new Error('setup failed: ' + JSON.stringify(r.body));
  return c;
}

export function fileExists(p) { return existsSync(p); }
