/*
 * Implements the file helpers twice, over POSIX calls and over the Windows UTF-16 API, chosen at
 * compile time, with a shared fault-injection seam asked before each write, sync, rename and read
 * and before the POSIX folder sync. Both readFile versions hand readInto a small read callback, so
 * the buffer growth logic is written once. atomicWrite writes a temporary file, syncs it when
 * durable, renames it over the target and, on POSIX, syncs the folder; appendFile can first cut
 * the file back to a known length. The faults list is shared by all threads under faultMu, and
 * faultsArmed is a lock-free gate that injectFault raises and clearFaults lowers.
 */
#include "base/files.h"

#ifdef _WIN32
#include "base/win.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <mutex>

#include "base/clock.h"

namespace pundira {

namespace {

// One armed failure: it matches an operation of kind op on any path ending with suffix and sets
// errno to err. Only a positive times is counted down, so a times of 0 keeps failing like a
// negative one.
struct Fault {
  FileOp op;
  std::string suffix;
  int err;
  int times;  // < 0: until cleared
};
// Read without the lock on every file operation so that, with nothing armed, the check costs one
// relaxed load; once it is true, the list under faultMu decides.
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

// Reads errno when called, so it must run before any other call that may change errno.
std::string errText(const std::string& op, const std::string& path) {
  return op + " " + path + ": " + std::strerror(errno);
}

// On Windows both slashes separate path parts; elsewhere only '/'.
bool isSep(char c) {
#ifdef _WIN32
  if (c == '\\') return true;
#endif
  return c == '/';
}

// Cuts at the last separator and drops it: "/a/b" gives "/a", "/b" gives "/" because p == 1 keeps
// the root, "b" gives ".", and "/a/" gives "/a".
std::string parentOf(const std::string& path) {
  size_t p = path.size();
  while (p > 0 && !isSep(path[p - 1])) p--;
  if (p == 0) return ".";
  if (p == 1) return path.substr(0, 1);
  return path.substr(0, p - 1);
}

// Reads a file whose size was `want` when it was opened straight into out: a data file
// of many megabytes is read on every roll-back, and a bounce buffer would copy it
// twice. readSome(dst, room) gives the count read, 0 at the end, or < 0 on failure.
template <class ReadSome>
bool readInto(std::string& out, size_t want, size_t spare, ReadSome readSome) {
  // Reserving want + spare up front means a file that kept its size ends with spare bytes of free
  // capacity after the content and no reallocation.
  out.reserve(want + spare + 1);
  // The string is sized to the expected length so reads fill it in place; got counts the bytes
  // actually filled.
  out.resize(want);
  size_t got = 0;
  for (;;) {
    // Once the size the file had is read, a small read tells whether it ends there:
    // growing the string to find out would copy a file of many megabytes into a
    // buffer twice its size.
    char probe[4096];
    // full means the expected size has been read; later reads go into probe, so the string grows
    // only when the file really is longer.
    bool full = got == out.size();
    char* dst = full ? probe : out.data() + got;
    size_t room = full ? sizeof probe : out.size() - got;
    long long n = readSome(dst, room);
    // A read failure returns false at once, with out still at its presized length; 0 is the end of
    // the file.
    if (n < 0) return false;
    if (n == 0) break;
    if (full) {
      // The file grew, or its size was unknown: keep reading in steps.
      if (out.size() + static_cast<size_t>(n) + spare > out.capacity())
        out.reserve(out.size() * 2 + (1 << 16) + spare);
      out.append(probe, static_cast<size_t>(n));
    }
    got += static_cast<size_t>(n);
  }
  // A file that shrank after it was opened stops with got < want; resizing trims the unfilled
  // tail.
  out.resize(got);
  return true;
}

#ifndef _WIN32
// Loops because write may accept fewer bytes than asked, and EINTR retries the rest. An injected
// fault gives n = -1 with errno set, so it takes the same error path.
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
#endif
}  // namespace

// An empty first part returns b unchanged, so nothing puts a separator in front of it; one is
// added only when a does not already end in one, so ("dir/", "x") and ("dir", "x") both give
// "dir/x".
std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  std::string s(a);
#ifdef _WIN32
  if (!isSep(s.back())) s.push_back('\\');
#else
  if (s.back() != '/') s.push_back('/');
#endif
  s += b;
  return s;
}

