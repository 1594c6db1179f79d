// The Google keys from google-oauth.json (the file Google's console downloads for a
// desktop client) beside the program or in the data folder, against a copy of the
// real binary in a folder of its own and the fake Google service.
import test from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, writeFileSync, rmSync, chmodSync } from 'node:fs';
import { join } from 'node:path';
import { startServer, setupSchool, tempDir, BIN, Client } from './lib.mjs';
import { startFakeGoogle, CLIENT_ID, CLIENT_SECRET } from '../fakes/google.mjs';

const REVOKED = 'akses Google dicabut atau kedaluwarsa — klik "Hubungkan ulang"';
const SECOND_ID = '2222-second.apps.example';
const SECOND_SECRET = 'GOCSPX-second-secret';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// As Google's console writes it for a "Desktop app" client.
const desktop = (id, secret) => JSON.stringify({
  installed: {
    client_id: id, project_id: 'sekolah-cadangan', auth_uri: 'https://accounts.google.com/o/oauth2/auth',
    token_uri: 'https://oauth2.googleapis.com/token', auth_provider_x509_cert_url: 'https://www.googleapis.com/oauth2/v1/certs',
    client_secret: secret, redirect_uris: ['http://localhost'],
  },
});

// The program copied into a folder of its own, so a keys file beside it touches no
// other test; the keys of the environment are emptied unless given.
async function start(g, { env = {}, dataDir, prog } = {}) {
  prog = prog || tempDir('pundira-prog-');
  const bin = join(prog, 'pundira');
  copyFileSync(BIN, bin);
  chmodSync(bin, 0o755);
  const cfg = tempDir('pundira-cfg-');
  const srv = await startServer({
    bin, dataDir,
    env: { XDG_CONFIG_HOME: cfg, ...g.env, PUNDIRA_G_CLIENT_ID: '', PUNDIRA_G_CLIENT_SECRET: '', ...env },
  });
  const stop = srv.stop;
  srv.stop = async (o) => { await stop(o); rmSync(cfg, { recursive: true, force: true }); };
  srv.prog = prog;
  return srv;
}

// The client id the program signs in with, or the info page it shows instead.
async function loginClient(admin) {
  const r = await admin.raw('/api/gdrive/login');
  if (r.status !== 302) return { page: await r.text() };
  return { clientId: new URL(r.headers.get('location')).searchParams.get('client_id'), location: r.headers.get('location') };
}

async function connect(admin) {
  const { location } = await loginClient(admin);
  const r2 = await fetch(location, { redirect: 'manual' });
  const r3 = await fetch(r2.headers.get('location'), { redirect: 'manual' });
  assert.match(await r3.text(), /Google Drive terhubung/);
}

async function settled(admin, more = () => true) {
  for (let i = 0; i < 150; i++) {
    const s = (await admin.get('/api/gdrive/status')).body;
    if (!s.running && (s.lastOK || s.lastError) && more(s)) return s;
    await sleep(100);
  }
  throw new Error('no backup');
}

