// Small file helpers. Errors come back as text (empty on success) and carry the
// system's own wording, so callers can pass them on to the user unchanged.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"

namespace pundira {

// Joins path parts with the system's separator ("/"; "\\" on Windows, which also
// takes "/").
std::string joinPath(std::string_view a, std::string_view b);
// Reads a whole file; err receives the reason on failure (ENOENT gives notFound=true).
// With spare > 0, that many bytes of capacity are kept free after the content, so
// a parser that needs padding can use the buffer as it is.
bool readFile(const std::string& path, std::string& out, std::string* err = nullptr,
              bool* notFound = nullptr, size_t spare = 0);
// Writes data to path+".tmp" with permission 0600 and renames it over path, so the
// file is either the old or the new content. With durable set, the temporary file is
// synced before the rename and the folder after it, so a confirmed write survives a
// power cut. This is the one way the program replaces a file.
// Returns "" once the rename has happened: the new content is then in place, and a
// failure to sync the folder afterwards is only reported on the console (standard
// error), since answering "not saved" would be untrue. Before the rename it returns
// the error text, removes the temporary file and leaves path as it was; renameFailed,
// when given, tells whether it was the rename that failed (the content was written).
std::string atomicWrite(const std::string& path, std::string_view data, bool durable,
                        const std::string& tmpPath = "", bool* renameFailed = nullptr);
// Creates a folder and its missing parents with permission 0700. Returns "" or error text.
std::string makeDirs(const std::string& path);
// Appends data to a file (created 0600). With `at` >= 0 the file is first cut to that
// length, the end of what the caller knows to be whole (so a piece left by an append
// that failed half way goes before the data is written again); with durable set the
// file is synced (FileOp::sync) before the call returns. Returns "" or error text.
std::string appendFile(const std::string& path, std::string_view data, bool durable = false,
                       long long at = -1);
struct DirEntry {
  std::string name;
  bool isDir = false;
  long long size = 0;
};
// Lists a folder (without . and ..); false when it cannot be read.
bool listDir(const std::string& path, std::vector<DirEntry>& out);
// The folder that holds the running program file.
std::string programDir();
struct FileInfo {
  bool exists = false;
  bool notFound = false;  // the system says there is nothing at the path
  bool isDir = false;
  long long size = 0;
  TimePoint modified{};
};
FileInfo fileInfo(const std::string& path);
// Renames from to `to`, replacing a file there. Returns "" or error text.
std::string renameFile(const std::string& from, const std::string& to);
// Removes a file; false when it could not.
bool removeFile(const std::string& path);

// ---- Fault injection, for tests only ----
// A test arms a fault to see what the program does when a disk fills up or a sync
// fails, without touching the machine (the habit of leveldb's fault-injecting Env).
// Every write, file sync, rename, folder sync and read of this module asks the seam
// first; production code never arms it, and while nothing is armed the check costs
// one relaxed atomic load. The armed faults are shared by all threads.
enum class FileOp {
  write,    // write(2) of atomicWrite and appendFile
  sync,     // fsync(2) of atomicWrite's temporary file, and of a durable appendFile
  rename,   // rename(2) of atomicWrite
  syncDir,  // fsync(2) of the folder after atomicWrite's rename; path is the folder
  read,     // read(2) of readFile
};
// Makes the next `times` operations of that kind on a path that ends with `suffix`
// fail with errno `err`; times < 0 makes every one fail until cleared. The path of
// atomicWrite's write and sync is its temporary file ("data.json.tmp"), of its rename
// the file replaced ("data.json").
void injectFault(FileOp op, std::string suffix, int err = 5 /* EIO */, int times = 1);
// Disarms every fault.
void clearFaults();

}  // namespace pundira
