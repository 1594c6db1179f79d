// The connection to one Google account: gdrive.json, the outbound HTTP client, the
// sign-in with PKCE, tokens and disconnecting.
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "base/crypto.h"
#include "base/files.h"
#include "base/httpclient.h"
#include "base/text.h"
#include "gdrive/gdrive.h"

namespace pundira {

// Returned by token when Google refuses the refresh token, and by kirimAuth after a second 401, so
// the user is asked to reconnect.
const char* const kErrDicabut = "akses Google dicabut atau kedaluwarsa — klik \"Hubungkan ulang\"";
// Returned by kirimAuth when Google answers 403 with a body containing "insufficient", meaning the
// sign-in granted no Drive access; such a call is not retried.
const char* const kErrIzin =
    "izin Google Drive belum dicentang saat login — klik \"Hubungkan ulang\" lalu centang kotak "
    "izin Google Drive";
const char* const kErrDitahan =
    "cadangan ditahan: data di Google Drive lebih baru / dari komputer lain";

namespace {

// Time limit given to every HTTP call made through kirim, and so through postForm and kirimAuth
// too.
constexpr auto kBatasWaktu = std::chrono::seconds(180);
// How long a pending sign-in (an entry of states_) stays usable: callback refuses it after this,
// and mulaiLogin prunes expired entries.
constexpr auto kUmurLogin = std::chrono::minutes(15);
// drive.file limits Drive access to files this app creates or opens, and callback refuses a grant
// without it; openid and email let the userinfo call return the account's address.
constexpr const char* kScope = "https://www.googleapis.com/auth/drive.file openid email";

gDrive* layanan = nullptr;  // set once at start-up, before any request is served

// An unset variable and a variable set to an empty string both give bawaan, so an empty variable
// never overrides a default.
std::string env(const char* name, const char* bawaan = "") {
  const char* v = std::getenv(name);
  return v && *v ? v : bawaan;
}

// The answers of the token endpoint.
struct JawabToken {
  // Fields of the token endpoint's JSON. On failure Google fills error and error_description
  // instead, and callers decode the body either way.
  std::string access_token, refresh_token;
  // Seconds until the access token expires. It stays 0 when absent, and akhirToken turns 0 into an
  // expiry of now(), so the next use refreshes.
  int64_t expires_in = 0;
  std::string scope, error, error_description;
};

// Only the email of the userinfo answer is kept; callback shows it and stores it in cfg.
struct UserInfo {
  std::string email;
};

// isi may carry markup, as the scope page does, so callers escape any text from outside with
// escHTML before passing it in.
HalamanLogin halaman(std::string judul, std::string isi) {
  HalamanLogin h;
  h.judul = std::move(judul);
  h.isi = std::move(isi);
  return h;
}

}  // namespace

// Field map that lets decodeJson fill a JawabToken from the token endpoint's JSON by key name.
template <>
struct Codec<JawabToken> {
  using T = JawabToken;
  static constexpr auto fields = std::make_tuple(
      field("access_token", &T::access_token), field("refresh_token", &T::refresh_token),
      field("expires_in", &T::expires_in), field("scope", &T::scope), field("error", &T::error),
      field("error_description", &T::error_description));
};
template <>
struct Codec<UserInfo> {
  static constexpr auto fields = std::make_tuple(field("email", &UserInfo::email));
};

// Each Google endpoint can be replaced through an environment variable. An empty variable counts
// as unset, so the public Google endpoint is used then.
AlamatGoogle AlamatGoogle::dariEnv() {
  return {env("PUNDIRA_G_AUTH", "https://accounts.google.com/o/oauth2/v2/auth"),
          env("PUNDIRA_G_TOKEN", "https://oauth2.googleapis.com/token"),
          env("PUNDIRA_G_REVOKE", "https://oauth2.googleapis.com/revoke"),
          env("PUNDIRA_G_USER", "https://openidconnect.googleapis.com/v1/userinfo"),
          env("PUNDIRA_G_API", "https://www.googleapis.com/drive/v3"),
          env("PUNDIRA_G_UPLOAD", "https://www.googleapis.com/upload/drive/v3")};
}

namespace {

// google-oauth.json as Google's console downloads it for a desktop client; the other
// keys of the file are of no use here.
struct KlienDesktop {
  // bacaBerkasKunci trims both values and accepts the file only when both are non-empty.
  std::string client_id, client_secret;
};
// installed is optional, so a file whose client sits under another key still decodes but is
// rejected.
struct BerkasKunci {
  std::optional<KlienDesktop> installed;
};

}  // namespace

template <>
struct Codec<KlienDesktop> {
  static constexpr auto fields =
      std::make_tuple(field("client_id", &KlienDesktop::client_id),
                      field("client_secret", &KlienDesktop::client_secret));
};
template <>
struct Codec<BerkasKunci> {
  static constexpr auto fields = std::make_tuple(field("installed", &BerkasKunci::installed));
};

namespace {

// 64 << 10 = 65536 bytes; a larger file is not parsed at all and is reported as unusable.
constexpr size_t kMaksBerkasKunci = 64 << 10;

// The status poll reads the keys every few seconds: a file that cannot be used is
// named on the console once per content, not at every read.
std::mutex muLapor;
// Only the last reported hash per path is remembered. Unchanged bad content is reported once.
// Content that changes A, B, A is reported three times, and entries are never removed.
std::map<std::string, std::string> dilaporkan;  // GUARDED_BY(muLapor): path -> content hash

// Reads one google-oauth.json; false when there is none or it cannot be used.
bool bacaBerkasKunci(const std::string& path, Kredensial& out) {
  std::string text, err;
  bool notFound = false;
  // A missing file returns false with no report; any other read error is hashed and reported the
  // same way bad content is.
  if (!readFile(path, text, &err, &notFound)) {
    if (notFound) return false;
    text = "\n" + err;  // reported like a bad content, once per reason
  } else if (text.size() <= kMaksBerkasKunci) {
    // Notepad may have saved it with a byte order mark.
    std::string_view isi = text;
    if (startsWith(isi, "\xEF\xBB\xBF")) isi.remove_prefix(3);
    BerkasKunci b;
    // decodeJson returns an empty string on success. The pair is accepted only when both values
    // are non-empty after trimming, and it is stored trimmed.
    if (decodeJson(isi, b).empty() && b.installed && !trim(b.installed->client_id).empty() &&
        !trim(b.installed->client_secret).empty()) {
      out = {trim(b.installed->client_id), trim(b.installed->client_secret)};
      return true;
    }
  }
  // Reached for read errors, oversized files and unusable content. The console line is printed
  // only when the hash differs from the one last reported for this path.
  std::string hash = sha256Hex(text);
  std::lock_guard<std::mutex> g(muLapor);
  // operator[] inserts an empty entry for a path not seen before, then compares it with the new
  // hash.
  if (dilaporkan[path] == hash) return false;
  dilaporkan[path] = hash;
  std::cout << kBerkasKunci << " diabaikan (" << path
            << "): yang diharapkan kunci klien \"Desktop app\" yang diunduh dari Google Cloud "
               "Console, berbentuk {\"installed\": {\"client_id\": \"...\", \"client_secret\": "
               "\"...\"}}"
            << std::endl;
  return false;
}

}  // namespace

// Sources are tried in this order: both environment variables set, then the key file beside the
// program, then the one in dataDir (skipped when it is the same directory). If none works, the
// environment pair is returned, possibly with one or both halves empty. mulaiLogin refuses a pair
// with either half empty.
Kredensial gdKredensial(const std::string& dataDir) {
  Kredensial dariEnv{env("PUNDIRA_G_CLIENT_ID"), env("PUNDIRA_G_CLIENT_SECRET")};
  if (!dariEnv.id.empty() && !dariEnv.secret.empty()) return dariEnv;
  std::string program = programDir();
  Kredensial k;
  if (bacaBerkasKunci(joinPath(program, kBerkasKunci), k)) return k;
  if (dataDir != program && bacaBerkasKunci(joinPath(dataDir, kBerkasKunci), k)) return k;
  return dariEnv;
}

// Wraps msg as a JSON object {"error": msg} and pairs it with the given HTTP status; the Drive
// handlers return this for every failure.
JawabDrive gagal(int status, std::string_view msg) {
  JsonWriter w;
  w.beginObject();
  w.key("error");
  w.string(msg);
  w.endObject();
  return {status, w.take()};
}

// Replaces &, <, > and " with entities for text put into result pages; every other byte, non-ASCII
// included, is copied unchanged.
std::string escHTML(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Returns an empty string when the file cannot be read, so an empty result means no hash, not the
// hash of empty content.
std::string hashFile(const std::string& path) {
  std::string bytes;
  if (!readFile(path, bytes)) return "";
  return sha256Hex(bytes);
}

// Accepts only year-month-dayThh:mm:ss, an optional fraction, then Z or a ±hh:mm offset. Anything
// else after the seconds returns false. The fraction is dropped, so the result is in whole
// seconds.
bool bacaRFC3339(std::string_view s, TimePoint& out) {
  int y, mo, d, h, mi, se, n = 0;
  std::string t(s);
  // %n stores how many characters the six fields consumed, so rest starts right after the seconds.
  if (std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &se, &n) != 6)
    return false;
  std::string_view rest = std::string_view(t).substr(n);
  if (!rest.empty() && rest[0] == '.') {  // fractions of a second
    size_t i = 1;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') i++;
    rest = rest.substr(i);
  }
  long off = 0;
  if (rest == "Z" || rest == "z") {
  } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
    int oh, om;
    if (std::sscanf(std::string(rest.substr(1)).c_str(), "%2d:%2d", &oh, &om) != 2) return false;
    // The offset in seconds, east positive: "+07:00" gives (7*60+0)*60 = 25200. Subtracting it
    // from the wall time below turns local time into UTC.
    off = (oh * 60L + om) * 60L * (rest[0] == '-' ? -1 : 1);
  } else {
    return false;
  }
  // timegm and _mkgmtime read tm as UTC, unlike mktime, so this machine's time zone does not
  // change the result.
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = se;
#ifdef _WIN32
  out = std::chrono::system_clock::from_time_t(_mkgmtime(&tm) - off);
#else
  out = std::chrono::system_clock::from_time_t(timegm(&tm) - off);
#endif
  return true;
}

