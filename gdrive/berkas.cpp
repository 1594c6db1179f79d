// The small Drive v3 client: one authorised call, search, the backup folder and the
// two-step resumable upload, with the readings of a listed file that the conflict
// rule and the backup list need.
#include <algorithm>
#include <cctype>

#include "base/text.h"
#include "gdrive/gdrive.h"

namespace pundira {

namespace {

constexpr const char* kMimeFolder = "application/vnd.google-apps.folder";
constexpr size_t kSimpanPerGrup = 30;
// Drive lists at most 1000 files a page (often fewer). A folder of backups stays far
// below the bound; a listing past it is not trusted to be whole.
constexpr int kMaksHalaman = 1000;

// PesanErr and BadanErr read a Drive error answer of the form {"error":{"message":...}};
// ringkasErr is their only reader.
struct PesanErr {
  std::string message;
};
struct BadanErr {
  std::optional<PesanErr> error;
};
// One page of a files listing: an empty nextPageToken means it was the last page.
struct Daftar {
  std::string nextPageToken;
  List<gFile> files;
};
struct CekFolder {
  std::string id;
  bool trashed = false;
};
struct FolderBaru {
  std::string name, mimeType;
};
struct IdSaja {
  std::string id;
};
// Metadata for creating a file, which sets its name, type and parent folder. MetaGanti, for
// replacing an existing file, carries only appProperties, so the name and parents stay as they
// are.
struct MetaBaru {
  Map<std::string> appProperties;
  std::string mimeType, name;
  List<std::string> parents;
};
struct MetaGanti {
  Map<std::string> appProperties;
};

// An empty text is refused before parsing, so a missing property reads as false and the callers
// fall back to 0.
bool bacaAngka(const std::string& s, int64_t& v) {
  if (s.empty()) return false;
  return parseInt64(s, v);
}

}  // namespace

template <>
struct Codec<PesanErr> {
  static constexpr auto fields = std::make_tuple(field("message", &PesanErr::message));
};
template <>
struct Codec<BadanErr> {
  static constexpr auto fields = std::make_tuple(field("error", &BadanErr::error));
};
template <>
struct Codec<Daftar> {
  static constexpr auto fields = std::make_tuple(field("nextPageToken", &Daftar::nextPageToken),
                                                 field("files", &Daftar::files));
};
template <>
struct Codec<CekFolder> {
  static constexpr auto fields =
      std::make_tuple(field("id", &CekFolder::id), field("trashed", &CekFolder::trashed));
};
template <>
struct Codec<FolderBaru> {
  static constexpr auto fields =
      std::make_tuple(field("name", &FolderBaru::name), field("mimeType", &FolderBaru::mimeType));
};
template <>
struct Codec<IdSaja> {
  static constexpr auto fields = std::make_tuple(field("id", &IdSaja::id));
};
template <>
struct Codec<MetaBaru> {
  using T = MetaBaru;
  static constexpr auto fields =
      std::make_tuple(field("appProperties", &T::appProperties), field("mimeType", &T::mimeType),
                      field("name", &T::name), field("parents", &T::parents));
};
template <>
struct Codec<MetaGanti> {
  static constexpr auto fields = std::make_tuple(field("appProperties", &MetaGanti::appProperties));
};

// Example: "a b/c" gives "a+b%2Fc" with form set and "a%20b%2Fc" without it. The high nibble is
// written first, then the low nibble.
std::string segmenEsc(std::string_view s, bool form) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (form && c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// ---- readings of a listed file ----

std::string gFile::prop(std::string_view k) const {
  // A missing key gives "", so every reading below treats an absent property the same as an empty
  // one.
  auto it = appProperties.find(k);
  return it == appProperties.end() ? "" : it->second;
}

int64_t gFile::rev() const {
  int64_t v = 0;
  return bacaAngka(prop("rev"), v) ? v : 0;
}

int64_t gFile::n() const {
  int64_t v = 0;
  return bacaAngka(prop("n"), v) ? v : 0;
}

std::string gFile::waktu() const {
  std::string d = prop("diubah");
  return d.empty() ? modifiedTime : d;
}

std::string gFile::kunci() const {
  // Absent parts stay empty but keep their colons, so a file with none of the properties gives
  // ":::". backupInti compares this key with cfg.lastUp and cfg.diterima.
  return prop("id") + ":" + prop("inst") + ":" + prop("rev") + ":" + prop("diubah");
}

// Backslashes are doubled before quotes are escaped, so "O'B\x" becomes "O\'B\\x" inside '...'.
std::string qEsc(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\'')
      out += "\\'";
    else
      out += c;
  }
  return out;
}

