// Small file helpers. Errors come back as text (empty on success) and carry the
// system's own wording, so callers can pass them on to the user unchanged.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace pundira {

// Joins path parts with "/".
std::string joinPath(std::string_view a, std::string_view b);
// Reads a whole file; err receives the reason on failure (ENOENT gives notFound=true).
// With spare > 0, that many bytes of capacity are kept free after the content, so
// a parser that needs padding can use the buffer as it is.
bool readFile(const std::string& path, std::string& out, std::string* err = nullptr,
              bool* notFound = nullptr, size_t spare = 0);
// Writes data to path+".tmp" with permission 0600 and renames it over path, so the
// file is either the old or the new content. With durable set, the temporary file is
// synced before the rename and the folder after it, so a confirmed write survives a
// power cut. Returns "" or the error text; on failure the temporary file is removed.
std::string atomicWrite(const std::string& path, std::string_view data, bool durable,
                        const std::string& tmpPath = "");
// Creates a folder and its missing parents with permission 0700. Returns "" or error text.
std::string makeDirs(const std::string& path);
// Appends data to a file (created 0600). Returns "" or error text.
std::string appendFile(const std::string& path, std::string_view data);
struct DirEntry {
  std::string name;
  bool isDir = false;
  long long size = 0;
};
// Lists a folder (without . and ..); false when it cannot be read.
bool listDir(const std::string& path, std::vector<DirEntry>& out);
// The folder that holds the running program file.
std::string programDir();

}  // namespace pundira
