#include <cstdlib>
#include <cstring>
#include <string>

#include "server/app.h"

#ifdef _WIN32
#include <vector>

#include "base/win.h"

// The command line in UTF-16, so a data folder named outside ASCII arrives whole.
int wmain(int argc, wchar_t** wargv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; i++) args.push_back(pundira::utf8(wargv[i]));
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return pundira::runApp(argc, argv.data());
}
#else
#include <unistd.h>

namespace {

// Loading a school's data touches tens of megabytes of fresh memory, and on the
// virtual machines schools' PCs often are, each 4 KB page fault is costly: asking
// glibc's allocator for transparent huge pages took start-up on a large school from
// about 450 ms to about 90 ms. The allocator reads its tunables only when a program
// starts, so the program starts itself once more with the tunable set.
void withHugePages(char** argv) {
  constexpr const char* kTunable = "glibc.malloc.hugetlb=1";
  const char* cur = std::getenv("GLIBC_TUNABLES");
  if (cur && std::strstr(cur, "glibc.malloc.hugetlb")) return;  // already set (or chosen otherwise)
  std::string v = cur && *cur ? std::string(cur) + ":" + kTunable : kTunable;
  if (setenv("GLIBC_TUNABLES", v.c_str(), 1) != 0) return;
  execv("/proc/self/exe", argv);
  // Could not start again: go on as we are.
}

}  // namespace

int main(int argc, char** argv) {
  withHugePages(argv);
  return pundira::runApp(argc, argv);
}
#endif
