/*
 * Maps school years to archive file names and reads the data folder's archives and monthly audit
 * logs; tulisArsip writes one archive. A name is made by turning '/' into '-', and daftarArsip
 * turns it back from the file name, preferring the ta stored inside the file. Unreadable audit
 * lines are skipped silently, while bacaArsip and tulisArsip return an error text.
 */
#include "store/arsip.h"

#include <algorithm>

#include "base/clock.h"
#include "base/files.h"
#include "base/text.h"

namespace pundira {

namespace {

std::string replaceAll(std::string s, char from, char to) {
  std::replace(s.begin(), s.end(), from, to);
  return s;
}

// YYYY-MM by its shape only: the text ends up in a file name, and any other shape
// simply names no file.
bool monthShape(std::string_view s) {
  // "2025-07" passes; "2025-7" fails on its length and "2025/07" on the separator.
  if (s.size() != 7 || s[4] != '-') return false;
  for (size_t i = 0; i < 7; i++)
    if (i != 4 && (s[i] < '0' || s[i] > '9')) return false;
  return true;
}

}  // namespace

std::string namaBerkasArsip(std::string_view ta) {
  if (!isTahunAjaran(ta)) return "";
  // "2025/2026" gives "kuitansi-2025-2026.json".
  return "kuitansi-" + replaceAll(std::string(ta), '/', '-') + ".json";
}

std::string tulisArsip(const std::string& dataDir, const BerkasArsip& a) {
  std::string nama = namaBerkasArsip(a.ta);
  if (nama.empty()) return "tahun ajaran \"" + a.ta + "\" tidak bisa menjadi nama arsip";
  std::string dir = joinPath(dataDir, "arsip");
  if (std::string e = makeDirs(dir); !e.empty()) return "gagal membuat folder arsip: " + e;
  bool diRename = false;
  // diRename tells whether the failure came at the rename step, which picks the message.
  std::string e = atomicWrite(joinPath(dir, nama), encodeJson(a, true), true, "", &diRename);
  if (e.empty()) return "";
  return (diRename ? "gagal menyimpan arsip: " : "gagal menulis arsip: ") + e;
}

List<Audit> bacaAudit(const std::string& dataDir, std::string_view bulan, int64_t limit) {
  List<Audit> out;
  // Not nil, so even a missing file answers an empty list.
  out.nil = false;
  if (!monthShape(bulan)) return out;
  std::string text;
  if (!readFile(joinPath(joinPath(dataDir, "audit"), std::string(bulan) + ".log"), text))
    return out;
  simdjson::dom::parser p;
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    // A last line with no newline is still read: find gives npos and substr takes the rest.
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    if (trim(line).empty()) continue;
    Audit a;
    if (decodeJson(p, line, a).empty()) out.push_back(std::move(a));
  }
  // The log is appended in time order, so reversing puts the newest first, and the cut keeps the
  // newest.
  std::reverse(out.begin(), out.end());
  if (limit > 0 && static_cast<size_t>(limit) < out.size()) out.resize(static_cast<size_t>(limit));
  return out;
}

List<ArsipTahun> daftarArsip(const std::string& dataDir) {
  List<ArsipTahun> rows;
  rows.nil = false;
  std::string dir = joinPath(dataDir, "arsip");
  std::vector<DirEntry> entries;
  if (!listDir(dir, entries)) return rows;
  simdjson::dom::parser p;
  for (const auto& e : entries) {
    if (e.isDir || !startsWith(e.name, "kuitansi-") || !endsWith(e.name, ".json") ||
        e.name.find("-sebelum-") != std::string::npos)
      continue;
    ArsipTahun r;
    r.berkas = e.name;
    // 9 is the length of "kuitansi-" and 5 of ".json": "kuitansi-2025-2026.json" gives
    // "2025-2026", then "2025/2026".
    std::string mid = e.name.substr(9, e.name.size() - 9 - 5);
    r.ta = replaceAll(mid, '-', '/');
    r.ukuran = e.size;
    std::string text;
    Arsip a;
    // A file that cannot be read or decoded is still listed, with the year from its name and zero
    // counts.
    if (readFile(joinPath(dir, e.name), text) && decodeJson(p, text, a).empty()) {
      if (!a.ta.empty()) r.ta = a.ta;
      r.kuitansi = static_cast<int64_t>(a.payments.size());
      r.kas = static_cast<int64_t>(a.kas.size());
      r.kasAkhir = a.kasAkhir;
    }
    rows.push_back(std::move(r));
  }
  // Descending text order; for YYYY/YYYY that puts the latest year first.
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.ta > b.ta; });
  return rows;
}

std::string bacaArsip(const std::string& dataDir, std::string_view ta, Arsip& out) {
  if (ta.empty()) return "tahun ajaran belum dipilih";
  std::string key = replaceAll(std::string(ta), '/', '-');
  // Only digits and '-' may remain, so no separator, dot or colon reaches the path, though the
  // full year shape is not checked here.
  if (key.find_first_not_of("0123456789-") != std::string::npos)
    return "tahun ajaran tidak dikenal";
  std::string text, err;
  if (!readFile(joinPath(joinPath(dataDir, "arsip"), "kuitansi-" + key + ".json"), text, &err))
    return err;
  Arsip a;
  if (std::string e = decodeJson(text, a); !e.empty()) return e;
  if (a.ta.empty()) a.ta = std::string(ta);
  a.settings.logo.clear();
  a.settings.foto.clear();
  // An archive without receipts or entries answers empty lists, not null.
  a.classes.nil = a.fees.nil = a.payments.nil = a.kas.nil = a.setoran.nil = false;
  out = std::move(a);
  return "";
}

}  // namespace pundira
