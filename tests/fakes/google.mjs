// A fake of the Google services the Drive backup talks to, on a loopback port: OAuth
// (authorise, token, revoke), user-info, and the Drive v3 file and upload calls the
// program makes. Files live in memory. Every call is recorded.
//
// From a test:
//   import { startFakeGoogle } from '../fakes/google.mjs';
//   const g = await startFakeGoogle();
//   const srv = await startServer({ env: g.env });   // PUNDIRA_G_* and the client id/secret
//   ... g.calls, g.files, g.fail('upload', 500, 'boom'), g.set({ noRefresh: true }) ...
//   await g.stop();
// From a shell (prints the environment to start the program with):
//   node tests/fakes/google.mjs [port]
//
// The authorisation endpoint does not show a page: it redirects straight back to the
// redirect_uri with a code and the state (or with error=access_denied when told to).
// Operations that fail() and calls accept: auth, token, refresh, revoke, userinfo,
// list, get, create, trash, download, uploadStart, uploadPut.
import http from 'node:http';
import { createHash, randomBytes } from 'node:crypto';

export const CLIENT_ID = 'fake-client-id.apps.example';
export const CLIENT_SECRET = 'fake-client-secret-9c1f';
// Every token the fake hands out starts with one of these, so a test can search the
// program's output, files and answers for any of them.
export const ACCESS_PREFIX = 'ya29.fakeAccess';
export const REFRESH_PREFIX = '1//fakeRefresh';
const FOLDER_MIME = 'application/vnd.google-apps.folder';

const b64url = (buf) => buf.toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');

// Parses the search expressions the program sends: terms joined by " and ", each one of
// name='x', mimeType='x', trashed=false, 'x' in parents, name contains 'x'.
export function parseQuery(q) {
  const terms = [];
  let i = 0;
  const str = () => {
    if (q[i] !== "'") throw new Error('quote expected at ' + i);
    i++;
    let s = '';
    for (;;) {
      if (i >= q.length) throw new Error('unterminated string');
      const c = q[i++];
      if (c === '\\') { s += q[i++]; continue; }
      if (c === "'") return s;
      s += c;
    }
  };
  const lit = (t) => { if (!q.startsWith(t, i)) throw new Error(`"${t}" expected at ${i}: ${q}`); i += t.length; };
  for (;;) {
    if (q.startsWith('name=', i)) { i += 5; terms.push({ k: 'name', v: str() }); }
    else if (q.startsWith('name contains ', i)) { i += 14; terms.push({ k: 'contains', v: str() }); }
    else if (q.startsWith('mimeType=', i)) { i += 9; terms.push({ k: 'mime', v: str() }); }
    else if (q.startsWith('trashed=false', i)) { i += 13; terms.push({ k: 'trashed', v: false }); }
    else if (q[i] === "'") { const v = str(); lit(' in parents'); terms.push({ k: 'parent', v }); }
    else throw new Error('unknown term at ' + i + ': ' + q);
    if (i === q.length) return terms;
    lit(' and ');
  }
}

function matches(f, terms) {
  return terms.every((t) => {
    switch (t.k) {
      case 'name': return f.name === t.v;
      case 'contains': return f.name.includes(t.v);
      case 'mime': return f.mimeType === t.v;
      case 'trashed': return !f.trashed;
      case 'parent': return f.parents.includes(t.v);
    }
    return false;
  });
}

