// Db: the one in-memory Store of the process, its data folder and the global store
// lock, with everything that moves the store to and from disk.
//
// Thread rules: `mu` is the global store lock (a plain mutex). Every member function
// except the constructor must be called with `mu` held; at start-up, before serving
// begins, the single thread may call them without it. Nothing in this module takes
// `mu` itself.
#pragma once
#include <simdjson.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "store/rantai.h"
#include "store/jurnal.h"
#include "store/records.h"

namespace pundira {

// The few facts of the store that every open client polls for through /api/status:
// the data version, the school's name and look, and who may be signed in.
struct Glance {
  int64_t version = 0;
  std::string sekolah, tema;
  bool adaLogo = false, adaFoto = false;
  int64_t imgV = 0;
  struct Account {
    int64_t id = 0;
    std::string nama, role, username;
    bool aktif = false;
    std::string sidik;  // sidikSandi of the user
  };
  std::vector<Account> users;
  Integritas integritas;  // for administrators only

  static Glance of(const Store& s);
};

class Db {
 public:
  // dir is the data folder exactly as given on the command line.
  explicit Db(std::string dir);

  std::mutex mu;  // the global store lock
  Store s;        // GUARDED_BY(mu)

  const std::string& dir() const { return dir_; }
  std::string path(std::string_view name) const;  // a file inside the data folder

  // Writes the whole store to data.json (raising version and meta.rev first); "" or
  // the error. Refused while stale(). data.json is replaced only by a complete, synced file, so a
  // failed save leaves it byte for byte as before. Once data.json is replaced the save has
  // succeeded: the audit lines queued since the last save go to the log, and the
  // day's first "harian" copy is made.
  std::string save();
  // Replaces the store with data.json, its user names folded (lipatNamaPengguna). A
  // missing file is no error and changes nothing. A damaged file gives "data.json
  // rusak: ..." and leaves the store as it is.
  std::string load();
  // Throws away every unsaved change: the store becomes what data.json holds (the
  // empty store while there is none yet) and the queued audit lines are dropped.
  // The failed store is let go before data.json is read, so two stores are never in
  // memory at once. When data.json cannot be read back, memory holds the empty store:
  // stale() is then true until a later rollBack succeeds, save() refuses, and the
  // request frame serves nothing. Returns "" or the reload's error.
  std::string rollBack();
  bool stale() const { return stale_; }
  // For everything that reads or changes the store outside the request frame's own
  // check: "" when memory is what data.json holds (reloading it first if the store is
  // stale), else the reload's error and nothing may be read from or put in the store.
  std::string reconcile();
  // Installs a restored store, keeping number series, ids and the revision from ever
  // going backwards: nextId goes past both counters and past every id the incoming
  // store holds. The caller makes a backup copy first and saves afterwards. The
  // journal ends with it: devices fetch the restored data whole.
  void pasangData(Store incoming);
  // The install step of a restore, for a store that bacaPulihan (store/periksa.h)
  // accepted: a backup copy with the reason `alasan`, pasangData, a picture version
  // past both stores', and the audit line `aksi` in the name of `by` (a copy: the
  // user list it came from is being replaced). The caller saves; a failed save rolls
  // everything back to data.json, which still holds the data from before.
  void pasangPulihan(Store in, std::string_view alasan, User by, std::string aksi);

  // Runs the restore check (masalahData, store/periksa.h) on the store in use and
  // remembers what it finds (nothing before the first set-up): at start-up data.json
  // is not refused for it, only warned about. While a problem stands, every save
  // checks again, so the warning goes once the data is put right. Returns the
  // problem, or "".
  std::string periksaIsi();
  // The problem periksaIsi() found last; "" when none.
  const std::string& peringatan() const { return peringatan_; }

  // The chain of saves (store/rantai.h). bukaRantai, at start-up before the first
  // load: reads audit/rantai.log; that load then hashes the bytes it reads and
  // compares them with the chain (a finding is said on the console and stays in
  // integritas()). From then on every save appends its line. Without it (tests of a
  // store alone) no line is ever written.
  void bukaRantai();
  // The kind of the next save's line: "pulihkan" (set by pasangData), "tutup-tahun";
  // back to "simpan" after every save and roll-back.
  void jenisSimpan(std::string jenis) { jenis_ = std::move(jenis); }
  // Queues the acceptance of the finding in force by `nama` for the next save, which
  // adds it to the chain after its own line. "" or why not (no finding in force).
  std::string terimaTemuan(const std::string& nama);
  Integritas integritas() const { return rantai_.integritas(); }
  // The hash of the chain's last line, which backups carry; "" without a chain.
  std::string kepalaRantai() const { return rantai_.kepala(); }

  // Which records changed at the revisions saved in this run (see store/jurnal.h).
  const Jurnal& jurnal() const { return jurnal_; }

  // Copies data.json to backups/data-<time>-<reason>.json and keeps the newest 60.
  // Failures are silent.
  void backup(std::string_view reason);
  // Appends an audit entry to the store (newest 300 kept; its text cut to kAksiMaks
  // characters) and queues its line for audit/<month>.log. The line is written by the next save
  // that succeeds, never for a change that was rolled back: the log must not show what does not
  // exist.
  void audit(const User& by, std::string aksi);
  // An audit line for something that changes no data and is refused (a run of wrong
  // passwords): no save follows a refusal, so it goes to the month's log at once. Not
  // kept in the store's list. Failures are silent.
  void auditSegera(const User& by, std::string aksi);

  // Saves skip fsync when false; only the benchmark turns it off, to measure the disk.
  bool durable = true;

  // The Glance of the store as of the last time memory was known to match data.json
  // (after each save, load and roll-back); null while it is stale. Callable without
  // `mu`: a poll must not wait for a save that holds the store lock for many
  // milliseconds.
  std::shared_ptr<const Glance> glance() const;

 private:
  std::string dir_;
  std::string lastDaily_;   // date of the last "harian" copy of this run
  size_t lastBytes_ = 0;    // size of data.json as last read or written
  bool stale_ = false;      // a roll-back could not read data.json back
  std::string peringatan_;  // the last periksaIsi() problem
  struct AuditLine {
    std::string file, line;
  };
  std::vector<AuditLine> pendingAudit_;  // queued by audit(), written by save()
  Rantai rantai_;
  std::string jenis_ = "simpan";  // the kind of the next save's chain line
  std::string terimaOleh_;        // an acceptance queued for the next save
  int64_t auditBaru_ = 0;                // audit entries added since the last save
  Jurnal jurnal_;
  void writeAuditLines();
  // Renews glance() from the store (or clears it while stale). Called with `mu` held.
  void publish();
  mutable std::mutex glanceMu_;           // guards glance_ only; taken inside `mu`
  std::shared_ptr<const Glance> glance_;  // GUARDED_BY(glanceMu_)
  // backup() of the bytes data.json holds (save() has them already).
  void writeBackup(std::string_view reason, std::string_view bytes);
};

// A short fingerprint of a user's password (of its salt and hash), which changes
// whenever the password is set; sessions remember it instead of anything of the hash.
std::string sidikSandi(const User& u);

// The data file's bytes for a store (one space of indent, no trailing newline).
// sizeHint, when known (the size of the last file), spares the buffer's regrowth.
std::string encodeStore(const Store& s, size_t sizeHint = 0);
// Decodes a data file; "" or the decoder's message.
std::string decodeStore(simdjson::dom::parser& p, std::string_view text, Store& out);
// The value of the digits that end a record number (BK-2526-00107 -> 107); 0 when
// there are none or they do not fit in 64 bits.
int64_t nomorAkhir(std::string_view no);

}  // namespace pundira
