// The fake Google service itself, over HTTP: it refuses what Google refuses, so a test
// of the program against it cannot pass where Google would not.
import test from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { startFakeGoogle, CLIENT_ID, CLIENT_SECRET } from '../fakes/google.mjs';

const FOLDER_MIME = 'application/vnd.google-apps.folder';
const DRIVE_FILE = 'https://www.googleapis.com/auth/drive.file';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const b64url = (b) => b.toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');

// A sign-in as the program makes it; returns the token answer (or the failed response).
async function signIn(g, { scope = `${DRIVE_FILE} openid email`, clientId = CLIENT_ID, secret = CLIENT_SECRET } = {}) {
  const verifier = randomBytes(32).toString('hex');
  const redirect = 'http://127.0.0.1:9/oauth/google';
  const q = new URLSearchParams({
    client_id: clientId, redirect_uri: redirect, response_type: 'code', scope, state: 's',
    code_challenge: b64url(createHash('sha256').update(verifier).digest()), code_challenge_method: 'S256',
  });
  const r = await fetch(`${g.url}/auth?${q}`, { redirect: 'manual' });
  if (r.status !== 302) return { status: r.status, text: await r.text() };
  const code = new URL(r.headers.get('location')).searchParams.get('code');
  return tokenCall(g, { grant_type: 'authorization_code', code, code_verifier: verifier, redirect_uri: redirect, client_id: clientId, client_secret: secret });
}
async function tokenCall(g, form) {
  const r = await fetch(g.url + '/token', { method: 'POST', body: new URLSearchParams(form) });
  return { status: r.status, ...(await r.json()) };
}
async function drive(g, tok, path, init = {}) {
  const r = await fetch(g.url + path, { ...init, headers: { authorization: 'Bearer ' + tok, ...(init.headers || {}) } });
  const text = await r.text();
  let body = text;
  try { body = JSON.parse(text); } catch {}
  return { status: r.status, body, headers: r.headers };
}
const list = (g, tok, params) => drive(g, tok, '/drive/v3/files?' + new URLSearchParams(params));

test('scopes: unknown ones are refused, unticked ones are not granted, Drive calls need a Drive scope', async () => {
  const g = await startFakeGoogle();
  try {
    let r = await signIn(g, { scope: `${DRIVE_FILE} openid emails` });
    assert.deepEqual([r.status, r.text], [400, 'Error 400: invalid_scope']);
    r = await signIn(g, { clientId: 'unknown.apps.example' });
    assert.equal(r.status, 401);
    r = await signIn(g);
    assert.equal(r.scope, `${DRIVE_FILE} openid https://www.googleapis.com/auth/userinfo.email`);
    assert.equal((await list(g, r.access_token, { q: 'trashed=false' })).status, 200);
    g.set({ untick: ['drive.file'] });
    r = await signIn(g);
    assert.equal(r.scope, 'openid https://www.googleapis.com/auth/userinfo.email');
    const l = await list(g, r.access_token, { q: 'trashed=false' });
    assert.deepEqual([l.status, l.body.error.message], [403, 'Request had insufficient authentication scopes.']);
    assert.deepEqual(g.scopesAsked.map((s) => s.length), [3, 3, 3], 'the unknown client was turned away first');
  } finally {
    await g.stop();
  }
});

test('tokens: access tokens die after expires_in, refresh tokens belong to their client', async () => {
  const g = await startFakeGoogle();
  try {
    g.set({ expiresIn: 1 });
    const t = await signIn(g);
    assert.equal(t.expires_in, 1);
    assert.equal((await list(g, t.access_token, { q: 'trashed=false' })).status, 200);
    await sleep(1100);
    assert.equal((await list(g, t.access_token, { q: 'trashed=false' })).status, 401);
    const r = await tokenCall(g, { grant_type: 'refresh_token', refresh_token: t.refresh_token, client_id: CLIENT_ID, client_secret: CLIENT_SECRET });
    assert.equal(r.status, 200);
    assert.equal((await list(g, r.access_token, { q: 'trashed=false' })).status, 200);
    g.addClient('other.apps.example', 'other-secret');
    const o = await tokenCall(g, { grant_type: 'refresh_token', refresh_token: t.refresh_token, client_id: 'other.apps.example', client_secret: 'other-secret' });
    assert.deepEqual([o.status, o.error], [400, 'unauthorized_client']);
    const w = await tokenCall(g, { grant_type: 'refresh_token', refresh_token: t.refresh_token, client_id: CLIENT_ID, client_secret: 'wrong' });
    assert.deepEqual([w.status, w.error], [401, 'invalid_client']);
  } finally {
    await g.stop();
  }
});