// ---- the service ----

gDrive::gDrive(Frame& frame, std::string dataDir, std::string installId, int port)
    : frame_(frame),
      dataDir_(std::move(dataDir)),
      path_(joinPath(dataDir_, "gdrive.json")),
      port_(port),
      alamat_(AlamatGoogle::dariEnv()) {
  std::string text;
  if (readFile(path_, text)) decodeJson(text, cfg, true);  // whatever decoded is kept
  // A matching installId means the saved state belongs to this computer, and nothing is rewritten.
  if (cfg.installId == installId) return;
  std::string lama = cfg.installId;
  cfg.installId = installId;
  // An empty previous id (first run) only records the new one. A different previous id clears the
  // record of the last upload and hash, so the next backup asks before overwriting, as the printed
  // message says.
  if (!lama.empty()) {
    cfg.lastUp.clear();
    cfg.lastHash.clear();
    std::cout << "Folder data ini sebelumnya dipakai komputer lain. Cadangan Google Drive akan "
                 "meminta konfirmasi sebelum menimpa."
              << std::endl;
  }
  // simpan is called with mu held everywhere in this file, the constructor included.
  std::lock_guard<std::mutex> g(mu);
  simpan();
}

// Writes the whole cfg as JSON through atomicWrite and returns its error text. Callers in this
// file ignore the result and hold mu, so a consistent state is written.
std::string gDrive::simpan() {
  // Failures are silent: the next successful write carries the whole state.
  return atomicWrite(path_, encodeJson(cfg, true), true);
}

