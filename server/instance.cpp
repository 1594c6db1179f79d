#include "server/instance.h"

#ifdef _WIN32
#include "base/win.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "base/clock.h"
#include "base/codec.h"
#include "base/crypto.h"
#include "base/files.h"
#include "base/host.h"
#include "base/httpclient.h"

namespace pundira {

namespace {

struct BerkasInstalasi {
  std::string id;
};
struct GdriveInstallId {
  std::string installId;
};

}  // namespace

template <>
struct Codec<KunciInstance> {
  using T = KunciInstance;
  static constexpr auto fields =
      std::make_tuple(field("pid", &T::pid), field("pc", &T::pc), field("port", &T::port),
                      field("waktu", &T::waktu));
};
template <>
struct Codec<BerkasInstalasi> {
  using T = BerkasInstalasi;
  static constexpr auto fields = std::make_tuple(field("id", &T::id));
};
template <>
struct Codec<GdriveInstallId> {
  using T = GdriveInstallId;
  static constexpr auto fields = std::make_tuple(field("installId", &T::installId));
};

namespace {

int64_t processId() {
#ifdef _WIN32
  return static_cast<int64_t>(GetCurrentProcessId());
#else
  return static_cast<int64_t>(::getpid());
#endif
}

constexpr auto kProbeLimit = std::chrono::milliseconds(1500);

// Status of GET /api/alamat on 127.0.0.1:port, or 0 when nothing answered in time.
// The body is never read: any web server that answers below 500 counts as alive.
int probe(int port) {
  auto done = std::make_shared<std::promise<int>>();
  std::future<int> answer = done->get_future();
  // The client's own time-outs bound each step; the wait below bounds the whole
  // exchange. A probe that outlives it finishes on its own in the background.
  std::thread([port, done] {
    HttpCall call;
    call.url = "http://127.0.0.1:" + std::to_string(port) + "/api/alamat";
    call.connectLimit = std::chrono::milliseconds(1500);
    call.limit = std::chrono::milliseconds(3000);
    call.statusOnly = true;  // closes at the first byte of the body
    HttpAnswer a;
    httpExchange(call, a);
    done->set_value(static_cast<int>(a.status));
  }).detach();
  if (answer.wait_for(kProbeLimit) != std::future_status::ready) return 0;
  return answer.get();
}

// The folder that holds instalasi.json: the user's configuration folder, or the data
// folder when the system names none.
std::string instalasiDir(const std::string& dataDir) {
  std::string base;
#ifdef _WIN32
  // The roaming application-data folder of the signed-in Windows user.
  if (const wchar_t* a = _wgetenv(L"APPDATA"); a && *a)
    base = utf8(a);
  else
    base = dataDir;
#else
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
    base = x;
  else if (const char* h = std::getenv("HOME"); h && *h)
    base = joinPath(h, ".config");
  else
    base = dataDir;
#endif
  return joinPath(base, "AplikasiPundira");
}

std::string tulisInstalasi(const std::string& dataDir, const std::string& id) {
  std::string dir = instalasiDir(dataDir);
  if (std::string e = makeDirs(dir); !e.empty()) return e;
  return atomicWrite(joinPath(dir, "instalasi.json"), encodeJson(BerkasInstalasi{id}), true);
}

std::mutex instalasiMu;
std::string instalasiId;  // GUARDED_BY(instalasiMu); kept once known

}  // namespace

FolderLock tahanFolderData(const std::string& dataDir, std::string& err) {
  std::string path = joinPath(dataDir, ".lock.flock");
#ifdef _WIN32
  // Never closed: the lock lives as long as the handle, which the programs this one
  // starts do not inherit. Windows releases it when the process ends, however it ends.
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    err = "open " + path + ": " + winErrText(GetLastError());
    return FolderLock::failed;
  }
  OVERLAPPED ov{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
    DWORD e = GetLastError();
    CloseHandle(h);
    if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) return FolderLock::busy;
    err = "lock " + path + ": " + winErrText(e);
    return FolderLock::failed;
  }
  return FolderLock::held;
#else
  // Never closed: the lock lives as long as the descriptor. Not inherited by the
  // programs this one starts (the browser), which could outlive it.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    err = "open " + path + ": " + std::strerror(errno);
    return FolderLock::failed;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK) return FolderLock::busy;
    err = "flock " + path + ": " + std::strerror(e);
    return FolderLock::failed;
  }
  return FolderLock::held;
#endif
}

InstanceCheck instanceLainHidup(const std::string& dataDir) {
  InstanceCheck out;
  std::string text;
  if (!readFile(joinPath(dataDir, ".lock"), text)) return out;
  KunciInstance k;
  if (!decodeJson(text, k).empty()) return out;
  out.lock = k;
  if (k.port <= 0 || k.port > 65535) return out;
  if (k.pid == processId()) return out;
  int status = probe(static_cast<int>(k.port));
  out.alive = status > 0 && status < 500;
  return out;
}

void tulisKunciInstance(const std::string& dataDir, int port) {
  KunciInstance k{processId(), namaPC(), port, rfc3339(now())};
  atomicWrite(joinPath(dataDir, ".lock"), encodeJson(k), false, joinPath(dataDir, ".lock.tmp"));
}

void jagaKunciInstance(const std::string& dataDir, int port) {
  tulisKunciInstance(dataDir, port);
  std::thread([dataDir, port] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(30));
      tulisKunciInstance(dataDir, port);
    }
  }).detach();
}

std::string muatInstalasi(const std::string& dataDir) {
  std::lock_guard<std::mutex> g(instalasiMu);
  if (!instalasiId.empty()) return instalasiId;
  std::string text;
  BerkasInstalasi b;
  if (readFile(joinPath(instalasiDir(dataDir), "instalasi.json"), text) &&
      !decodeJson(text, b).empty())
    b.id.clear();
  if (b.id.empty()) {
    b.id = randHex(3);
    tulisInstalasi(dataDir, b.id);  // a failure still leaves this run an id
  }
  instalasiId = b.id;
  return instalasiId;
}

void warisiKodeInstalasi(const std::string& dataDir) {
  if (fileInfo(joinPath(instalasiDir(dataDir), "instalasi.json")).exists) return;
  std::string text;
  GdriveInstallId g;
  if (!readFile(joinPath(dataDir, "gdrive.json"), text) || !decodeJson(text, g, true).empty() ||
      g.installId.empty())
    return;
  tulisInstalasi(dataDir, g.installId);
  // Even if the file could not be written, this run goes on under the inherited id.
  std::lock_guard<std::mutex> lk(instalasiMu);
  if (instalasiId.empty()) instalasiId = g.installId;
}

}  // namespace pundira