test('fields, pages, prefix search and other apps\' files', async () => {
  const g = await startFakeGoogle();
  try {
    const { access_token: tok } = await signIn(g);
    const folder = g.addFile({ name: 'F', mimeType: FOLDER_MIME });
    const ids = [];
    for (let i = 0; i < 5; i++) ids.push(g.addFile({ name: `Pundira-cadangan-${i}.zip`, parents: [folder], appProperties: { rev: String(i) } }));
    g.addFile({ name: 'Salinan Pundira-cadangan-9.zip', parents: [folder] });
    g.addFile({ name: 'pundira-CADANGAN-lower.zip', parents: [folder] });
    const foreign = g.addFile({ name: 'Pundira-cadangan-lain.zip', parents: [folder], app: 'drive-web' });
    const q = `'${folder}' in parents and name contains 'Pundira-cadangan-' and trashed=false`;

    // Without fields: the default four, and no appProperties.
    let r = await list(g, tok, { q });
    assert.deepEqual(Object.keys(r.body.files[0]), ['kind', 'id', 'name', 'mimeType']);
    assert.deepEqual(r.body.files.map((f) => f.name), [0, 1, 2, 3, 4].map((i) => `Pundira-cadangan-${i}.zip`).concat('pundira-CADANGAN-lower.zip'));
    r = await list(g, tok, { q, fields: 'files(id,appProperties)' });
    assert.deepEqual(r.body, { files: ids.map((id, i) => ({ id, appProperties: { rev: String(i) } })).concat([{ id: r.body.files[5].id }]) });
    r = await list(g, tok, { q, fields: 'files(id,colour)' });
    assert.equal(r.status, 400);

    // Pages: nextPageToken only when asked for, the token only for its own query.
    r = await list(g, tok, { q, pageSize: '2', fields: 'files(id)' });
    assert.deepEqual(r.body, { files: [{ id: ids[0] }, { id: ids[1] }] });
    const seen = [];
    let token;
    do {
      r = await list(g, tok, { q, pageSize: '2', fields: 'nextPageToken,files/id', ...(token ? { pageToken: token } : {}) });
      assert.equal(r.status, 200, JSON.stringify(r.body));
      seen.push(r.body.files.map((f) => f.id));
      token = r.body.nextPageToken;
    } while (token);
    assert.deepEqual(seen.map((p) => p.length), [2, 2, 2]);
    r = await list(g, tok, { q, pageSize: '2', fields: 'nextPageToken' });
    assert.equal((await list(g, tok, { q: 'trashed=false', pageToken: r.body.nextPageToken })).status, 400);
    for (const pageSize of ['0', '1001', 'x']) assert.equal((await list(g, tok, { q, pageSize })).status, 400, pageSize);
    g.set({ pageCap: 4 });
    r = await list(g, tok, { q, pageSize: '1000', fields: 'nextPageToken,files(id)' });
    assert.equal(r.body.files.length, 4);
    assert.ok(r.body.nextPageToken);

    // Another app's file cannot be read, changed or downloaded.
    for (const [path, init] of [[`/drive/v3/files/${foreign}?fields=id`], [`/drive/v3/files/${foreign}?alt=media`],
      [`/drive/v3/files/${foreign}`, { method: 'PATCH', body: '{"trashed":true}' }]]) {
      r = await drive(g, tok, path, init);
      assert.equal(r.status, 404, path);
    }
    r = await drive(g, tok, `/drive/v3/files/${ids[0]}?fields=id,trashed`);
    assert.deepEqual(r.body, { id: ids[0], trashed: false });
  } finally {
    await g.stop();
  }
});

test('a resumable upload continues only at the offset received so far', async () => {
  const g = await startFakeGoogle();
  try {
    const { access_token: tok } = await signIn(g);
    const start = async (length, meta = { name: 'a.zip', parents: [] }) => {
      const r = await drive(g, tok, '/upload/drive/v3/files?uploadType=resumable&fields=id,size', {
        method: 'POST', body: JSON.stringify(meta),
        headers: { 'content-type': 'application/json', 'x-upload-content-length': String(length) },
      });
      assert.equal(r.status, 200);
      return r.headers.get('location');
    };
    const put = (loc, body, range) => fetch(loc, { method: 'PUT', body, headers: range ? { 'content-range': range } : {} });
    const bytes = Buffer.from('0123456789');
    let loc = await start(10);
    let r = await put(loc, bytes.subarray(0, 4), 'bytes 0-3/10');
    assert.deepEqual([r.status, r.headers.get('range')], [308, 'bytes=0-3']);
    assert.equal((await put(loc, bytes.subarray(5), 'bytes 5-9/10')).status, 400, 'a gap');
    assert.equal((await put(loc, bytes.subarray(2, 6), 'bytes 2-5/10')).status, 400, 'an overlap');
    r = await put(loc, Buffer.alloc(0), 'bytes */10');
    assert.deepEqual([r.status, r.headers.get('range')], [308, 'bytes=0-3']);
    r = await put(loc, bytes.subarray(4), 'bytes 4-9/10');
    assert.equal(r.status, 200);
    const { id, size } = await r.json();
    assert.deepEqual([size, g.files.get(id).content.toString()], ['10', '0123456789']);
    loc = await start(10);
    assert.equal((await put(loc, bytes.subarray(0, 9))).status, 400, 'the whole file, one byte short');
    // The metadata of an update cannot move the file; a property is at most 124 bytes.
    r = await drive(g, tok, `/upload/drive/v3/files/${id}?uploadType=resumable`, { method: 'PATCH', body: '{"parents":["x"]}' });
    assert.equal(r.status, 403);
    r = await drive(g, tok, '/upload/drive/v3/files?uploadType=resumable', { method: 'POST', body: JSON.stringify({ name: 'b', appProperties: { pc: 'x'.repeat(123) } }) });
    assert.equal(r.status, 400);
  } finally {
    await g.stop();
  }
});