// Null until mulaiGDrive has run.
gDrive* layananGDrive() { return layanan; }

void mulaiGDrive(Frame& frame, const std::string& dataDir, const std::string& installId,
                 int port) {
  // layanan is never deleted, so the detached loop thread can use it for the rest of the process.
  layanan = new gDrive(frame, dataDir, installId, port);  // lives as long as the process
  std::thread([] { layanan->loop(); }).detach();
}

// Returns an empty summary when the service was never started.
RingkasCadangan ringkasCadangan() {
  if (!layanan) return {};
  return layanan->ringkas();
}

// ---- outbound HTTP ----

std::string gDrive::kirim(const char* method, const std::string& url,
                          const std::vector<std::string>& headers, const std::string* body,
                          JawabHttp& out, size_t maxBody) {
  // Only an httpExchange failure becomes an error message. Any HTTP status, 4xx and 5xx included,
  // returns "", and callers judge out.status themselves.
  HttpCall call;
  call.method = method;
  call.url = url;
  call.headers = headers;
  // body is a pointer: nullptr sends no body, and a given string must outlive the call.
  call.body = body;
  call.limit = kBatasWaktu;
  // maxBody caps the stored answer; when it is hit, the body is cut and the last field of out is
  // set.
  call.maxBody = maxBody;
  HttpAnswer a;
  std::string e = httpExchange(call, a);
  // out is filled before the error check, so callers see whatever status and body arrived even
  // when an error is returned.
  out = {a.status, std::move(a.body), std::move(a.location), a.cut};
  if (!e.empty()) return "tidak bisa terhubung ke Google (cek internet): " + e;
  return "";
}

