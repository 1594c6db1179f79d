#include "base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <mutex>

#include "base/clock.h"

namespace pundira {

namespace {

struct Fault {
  FileOp op;
  std::string suffix;
  int err;
  int times;  // < 0: until cleared
};
std::atomic<bool> faultsArmed{false};
std::mutex faultMu;
std::vector<Fault> faults;  // GUARDED_BY(faultMu)

// True (with errno set) when an armed fault says this operation fails.
bool faulty(FileOp op, std::string_view path) {
  if (!faultsArmed.load(std::memory_order_relaxed)) return false;
  std::lock_guard<std::mutex> g(faultMu);
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if (it->op != op || path.size() < it->suffix.size() ||
        path.substr(path.size() - it->suffix.size()) != it->suffix)
      continue;
    errno = it->err;
    if (it->times > 0 && --it->times == 0) faults.erase(it);
    return true;
  }
  return false;
}

std::string errText(const std::string& op, const std::string& path) {
  return op + " " + path + ": " + std::strerror(errno);
}

std::string writeAll(int fd, std::string_view data, const std::string& path) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n =
        faulty(FileOp::write, path) ? -1 : ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errText("write", path);
    }
    done += static_cast<size_t>(n);
  }
  return "";
}

std::string parentOf(const std::string& path) {
  auto p = path.rfind('/');
  if (p == std::string::npos) return ".";
  if (p == 0) return "/";
  return path.substr(0, p);
}
}  // namespace

std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  std::string s(a);
  if (s.back() != '/') s.push_back('/');
  s += b;
  return s;
}

bool readFile(const std::string& path, std::string& out, std::string* err, bool* notFound,
              size_t spare) {
  if (notFound) *notFound = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (notFound) *notFound = errno == ENOENT;
    if (err) *err = errText("open", path);
    return false;
  }
  out.clear();
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    if (err) *err = "read " + path + ": is a directory";
    return false;
  }
  // Read straight into the string: a data file of many megabytes is read on every
  // roll-back, and a bounce buffer would copy it twice.
  size_t want = static_cast<size_t>(st.st_size > 0 ? st.st_size : 0);
  out.reserve(want + spare + 1);
  out.resize(want);
  size_t got = 0;
  for (;;) {
    // Once the size the file had is read, a small read tells whether it ends there:
    // growing the string to find out would copy a file of many megabytes into a
    // buffer twice its size.
    char probe[4096];
    bool full = got == out.size();
    char* dst = full ? probe : out.data() + got;
    size_t room = full ? sizeof probe : out.size() - got;
    ssize_t n = faulty(FileOp::read, path) ? -1 : ::read(fd, dst, room);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (err) *err = errText("read", path);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    if (full) {
      // The file grew, or its size was unknown: keep reading in steps.
      if (out.size() + static_cast<size_t>(n) + spare > out.capacity())
        out.reserve(out.size() * 2 + (1 << 16) + spare);
      out.append(probe, static_cast<size_t>(n));
    }
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  ::close(fd);
  return true;
}

std::string atomicWrite(const std::string& path, std::string_view data, bool durable,
                        const std::string& tmpPathIn, bool* renameFailed) {
  if (renameFailed) *renameFailed = false;
  std::string tmp = tmpPathIn.empty() ? path + ".tmp" : tmpPathIn;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return errText("open", tmp);
  std::string e = writeAll(fd, data, tmp);
  if (e.empty() && durable && (faulty(FileOp::sync, tmp) || ::fsync(fd) != 0))
    e = errText("sync", tmp);
  if (::close(fd) != 0 && e.empty()) e = errText("close", tmp);
  if (e.empty() && (faulty(FileOp::rename, path) || ::rename(tmp.c_str(), path.c_str()) != 0)) {
    e = errText("rename", tmp);
    if (renameFailed) *renameFailed = true;
  }
  if (!e.empty()) {
    ::unlink(tmp.c_str());
    return e;
  }
  if (durable) {
    // The rename itself lives in the folder; without this it may not survive a power
    // cut. The new content is in place already, so a failure here is no failure of
    // the write: saying "not saved" would be untrue, and a retry would write it twice.
    std::string dir = parentOf(path);
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string de;
    if (dfd < 0)
      de = errText("open", dir);
    else if (faulty(FileOp::syncDir, dir) || ::fsync(dfd) != 0)
      de = errText("sync", dir);
    if (dfd >= 0) ::close(dfd);
    if (!de.empty())
      std::cerr << formatLocal(now(), "%Y/%m/%d %H:%M:%S") << " " << path
                << " sudah tersimpan, tetapi folder belum tersinkron ke disk: " << de << std::endl;
  }
  return "";
}

std::string makeDirs(const std::string& path) {
  if (path.empty()) return "mkdir: empty path";
  std::string cur;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    cur = path.substr(0, j);
    i = j + 1;
    if (cur.empty() || cur == "." || cur == "..") continue;
    if (::mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST) return errText("mkdir", cur);
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errText("mkdir", path);
  if (!S_ISDIR(st.st_mode)) return "mkdir " + path + ": not a directory";
  return "";
}

std::string appendFile(const std::string& path, std::string_view data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return errText("open", path);
  std::string e = writeAll(fd, data, path);
  if (::close(fd) != 0 && e.empty()) e = errText("close", path);
  return e;
}

bool listDir(const std::string& path, std::vector<DirEntry>& out) {
  out.clear();
  DIR* d = ::opendir(path.c_str());
  if (!d) return false;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    DirEntry de{n, false, 0};
    struct stat st {};
    if (::stat(joinPath(path, n).c_str(), &st) == 0) {
      de.isDir = S_ISDIR(st.st_mode);
      de.size = st.st_size;
    }
    out.push_back(std::move(de));
  }
  ::closedir(d);
  return true;
}

void injectFault(FileOp op, std::string suffix, int err, int times) {
  std::lock_guard<std::mutex> g(faultMu);
  faults.push_back(Fault{op, std::move(suffix), err, times});
  faultsArmed.store(true, std::memory_order_relaxed);
}

void clearFaults() {
  std::lock_guard<std::mutex> g(faultMu);
  faults.clear();
  faultsArmed.store(false, std::memory_order_relaxed);
}

std::string programDir() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  return parentOf(std::string(buf, static_cast<size_t>(n)));
}

}  // namespace pundira