std::string ringkasErr(std::string_view body) {
  BadanErr b;
  // The message is used only when the body decodes and holds a non-empty error.message; otherwise
  // the trimmed raw body is used.
  if (decodeJson(body, b, true).empty() && b.error && !b.error->message.empty())
    return b.error->message;
  std::string t = trim(body);
  if (t.size() > 200) t.resize(200);
  return t;
}

const gFile* terbaru(const std::vector<gFile>& files) {
  const gFile* best = nullptr;
  std::string bestWaktu;
  for (const auto& f : files) {
    // Files without an "id" property were not written by a backup, so they never count as the
    // newest.
    if (f.prop("id").empty()) continue;
    std::string w = f.waktu();
    // Times are compared as strings. The strict > keeps the first listed file on a tie.
    if (!best || w > bestWaktu) {
      best = &f;
      bestWaktu = std::move(w);
    }
  }
  return best;
}

std::vector<std::string> pilihPangkas(std::vector<gFile> files, const gFile& baru, bool fileBaru) {
  // The new file joins the listing only when it was created rather than overwritten, so it is not
  // counted twice. The push must come before any pointers into files are taken, since growing the
  // vector would move its elements.
  if (fileBaru) files.push_back(baru);
  std::map<std::string, std::vector<const gFile*>> grup;
  for (const auto& f : files) grup[f.prop("id") + "/" + f.prop("inst")].push_back(&f);
  std::vector<std::string> buang;
  for (auto& [k, v] : grup) {
    if (v.size() <= kSimpanPerGrup) continue;
    // Greatest names come first; stable_sort keeps listing order among equal names. Example: a
    // group of 32 keeps indexes 0..29 and trashes 30 and 31.
    std::stable_sort(v.begin(), v.end(), [](auto* a, auto* b) { return a->name > b->name; });
    // An entry with no Drive id (the pushed new file) is skipped, and so is any file with the new
    // file's name.
    for (size_t i = kSimpanPerGrup; i < v.size(); i++)
      if (!v[i]->id.empty() && v[i]->name != baru.name) buang.push_back(v[i]->id);
  }
  return buang;
}

// ---- calls ----

std::string gDrive::api(const char* method, const std::string& url, const std::string* reqJson,
                        std::string* answer) {
  std::vector<std::string> hs;
  // A Content-Type header is sent only when there is a body to describe.
  if (reqJson) hs.push_back("Content-Type: application/json; charset=UTF-8");
  JawabHttp j;
  // A transport or authorisation error from kirimAuth is passed on unchanged.
  if (std::string e = kirimAuth(method, url, hs, reqJson, j); !e.empty()) return e;
  if (j.status < 300) {
    // answer is filled only on success; on failure it is left untouched.
    if (answer) *answer = std::move(j.body);
    return "";
  }
  return strf("Google Drive HTTP %ld: %s", j.status, ringkasErr(j.body).c_str());
}

std::string gDrive::cari(const std::string& q, std::vector<gFile>& out) {
  out.clear();
  const std::string awal =
      alamat_.api + "/files?fields=" +
      segmenEsc("nextPageToken,files(id,name,modifiedTime,size,appProperties)", true) +
      "&pageSize=1000&q=" + segmenEsc(q, true) + "&spaces=drive";
  // Every page: a page may be shorter than asked, and only the token says more follow.
  std::string halaman;
  for (int i = 0; i < kMaksHalaman; i++) {
    std::string body;
    // The first request carries no pageToken; each later one carries the token of the page before
    // it.
    std::string url = halaman.empty() ? awal : awal + "&pageToken=" + segmenEsc(halaman, true);
    if (std::string e = api("GET", url, nullptr, &body); !e.empty()) return e;
    Daftar d;
    // An empty body decodes to nothing, which leaves the token empty and ends the listing.
    if (!body.empty())
      if (std::string e = decodeJson(body, d); !e.empty())
        return "jawaban Google Drive rusak: " + e;
    out.insert(out.end(), d.files.begin(), d.files.end());
    if (d.nextPageToken.empty()) return "";
    halaman = std::move(d.nextPageToken);
  }
  return "daftar file di Google Drive terlalu panjang";
}