namespace {
// Keys come out in std::map order, that is sorted, so the same form always encodes to the same
// string. Keys and values are both escaped with segmenEsc.
std::string formEnc(const std::map<std::string, std::string>& form) {
  std::string out;
  for (const auto& [k, v] : form) {
    if (!out.empty()) out += '&';
    out += segmenEsc(k, true) + "=" + segmenEsc(v, true);
  }
  return out;
}
}  // namespace

// A status of 300 or more becomes "HTTP <status>: <trimmed body>". The body stays in out, so token
// and callback can still decode Google's error JSON from it.
std::string gDrive::postForm(const std::string& url, const std::map<std::string, std::string>& form,
                             JawabHttp& out) {
  std::string body = formEnc(form);
  if (std::string e =
          kirim("POST", url, {"Content-Type: application/x-www-form-urlencoded"}, &body, out);
      !e.empty())
    return e;
  if (out.status < 300) return "";
  return strf("HTTP %ld: %s", out.status, trim(out.body).c_str());
}

// Revokes the token on a detached thread that owns its own copy of it. Nothing waits for the
// result or reports it.
void gDrive::cabutLatar(std::string refreshToken) {
  std::thread([this, t = std::move(refreshToken)] {
    JawabHttp j;
    postForm(alamat_.revoke, {{"token", t}}, j);  // the answer is ignored
  }).detach();
}

namespace {
// How long a fresh access token is used: its life less a minute, so that no call
// starts with a token about to die; half its life when Google gives it less than two
// minutes.
TimePoint akhirToken(int64_t expiresIn) {
  // Negative values count as 0. For example, 3599 gives 3539 seconds, 90 gives 45, and 0 gives
  // now(), which forces a refresh on the next use.
  auto umur = std::chrono::seconds(std::max<int64_t>(expiresIn, 0));
  return now() + (umur >= std::chrono::minutes(2) ? umur - std::chrono::minutes(1) : umur / 2);
}
}  // namespace

// Returns the cached access token while now() is before accessExp_; otherwise the stored refresh
// token buys a new one. mu is released during the network call, so two callers can refresh at
// once, and the later one's token is kept.
std::string gDrive::token(std::string& out) {
  std::string refresh;
  {
    std::lock_guard<std::mutex> g(mu);
    if (!access_.empty() && now() < accessExp_) {
      out = access_;
      return "";
    }
    refresh = cfg.refreshToken;
  }
  // An empty refresh token means the account was never connected, or putus has disconnected it.
  if (refresh.empty()) return "Google Drive belum terhubung";
  Kredensial k = gdKredensial(dataDir_);
  JawabHttp j;
  std::string err = postForm(alamat_.token,
                             {{"client_id", k.id},
                              {"client_secret", k.secret},
                              {"grant_type", "refresh_token"},
                              {"refresh_token", refresh}},
                             j);
  JawabToken t;
  // Decoded even when postForm failed, because the OAuth error code sits in the body of a failed
  // answer.
  decodeJson(j.body, t, true);
  // These codes mean the refresh token or the client is no longer accepted. They map to
  // kErrDicabut and are checked before err, so the user is told to reconnect instead of seeing raw
  // HTTP text.
  if (t.error == "invalid_grant" || t.error == "unauthorized_client" || t.error == "invalid_client")
    return kErrDicabut;
  if (!err.empty()) return err;
  if (t.access_token.empty()) return "jawaban Google tidak berisi token akses";
  std::lock_guard<std::mutex> g(mu);
  access_ = t.access_token;
  accessExp_ = akhirToken(t.expires_in);
  out = access_;
  return "";
}

