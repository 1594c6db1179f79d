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
//
// It is as strict as Google where the program relies on Google's behaviour:
// - an answer carries only the fields the request's `fields` names (without `fields`,
//   a file is kind, id, name and mimeType only; appProperties never come unasked);
// - listings come in pages (`pageSize` 1 to 1000, default 100; `nextPageToken` only
//   when `fields` names it), and a page may be shorter than asked (`pageCap`);
// - access tokens die `expiresIn` seconds after they were handed out;
// - refresh tokens and codes belong to the OAuth client they were issued to;
// - `name contains 'x'` matches names that begin with x (letter case aside);
// - with the drive.file scope only files this OAuth client created are seen;
// - the requested scopes must all be scopes Google knows; a Drive call needs a token
//   granted a Drive scope;
// - a resumable upload's chunks must continue at the offset received so far.
import http from 'node:http';
import { createHash, randomBytes } from 'node:crypto';

export const CLIENT_ID = 'fake-client-id.apps.example';
export const CLIENT_SECRET = 'fake-client-secret-9c1f';
// Every token the fake hands out starts with one of these, so a test can search the
// program's output, files and answers for any of them.
export const ACCESS_PREFIX = 'ya29.fakeAccess';
export const REFRESH_PREFIX = '1//fakeRefresh';
const FOLDER_MIME = 'application/vnd.google-apps.folder';
const AUTH = 'https://www.googleapis.com/auth/';
export const SCOPE_DRIVE_FILE = AUTH + 'drive.file';
// The scopes Google accepts (a few of them), and the full names it reports them by.
const SCOPES = {
  openid: 'openid', email: AUTH + 'userinfo.email', profile: AUTH + 'userinfo.profile',
  [AUTH + 'userinfo.email']: AUTH + 'userinfo.email', [AUTH + 'userinfo.profile']: AUTH + 'userinfo.profile',
  [AUTH + 'drive']: AUTH + 'drive', [AUTH + 'drive.file']: AUTH + 'drive.file',
  [AUTH + 'drive.appdata']: AUTH + 'drive.appdata', [AUTH + 'drive.readonly']: AUTH + 'drive.readonly',
};
const DRIVE_SCOPES = [AUTH + 'drive', AUTH + 'drive.file'];
// The fields of a file resource the fake knows, and those Google sends by default.
const FILE_FIELDS = ['kind', 'id', 'name', 'mimeType', 'parents', 'trashed', 'modifiedTime', 'createdTime', 'size', 'appProperties', 'md5Checksum'];
const FILE_DEFAULT = 'kind,id,name,mimeType';
const LIST_DEFAULT = `kind,incompleteSearch,nextPageToken,files(${FILE_DEFAULT})`;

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
      case 'contains': return f.name.toLowerCase().startsWith(t.v.toLowerCase());
      case 'mime': return f.mimeType === t.v;
      case 'trashed': return !f.trashed;
      case 'parent': return f.parents.includes(t.v);
    }
    return false;
  });
}

// Parses a partial-response selector ("a,b(c,d),e/f") into a tree: name -> sub-tree,
// or null for the whole value.
export function parseFields(s) {
  let i = 0;
  const list = () => {
    const out = new Map();
    for (;;) {
      const m = /^[A-Za-z*][A-Za-z0-9_*]*/.exec(s.slice(i));
      if (!m) throw new Error('Invalid field selection ' + s);
      i += m[0].length;
      let sub = null;
      if (s[i] === '(') {
        i++;
        sub = list();
        if (s[i++] !== ')') throw new Error('Invalid field selection ' + s);
      } else if (s[i] === '/') {
        i++;
        const rest = list1();
        sub = rest;
      }
      out.set(m[0], sub);
      if (s[i] !== ',') return out;
      i++;
    }
  };
  // One path after a "/": a single name, possibly with its own "(…)" or "/".
  const list1 = () => {
    const m = /^[A-Za-z*][A-Za-z0-9_*]*/.exec(s.slice(i));
    if (!m) throw new Error('Invalid field selection ' + s);
    i += m[0].length;
    let sub = null;
    if (s[i] === '(') { i++; sub = list(); if (s[i++] !== ')') throw new Error('Invalid field selection ' + s); }
    else if (s[i] === '/') { i++; sub = list1(); }
    return new Map([[m[0], sub]]);
  };
  const tree = list();
  if (i !== s.length) throw new Error('Invalid field selection ' + s);
  return tree;
}

