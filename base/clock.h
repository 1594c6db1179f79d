// Time comes in through this one seam so that tests can fix "now". Production code
// never sets it; the real binary is tested under faketime instead.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace pundira {

using TimePoint = std::chrono::system_clock::time_point;

TimePoint now();
// Fixes the clock for in-process tests; a default-constructed TimePoint releases it.
void setTestNow(TimePoint t);

// Local-time texts used across the system, all of the given moment.
std::string tanggal(TimePoint t);   // 2025-07-14
std::string bulanIni(TimePoint t);  // 2025-07
std::string waktuStempel(TimePoint t);  // 2025-07-14 08:05:09
std::string rfc3339(TimePoint t);   // 2025-07-14T08:05:09+07:00
std::string formatLocal(TimePoint t, const char* strftimeFormat);

// Validates texts of the forms YYYY-MM-DD (a real calendar day) and YYYY-MM.
bool isTanggal(const std::string& s);
bool isBulan(const std::string& s);
// A school year: YYYY/YYYY ("2025/2026"). The text also names the year's archive
// file, so nothing else may pass.
bool isTahunAjaran(std::string_view s);

// The date `hari` days after (or, when negative, before) a YYYY-MM-DD date, by the
// calendar alone (no clock, no time zone); "" when tgl is not such a date.
std::string geserTanggal(const std::string& tgl, int64_t hari);

}  // namespace pundira
