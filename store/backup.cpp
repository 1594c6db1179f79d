/*
 * Keeps timestamped copies of data.json in backups/, at most the newest 60, and the audit trail:
 * the store's own list is capped at 300 entries, and each entry's line is queued until
 * writeAuditLines appends it to its month's log.
 */
#include <algorithm>
#include <cstdio>

#include "base/clock.h"
#include "base/files.h"
#include "store/store.h"

namespace pundira {

namespace {
constexpr size_t kKeepCopies = 60;
constexpr size_t kAuditKept = 300;
}  // namespace

void Db::backup(std::string_view reason) {
  std::string bytes;
  if (!readFile(path("data.json"), bytes)) return;
  writeBackup(reason, bytes);
}

void Db::writeBackup(std::string_view reason, std::string_view bytes) {
  std::string dir = path("backups");
  if (!makeDirs(dir).empty()) return;
  // "data-20250101-083000-<reason>.json": the timestamp right after "data-" makes name order time
  // order.
  std::string name =
      "data-" + formatLocal(now(), "%Y%m%d-%H%M%S") + "-" + std::string(reason) + ".json";
  atomicWrite(joinPath(dir, name), bytes, false);
  std::vector<DirEntry> entries;
  if (!listDir(dir, entries)) return;
  std::vector<std::string> names;
  for (auto& e : entries)
    if (!e.isDir && e.name.rfind("data-", 0) == 0 && e.name.size() > 10 &&
        e.name.compare(e.name.size() - 5, 5, ".json") == 0)
      names.push_back(e.name);
  std::sort(names.begin(), names.end());
  // Sorted oldest first, so with 62 copies i = 0 and 1 are removed.
  for (size_t i = 0; i + kKeepCopies < names.size(); i++) removeFile(joinPath(dir, names[i]));
}

void Db::audit(const User& by, std::string aksi) {
  TimePoint t = now();
  Audit a{waktuStempel(t), by.nama, std::move(aksi)};
  s.audit.push_back(a);
  s.audit.nil = false;
  auditBaru_++;
  // Drops the oldest entries from the front.
  if (s.audit.size() > kAuditKept)
    s.audit.erase(s.audit.begin(), s.audit.begin() + (s.audit.size() - kAuditKept));
  if (dir_.empty()) return;
  // Only queued when the store has a folder.
  pendingAudit_.push_back({bulanIni(t) + ".log", encodeJson(a) + "\n"});
}

void Db::writeAuditLines() {
  if (pendingAudit_.empty()) return;
  std::string dir = path("audit");
  // Failures are silent: the change itself is saved, and the store keeps its entries.
  if (makeDirs(dir).empty())
    for (const AuditLine& l : pendingAudit_) appendFile(joinPath(dir, l.file), l.line);
  // Cleared even when the folder could not be made, so lines never pile up.
  pendingAudit_.clear();
}

}  // namespace pundira
