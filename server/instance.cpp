// Not built yet: no lock is written and no other copy is ever found.
#include "server/instance.h"

namespace pundira {

InstanceCheck instanceLainHidup(const std::string&) { return {}; }
void tulisKunciInstance(const std::string&, int) {}
void jagaKunciInstance(const std::string&, int) {}
std::string muatInstalasi(const std::string&) { return ""; }
void warisiKodeInstalasi(const std::string&) {}

}  // namespace pundira
