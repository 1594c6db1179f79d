// The Google Drive backup: one connection between this installation and one Google
// account (gdrive.json), the small Drive file client, the backup package and the
// worker that sends it on the school's schedule with the conflict rule that keeps two
// computers from overtaking each other's backups, and the restore from Drive.
//
// Thread rules: the one gDrive object has its own lock `mu`, which guards the
// configuration and the cached token and is taken only for short reads and updates.
// The global store lock (Db::mu) may be held when `mu` is taken (the state snapshot
// reads the freshness summary), never the other way round. No lock is ever held
// during a network call or while a package is built. The store is reached only
// through the request frame: the Drive routes are rows of its table (routesGDrive),
// and the worker reads data.json through Frame::withStore.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/frame.h"
#include "base/clock.h"
#include "base/codec.h"
#include "fees/fees.h"
#include "store/periksa.h"
#include "store/store.h"

namespace pundira {

// The conflict that holds automatic backups: the newest backup on Drive that is
// neither this installation's own nor already accepted. Every key is always written.
struct gdKonflik {
  std::string fileId, name, kunci, id;
  int64_t rev = 0;
  std::string diubah, pc;
  int64_t n = 0;
  std::string alasan;  // "lebih-baru" or "data-lain"
  bool awal = false;   // found by the first backup after connecting
};
template <>
struct Codec<gdKonflik> {
  using T = gdKonflik;
  static constexpr auto fields = std::make_tuple(
      field("fileId", &T::fileId), field("name", &T::name), field("kunci", &T::kunci),
      field("id", &T::id), field("rev", &T::rev), field("diubah", &T::diubah), field("pc", &T::pc),
      field("n", &T::n), field("alasan", &T::alasan), field("awal", &T::awal));
};

// The last restore test of the newest backup of this installation (gdrive/uji.cpp):
// when it ended, whether the backup would restore, what failed, and which file it was.
struct gdUji {
  std::string waktu;
  bool ok = false;
  std::string pesan, file;
};
template <>
struct Codec<gdUji> {
  using T = gdUji;
  static constexpr auto fields = std::make_tuple(field("waktu", &T::waktu), field("ok", &T::ok),
                                                 field("pesan", &T::pesan), field("file", &T::file));
};

// gdrive.json. The refresh token stays in the file (mode 0600) so that a data folder
// can be moved to another computer; it is never answered, shown or logged.
struct gdConfig {
  std::string refreshToken, clientId, email, folderId, terhubung, lastOK, lastTry, lastError,
      lastHash, lastFile;
  int64_t lastSize = 0;
  std::optional<gdKonflik> konflik;
  std::string diterima, lastUp, installId, jeda;
  std::optional<gdUji> uji;
};
template <>
struct Codec<gdConfig> {
  using T = gdConfig;
  static constexpr auto fields = std::make_tuple(
      field("refreshToken", &T::refreshToken, true), field("clientId", &T::clientId, true),
      field("email", &T::email, true), field("folderId", &T::folderId, true),
      field("terhubung", &T::terhubung, true), field("lastOK", &T::lastOK, true),
      field("lastTry", &T::lastTry, true), field("lastError", &T::lastError, true),
      field("lastHash", &T::lastHash, true), field("lastFile", &T::lastFile, true),
      field("lastSize", &T::lastSize, true), field("konflik", &T::konflik, true),
      field("diterima", &T::diterima, true), field("lastUp", &T::lastUp, true),
      field("installId", &T::installId, true), field("jeda", &T::jeda, true),
      field("uji", &T::uji, true));
};

// What a backup knows of the data it sends, and what the Drive page shows.
struct Lokal {
  std::string id;
  int64_t rev = 0;
  std::string diubah, pc;
  int64_t n = 0;  // students whose status is exactly "aktif"
};
template <>
struct Codec<Lokal> {
  using T = Lokal;
  static constexpr auto fields =
      std::make_tuple(field("id", &T::id), field("rev", &T::rev), field("diubah", &T::diubah),
                      field("pc", &T::pc), field("n", &T::n));
};
// What a backup of the store would say of it. Called with Db::mu held.
Lokal lokalDari(const Store& s);

// The status record of the Drive page.
struct StatusDrive {
  bool siap = false, terhubung = false;
  std::string email, lastOK, lastTry, lastError, lastFile;
  int64_t lastSize = 0;
  bool pending = false, running = false;
  std::string folder;
  std::optional<gdKonflik> konflik;
  std::string jeda;
  int64_t umurHari = -1;
  bool basi = false;
  Lokal lokal;
  std::optional<gdUji> uji;  // the last restore test, once one has run
  bool ujiJalan = false;     // a restore test is asked for or running
};
template <>
struct Codec<StatusDrive> {
  using T = StatusDrive;
  static constexpr auto fields = std::make_tuple(
      field("siap", &T::siap), field("terhubung", &T::terhubung), field("email", &T::email),
      field("lastOK", &T::lastOK), field("lastTry", &T::lastTry), field("lastError", &T::lastError),
      field("lastFile", &T::lastFile), field("lastSize", &T::lastSize),
      field("pending", &T::pending), field("running", &T::running), field("folder", &T::folder),
      field("konflik", &T::konflik), field("jeda", &T::jeda), field("umurHari", &T::umurHari),
      field("basi", &T::basi), field("lokal", &T::lokal), field("uji", &T::uji),
      field("ujiJalan", &T::ujiJalan));
};

// One file as Drive lists it.
struct gFile {
  std::string id, name, modifiedTime, size;
  Map<std::string> appProperties;