export async function startFakeGoogle({ port = 0 } = {}) {
  let n = 0;
  const next = (p) => `${p}${++n}${randomBytes(4).toString('hex')}`;
  const codes = new Map();      // code -> {challenge, redirect, clientId, used}
  const access = new Map();     // access token -> {valid}
  const refresh = new Map();    // refresh token -> {revoked}
  const sessions = new Map();   // upload session id -> {fileId | meta, length}
  const files = new Map();      // id -> file
  const failures = [];          // {op, status, body, left}
  const calls = [];
  const opts = {
    email: 'sekolah@example.com',
    deny: false,            // the user refuses on the consent page
    invalidGrant: false,    // every token request is refused with invalid_grant
    noRefresh: false,       // the code exchange gives no refresh token
    scope: 'https://www.googleapis.com/auth/drive.file openid https://www.googleapis.com/auth/userinfo.email',
    expiresIn: 3599,
  };
  let counter = 0;
  const stamp = () => new Date(Date.UTC(2025, 0, 1) + ++counter * 1000).toISOString();

  const g = {
    calls, files, revoked: [],
    set(o) { Object.assign(opts, o); },
    // The next `times` calls of op answer status with body (a string or an object sent
    // as JSON). status 0 closes the connection without an answer.
    fail(op, status, body = '', times = 1, headers = {}) { failures.push({ op, status, body, left: times, headers }); },
    clearFailures() { failures.length = 0; },
    // Access tokens stop working (the next Drive call answers 401).
    expireAccess() { for (const v of access.values()) v.valid = false; },
    // Puts a file into Drive as if another computer had uploaded it.
    addFile({ name, parents = [], appProperties, content = Buffer.alloc(0), mimeType = 'application/zip', modifiedTime }) {
      const id = next('file');
      files.set(id, { id, name, parents, appProperties, mimeType, trashed: false, content: Buffer.from(content), modifiedTime: modifiedTime || stamp() });
      return id;
    },
    folderId() {
      for (const f of files.values()) if (f.mimeType === FOLDER_MIME && !f.trashed) return f.id;
      return '';
    },
    backups() {
      return [...files.values()].filter((f) => f.mimeType !== FOLDER_MIME);
    },
    tokens() { return [...access.keys(), ...refresh.keys()]; },
    callsOf(op) { return calls.filter((c) => c.op === op); },
  };

  const send = (res, status, body, headers = {}) => {
    const text = typeof body === 'string' || Buffer.isBuffer(body) ? body : JSON.stringify(body);
    res.writeHead(status, { 'content-type': typeof body === 'string' ? 'text/plain' : 'application/json', ...headers });
    res.end(text);
  };
  const injected = (op, res) => {
    const f = failures.find((x) => x.op === op && x.left > 0);
    if (!f) return false;
    f.left--;
    if (f.status === 0) { res.socket.destroy(); return true; }
    send(res, f.status, f.body, f.headers);
    return true;
  };
  const driveErr = (res, status, message) => send(res, status, { error: { code: status, message } });
  const authed = (req) => {
    const m = /^Bearer (.+)$/.exec(req.headers.authorization || '');
    return m && access.get(m[1])?.valid;
  };
  const newAccess = () => { const t = next(ACCESS_PREFIX); access.set(t, { valid: true }); return t; };
  const view = (f) => ({ id: f.id, name: f.name, modifiedTime: f.modifiedTime, size: String(f.content.length), appProperties: f.appProperties });

  const server = http.createServer(async (req, res) => {
    const chunks = [];
    for await (const c of req) chunks.push(c);
    const body = Buffer.concat(chunks);
    const url = new URL(req.url, 'http://x');
    const p = url.pathname;
    const form = () => Object.fromEntries(new URLSearchParams(body.toString()));
    const json = () => (body.length ? JSON.parse(body.toString()) : {});
    const call = (op, extra = {}) => {
      calls.push({ op, method: req.method, path: p, query: Object.fromEntries(url.searchParams), headers: req.headers, body: body.toString('latin1').slice(0, 4096), ...extra });
      return injected(op, res);
    };

    if (p === '/auth') {
      if (call('auth')) return;
      const q = url.searchParams;
      const back = new URL(q.get('redirect_uri'));
      if (opts.deny) back.searchParams.set('error', 'access_denied');
      else {
        const code = next('code-');
        codes.set(code, { challenge: q.get('code_challenge'), method: q.get('code_challenge_method'), redirect: q.get('redirect_uri'), clientId: q.get('client_id'), used: false });
        back.searchParams.set('code', code);
      }
      back.searchParams.set('state', q.get('state'));
      res.writeHead(302, { location: back.toString() });
      return res.end();
    }
    if (p === '/token') {
      const f = form();
      if (call(f.grant_type === 'refresh_token' ? 'refresh' : 'token', { form: { ...f, client_secret: undefined } })) return;
      if (f.client_id !== CLIENT_ID || f.client_secret !== CLIENT_SECRET)
        return send(res, 401, { error: 'invalid_client', error_description: 'The OAuth client was not found.' });
      if (opts.invalidGrant) return send(res, 400, { error: 'invalid_grant', error_description: 'Token has been expired or revoked.' });
      if (f.grant_type === 'authorization_code') {
        const c = codes.get(f.code);
        const challenge = f.code_verifier ? b64url(createHash('sha256').update(f.code_verifier).digest()) : '';
        if (!c || c.used || c.redirect !== f.redirect_uri || c.method !== 'S256' || c.challenge !== challenge)
          return send(res, 400, { error: 'invalid_grant', error_description: 'Bad Request' });
        c.used = true;
        const out = { access_token: newAccess(), expires_in: opts.expiresIn, scope: opts.scope, token_type: 'Bearer' };
        if (!opts.noRefresh) { out.refresh_token = next(REFRESH_PREFIX); refresh.set(out.refresh_token, { revoked: false }); }
        return send(res, 200, out);
      }
      if (f.grant_type === 'refresh_token') {
        const r = refresh.get(f.refresh_token);
        if (!r || r.revoked) return send(res, 400, { error: 'invalid_grant', error_description: 'Token has been expired or revoked.' });
        return send(res, 200, { access_token: newAccess(), expires_in: opts.expiresIn, scope: opts.scope, token_type: 'Bearer' });
      }
      return send(res, 400, { error: 'unsupported_grant_type' });
    }
    if (p === '/revoke') {
      const f = form();
      if (call('revoke')) return;
      const r = refresh.get(f.token);
      if (r) r.revoked = true;
      g.revoked.push(f.token);
      return send(res, 200, {});
    }
    if (p === '/userinfo') {
      if (call('userinfo')) return;
      if (!authed(req)) return send(res, 401, { error: 'invalid_token' });
      return send(res, 200, { sub: '1', email: opts.email, email_verified: true });
    }

    // ---- Drive v3 ----
    const api = /^\/drive\/v3\/files(?:\/([^/]+))?$/.exec(p);
    const up = /^\/upload\/drive\/v3\/files(?:\/([^/]+))?$/.exec(p);
    const sess = /^\/upload\/session\/([^/]+)$/.exec(p);
    const op = api
      ? req.method === 'GET' && !api[1] ? 'list'
        : req.method === 'GET' && url.searchParams.get('alt') === 'media' ? 'download'
        : req.method === 'GET' ? 'get'
        : req.method === 'POST' ? 'create'
        : req.method === 'PATCH' ? 'trash' : 'other'
      : up ? 'uploadStart' : sess ? 'uploadPut' : 'unknown';
    if (call(op)) return;
    if (op === 'unknown' || op === 'other') return driveErr(res, 404, 'Not Found');
    // The session address carries its own credentials, as Google's does.
    if (op !== 'uploadPut' && !authed(req)) return driveErr(res, 401, 'Request had invalid authentication credentials.');

    if (op === 'list') {
      let terms;
      try { terms = parseQuery(url.searchParams.get('q') || ''); } catch (e) { return driveErr(res, 400, 'Invalid Value: ' + e.message); }
      const out = [...files.values()].filter((f) => matches(f, terms)).slice(0, Number(url.searchParams.get('pageSize') || 100));
      return send(res, 200, { files: out.map(view) });
    }
    const f = api?.[1] ? files.get(decodeURIComponent(api[1])) : up?.[1] ? files.get(decodeURIComponent(up[1])) : null;
    if ((op === 'get' || op === 'download' || op === 'trash') && !f) return driveErr(res, 404, 'File not found: ' + (api[1] || ''));
    if (op === 'get') return send(res, 200, { id: f.id, trashed: f.trashed });
    if (op === 'download') { res.writeHead(200, { 'content-type': 'application/zip' }); return res.end(f.content); }
    if (op === 'trash') {
      const m = json();
      if (m.trashed === true) f.trashed = true;
      return send(res, 200, { id: f.id });
    }
    if (op === 'create') {
      const m = json();
      const id = g.addFile({ name: m.name, mimeType: m.mimeType, parents: m.parents || [] });
      return send(res, 200, { id });
    }
    if (op === 'uploadStart') {
      if (url.searchParams.get('uploadType') !== 'resumable') return driveErr(res, 400, 'uploadType');
      if (up[1] && !f) return driveErr(res, 404, 'File not found: ' + up[1]);
      const m = json();
      const sid = next('s');
      sessions.set(sid, { fileId: up[1] ? f.id : '', meta: m, length: Number(req.headers['x-upload-content-length']) });
      res.writeHead(200, { location: `http://127.0.0.1:${server.address().port}/upload/session/${sid}` });
      return res.end();
    }
    if (op === 'uploadPut') {
      const s = sessions.get(sess[1]);
      if (!s) return driveErr(res, 404, 'No such upload session');
      if (body.length !== s.length) return driveErr(res, 400, 'Content length mismatch');
      sessions.delete(sess[1]);
      let file;
      if (s.fileId) {
        file = files.get(s.fileId);
        file.content = body;
        file.appProperties = { ...(file.appProperties || {}), ...(s.meta.appProperties || {}) };
        file.modifiedTime = stamp();
      } else {
        const id = g.addFile({ name: s.meta.name, mimeType: s.meta.mimeType, parents: s.meta.parents || [], appProperties: s.meta.appProperties, content: body });
        file = files.get(id);
      }
      return send(res, 200, { id: file.id });
    }
  });
  await new Promise((r) => server.listen(port, '127.0.0.1', r));
  const base = `http://127.0.0.1:${server.address().port}`;
  g.url = base;
  g.env = {
    PUNDIRA_G_AUTH: base + '/auth',
    PUNDIRA_G_TOKEN: base + '/token',
    PUNDIRA_G_REVOKE: base + '/revoke',
    PUNDIRA_G_USER: base + '/userinfo',
    PUNDIRA_G_API: base + '/drive/v3',
    PUNDIRA_G_UPLOAD: base + '/upload/drive/v3',
    PUNDIRA_G_CLIENT_ID: CLIENT_ID,
    PUNDIRA_G_CLIENT_SECRET: CLIENT_SECRET,
  };
  g.stop = () => new Promise((r) => { server.closeAllConnections?.(); server.close(r); });
  return g;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const g = await startFakeGoogle({ port: Number(process.argv[2] || 0) });
  for (const [k, v] of Object.entries(g.env)) console.log(`${k}=${v}`);
}