// Makes at most two attempts. Each attempt takes a token (cached or refreshed) and sends; on 401
// it drops the cached token so the second attempt refreshes. A second 401 ends in kErrDicabut. Any
// other status returns "" and leaves the answer in out.
std::string gDrive::kirimAuth(const char* method, const std::string& url,
                              std::vector<std::string> headers, const std::string* body,
                              JawabHttp& out, size_t maxBody) {
  // One slot at the end is reserved for the Authorization header and overwritten on each attempt,
  // so a retry never sends two of them.
  headers.emplace_back();
  for (int coba = 0; coba < 2; coba++) {
    std::string tok;
    if (std::string e = token(tok); !e.empty()) return e;
    headers.back() = "Authorization: Bearer " + tok;
    if (std::string e = kirim(method, url, headers, body, out, maxBody); !e.empty()) return e;
    // The match is case-insensitive because the body is lowercased first.
    if (out.status == 403 && lower(out.body).find("insufficient") != std::string::npos)
      return kErrIzin;
    if (out.status != 401) return "";
    // The token died before its time (or this computer's clock is off): the refresh
    // token gets a fresh one, and only a refused refresh asks for a new sign-in. A
    // token another call has fetched meanwhile is kept.
    std::lock_guard<std::mutex> g(mu);
    if (access_ == tok) access_.clear();
  }
  return kErrDicabut;
}

// ---- sign-in ----

bool gDrive::mulaiLogin(std::string& alamat) {
  // Without both halves of the client key no sign-in address can be built, and the caller gets
  // false.
  Kredensial k = gdKredensial(dataDir_);
  if (k.id.empty() || k.secret.empty()) return false;
  // The verifier stays in this process and is sent only in the code exchange in callback. state
  // ties Google's redirect back to this entry.
  std::string verifier = randHex(32);
  std::string state = randHex(16);
  // Google sends the browser back to the local server on port_. The token request in callback must
  // repeat this exact value, so it is stored with the state.
  std::string redirect = "http://127.0.0.1:" + std::to_string(port_) + "/oauth/google";
  {
    std::lock_guard<std::mutex> g(mu);
    // Sign-ins abandoned at Google's page would otherwise stay for the life of the program.
    TimePoint t = now();
    std::erase_if(states_, [t](const auto& e) { return t > e.second.exp; });
    // Each entry expires kUmurLogin (15 minutes) after it is made.
    states_[state] = {verifier, redirect, t + kUmurLogin};
  }
  // The challenge is the encoded SHA-256 of the verifier, as code_challenge_method S256 declares.
  // Only callback later reveals the verifier itself.
  std::string challenge = base64Encode(sha256Raw(verifier), true, false);
  // access_type offline asks Google for a refresh token. prompt consent shows the permission page
  // every time, and that page is where the Drive box must be ticked.
  alamat = alamat_.auth + "?" +
           formEnc({{"access_type", "offline"},
                    {"client_id", k.id},
                    {"code_challenge", challenge},
                    {"code_challenge_method", "S256"},
                    {"prompt", "consent select_account"},
                    {"redirect_uri", redirect},
                    {"response_type", "code"},
                    {"scope", kScope},
                    {"state", state}});
  return true;
}

