#include "base/host.h"

#include <cstdlib>

#ifdef _WIN32
#include "base/win.h"
#else
#include <unistd.h>
#endif

namespace pundira {

std::string namaPC() {
#ifdef _WIN32
  // The environment in UTF-16: a name outside ASCII arrives whole.
  if (const wchar_t* e = _wgetenv(L"PUNDIRA_PC"); e && *e) return utf8(e);
  wchar_t buf[256];
  DWORD n = sizeof buf / sizeof buf[0];
  if (GetComputerNameExW(ComputerNameDnsHostname, buf, &n) && n > 0)
    return utf8(std::wstring_view(buf, n));
#else
  if (const char* e = std::getenv("PUNDIRA_PC"); e && *e) return e;
  char buf[256] = {0};
  if (gethostname(buf, sizeof buf - 1) == 0 && buf[0]) return buf;
#endif
  return "komputer";
}

}  // namespace pundira
