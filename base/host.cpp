#include "base/host.h"

#include <cstdlib>

#ifdef _WIN32
#include "base/win.h"
#else
#include <unistd.h>
#endif

namespace pundira {

std::string namaPC() {
  if (const char* e = std::getenv("PUNDIRA_PC"); e && *e) return e;
#ifdef _WIN32
  wchar_t buf[256];
  DWORD n = sizeof buf / sizeof buf[0];
  if (GetComputerNameExW(ComputerNameDnsHostname, buf, &n) && n > 0)
    return utf8(std::wstring_view(buf, n));
#else
  char buf[256] = {0};
  if (gethostname(buf, sizeof buf - 1) == 0 && buf[0]) return buf;
#endif
  return "komputer";
}

}  // namespace pundira