// Handles Google's redirect. It refuses error answers and unknown or expired states, trades the
// code for tokens, checks the granted scope, fetches the email, then stores the connection and
// starts a first backup. Every outcome becomes a page.
HalamanLogin gDrive::callback(const std::string& error, const std::string& state,
                              const std::string& code) {
  // error comes from the redirect's query and is escaped before it enters the page.
  if (!error.empty())
    return halaman("Google Drive tidak jadi dihubungkan",
                   "Izin tidak diberikan (" + escHTML(error) + ").");
  gdState st;
  bool found = false;
  {
    std::lock_guard<std::mutex> g(mu);
    auto it = states_.find(state);
    if (it != states_.end()) {
      st = it->second;
      found = true;
      // The state is erased on lookup, so it works once; a second redirect with the same state
      // gets the expired-session page.
      states_.erase(it);
    }
  }
  // Expiry is checked after the erase, so an expired state is consumed too.
  if (!found || now() > st.exp || code.empty())
    return halaman("Sesi login kedaluwarsa",
                   "Silakan klik \"Hubungkan Google Drive\" sekali lagi.");

  Kredensial k = gdKredensial(dataDir_);
  JawabHttp j;
  std::string err = postForm(alamat_.token,
                             {{"client_id", k.id},
                              {"client_secret", k.secret},
                              {"code", code},
                              {"code_verifier", st.verifier},
                              {"grant_type", "authorization_code"},
                              {"redirect_uri", st.redirect}},
                             j);
  JawabToken t;
  decodeJson(j.body, t, true);
  // Without a refresh token no later call could get access, so the sign-in fails. The page shows
  // Google's own description if there is one, else the transport or HTTP error, else advice to
  // remove the app's access so Google sends a refresh token again.
  if (!err.empty() || t.refresh_token.empty()) {
    std::string why = !t.error_description.empty() ? t.error_description
                      : !err.empty()
                          ? err
                          : "Google tidak mengirim refresh token. Hapus akses aplikasi ini di "
                            "https://myaccount.google.com/permissions lalu coba hubungkan lagi.";
    return halaman("Gagal menghubungkan Google Drive", escHTML(why));
  }
  // An empty scope is accepted. A scope list without drive.file means the box was left unticked:
  // the new grant is revoked in the background, then the instructions are shown.
  if (!t.scope.empty() && t.scope.find("auth/drive.file") == std::string::npos) {
    cabutLatar(t.refresh_token);
    return halaman(
        "Izin Google Drive belum dicentang",
        "Di halaman izin Google, kotak <b>\"See, edit, create, and delete only the specific "
        "Google Drive files you use with this app\"</b> harus <b>dicentang</b> (atau klik "
        "<b>Select all</b>). Tanpa izin itu aplikasi tidak bisa menyimpan cadangan.<br><br>"
        "Kembali ke aplikasi, klik <b>Hubungkan Google Drive</b> sekali lagi, lalu centang "
        "izin tersebut.");
  }
  UserInfo ui;
  JawabHttp uj;
  // The email lookup is best effort: on any failure ui.email stays empty and the connection is
  // still made.
  if (kirim("GET", alamat_.user, {"Authorization: Bearer " + t.access_token}, nullptr, uj)
          .empty() &&
      uj.status < 300)
    decodeJson(uj.body, ui, true);
  {
    // A new connection resets the folder, last error, last hash, conflict and accepted state, so
    // nothing from an earlier account carries over. The fresh access token is cached to spare a
    // refresh.
    std::lock_guard<std::mutex> g(mu);
    cfg.refreshToken = t.refresh_token;
    cfg.clientId = k.id;
    cfg.email = ui.email;
    cfg.folderId.clear();
    cfg.terhubung = rfc3339(now());
    cfg.lastError.clear();
    cfg.lastHash.clear();
    cfg.konflik.reset();
    cfg.diterima.clear();
    access_ = t.access_token;
    accessExp_ = akhirToken(t.expires_in);
    simpan();
  }
  // The first backup runs on a detached thread after mu is released, so the success page returns
  // at once.
  std::thread([this] { backupX("pertama", false); }).detach();
  HalamanLogin h;
  h.sukses = true;
  h.email = ui.email;
  return h;
}

// Clears the account under mu and saves; lastUp, lastHash, clientId and terhubung are left as they
// are. The old refresh token is revoked afterwards, outside the lock.
void gDrive::putus() {
  std::string refresh;
  {
    std::lock_guard<std::mutex> g(mu);
    refresh = cfg.refreshToken;
    cfg.refreshToken.clear();
    cfg.email.clear();
    cfg.folderId.clear();
    access_.clear();
    cfg.lastError.clear();
    cfg.konflik.reset();
    cfg.diterima.clear();
    simpan();
  }
  // Nothing is revoked when no account was connected.
  if (!refresh.empty()) cabutLatar(std::move(refresh));
}

}  // namespace pundira