#ifndef _WIN32

bool readFile(const std::string& path, std::string& out, std::string* err, bool* notFound,
              size_t spare) {
  // Reset first, so it is true only for an open that failed with ENOENT.
  if (notFound) *notFound = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (notFound) *notFound = errno == ENOENT;
    if (err) *err = errText("open", path);
    return false;
  }
  // Cleared only after a successful open, so a missing file leaves the caller's buffer as it was.
  out.clear();
  struct stat st {};
  // A folder can be opened read-only on POSIX, so it is refused here with its own message. If
  // fstat fails, st stays zeroed and the read goes on with an unknown size.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    if (err) *err = "read " + path + ": is a directory";
    return false;
  }
  // A size of 0 covers empty files and special files whose size is not known; readInto then grows
  // as it reads.
  size_t want = static_cast<size_t>(st.st_size > 0 ? st.st_size : 0);
  bool ok = readInto(out, want, spare, [&](char* dst, size_t room) -> long long {
    for (;;) {
      // The error text is set inside the callback because readInto only sees the -1.
      ssize_t n = faulty(FileOp::read, path) ? -1 : ::read(fd, dst, room);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (err) *err = errText("read", path);
      return -1;
    }
  });
  ::close(fd);
  return ok;
}

std::string atomicWrite(const std::string& path, std::string_view data, bool durable,
                        const std::string& tmpPathIn, bool* renameFailed) {
  if (renameFailed) *renameFailed = false;
  // O_TRUNC below discards a temporary file left by an earlier attempt at the same path.
  std::string tmp = tmpPathIn.empty() ? path + ".tmp" : tmpPathIn;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return errText("open", tmp);
  std::string e = writeAll(fd, data, tmp);
  // The temporary file is synced only for a durable write and only when every byte was written; an
  // injected sync fault stands in for a failed fsync.
  if (e.empty() && durable && (faulty(FileOp::sync, tmp) || ::fsync(fd) != 0))
    e = errText("sync", tmp);
  // The descriptor is closed on every path, and a close failure becomes the error only when
  // nothing failed before, so the first cause is the one reported.
  if (::close(fd) != 0 && e.empty()) e = errText("close", tmp);
  // The rename runs only when the content is fully written, and synced when durable, so path never
  // shows a partial file; renameFailed is set for this step alone.
  if (e.empty() && (faulty(FileOp::rename, path) || ::rename(tmp.c_str(), path.c_str()) != 0)) {
    e = errText("rename", tmp);
    if (renameFailed) *renameFailed = true;
  }
  // Any failure up to here removes the temporary file, and path is unchanged because no rename
  // took place.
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
    // The console line carries the local time, the path and the reason, and the function still
    // returns "".
    if (!de.empty())
      std::cerr << formatLocal(now(), "%Y/%m/%d %H:%M:%S") << " " << path
                << " sudah tersimpan, tetapi folder belum tersinkron ke disk: " << de << std::endl;
  }
  return "";
}

// Creates each prefix that ends before a '/' with mode 0700, accepting EEXIST, and skips empty
// prefixes (from a leading or doubled '/'), "." and "..". Example: "a/b" tries "a" then "a/b";
// "/x" skips "" and tries "/x".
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
  // EEXIST also comes back when a plain file holds the name, so the final stat checks that path
  // really is a folder.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errText("mkdir", path);
  if (!S_ISDIR(st.st_mode)) return "mkdir " + path + ": not a directory";
  return "";
}