std::string gDrive::folder(std::string& id) {
  // cfg.folderId is copied under mu and the lock is released before the network check, since no
  // lock is held during a call.
  std::string cached;
  {
    std::lock_guard<std::mutex> g(mu);
    cached = cfg.folderId;
  }
  if (!cached.empty()) {
    std::string body;
    std::string e = api("GET", alamat_.api + "/files/" + segmenEsc(cached) + "?fields=id,trashed",
                        nullptr, &body);
    CekFolder c;
    // The cached id is kept only when the call succeeded, its answer decodes and the folder is not
    // in the trash.
    if (e.empty() && decodeJson(body, c).empty() && !c.trashed) {
      id = cached;
      return "";
    }
    // A revoked access or a missing permission stops here. Any other failure falls through to a
    // search by name.
    if (e == kErrDicabut || e == kErrIzin) return e;
  }
  std::vector<gFile> found;
  if (std::string e = cari(
          "name='" + qEsc(kNamaFolder) + "' and mimeType='" + kMimeFolder + "' and trashed=false",
          found);
      !e.empty())
    return e;
  std::string baru;
  if (!found.empty()) {
    // When several folders share the name, the first one listed is used.
    baru = found.front().id;
  } else {
    std::string req = encodeJson(FolderBaru{kNamaFolder, kMimeFolder});
    std::string body;
    if (std::string e = api("POST", alamat_.api + "/files?fields=id", &req, &body); !e.empty())
      return e;
    IdSaja r;
    if (std::string e = decodeJson(body, r); !e.empty()) return "jawaban Google Drive rusak: " + e;
    baru = r.id;
  }
  // mu is taken again because simpan must run with it held.
  std::lock_guard<std::mutex> g(mu);
  cfg.folderId = baru;
  simpan();
  id = baru;
  return "";
}

std::string gDrive::daftarCadangan(const std::string& folderId, std::vector<gFile>& out) {
  return cari(
      "'" + folderId + "' in parents and name contains 'Pundira-cadangan-' and trashed=false", out);
}

std::string gDrive::upload(const std::string& fileId, const std::string& name,
                           const std::string& folderId, const Map<std::string>& props,
                           const std::string& zip) {
  std::string url, meta;
  const char* method;
  Map<std::string> p = props;
  p.nil = false;
  // An empty fileId creates a new zip in the folder with POST; otherwise PATCH replaces the
  // content of that file and its appProperties.
  if (fileId.empty()) {
    method = "POST";
    url = alamat_.upload + "/files?uploadType=resumable&fields=id";
    MetaBaru m{p, "application/zip", name, {}};
    m.parents.push_back(folderId);
    meta = encodeJson(m);
  } else {
    method = "PATCH";
    url = alamat_.upload + "/files/" + segmenEsc(fileId) + "?uploadType=resumable&fields=id";
    meta = encodeJson(MetaGanti{p});
  }
  JawabHttp j;
  // Step one sends only the metadata, announcing the zip's type and length. The session address
  // comes back in Location.
  if (std::string e = kirimAuth(method, url,
                                {"Content-Type: application/json; charset=UTF-8",
                                 "X-Upload-Content-Type: application/zip",
                                 "X-Upload-Content-Length: " + std::to_string(zip.size())},
                                &meta, j);
      !e.empty())
    return e;
  // Without a Location there is no session to send the bytes to, even when the status looks like
  // success.
  if (j.status > 299 || j.location.empty())
    return strf("gagal memulai upload (HTTP %ld): %s", j.status, ringkasErr(j.body).c_str());
  std::string lokasi = j.location;
  // Step two sends the whole zip to the session address through plain kirim, without adding the
  // access token.
  if (std::string e = kirim("PUT", lokasi, {"Content-Type: application/zip"}, &zip, j); !e.empty())
    return e;
  if (j.status >= 300)
    return strf("upload gagal (HTTP %ld): %s", j.status, ringkasErr(j.body).c_str());
  return "";
}

}  // namespace pundira