  std::string prop(std::string_view k) const;
  int64_t rev() const;
  int64_t n() const;
  std::string waktu() const;  // the data time: "diubah", else Drive's modification time
  std::string kunci() const;  // id:inst:rev:diubah
};
template <>
struct Codec<gFile> {
  using T = gFile;
  static constexpr auto fields = std::make_tuple(
      field("id", &T::id), field("name", &T::name), field("modifiedTime", &T::modifiedTime),
      field("size", &T::size), field("appProperties", &T::appProperties));
};

// Shared error texts that callers recognise.
extern const char* const kErrDicabut;  // access revoked or expired: sign in again
extern const char* const kErrIzin;     // the Drive permission was not granted
extern const char* const kErrDitahan;  // held by the conflict rule
inline constexpr const char* kNamaFolder = "Cadangan Aplikasi Pundira";

// Percent-encodes everything but letters, digits and -_.~ (a path segment); with
// form set, a space becomes "+" as in a form or query string.
std::string segmenEsc(std::string_view s, bool form = false);
// Escapes a text for the inside of single quotes in a Drive search expression.
std::string qEsc(std::string_view s);
// A short text for a Drive error answer: error.message, else the trimmed answer's
// first 200 bytes.
std::string ringkasErr(std::string_view body);
// The newest backup of a listing (greatest data time among files with an "id"
// property, the first listed on a tie); null when there is none.
const gFile* terbaru(const std::vector<gFile>& files);
// The files of a listing to move to the trash after an upload of `baru`: groups by
// data id and installation keep their 30 greatest names; the new file never goes.
std::vector<std::string> pilihPangkas(std::vector<gFile> files, const gFile& baru, bool fileBaru);
// The HTML escaper of the sign-in pages: & < > and the double quote.
std::string escHTML(std::string_view s);

struct Paket {
  std::string zip, hash, data;  // data: the data.json bytes that were packed
  Lokal lokal;
  std::string kepala;  // the head of the chain of saves when data.json was read
};
// Packs data.json and BACA.txt (Deflate, zero date and time fields) and opens the
// package again to check that its data.json is the same bytes. BACA.txt names the
// SHA-256 of data.json and `kepala`, the hash of the chain's last line (store/rantai.h)
// read with it. "" or the error.
std::string buatZip(std::string_view data, TimePoint t, Paket& out, std::string_view kepala = "");
// Reads the one entry "data.json" at the top level of a zip in memory. Returns "" or
// the message for the administrator: the bytes are not a zip ("File cadangan rusak
// (bukan zip)."), there is no such entry or it does not inflate to its declared size,
// there is more than one, or its declared size is over maxEntry. The last two are
// refused before anything is inflated, and inflating never goes past the declared
// size, so a small package cannot make the program hold gigabytes.
std::string bacaZip(const std::string& zip, size_t maxEntry, std::string& dataJson);

// The endpoint bases, read once at start-up from PUNDIRA_G_AUTH, _TOKEN, _REVOKE,
// _USER, _API and _UPLOAD; Google's published endpoints when a setting is empty.
struct AlamatGoogle {
  std::string auth, token, revoke, user, api, upload;
  static AlamatGoogle dariEnv();
};

// One answer of an outside HTTP service.
struct JawabHttp {
  long status = 0;
  std::string body, location;
  bool terpotong = false;  // cut at the caller's limit
};

// An answer of a Drive route: the status and the JSON text.
struct JawabDrive {
  int status = 200;
  std::string json;
};
JawabDrive gagal(int status, std::string_view msg);

// A sign-in page's title and body (the body may hold markup; outside text in it is
// already escaped), or the success page for the connected account.
struct HalamanLogin {
  std::string judul, isi;
  bool sukses = false;
  std::string email;
};

class gDrive {
 public:
  gDrive(Frame& frame, std::string dataDir, std::string installId, int port);