// O_APPEND puts each write at the current end, so after ftruncate cuts the file to at, the data
// follows the cut; an at past the end extends the file with zero bytes. fdatasync flushes the data
// and the size it needs rather than every metadata field.
std::string appendFile(const std::string& path, std::string_view data, bool durable, long long at) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return errText("open", path);
  std::string e;
  if (at >= 0 && ::ftruncate(fd, static_cast<off_t>(at)) != 0) e = errText("truncate", path);
  if (e.empty()) e = writeAll(fd, data, path);
  if (e.empty() && durable && (faulty(FileOp::sync, path) || ::fdatasync(fd) != 0))
    e = errText("sync", path);
  if (::close(fd) != 0 && e.empty()) e = errText("close", path);
  return e;
}

// Each entry is stat-ed by its joined path, which follows symbolic links; when stat fails the
// entry is kept as a non-folder of size 0. The order is the one readdir gives.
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

FileInfo fileInfo(const std::string& path) {
  FileInfo fi;
  struct stat st {};
  // Only ENOENT sets notFound, so a permission error leaves exists and notFound both false.
  if (::stat(path.c_str(), &st) != 0) {
    fi.notFound = errno == ENOENT;
    return fi;
  }
  fi.exists = true;
  fi.isDir = S_ISDIR(st.st_mode);
  fi.size = st.st_size;
  // The nanosecond part of the modification time is kept, cast to TimePoint's resolution.
  fi.modified =
      std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec) +
      std::chrono::duration_cast<TimePoint::duration>(std::chrono::nanoseconds(st.st_mtim.tv_nsec));
  return fi;
}

std::string renameFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return errText("rename", from);
  return "";
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

// readlink does not end the buffer with a null, so the string is built from the length it returns;
// on failure the result is ".".
std::string programDir() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  return parentOf(std::string(buf, static_cast<size_t>(n)));
}
#else  // Windows: the UTF-16 calls, so paths outside ASCII work.

namespace {

// Like errText, but the reason comes from a Windows error code through winErrText.
std::string winText(const std::string& op, const std::string& path, DWORD code) {
  return op + " " + path + ": " + winErrText(code);
}

// Converts the UTF-8 path to UTF-16; callers choose the access, the creation rule and the sharing.
HANDLE openFile(const std::string& path, DWORD access, DWORD create, DWORD share) {
  return CreateFileW(wide(path).c_str(), access, share, nullptr, create, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// A missing parent folder counts as not found, as does a missing file.
bool notFoundCode(DWORD e) { return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND; }

// WriteFile takes a DWORD length, so each call asks for at most 1u << 30 bytes and the loop goes
// on from the count actually written. An injected fault is reported through errno and errText
// rather than a Windows code.
std::string writeAll(HANDLE h, std::string_view data, const std::string& path) {
  size_t done = 0;
  while (done < data.size()) {
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 30));
    if (faulty(FileOp::write, path)) return errText("write", path);
    if (!WriteFile(h, data.data() + done, want, &n, nullptr))
      return winText("write", path, GetLastError());
    done += n;
  }
  return "";
}

}  // namespace

bool readFile(const std::string& path, std::string& out, std::string* err, bool* notFound,
              size_t spare) {
  if (notFound) *notFound = false;
  // Others may read, replace or remove the file meanwhile: a save must never fail
  // because a backup copy is being read.
  HANDLE h = openFile(path, GENERIC_READ, OPEN_EXISTING,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    if (notFound) *notFound = notFoundCode(e);
    if (err) *err = winText("open", path, e);
    return false;
  }
  out.clear();
  LARGE_INTEGER size{};
  // When the size query fails, want is 0 and readInto reads with no size hint.
  size_t want = GetFileSizeEx(h, &size) ? static_cast<size_t>(size.QuadPart) : 0;
  bool ok = readInto(out, want, spare, [&](char* dst, size_t room) -> long long {
    DWORD n = 0;
    if (faulty(FileOp::read, path)) {
      if (err) *err = errText("read", path);
      return -1;
    }
    // ReadFile takes a DWORD count, so each request is capped at 1u << 30 bytes; success with a
    // count of 0 is the end of the file.
    if (!ReadFile(h, dst, static_cast<DWORD>(std::min<size_t>(room, 1u << 30)), &n, nullptr)) {
      if (err) *err = winText("read", path, GetLastError());
      return -1;
    }
    return n;
  });
  CloseHandle(h);
  return ok;
}

