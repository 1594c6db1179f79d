// Writes a generated school's data folder: gen large|small DIR
#include <cstdio>
#include <string>

#include "base/files.h"
#include "bench/lib/schoolgen.h"
#include "store/store.h"

int main(int argc, char** argv) {
  using namespace pundira;
  // Exit code 2 for wrong usage, 1 for a failure to create or write.
  if (argc != 3) {
    std::fprintf(stderr, "usage: gen large|small DIR\n");
    return 2;
  }
  std::string which = argv[1];
  // Any first argument other than "small" gives the large size.
  auto size = which == "small" ? bench::kSmall : bench::kLarge;
  Store s = bench::makeSchool(size, now());
  if (std::string e = makeDirs(argv[2]); !e.empty()) {
    std::fprintf(stderr, "%s\n", e.c_str());
    return 1;
  }
  std::string bytes = encodeStore(s);
  if (std::string e = atomicWrite(joinPath(argv[2], "data.json"), bytes, false); !e.empty()) {
    std::fprintf(stderr, "%s\n", e.c_str());
    return 1;
  }
  // MB here is 10^6 bytes.
  std::printf("%s: %zu students, %zu receipts, %.1f MB\n", which.c_str(), s.students.size(),
              s.payments.size(), bytes.size() / 1e6);
  return 0;
}
