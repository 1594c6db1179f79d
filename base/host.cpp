#include "base/host.h"

#include <unistd.h>

#include <cstdlib>

namespace pundira {

std::string namaPC() {
  if (const char* e = std::getenv("PUNDIRA_PC"); e && *e) return e;
  char buf[256] = {0};
  if (gethostname(buf, sizeof buf - 1) == 0 && buf[0]) return buf;
  return "komputer";
}

}  // namespace pundira
