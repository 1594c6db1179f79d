#include "api/accounts.h"

#include <thread>

#include "api/sessions.h"
#include "api/throttle.h"
#include "base/clock.h"
#include "base/crypto.h"
#include "base/text.h"
#include "base/version.h"
#include "store/periksa.h"

namespace pundira {

namespace {

constexpr int kIterasi = 120000;
constexpr const char* kSalahMasuk = "Nama pengguna atau kata sandi salah";
// Hashed for a name with no active user, so that the answer takes as long as for a
// wrong password and its timing does not tell which names exist.
constexpr const char* kGaramKosong = "00000000000000000000000000000000";
// Longer than any real user name; a longer one is refused before the throttle keeps it.
constexpr size_t kNamaMaks = 100;
constexpr const char* kNamaPanjang = "Nama pengguna terlalu panjang (paling banyak 100 huruf)";
// Sign-ins of one name that may wait their turn at once; more are refused at once,
// so a script cannot pile up waiting requests on one name.
constexpr int kAntreMaks = 4;
constexpr const char* kAntrePenuh =
    "Terlalu banyak percobaan masuk dengan nama pengguna ini. Tunggu sebentar, lalu coba lagi.";

struct StatusUser {
  int64_t id = 0;
  std::string nama, role, username;
};
struct StatusAnswer {
  bool perluSetup = false;
  std::string versi;
  int64_t v = 0;
  std::string sekolah, tema;
  bool adaLogo = false, adaFoto = false;
  int64_t imgV = 0;
  std::optional<StatusUser> user;
  std::optional<Integritas> integritas;  // administrators only
};

void setPassword(User& u, const std::string& password) {
  u.salt = randHex(16);
  u.hash = hashPw(password, u.salt);
}

// Signs the user in once the frame has saved the change (or at once for sign-in).
Responder signIn(const User& u) {
  return [u](Response& res, const Request&) {
    login(res, u);
    writeJSON(res, 200, ok().text);
  };
}

}  // namespace

template <>
struct Codec<StatusUser> {
  using T = StatusUser;
  static constexpr auto fields =
      std::make_tuple(field("id", &T::id), field("nama", &T::nama), field("role", &T::role),
                      field("username", &T::username));
};
template <>
struct Codec<StatusAnswer> {
  using T = StatusAnswer;
  static constexpr auto fields = std::make_tuple(
      field("perluSetup", &T::perluSetup), field("versi", &T::versi), field("v", &T::v),
      field("sekolah", &T::sekolah), field("tema", &T::tema), field("adaLogo", &T::adaLogo),
      field("adaFoto", &T::adaFoto), field("imgV", &T::imgV), field("user", &T::user, true),
      field("integritas", &T::integritas, true));
};

std::string hashPw(const std::string& password, const std::string& salt) {
  return pbkdf2Hex(password, salt, kIterasi);
}

bool bolehBatal(const User& by, int64_t userId, const std::string& waktu) {
  if (by.role == "admin") return true;
  return userId == by.id && waktu.substr(0, 10) == tanggal(now());
}

Status sandiLayak(const std::string& password, const std::string& username) {
  if (charCount(password) < 8) return bad("Kata sandi minimal 8 karakter.");
  if (equalFold(trim(password), trim(username)))
    return bad("Kata sandi tidak boleh sama dengan nama pengguna.");
  bool digitsOnly = password.find_first_not_of("0123456789") == std::string::npos;
  if (digitsOnly && password.size() <= 11)
    return bad(
        "Kata sandi yang hanya berisi angka terlalu mudah ditebak. Tambahkan huruf, atau pakai "
        "minimal 12 angka.");
  return std::nullopt;
}

namespace {

// The session's user signs in only while the account exists, is active and is still
// the one who signed in.
Json statusAnswer(const Glance& g, const std::string& token) {
  StatusAnswer a;
  a.perluSetup = g.users.empty();
  a.versi = kVersi;
  a.v = g.version;
  a.sekolah = g.sekolah;
  a.tema = g.tema;
  a.adaLogo = g.adaLogo;
  a.adaFoto = g.adaFoto;
  a.imgV = g.imgV;
  const int64_t uid = uidSesi(token);
  if (uid != 0) {
    std::optional<PemilikSesi> kini;
    for (const auto& u : g.users)
      if (u.id == uid && u.aktif) kini = PemilikSesi{u.id, u.nama, u.username, u.role, u.sidik};
    if (sesiBerlaku(token, kini)) {
      a.user = StatusUser{kini->uid, kini->nama, kini->role, kini->username};
      if (kini->role == "admin") a.integritas = g.integritas;
    }
  }
  return json(a);
}

}  // namespace

Reply hStatus(Ctx& c) {
  Glance g = Glance::of(c.s);
  g.integritas = c.db.integritas();
  return statusAnswer(g, tokenSesi(c.req));
}

// Eight devices poll every few seconds; none of them should wait for a save.
std::optional<Json> hStatusGlance(Db& db, const Request& req) {
  std::shared_ptr<const Glance> g = db.glance();
  if (!g) return std::nullopt;  // stale: the frame reloads or answers 500
  return statusAnswer(*g, tokenSesi(req));
}

Reply hSetup(Ctx& c, SetupReq& r) {
  if (!c.s.users.empty()) return apiErr{403, "Aplikasi sudah disiapkan"};
  // Each empty field by the name the form gives it.
  if (trim(r.sekolah).empty()) return bad("Nama sekolah / lembaga belum diisi.");
  if (trim(r.nama).empty()) return bad("Nama lengkap admin belum diisi.");
  if (trim(r.username).empty()) return bad("Nama pengguna belum diisi.");
  if (lipatNama(r.username).size() > kNamaMaks) return bad(kNamaPanjang);
  if (Status e = sandiLayak(r.password, r.username)) return *e;
  if (!isBulan(r.taStart) || !isTahunAjaran(trim(r.ta))) return bad("Tahun ajaran belum benar");

  User u;
  u.id = c.s.id();
  u.nama = trim(r.nama);
  u.username = lipatNama(r.username);
  u.role = "admin";
  u.aktif = true;
  setPassword(u, r.password);
  c.s.users.push_back(u);

  Settings st;
  st.nama = trim(r.sekolah);
  st.ta = trim(r.ta);
  st.taStart = r.taStart;
  c.s.settings = st;
  c.db.audit(u, "Menyiapkan aplikasi");
  return signIn(u);
}

namespace {

// A place in the queue of one name's sign-ins, given back when the attempt ends.
class AntreMasuk {
 public:
  explicit AntreMasuk(remLogin& r) : r_(r), dapat_(r.antre.fetch_add(1) < kAntreMaks) {}
  ~AntreMasuk() { r_.antre.fetch_sub(1); }
  AntreMasuk(const AntreMasuk&) = delete;
  AntreMasuk& operator=(const AntreMasuk&) = delete;
  bool dapat() const { return dapat_; }