test('google-oauth.json in the data folder or beside the program (that one first), the environment over both, read at each use', async () => {
  const g = await startFakeGoogle();
  g.addClient(SECOND_ID, SECOND_SECRET);
  let srv = await start(g);
  try {
    const admin = await setupSchool(srv);
    await admin.post('/api/gdrive/jeda', { jeda: 'manual' });
    assert.equal((await admin.get('/api/gdrive/status')).body.siap, false);
    const { page } = await loginClient(admin);
    assert.match(page, /<h1>Fitur belum tersedia<\/h1>/);
    assert.ok(page.includes('Versi aplikasi ini belum dilengkapi kunci Google Drive. Letakkan file <b>google-oauth.json</b> ' +
      '(kunci klien Desktop dari Google Cloud Console) di samping program pundira atau di folder data, lalu coba lagi.'), page);

    // In the data folder: offered at once, no restart.
    writeFileSync(join(srv.dataDir, 'google-oauth.json'), desktop(CLIENT_ID, CLIENT_SECRET));
    assert.equal((await admin.get('/api/gdrive/status')).body.siap, true);
    assert.equal((await loginClient(admin)).clientId, CLIENT_ID);
    await connect(admin);
    assert.equal((await settled(admin)).lastError, '');
    assert.equal(g.callsOf('token')[0].form.client_id, CLIENT_ID);

    // Beside the program it comes first. Google ties the connection to the client it
    // was made with, so new keys ask for a new sign-in.
    writeFileSync(join(srv.prog, 'google-oauth.json'), desktop(SECOND_ID, SECOND_SECRET));
    assert.equal((await loginClient(admin)).clientId, SECOND_ID);
    g.expireAccess();
    let r = await admin.post('/api/gdrive/backup');
    assert.deepEqual([r.status, r.body.error], [400, REVOKED]);
    assert.equal(g.callsOf('refresh').at(-1).form.client_id, SECOND_ID);
    const puts = g.callsOf('uploadPut').length;
    await connect(admin);
    assert.equal(g.callsOf('token').at(-1).form.client_id, SECOND_ID);
    const st = await settled(admin, (s) => g.callsOf('uploadPut').length > puts);
    assert.deepEqual([st.terhubung, st.lastError], [true, '']);
    assert.equal(srv.output().includes('google-oauth.json diabaikan'), false);
    await srv.stop({ keepData: true });

    // The environment wins over both files.
    srv = await start(g, { dataDir: srv.dataDir, prog: srv.prog, env: { PUNDIRA_G_CLIENT_ID: CLIENT_ID, PUNDIRA_G_CLIENT_SECRET: CLIENT_SECRET } });
    const c = await signInAgain(srv);
    assert.equal((await loginClient(c)).clientId, CLIENT_ID);
    // Only one of the two set: the files are used.
    await srv.stop({ keepData: true });
    srv = await start(g, { dataDir: srv.dataDir, prog: srv.prog, env: { PUNDIRA_G_CLIENT_ID: CLIENT_ID } });
    assert.equal((await loginClient(await signInAgain(srv))).clientId, SECOND_ID);
  } finally {
    await srv.stop();
    rmSync(srv.dataDir, { recursive: true, force: true });
    rmSync(srv.prog, { recursive: true, force: true });
    await g.stop();
  }
});

async function signInAgain(srv) {
  const c = new Client(srv.url);
  const r = await c.post('/api/login', { username: 'admin', password: 'rahasia123' });
  assert.equal(r.status, 200, JSON.stringify(r.body));
  return c;
}

test('a google-oauth.json of another form is passed over, named once on the console', async () => {
  const g = await startFakeGoogle();
  g.addClient(SECOND_ID, SECOND_SECRET);
  const srv = await start(g);
  try {
    const admin = await setupSchool(srv);
    writeFileSync(join(srv.dataDir, 'google-oauth.json'), desktop(CLIENT_ID, CLIENT_SECRET));
    const beside = join(srv.prog, 'google-oauth.json');
    const LINE = `google-oauth.json diabaikan (${beside}): yang diharapkan kunci klien "Desktop app" yang diunduh ` +
      'dari Google Cloud Console, berbentuk {"installed": {"client_id": "...", "client_secret": "..."}}';
    const lines = () => srv.output().split('\n').filter((l) => l.startsWith('google-oauth.json'));
    const cases = [
      ['a web application\'s keys', JSON.stringify({ web: { client_id: SECOND_ID, client_secret: SECOND_SECRET } })],
      ['no secret', JSON.stringify({ installed: { client_id: SECOND_ID } })],
      ['an empty id', JSON.stringify({ installed: { client_id: ' ', client_secret: SECOND_SECRET } })],
      ['keys of the wrong type', JSON.stringify({ installed: { client_id: 7, client_secret: SECOND_SECRET } })],
      ['not JSON', `client_id=${SECOND_ID}\nclient_secret=${SECOND_SECRET}\n`],
      ['cut short', desktop(SECOND_ID, SECOND_SECRET).slice(0, 60)],
      ['empty', ''],
    ];
    for (const [i, [name, text]] of cases.entries()) {
      writeFileSync(beside, text);
      for (let k = 0; k < 3; k++) assert.equal((await admin.get('/api/gdrive/status')).body.siap, true, name);
      assert.equal((await loginClient(admin)).clientId, CLIENT_ID, name + ': the data folder\'s keys are used');
      assert.deepEqual(lines(), Array(i + 1).fill(LINE), name + ': one line for each content');
    }
    // Saved by Notepad with a byte order mark, and spaces around the values: used.
    writeFileSync(beside, '\uFEFF' + desktop(` ${SECOND_ID} `, SECOND_SECRET));
    assert.equal((await loginClient(admin)).clientId, SECOND_ID);
    assert.equal(lines().length, cases.length);
  } finally {
    await srv.stop();
    rmSync(srv.prog, { recursive: true, force: true });
    await g.stop();
  }
});
