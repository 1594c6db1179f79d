// The chain of saves (audit/rantai.log): evidence that data.json holds what this
// program wrote into it, and nothing written by hand.
//
// After every save one line is appended, a JSON object of its own:
//   {"rev":12,"waktu":"2026-12-01T08:05:09+07:00","jenis":"simpan","sha256":"…","sebelum":"…"}
// `sha256` is the hash of the exact bytes of data.json as the line leaves it (the bytes
// the save has in memory: the file is never read again for it); `sebelum` the hash of
// the previous line's text without its newline ("" on the first line). `jenis` is
// "mulai" (the first line of a chain), "simpan", "pulihkan" (a restore), "tutup-tahun",
// "temuan" (a finding, with "pesan") or "terima" (its acceptance, with "oleh"). Every
// line carries the hash of data.json as it is after it, so the last line always
// describes the file.
//
// At start-up the bytes of data.json that are loaded are hashed and compared with the
// chain: equal to the last line, nothing to say; equal to an older line, the file was
// put back by hand; equal to no line, or a line whose link to the one before does not
// hold, the file (or the chain) was edited. A finding becomes a "temuan" line and
// stays in force, across saves and restarts, until an administrator accepts it
// ("terima"). A folder without a chain starts one with a "mulai" line, quietly.
//
// A crash between "data.json replaced" and "line appended". Before data.json is
// replaced, the lines about to be appended are written whole, by rename, to
// audit/rantai.niat (the intent; the syncs of data.json's own replacement, which come
// after, put it on disk first). At the next start:
//   - the chain holds the intent's lines: nothing was cut short;
//   - the intent follows the chain's last line (its first "sebelum" is that line's
//     hash, or some of its lines already end the chain) but the rest is missing: when
//     data.json's hash is that of one of the missing lines, the save happened and the
//     lines up to that one are appended now; otherwise the save never replaced
//     data.json and the intent is dropped;
//   - the intent follows nothing in the chain: the chain's end was cut or edited, a
//     finding. (Lines cut off that the intent still holds whole are written back
//     from it, as after a crash: the chain then ends as it did.)
// So a kill at any moment leaves no false alarm: before the rename data.json is still
// the chain's last line, after it the file is the intent's, after the append the
// chain ends with the intent. And no edit hides behind the intent: it names the exact
// hash of the bytes the program was about to write, so data.json edited afterwards
// matches neither. The same intent carries the lines of earlier appends that failed
// (a full disk): they are retried with the next save.
//
// The chain has no key: it shows an edit of data.json or of the chain made by hand or
// by another program, not one made by someone who rewrites chain and intent alike.
//
// Thread rules: the Rantai belongs to Db and is used with Db::mu held (or at start-up,
// before serving, by the single thread).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/codec.h"

namespace pundira {

// What /api/status tells an administrator: ok, or the finding in force and since when
// (the time of its "temuan" line).
struct Integritas {
  bool ok = true;
  std::string pesan, sejak;
};
template <>
struct Codec<Integritas> {
  using T = Integritas;
  static constexpr auto fields =
      std::make_tuple(field("ok", &T::ok), field("pesan", &T::pesan), field("sejak", &T::sejak));
};

// One line of the chain.
struct BarisRantai {
  int64_t rev = 0;
  std::string waktu, jenis, sha256, sebelum;
  std::string pesan;  // "temuan" only
  std::string oleh;   // "terima" only
  // "temuan" only: the marks of the broken links it reports (comma-separated), so
  // that the same break is not reported again after it was accepted.
  std::string putus;
};
template <>
struct Codec<BarisRantai> {
  using T = BarisRantai;
  static constexpr auto fields = std::make_tuple(
      field("rev", &T::rev), field("waktu", &T::waktu), field("jenis", &T::jenis),
      field("sha256", &T::sha256), field("sebelum", &T::sebelum), field("pesan", &T::pesan, true),
      field("oleh", &T::oleh, true), field("putus", &T::putus, true));
};

class Rantai {
 public:
  // Reads the chain and the intent of the data folder `dir`. Until then nothing is
  // ever written (a store without a folder, in tests). The comparison waits for the
  // hash of data.json as loaded (periksa).
  void buka(const std::string& dir, bool durable);
  bool terbuka() const { return !path_.empty(); }
  // True between buka and periksa: the next load hashes what it reads for periksa.
  bool menunggu() const { return menunggu_; }
  // Compares data.json as loaded (sha: the hash of its bytes, "" when there is none;
  // rev: its meta.rev) with the chain: finishes the lines of a save cut short, starts a
  // missing chain, writes a "temuan" line for what it finds and says it on the console.
  // Returns the finding's words, or "".
  std::string periksa(const std::string& sha, int64_t rev);

  // The save path. siapkan, before data.json is replaced: the line of this save (and
  // an acceptance by `terimaOleh`, when not empty) is made and the intent written.
  // Then batal when the save failed (the lines are dropped), or tulis once data.json
  // is replaced: the lines are appended and synced; a failure is said on the console
  // and the lines wait for the next save. Neither ever fails the save.
  void siapkan(int64_t rev, const std::string& waktu, const std::string& jenis,
               const std::string& sha, const std::string& terimaOleh);
  void batal();
  void tulis();

  Integritas integritas() const;
  bool adaTemuan() const { return !temuan_.empty(); }
  // The hash of the chain's last line (what a backup carries as the head), and the
  // hash of data.json that line names. "" before buka.
  std::string kepala() const;
  const std::string& shaData() const { return shaData_; }

 private:
  struct Temuan {
    std::string pesan, waktu;
  };
  // Makes a line after the current head; it joins baru_.
  void tambah(BarisRantai b);
  void tulisNiat();
  void catatTemuan(const std::string& pesan, const std::string& sha, int64_t rev);

  std::string path_, niatPath_;
  bool durable_ = true;
  bool menunggu_ = false;
  std::vector<std::string> dibaca_;    // the chain's lines as read by buka, until periksa
  std::vector<std::string> niat_;      // the intent's lines as read by buka, until periksa
  long long ukuran_ = 0;               // bytes of rantai.log known to be whole lines
  std::string kepala_;                 // the text of the last line (written or waiting)
  std::string shaData_;                // data.json's hash as the last line names it
  std::vector<std::string> tertunda_;  // lines whose append failed, oldest first
  std::vector<std::string> baru_;      // the lines of the save under way
  std::string kepalaLama_, shaLama_;   // head and hash before siapkan, for batal
  bool adaTerima_ = false;             // baru_ holds an acceptance
  std::vector<Temuan> temuan_;         // findings in force, oldest first
};

// The hash of data.json that the line of the chain of data folder `dir` whose own
// hash is `kepala` names (what a backup carried as its head); "" when the chain holds
// no such line. Reads audit/rantai.log from disk without any lock: the file is only
// ever appended to, and the piece of an append under way is not a line yet.
std::string shaDataDiRantai(const std::string& dir, const std::string& kepala);

// "2026-12-01T08:05:09+07:00" as people read it: "1 Des 2026 08:05" (the text itself
// when it is not of that form).
std::string waktuBaca(const std::string& rfc3339);

}  // namespace pundira