 private:
  remLogin& r_;
  bool dapat_;
};

// One sign-in attempt across its phases.
struct Masuk {
  std::string name, password;
  std::shared_ptr<remLogin> rem;
  std::optional<AntreMasuk> antre;
  // Held from the wait until the attempt is recorded, so attempts on one name queue
  // behind each other, each with its own wait.
  std::unique_lock<std::mutex> remLock;
  // The active user of that name as the store held it (the salt of nobody when none),
  // looked at again at the commit.
  int64_t uid = 0;
  std::string salt = kGaramKosong, hash;
  bool match = false;
};

std::optional<Reply> masukSiapkan(Ctx& c, LoginReq& r, Masuk& m) {
  m.name = lipatNama(r.username);
  if (m.name.size() > kNamaMaks) return bad(kNamaPanjang);
  m.rem = ambilRem(m.name, c.req.peer);
  m.antre.emplace(*m.rem);
  if (!m.antre->dapat()) return apiErr{429, kAntrePenuh};
  m.password = std::move(r.password);
  for (const auto& u : c.s.users)
    if (u.aktif && lipatNama(u.username) == m.name) {
      m.uid = u.id;
      m.salt = u.salt;
      m.hash = u.hash;
      break;
    }
  return std::nullopt;
}

// The wait and the hash (~27 ms), while everybody else goes on. The hash runs for a
// name with no user too, so the answer's timing does not tell which names exist.
std::optional<Reply> masukTunggu(Masuk& m) {
  m.remLock = std::unique_lock<std::mutex>(m.rem->mu);
  if (auto d = tunda(*m.rem); d.count() > 0) std::this_thread::sleep_for(d);
  m.match = constantTimeEqual(hashPw(m.password, m.salt), m.hash) && m.uid != 0;
  return std::nullopt;
}

Reply masukPutuskan(Ctx& c, Masuk& m) {
  // A password changed or an account closed meanwhile: the hash was checked against
  // what no longer holds.
  bool match = false;
  if (m.match)
    for (const auto& u : c.s.users)
      if (u.id == m.uid) match = u.aktif && lipatNama(u.username) == m.name && u.hash == m.hash;
  if (!match) {
    gagal(*m.rem);
    return apiErr{401, kSalahMasuk};
  }
  berhasil(*m.rem);
  for (const auto& u : c.s.users)
    if (u.id == m.uid) return signIn(u);
  return apiErr{401, kSalahMasuk};
}

}  // namespace

Handling hLogin() {
  return handling(Phases<LoginReq, Masuk>{masukSiapkan, masukTunggu, masukPutuskan});
}

Reply hLogout(Ctx& c) {
  std::string token = tokenSesi(c.req);
  if (!token.empty()) hapusSesi(token);
  return ok();
}

Reply hUser(Ctx& c, UserReq& r) {
  std::string username = lipatNama(r.username);
  if (trim(r.nama).empty() || username.empty() || (r.role != "admin" && r.role != "petugas"))
    return bad("Lengkapi nama, nama pengguna, dan peran");
  if (username.size() > kNamaMaks) return bad(kNamaPanjang);
  for (const auto& u : c.s.users)
    if (u.id != r.id && lipatNama(u.username) == username)
      return bad("Nama pengguna sudah dipakai");

  if (r.id != 0) {
    User* target = nullptr;
    for (auto& u : c.s.users)
      if (u.id == r.id) target = &u;
    if (!target) return bad("Pengguna tidak ditemukan");
    const PemilikSesi sebelum = pemilik(*target);
    target->nama = trim(r.nama);
    target->username = username;
    target->role = r.role;
    target->aktif = r.aktif;
    bool newPassword = !r.password.empty();
    if (newPassword) {
      if (Status e = sandiLayak(r.password, username)) return *e;
      setPassword(*target, r.password);
    }
    bool adminLeft = false;
    for (const auto& u : c.s.users) adminLeft |= u.aktif && u.role == "admin";
    if (!adminLeft) return bad("Harus ada minimal satu admin yang aktif");
    c.db.audit(*c.user, "Ubah pengguna " + username);
    // A user renamed, given another role or password, or deactivated is no longer the
    // one who signed in: their sessions end (once the change is on disk: a refused or
    // unsaved change leaves everybody signed in as before). An administrator changing
    // their own account stays signed in on the browser they did it from.
    if (pemilik(*target) == sebelum && target->aktif) return ok();
    const User sesudah = *target;
    const bool diriSendiri = c.user->id == sesudah.id;
    return Responder([sesudah, diriSendiri](Response& res, const Request& req) {
      const std::string mine = diriSendiri && sesudah.aktif ? tokenSesi(req) : "";
      hapusSesiUser(sesudah.id, mine);
      if (!mine.empty()) perbaruiSesi(mine, sesudah);
      writeJSON(res, 200, ok().text);
    });
  }

  if (Status e = sandiLayak(r.password, username)) return *e;
  User u;
  u.id = c.s.id();
  u.nama = trim(r.nama);
  u.username = username;
  u.role = r.role;
  u.aktif = true;
  setPassword(u, r.password);
  // The acting admin lives in the same list: copy them before it may move.
  const User by = *c.user;
  c.s.users.push_back(u);
  c.db.audit(by, "Tambah pengguna " + username);
  return ok();
}

namespace {

constexpr const char* kSandiDitahan =
    "Terlalu banyak kata sandi lama yang salah. Tunggu 15 menit, lalu coba lagi.";

// One change of the own password across its phases: both hashes (~27 ms each) run
// without the store lock.
struct GantiSandi {
  int64_t uid = 0;
  std::string username, salt, hash;  // as the store held them
  std::string lama, baru;
  bool cocok = false;
  std::string saltBaru, hashBaru;
};

std::optional<Reply> sandiSiapkan(Ctx& c, PasswordReq& r, GantiSandi& g) {
  const User& me = *c.user;
  if (sandiDitahan(me.id)) return apiErr{429, kSandiDitahan};
  g.uid = me.id;
  g.username = me.username;
  g.salt = me.salt;
  g.hash = me.hash;
  g.lama = std::move(r.lama);
  g.baru = std::move(r.baru);
  return std::nullopt;
}

std::optional<Reply> sandiHitung(GantiSandi& g) {
  g.cocok = constantTimeEqual(hashPw(g.lama, g.salt), g.hash);
  if (g.cocok && !sandiLayak(g.baru, g.username)) {
    g.saltBaru = randHex(16);
    g.hashBaru = hashPw(g.baru, g.saltBaru);
  }
  return std::nullopt;
}

Reply sandiSimpan(Ctx& c, GantiSandi& g) {
  User& me = *c.user;
  // Changed meanwhile (by an administrator): the check was against what no longer holds.
  if (me.id != g.uid || me.salt != g.salt || me.hash != g.hash) return bad("Kata sandi lama salah");
  if (!g.cocok) {
    // A run of wrong guesses is worth a trace; the refusal saves nothing, so the line
    // goes to the log at once.
    int n = sandiSalah(g.uid);
    if (n == 3 || n == kSandiSalahMaks)
      c.db.auditSegera(me, strf("Kata sandi lama salah %d kali saat mengganti kata sandi%s", n,
                                n == kSandiSalahMaks ? "; ganti kata sandi ditahan 15 menit" : ""));
    return bad("Kata sandi lama salah");
  }
  sandiBenar(g.uid);
  if (Status e = sandiLayak(g.baru, me.username)) return *e;
  me.salt = g.saltBaru;
  me.hash = g.hashBaru;
  c.db.audit(me, "Ganti kata sandi sendiri");
  const User sesudah = me;
  return Responder([sesudah](Response& res, const Request& req) {
    std::string mine = tokenSesi(req);
    // Without a token of its own the request could not have passed the frame; never
    // let an empty one turn "all but this" into "all".
    if (!mine.empty()) {
      hapusSesiUser(sesudah.id, mine);
      perbaruiSesi(mine, sesudah);
    }
    writeJSON(res, 200, ok().text);
  });
}

}  // namespace

Handling hPassword() {
  return handling(Phases<PasswordReq, GantiSandi>{sandiSiapkan, sandiHitung, sandiSimpan});
}

}  // namespace pundira
