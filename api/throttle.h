// The sign-in throttle: per normalised user name and peer address, a count of failed
// attempts that makes each further attempt wait (250 ms after three failures,
// doubling up to 8 s). The address is part of the key so that a device guessing at a
// name cannot keep that user out from any other device: its failures delay and
// queue only its own attempts. Entries are made for every name tried, whether or
// not such a user exists, and live in memory only.
//
// Thread rules: the table has a lock of its own, held only to find, add or prune
// entries (it may be taken with Db::mu held). An entry's `mu` is held while one
// attempt waits and is checked; it is always taken WITHOUT Db::mu held, and Db::mu
// is taken again while it is held, never the other way round.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/clock.h"

namespace pundira {

struct remLogin {
  std::mutex mu;
  int n = 0;                  // GUARDED_BY(mu): failures since the last success or idle reset
  TimePoint terakhir;         // GUARDED_BY(mu): the last attempt (or when the entry was made)
  std::atomic<int> antre{0};  // attempts on this name waiting or running now
};

// The entry of a normalised name tried from a peer address, made if missing. Adding
// an entry to a table of more than 500 removes every other entry idle for more than
// 30 minutes.
std::shared_ptr<remLogin> ambilRem(const std::string& name, const std::string& peer);
// The wait before the next attempt; resets a count idle for more than 30 minutes.
// Called with r.mu held.
std::chrono::milliseconds tunda(remLogin& r);
// Records an attempt's outcome. Called with r.mu held.
void berhasil(remLogin& r);
void gagal(remLogin& r);
// Number of entries in the table.
size_t jumlahRem();

// The own-password throttle: per user id, the wrong current passwords given in the
// last 15 minutes. From the tenth on, every further attempt is refused (429) until
// the oldest of them is 15 minutes old; a right one clears the count. It has a lock
// of its own, held only inside these calls (with or without Db::mu held).
inline constexpr int kSandiSalahMaks = 10;
bool sandiDitahan(int64_t uid);
// Records a wrong current password; returns how many the window now holds.
int sandiSalah(int64_t uid);
void sandiBenar(int64_t uid);

}  // namespace pundira