  // --- connection (koneksi.cpp) ---
  // The address to send the browser to for a new sign-in; false when the OAuth client
  // is not configured. The caller has checked that the request comes from loopback.
  bool mulaiLogin(std::string& alamat);
  // Google's answer on /oauth/google.
  HalamanLogin callback(const std::string& error, const std::string& state,
                        const std::string& code);
  // Forgets the connection and revokes its grant in the background.
  void putus();
  // A usable access token, or the error text.
  std::string token(std::string& out);
  int port() const { return port_; }

  // --- Drive file client (berkas.cpp) ---
  // One authorised call (see kirimAuth); reqJson may be null, answer receives the body
  // on success.
  std::string api(const char* method, const std::string& url, const std::string* reqJson,
                  std::string* answer);
  // Every file the search q finds, over all of the listing's pages.
  std::string cari(const std::string& q, std::vector<gFile>& out);
  std::string folder(std::string& id);
  std::string daftarCadangan(const std::string& folderId, std::vector<gFile>& out);
  std::string upload(const std::string& fileId, const std::string& name,
                     const std::string& folderId, const Map<std::string>& props,
                     const std::string& zip);

  // --- backup and schedule (cadangan.cpp) ---
  // One backup unless one is running; "" or the error text.
  std::string backupX(const std::string& alasan, bool paksa);
  // The Drive page's record, with what the store said of itself (lokalDari).
  StatusDrive status(const Lokal& lokal);
  RingkasCadangan ringkas();
  // The worker; never returns.
  void loop();
  // Accepts the pending conflict (an administrator continues past it).
  void terimaKonflik();
  // Sets the schedule; false for a choice that is not known.
  bool aturJeda(const std::string& jeda);

  // --- restore test (uji.cpp) ---
  // Asks the worker for a restore test of the newest backup of this installation,
  // in the name of `oleh` (for the audit line); it starts within moments and its
  // result shows in the status (uji). "" or why not (not connected, nothing sent yet).
  std::string mintaUji(const std::string& oleh);

  // --- restore (pulih.cpp) ---
  // The backups on Drive, newest first; dataId is the data set in use here.
  JawabDrive daftar(const std::string& dataId);
  // A backup downloaded and checked, ready to be installed in place of the store.
  struct Pulihan {
    Store data;
    // The keys that let the next backup of the restored data pass the conflict rule.
    std::string kunciPulih, kunciBaru;
  };
  // Downloads backup fileId and checks it: a 200 JawabDrive (with nothing in json)
  // and `out` filled, or the refusal.
  JawabDrive ambilPulihan(const std::string& fileId, Pulihan& out);
  // The download and the check of a restore, nothing installed: the package's
  // data.json (`isi`, its exact bytes) and the store decoded from it, or the refusal.
  JawabDrive unduhPaket(const std::string& fileId, std::string& isi, pundira::Pulihan& out);
  // Once the restored store is saved: the conflict rule starts from it.
  void setelahPulih(const Pulihan& p);

