/*
 * Supplies the program's clock and its local date text. now returns the instant setTestNow stored,
 * kept in an atomic so any thread sees it, while that value is non-zero, and the system clock
 * otherwise. Formatting goes through localTm, which uses the platform's thread-safe local
 * conversion. The validators check month, date and school-year text by shape and range.
 * geserTanggal moves a date by whole days by way of day counts since 1970.
 */
#include "base/clock.h"

#include <atomic>
#include <cstdio>
#include <ctime>

namespace pundira {

namespace {
// Zero means no fixed time, so fixing the clock at exactly the epoch falls back to the real clock.
std::atomic<int64_t> fixedNs{0};

std::tm localTm(TimePoint t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &tt);
#else
  localtime_r(&tt, &tm);
#endif
  return tm;
}

// The caller must keep from + n within s; every caller checks the size first.
bool digits(const std::string& s, size_t from, size_t n) {
  for (size_t i = from; i < from + n; i++)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}
}  // namespace

TimePoint now() {
  int64_t f = fixedNs.load();
  if (f != 0)
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::nanoseconds(f)));
  return std::chrono::system_clock::now();
}

void setTestNow(TimePoint t) {
  fixedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

std::string formatLocal(TimePoint t, const char* fmt) {
  std::tm tm = localTm(t);
  char buf[64];
  // strftime gives 0 when the text does not fit in 64 bytes, which yields an empty string.
  size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
  return std::string(buf, n);
}

std::string tanggal(TimePoint t) { return formatLocal(t, "%Y-%m-%d"); }
std::string bulanIni(TimePoint t) { return formatLocal(t, "%Y-%m"); }
std::string waktuStempel(TimePoint t) { return formatLocal(t, "%Y-%m-%d %H:%M:%S"); }

std::string rfc3339(TimePoint t) {
  std::tm tm = localTm(t);
  char buf[40];
  size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string s(buf, n);
#ifdef _WIN32
  // No tm_gmtoff: the local clock read as if it were UTC, less the true instant.
  std::tm copy = tm;
  // At UTC+7, a local 14:00 read as UTC lies 7 hours after the true instant (07:00 UTC), so off =
  // 25200.
  long off = static_cast<long>(_mkgmtime(&copy) - std::chrono::system_clock::to_time_t(t));
#else
  long off = tm.tm_gmtoff;
#endif
  if (off == 0) return s + "Z";
  char z[32];
  long a = off < 0 ? -off : off;
  // 25200 gives "+07:00"; -19800 gives a = 19800 and "-05:30".
  std::snprintf(z, sizeof z, "%c%02ld:%02ld", off < 0 ? '-' : '+', a / 3600, (a / 60) % 60);
  return s + z;
}

bool isBulan(const std::string& s) {
  // "2024-13" fails the range check and "2024-1x" fails the digit check.
  if (s.size() != 7 || s[4] != '-' || !digits(s, 0, 4) || !digits(s, 5, 2)) return false;
  int m = std::stoi(s.substr(5, 2));
  return m >= 1 && m <= 12;
}

bool isTahunAjaran(std::string_view s) {
  // Checks shape only: nine characters, a slash at index 4 and digits elsewhere, as in
  // "2024/2025".
  if (s.size() != 9 || s[4] != '/') return false;
  for (size_t i = 0; i < 9; i++)
    if (i != 4 && (s[i] < '0' || s[i] > '9')) return false;
  return true;
}

bool isTanggal(const std::string& s) {
  if (s.size() != 10 || s[7] != '-' || !isBulan(s.substr(0, 7)) || !digits(s, 8, 2)) return false;
  int y = std::stoi(s.substr(0, 4)), m = std::stoi(s.substr(5, 2)), d = std::stoi(s.substr(8, 2));
  static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // February gains a day in leap years: 2024 and 2000 get 29, 1900 gets 28.
  int max = len[m - 1] + (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0));
  return d >= 1 && d <= max;
}

namespace {
// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's
// civil-calendar algorithms).
int64_t hariKe(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March so the leap day falls at a year's end; 1970-01-01 becomes y 1969,
  // era 4, doe 135080, and returns 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
void tanggalDari(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = yoe + era * 400 + (m <= 2);
}
}  // namespace

// For example, "2024-02-28" moved by 1 gives "2024-02-29", and by -59 gives "2023-12-31"; invalid
// input gives "".
std::string geserTanggal(const std::string& tgl, int64_t hari) {
  if (!isTanggal(tgl)) return "";
  // Far beyond any date a person types; keeps the arithmetic and the year's four digits.
  if (hari > 3000000 || hari < -3000000) return "";
  int64_t y, m, d;
  tanggalDari(hariKe(std::stoi(tgl.substr(0, 4)), std::stoi(tgl.substr(5, 2)),
                     std::stoi(tgl.substr(8, 2))) +
                  hari,
              y, m, d);
  // A result outside years 0 to 9999 would not fit four digits, so it gives "".
  if (y < 0 || y > 9999) return "";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", int(y), int(m), int(d));
  return buf;
}

}  // namespace pundira