std::string atomicWrite(const std::string& path, std::string_view data, bool durable,
                        const std::string& tmpPathIn, bool* renameFailed) {
  if (renameFailed) *renameFailed = false;
  std::string tmp = tmpPathIn.empty() ? path + ".tmp" : tmpPathIn;
  // Share mode 0 keeps others from opening the temporary file while it is written; CREATE_ALWAYS
  // truncates one left from before.
  HANDLE h = openFile(tmp, GENERIC_WRITE, CREATE_ALWAYS, 0);
  if (h == INVALID_HANDLE_VALUE) return winText("open", tmp, GetLastError());
  std::string e = writeAll(h, data, tmp);
  if (e.empty() && durable) {
    if (faulty(FileOp::sync, tmp))
      e = errText("sync", tmp);
    else if (!FlushFileBuffers(h))
      e = winText("sync", tmp, GetLastError());
  }
  // The handle is closed on every path; a close failure counts only when nothing failed before.
  if (!CloseHandle(h) && e.empty()) e = winText("close", tmp, GetLastError());
  if (e.empty()) {
    std::wstring from = wide(tmp), to = wide(path);
    // Write-through: the rename is on disk when the call returns (there is no folder
    // to sync on Windows). A virus scanner or a copy in Explorer may hold data.json
    // open for a moment; the replace is tried again for up to a second before the
    // save is given up.
    DWORD flags = MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0);
    // An injected rename fault skips the retry loop altogether.
    if (faulty(FileOp::rename, path)) {
      e = errText("rename", tmp);
    } else {
      // Access denied and sharing violations are retried up to 20 times, 50 ms apart; any other
      // code fails at once. Example: a scanner holding the file for 120 ms fails the tries at 0,
      // 50 and 100 ms, and the fourth, at 150 ms, succeeds.
      for (int i = 0;; i++) {
        if (MoveFileExW(from.c_str(), to.c_str(), flags)) break;
        DWORD code = GetLastError();
        if (i < 20 && (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION)) {
          Sleep(50);
          continue;
        }
        e = winText("rename", tmp, code);
        break;
      }
    }
    if (!e.empty() && renameFailed) *renameFailed = true;
  }
  if (!e.empty()) {
    // The temporary file is deleted on any failure, a failed rename included.
    DeleteFileW(wide(tmp).c_str());
    return e;
  }
  return "";
}