 private:
  std::string simpan();  // writes gdrive.json; mu held
  std::string kirim(const char* method, const std::string& url,
                    const std::vector<std::string>& headers, const std::string* body,
                    JawabHttp& out, size_t maxBody = 0);
  // kirim with this connection's access token. A 401 fetches a fresh token and tries
  // once more; "" when an answer came, kErrDicabut when the second try gets 401 too,
  // kErrIzin for a grant without the Drive permission.
  std::string kirimAuth(const char* method, const std::string& url,
                        std::vector<std::string> headers, const std::string* body, JawabHttp& out,
                        size_t maxBody = 0);
  std::string postForm(const std::string& url, const std::map<std::string, std::string>& form,
                       JawabHttp& out);
  void cabutLatar(std::string refreshToken);
  std::string backupInti(const std::string& alasan, bool paksa);
  int64_t umurHari() const;  // mu held
  bool basi() const;         // mu held
  // The restore test (uji.cpp): whether the monthly one is due (mu held), and one
  // test run by the worker (ujiJalan_ already set), recorded in gdrive.json, the
  // console and the audit log.
  bool ujiJatuhTempo(bool cepat) const;
  void jalankanUji(const std::string& oleh);
  gdUji ujiInti();

  struct gdState {
    std::string verifier, redirect;
    TimePoint exp;
  };

  Frame& frame_;
  const std::string dataDir_;
  const std::string path_;  // gdrive.json
  const int port_;
  const AlamatGoogle alamat_;

  std::mutex mu;
  gdConfig cfg;                            // GUARDED_BY(mu)
  std::string access_;                     // GUARDED_BY(mu)
  TimePoint accessExp_{};                  // GUARDED_BY(mu)
  bool running_ = false;                   // GUARDED_BY(mu)
  std::string ujiOleh_;                    // GUARDED_BY(mu): a test asked for, by whom
  bool ujiJalan_ = false;                  // GUARDED_BY(mu)
  std::condition_variable bangun_;         // wakes the worker for an asked-for test
  std::map<std::string, gdState> states_;  // GUARDED_BY(mu)

  friend void mulaiGDrive(Frame&, const std::string&, const std::string&, int);
};

// The OAuth client, read at each call: PUNDIRA_G_CLIENT_ID and PUNDIRA_G_CLIENT_SECRET
// when both are set; else google-oauth.json beside the program, else the one in the
// data folder, in the form Google's console downloads for a desktop client
// ({"installed": {"client_id": ..., "client_secret": ...}}). A file of another form is
// passed over, with one console line that says what was expected. Empty id or secret:
// the Drive backup is not offered.
struct Kredensial {
  std::string id, secret;
};
inline constexpr const char* kBerkasKunci = "google-oauth.json";
Kredensial gdKredensial(const std::string& dataDir);

// The Drive routes: /api/gdrive/... (every Drive action of the client, as rows of
// the request frame's table) and /oauth/google (Google's answer to a sign-in).
std::vector<Route> routesGDrive();

// The process-wide service, created by mulaiGDrive; null before that.
gDrive* layananGDrive();
// Starts the service for the data folder: loads gdrive.json, claims it for this
// installation, starts the worker. port is the listening port (for the sign-in's
// redirect address).
void mulaiGDrive(Frame& frame, const std::string& dataDir, const std::string& installId, int port);
// The snapshot's summary; not connected while the service does not exist.
RingkasCadangan ringkasCadangan();

// The SHA-256 of a whole file in hex, or "" when it cannot be read.
std::string hashFile(const std::string& path);
// Reads an RFC 3339 time; false when it does not parse.
bool bacaRFC3339(std::string_view s, TimePoint& out);

}  // namespace pundira