// The parts of value a selector tree names; unknown names are an error, as at Google.
function pick(value, tree, known) {
  if (tree === null || value === null || typeof value !== 'object') return value;
  if (Array.isArray(value)) return value.map((v) => pick(v, tree, known));
  if (tree.has('*')) return value;
  const out = {};
  for (const [k, sub] of tree) {
    if (known && !known.includes(k)) throw new Error('Invalid field selection ' + k);
    if (value[k] !== undefined) out[k] = pick(value[k], sub, k === 'files' ? FILE_FIELDS : null);
  }
  return out;
}

export async function startFakeGoogle({ port = 0 } = {}) {
  let n = 0;
  const next = (p) => `${p}${++n}${randomBytes(4).toString('hex')}`;
  const clients = new Map([[CLIENT_ID, CLIENT_SECRET]]);
  const codes = new Map();      // code -> {challenge, redirect, clientId, scopes, used}
  const access = new Map();     // access token -> {valid, exp, clientId, scopes}
  const refresh = new Map();    // refresh token -> {revoked, clientId, scopes}
  const sessions = new Map();   // upload session id -> {fileId, meta, length, got, fields, clientId}
  const pages = new Map();      // page token -> {q, pageSize, offset}
  const files = new Map();      // id -> file
  const failures = [];          // {op, status, body, left}
  const calls = [];
  const opts = {
    email: 'sekolah@example.com',
    deny: false,            // the user refuses on the consent page
    untick: [],             // scopes the user leaves unticked on the consent page
    invalidGrant: false,    // every token request is refused with invalid_grant
    noRefresh: false,       // the code exchange gives no refresh token
    expiresIn: 3599,        // seconds an access token lives
    pageCap: Infinity,      // Google may answer a page shorter than pageSize
  };
  let counter = 0;
  const stamp = () => new Date(Date.UTC(2025, 0, 1) + ++counter * 1000).toISOString();

  const g = {
    calls, files, revoked: [], scopesAsked: [],
    set(o) { Object.assign(opts, o); },
    // Another OAuth client Google knows (a second Cloud project, say).
    addClient(id, secret) { clients.set(id, secret); },
    // The next `times` calls of op answer status with body (a string or an object sent
    // as JSON). status 0 closes the connection without an answer.
    fail(op, status, body = '', times = 1, headers = {}) { failures.push({ op, status, body, left: times, headers }); },
    clearFailures() { failures.length = 0; },
    // Access tokens stop working before their time (the next Drive call answers 401).
    expireAccess() { for (const v of access.values()) v.valid = false; },
    // Puts a file into Drive as if another computer had uploaded it; app is the OAuth
    // client that created it (this program's own by default).
    addFile({ name, parents = [], appProperties, content = Buffer.alloc(0), mimeType = 'application/zip', modifiedTime, app = CLIENT_ID }) {
      const id = next('file');
      files.set(id, { id, name, parents, appProperties, mimeType, trashed: false, content: Buffer.from(content), modifiedTime: modifiedTime || stamp(), app });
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
  const driveErr = (res, status, message, reason) =>
    send(res, status, { error: { code: status, message, errors: [{ message, reason: reason || 'invalid' }] } });
  const bearer = (req) => {
    const m = /^Bearer (.+)$/.exec(req.headers.authorization || '');
    const t = m && access.get(m[1]);
    return t && t.valid && Date.now() < t.exp ? t : null;
  };
  const newAccess = (clientId, scopes) => {
    const t = next(ACCESS_PREFIX);
    access.set(t, { valid: true, exp: Date.now() + opts.expiresIn * 1000, clientId, scopes });
    return t;
  };
  // Under drive.file a client sees only the files it created.
  const visible = (f, tok) => !!f && (tok.scopes.includes(AUTH + 'drive') || f.app === tok.clientId);
  const resource = (f) => {
    const r = { kind: 'drive#file', id: f.id, name: f.name, mimeType: f.mimeType, parents: f.parents, trashed: f.trashed, modifiedTime: f.modifiedTime };
    if (f.mimeType !== FOLDER_MIME) {
      r.size = String(f.content.length);
      r.md5Checksum = createHash('md5').update(f.content).digest('hex');
    }
    if (f.appProperties && Object.keys(f.appProperties).length) r.appProperties = f.appProperties;
    return r;
  };
  const tokenAnswer = (clientId, scopes) =>
    ({ access_token: newAccess(clientId, scopes), expires_in: opts.expiresIn, scope: scopes.join(' '), token_type: 'Bearer' });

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
      // Google shows its own error page for a request it cannot serve; nothing goes back.
      if (!clients.has(q.get('client_id'))) return send(res, 401, 'Error 401: invalid_client');
      const asked = (q.get('scope') || '').split(' ').filter(Boolean);
      g.scopesAsked.push(asked);
      if (!asked.length || asked.some((s) => !SCOPES[s])) return send(res, 400, 'Error 400: invalid_scope');
      let back;
      try { back = new URL(q.get('redirect_uri')); } catch { return send(res, 400, 'Error 400: invalid_request'); }
      // A desktop client may only come back to this computer's own address.
      if (back.protocol !== 'http:' || !['127.0.0.1', '[::1]', 'localhost'].includes(back.hostname) || q.get('response_type') !== 'code')
        return send(res, 400, 'Error 400: invalid_request');
      if (opts.deny) back.searchParams.set('error', 'access_denied');
      else {
        const code = next('code-');
        const granted = [...new Set(asked.map((s) => SCOPES[s]))].filter((s) => !opts.untick.some((u) => s === SCOPES[u] || s === AUTH + u));
        codes.set(code, { challenge: q.get('code_challenge'), method: q.get('code_challenge_method'), redirect: q.get('redirect_uri'), clientId: q.get('client_id'), scopes: granted, used: false });
        back.searchParams.set('code', code);
      }
      back.searchParams.set('state', q.get('state'));
      res.writeHead(302, { location: back.toString() });
      return res.end();
    }
    if (p === '/token') {
      const f = form();
      if (call(f.grant_type === 'refresh_token' ? 'refresh' : 'token', { form: { ...f, client_secret: undefined } })) return;
      if (!clients.has(f.client_id) || clients.get(f.client_id) !== f.client_secret)
        return send(res, 401, { error: 'invalid_client', error_description: 'The OAuth client was not found.' });
      if (opts.invalidGrant) return send(res, 400, { error: 'invalid_grant', error_description: 'Token has been expired or revoked.' });
      if (f.grant_type === 'authorization_code') {
        const c = codes.get(f.code);
        const challenge = f.code_verifier ? b64url(createHash('sha256').update(f.code_verifier).digest()) : '';
        if (!c || c.used || c.clientId !== f.client_id || c.redirect !== f.redirect_uri || c.method !== 'S256' || c.challenge !== challenge)
          return send(res, 400, { error: 'invalid_grant', error_description: 'Bad Request' });
        c.used = true;
        const out = tokenAnswer(c.clientId, c.scopes);
        if (!opts.noRefresh) { out.refresh_token = next(REFRESH_PREFIX); refresh.set(out.refresh_token, { revoked: false, clientId: c.clientId, scopes: c.scopes }); }
        return send(res, 200, out);
      }
      if (f.grant_type === 'refresh_token') {
        const r = refresh.get(f.refresh_token);
        if (!r || r.revoked) return send(res, 400, { error: 'invalid_grant', error_description: 'Token has been expired or revoked.' });
        if (r.clientId !== f.client_id) return send(res, 400, { error: 'unauthorized_client', error_description: 'Unauthorized' });
        return send(res, 200, tokenAnswer(r.clientId, r.scopes));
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
      const t = bearer(req);
      if (!t) return send(res, 401, { error: 'invalid_token' });
      const out = { sub: '1' };
      if (t.scopes.includes(AUTH + 'userinfo.email')) Object.assign(out, { email: opts.email, email_verified: true });
      return send(res, 200, out);
    }

    // ---- Drive v3 ----
    const api = /^\/drive\/v3\/files(?:\/([^/]+))?$/.exec(p);
    const up = /^\/upload\/drive\/v3\/files(?:\/([^/]+))?$/.exec(p);
    const sess = /^\/upload\/session\/([^/]+)$/.exec(p);
    const op = api
      ? req.method === 'GET' && !api[1] ? 'list'
        : req.method === 'GET' && url.searchParams.get('alt') === 'media' ? 'download'
        : req.method === 'GET' ? 'get'
        : req.method === 'POST' && !api[1] ? 'create'
        : req.method === 'PATCH' && api[1] ? 'trash' : 'other'
      : up ? 'uploadStart' : sess ? 'uploadPut' : 'unknown';
    if (call(op)) return;
    if (op === 'unknown' || op === 'other') return driveErr(res, 404, 'Not Found', 'notFound');
    // The session address carries its own credentials, as Google's does.
    const tok = op === 'uploadPut' ? null : bearer(req);
    if (op !== 'uploadPut') {
      if (!tok) return driveErr(res, 401, 'Request had invalid authentication credentials.', 'authError');
      if (!tok.scopes.some((s) => DRIVE_SCOPES.includes(s)))
        return driveErr(res, 403, 'Request had insufficient authentication scopes.', 'insufficientPermissions');
    }
    // Answers the file or listing with the fields the request asked for.
    const answer = (value, fieldsParam, fallback, known) => {
      let out;
      try { out = pick(value, parseFields(fieldsParam ?? fallback), known); } catch (e) { return driveErr(res, 400, e.message); }
      return send(res, 200, out);
    };
    const fieldsOf = url.searchParams.get('fields');

    if (op === 'list') {
      let terms;
      try { terms = parseQuery(url.searchParams.get('q') || ''); } catch (e) { return driveErr(res, 400, 'Invalid Value: ' + e.message); }
      const q = url.searchParams.get('q') || '';
      const size = Number(url.searchParams.get('pageSize') ?? 100);
      if (!Number.isInteger(size) || size < 1 || size > 1000) return driveErr(res, 400, 'Invalid Value');
      let offset = 0;
      const pt = url.searchParams.get('pageToken');
      if (pt !== null) {
        const s = pages.get(pt);
        if (!s || s.q !== q) return driveErr(res, 400, 'Invalid Value');
        offset = s.offset;
      }
      const all = [...files.values()].filter((f) => visible(f, tok) && matches(f, terms));
      const page = all.slice(offset, offset + Math.min(size, opts.pageCap));
      const out = { kind: 'drive#fileList', incompleteSearch: false, files: page.map(resource) };
      if (offset + page.length < all.length) {
        out.nextPageToken = next('page');
        pages.set(out.nextPageToken, { q, offset: offset + page.length });
      }
      return answer(out, fieldsOf, LIST_DEFAULT, ['kind', 'incompleteSearch', 'nextPageToken', 'files']);
    }
    const id = api?.[1] ? decodeURIComponent(api[1]) : up?.[1] ? decodeURIComponent(up[1]) : '';
    const f = id ? files.get(id) : null;
    if (id && !visible(f, tok || { scopes: [] , clientId: '' })) return driveErr(res, 404, `File not found: ${id}.`, 'notFound');
    if (op === 'get') return answer(resource(f), fieldsOf, FILE_DEFAULT, FILE_FIELDS);
    if (op === 'download') { res.writeHead(200, { 'content-type': f.mimeType }); return res.end(f.content); }
    if (op === 'trash') {
      const m = json();
      if (m.parents) return driveErr(res, 403, 'The parents field is not directly writable in update requests.', 'fieldNotWritable');
      if (m.trashed === true) f.trashed = true;
      return answer(resource(f), fieldsOf, FILE_DEFAULT, FILE_FIELDS);
    }
    if (op === 'create') {
      const m = json();
      const nid = g.addFile({ name: m.name, mimeType: m.mimeType, parents: m.parents || [], appProperties: m.appProperties, app: tok.clientId });
      return answer(resource(files.get(nid)), fieldsOf, FILE_DEFAULT, FILE_FIELDS);
    }
    if (op === 'uploadStart') {
      if (url.searchParams.get('uploadType') !== 'resumable') return driveErr(res, 400, 'uploadType');
      if (req.method !== (id ? 'PATCH' : 'POST')) return driveErr(res, 404, 'Not Found', 'notFound');
      let m;
      try { m = json(); } catch { return driveErr(res, 400, 'Parse Error', 'parseError'); }
      if (id && m.parents) return driveErr(res, 403, 'The parents field is not directly writable in update requests.', 'fieldNotWritable');
      for (const [k, v] of Object.entries(m.appProperties || {}))
        if (Buffer.byteLength(k) + Buffer.byteLength(String(v)) > 124)
          return driveErr(res, 400, `The size of the property '${k}' exceeds the maximum allowed size of 124 bytes.`);
      const length = req.headers['x-upload-content-length'];
      if (length !== undefined && !/^\d+$/.test(length)) return driveErr(res, 400, 'Invalid X-Upload-Content-Length');
      const sid = next('s');
      sessions.set(sid, { fileId: id, meta: m, length: length === undefined ? null : Number(length), got: [], received: 0, fields: fieldsOf, clientId: tok.clientId });
      res.writeHead(200, { location: `http://127.0.0.1:${server.address().port}/upload/session/${sid}`, 'content-length': '0' });
      return res.end();
    }
    if (op === 'uploadPut') {
      const s = sessions.get(sess[1]);
      if (!s) return driveErr(res, 404, 'No such upload session', 'notFound');
      if (req.method !== 'PUT') return driveErr(res, 400, 'Bad Request');
      // Without Content-Range the body is the whole file; with it, a chunk that must
      // begin where the bytes received so far end, or a status query ("bytes */n").
      const cr = req.headers['content-range'];
      let start = 0, total = s.length;
      if (cr !== undefined) {
        const m = /^bytes (?:(\d+)-(\d+)|\*)\/(\d+|\*)$/.exec(cr);
        if (!m) return driveErr(res, 400, 'Invalid Content-Range: ' + cr);
        if (m[3] !== '*') total = Number(m[3]);
        if (m[1] === undefined) {
          if (body.length) return driveErr(res, 400, 'Invalid Content-Range: ' + cr);
        } else {
          start = Number(m[1]);
          if (Number(m[2]) - start + 1 !== body.length) return driveErr(res, 400, 'Content-Range does not match the body length');
        }
      } else {
        total = body.length;
      }
      if (s.length !== null && total !== null && total !== s.length) return driveErr(res, 400, 'Content length mismatch');
      if (body.length) {
        if (start !== s.received)
          return driveErr(res, 400, `Invalid request. According to the Content-Range header, the upload offset is ${start} byte(s), which does not continue the ${s.received} byte(s) uploaded so far.`);
        s.got.push(body);
        s.received += body.length;
      }
      if (total === null || s.received < total) {
        res.writeHead(308, s.received ? { range: `bytes=0-${s.received - 1}` } : {});
        return res.end();
      }
      if (s.received > total) return driveErr(res, 400, 'Content length mismatch');
      sessions.delete(sess[1]);
      const content = Buffer.concat(s.got);
      let file;
      if (s.fileId) {
        file = files.get(s.fileId);
        file.content = content;
        if (s.meta.appProperties) file.appProperties = { ...(file.appProperties || {}), ...s.meta.appProperties };
        if (s.meta.name) file.name = s.meta.name;
        file.modifiedTime = stamp();
      } else {
        const nid = g.addFile({ name: s.meta.name || 'Untitled', mimeType: s.meta.mimeType || req.headers['content-type'], parents: s.meta.parents || [], appProperties: s.meta.appProperties, content, app: s.clientId });
        file = files.get(nid);
      }
      return answer(resource(file), s.fields, FILE_DEFAULT, FILE_FIELDS);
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