std::string makeDirs(const std::string& path) {
  if (path.empty()) return "mkdir: empty path";
  // Each prefix that ends before a separator is a folder to make; a drive ("C:") or the
  // server and share of a network path are never made.
  size_t start = 0;
  // A drive prefix skips two characters: in "C:\a" the scan starts after "C:".
  if (path.size() >= 2 && path[1] == ':') start = 2;
  // For "\\server\share\x" the scan passes the two leading separators and then two more, so start
  // lands just after the separator that follows the share name.
  if (path.size() >= 2 && isSep(path[0]) && isSep(path[1])) {
    size_t n = 0;
    start = 2;
    while (start < path.size() && n < 2)
      if (isSep(path[start++])) n++;
  }
  // Each separator and the end of the string close a prefix; a prefix no longer than start (drive
  // or share) or one ending in a separator (doubled or trailing) is skipped.
  for (size_t i = start; i <= path.size(); i++) {
    if (i < path.size() && !isSep(path[i])) continue;
    std::string cur = path.substr(0, i);
    if (cur.size() <= start || isSep(cur.back())) continue;
    if (!CreateDirectoryW(wide(cur).c_str(), nullptr)) {
      DWORD e = GetLastError();
      // Access denied is passed over like already-exists; the attribute check after the loop still
      // fails when the folder is not there.
      if (e != ERROR_ALREADY_EXISTS && e != ERROR_ACCESS_DENIED) return winText("mkdir", cur, e);
    }
  }
  DWORD a = GetFileAttributesW(wide(path).c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return winText("mkdir", path, GetLastError());
  if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return "mkdir " + path + ": not a directory";
  return "";
}

std::string appendFile(const std::string& path, std::string_view data, bool durable, long long at) {
  // Cutting the file needs write access; then the data goes where the cut ends.
  HANDLE h =
      openFile(path, at >= 0 ? GENERIC_WRITE : FILE_APPEND_DATA, OPEN_ALWAYS, FILE_SHARE_READ);
  if (h == INVALID_HANDLE_VALUE) return winText("open", path, GetLastError());
  std::string e;
  if (at >= 0) {
    LARGE_INTEGER pos;
    pos.QuadPart = at;
    if (!SetFilePointerEx(h, pos, nullptr, FILE_BEGIN) || !SetEndOfFile(h))
      e = winText("truncate", path, GetLastError());
  }
  if (e.empty()) e = writeAll(h, data, path);
  if (e.empty() && durable) {
    if (faulty(FileOp::sync, path))
      e = errText("sync", path);
    else if (!FlushFileBuffers(h))
      e = winText("sync", path, GetLastError());
  }
  if (!CloseHandle(h) && e.empty()) e = winText("close", path, GetLastError());
  return e;
}

bool listDir(const std::string& path, std::vector<DirEntry>& out) {
  out.clear();
  WIN32_FIND_DATAW fd;
  // A search that finds nothing (ERROR_FILE_NOT_FOUND) is read as an empty folder and returns
  // true; other failures return false. Sizes come from the find data, so no query per entry is
  // needed.
  HANDLE h = FindFirstFileW(wide(joinPath(path, "*")).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    std::string n = utf8(fd.cFileName);
    if (n == "." || n == "..") continue;
    bool dir = fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    long long size = (static_cast<long long>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
    out.push_back(DirEntry{std::move(n), dir, size});
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return true;
}

FileInfo fileInfo(const std::string& path) {
  FileInfo fi;
  WIN32_FILE_ATTRIBUTE_DATA a;
  if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &a)) {
    fi.notFound = notFoundCode(GetLastError());
    return fi;
  }
  fi.exists = true;
  fi.isDir = a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  fi.size = (static_cast<long long>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
  // FILETIME counts 100 ns steps from 1601-01-01.
  long long t = (static_cast<long long>(a.ftLastWriteTime.dwHighDateTime) << 32) |
                a.ftLastWriteTime.dwLowDateTime;
  // The count is in 100 ns steps, so after the subtraction it is multiplied by 100 to give
  // nanoseconds.
  fi.modified = TimePoint(std::chrono::duration_cast<TimePoint::duration>(
      std::chrono::nanoseconds((t - 116444736000000000LL) * 100)));
  return fi;
}

// Like the POSIX rename, the target is replaced; unlike atomicWrite there is no retry.
std::string renameFile(const std::string& from, const std::string& to) {
  if (!MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING))
    return winText("rename", from, GetLastError());
  return "";
}

bool removeFile(const std::string& path) { return DeleteFileW(wide(path).c_str()); }

std::string programDir() {
  // n equal to the buffer size means the name was cut short, and then "." is returned.
  std::wstring buf(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  if (n == 0 || n >= buf.size()) return ".";
  return parentOf(utf8(std::wstring_view(buf.data(), n)));
}
#endif

// Faults are appended, so an earlier fault for the same operation and suffix is matched first; the
// flag is raised under the lock after the push.
void injectFault(FileOp op, std::string suffix, int err, int times) {
  std::lock_guard<std::mutex> g(faultMu);
  faults.push_back(Fault{op, std::move(suffix), err, times});
  faultsArmed.store(true, std::memory_order_relaxed);
}

// Lowering the flag lets every later file operation skip the lock again.
void clearFaults() {
  std::lock_guard<std::mutex> g(faultMu);
  faults.clear();
  faultsArmed.store(false, std::memory_order_relaxed);
}

}  // namespace pundira
