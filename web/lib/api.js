// The one way to the server: api(path, body) sends a request to /api/ and resolves to
// the parsed answer, or fails with an Error whose message is meant for the user (with
// `jaringan` set when the server could not be reached at all). It counts the requests
// under way for the busy line (body attribute data-sibuk) and tells the shell, through
// padaSesiHabis, when the server no longer knows the session (401).

const API_BATAS = 20000; // ms before a request is given up

let sibuk = 0;
let sesiHabis = () => {};

// fn(): called on a 401 answer; the shell decides whether a session was held.
export function padaSesiHabis(fn) {
  sesiHabis = fn;
}

function tandaiSibuk(d) {
  sibuk = Math.max(0, sibuk + d);
  document.body.dataset.sibuk = sibuk > 0 ? '1' : '';
}

// A quiet request (a look in the background) leaves the busy line alone. With
// tag = { lama, baru }: tag.baru gets the answer's tag, and the server is asked
// whether the data held (tagged tag.lama) still holds: a bodiless 304 (or an answer
// still carrying tag.lama) gives null.
export async function api(path, body, { diam = false, tag = null } = {}) {
  const ctl = new AbortController();
  let habis = false;
  const timer = setTimeout(() => { habis = true; ctl.abort(); }, API_BATAS);
  if (!diam) tandaiSibuk(1);
  // Answers are never kept by the browser: the data module holds the snapshot and
  // names its tag itself, so an unchanged school costs a bodiless answer whatever
  // the address of the question (it names the revision held).
  const init = { signal: ctl.signal, credentials: 'same-origin', cache: 'no-store', headers: {} };
  if (tag && tag.lama) init.headers['If-None-Match'] = tag.lama;
  if (body !== undefined) {
    init.method = 'POST';
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  let r;
  try {
    r = await fetch('/api/' + path, init);
  } catch (e) {
    const err = new Error(habis
      ? 'Komputer utama tidak menjawab. Periksa apakah program Pundira di sana masih berjalan.'
      : 'Tidak bisa menghubungi program Pundira di komputer utama. Periksa apakah programnya masih berjalan dan jaringan/Wi-Fi tersambung.');
    err.jaringan = true; // the failure goes by itself once the server answers again
    throw err;
  } finally {
    clearTimeout(timer);
    if (!diam) tandaiSibuk(-1);
  }
  if (tag && r.status === 304) return null;
  if (tag && r.ok) {
    tag.baru = r.headers.get('ETag') || '';
    if (tag.lama && tag.baru === tag.lama) return null;
  }
  let data = {};
  let rusak = false;
  try {
    data = JSON.parse(await r.text());
  } catch (e) {
    data = {};
    rusak = true;
  }
  if (!r.ok) {
    if (r.status === 401) sesiHabis();
    throw new Error(data && typeof data.error === 'string' && data.error ? data.error : 'Gagal');
  }
  if (rusak) throw new Error('Jawaban dari komputer utama tidak terbaca. Coba lagi.');
  return data;
}
