// The single-instance lock (.lock in the data folder) and the installation identity
// (AplikasiPundira/instalasi.json in the user's configuration folder).
#pragma once
#include <cstdint>
#include <string>

namespace pundira {

struct KunciInstance {
  int64_t pid = 0;
  std::string pc;
  int64_t port = 0;
  std::string waktu;
};

struct InstanceCheck {
  KunciInstance lock;
  bool alive = false;
};

// The data folder's process lock: an exclusive advisory lock (flock) on .lock.flock,
// held by the running copy for the life of the process and let go by the system when
// it ends, however it ends. Unlike .lock, which names the port only once it is bound,
// this cannot be won by two copies started at the same moment.
enum class FolderLock { held, busy, failed };
// Takes the lock; busy when another process holds it. err receives the reason for
// failed (the file cannot be opened, or the file system has no such locks).
FolderLock tahanFolderData(const std::string& dataDir, std::string& err);

// Whether another live copy serves this data folder (probes /api/alamat on the
// lock's port for at most 1.5 s).
InstanceCheck instanceLainHidup(const std::string& dataDir);
// Writes .lock now (failures ignored).
void tulisKunciInstance(const std::string& dataDir, int port);
// Writes .lock now and every 30 seconds for the life of the process.
void jagaKunciInstance(const std::string& dataDir, int port);
// The installation id (6 hex characters), loaded or drawn once per process.
std::string muatInstalasi(const std::string& dataDir);
// Takes the id over from an older gdrive.json when no instalasi.json exists yet.
void warisiKodeInstalasi(const std::string& dataDir);

}  // namespace pundira
