#include "api/throttle.h"

#include <deque>
#include <map>

namespace pundira {

namespace {

constexpr auto kIdle = std::chrono::minutes(30);
constexpr size_t kPruneAbove = 500;

std::mutex tableMu;
std::map<std::string, std::shared_ptr<remLogin>, std::less<>> table;

// Removes idle entries nobody is using. An entry whose lock is held, or that another
// request still holds, is in use: dropping it would let a second entry for the same
// name skip the queue.
void prune(const std::string& keep, TimePoint t) {
  for (auto it = table.begin(); it != table.end();) {
    remLogin& r = *it->second;
    bool drop = false;
    if (it->first != keep && it->second.use_count() == 1 && r.mu.try_lock()) {
      drop = t - r.terakhir > kIdle;
      r.mu.unlock();
    }
    it = drop ? table.erase(it) : std::next(it);
  }
}

}  // namespace

std::shared_ptr<remLogin> ambilRem(const std::string& name, const std::string& peer) {
  // A user name never holds a NUL (nor does an address), so the key is unambiguous.
  std::string key = name + '\0' + peer;
  std::lock_guard<std::mutex> g(tableMu);
  auto [it, added] = table.try_emplace(key);
  if (added) {
    it->second = std::make_shared<remLogin>();
    TimePoint t = now();
    it->second->terakhir = t;  // nobody else can see it yet
    if (table.size() > kPruneAbove) {
      std::shared_ptr<remLogin> kept = it->second;
      prune(key, t);
      return kept;
    }
  }
  return it->second;
}

std::chrono::milliseconds tunda(remLogin& r) {
  if (now() - r.terakhir > kIdle) r.n = 0;
  if (r.n < 3) return std::chrono::milliseconds(0);
  int shift = r.n - 3 > 5 ? 5 : r.n - 3;
  return std::chrono::milliseconds(250 << shift);
}

void berhasil(remLogin& r) {
  r.n = 0;
  r.terakhir = now();
}

void gagal(remLogin& r) {
  r.n++;
  r.terakhir = now();
}

namespace {

constexpr auto kJendelaSandi = std::chrono::minutes(15);

std::mutex sandiMu;
std::map<int64_t, std::deque<TimePoint>> sandiTable;  // GUARDED_BY(sandiMu)

// The failures of a user still inside the window; the user's entry goes with the last.
std::deque<TimePoint>* salahKini(int64_t uid, TimePoint t) {
  auto it = sandiTable.find(uid);
  if (it == sandiTable.end()) return nullptr;
  while (!it->second.empty() && t - it->second.front() >= kJendelaSandi) it->second.pop_front();
  if (it->second.empty()) {
    sandiTable.erase(it);
    return nullptr;
  }
  return &it->second;
}

}  // namespace

bool sandiDitahan(int64_t uid) {
  std::lock_guard<std::mutex> g(sandiMu);
  std::deque<TimePoint>* d = salahKini(uid, now());
  return d && static_cast<int>(d->size()) >= kSandiSalahMaks;
}

int sandiSalah(int64_t uid) {
  std::lock_guard<std::mutex> g(sandiMu);
  TimePoint t = now();
  salahKini(uid, t);
  std::deque<TimePoint>& d = sandiTable[uid];
  d.push_back(t);
  return static_cast<int>(d.size());
}

void sandiBenar(int64_t uid) {
  std::lock_guard<std::mutex> g(sandiMu);
  sandiTable.erase(uid);
}

size_t jumlahRem() {
  std::lock_guard<std::mutex> g(tableMu);
  return table.size();
}

}  // namespace pundira
