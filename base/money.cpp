#include "base/money.h"

namespace pundira {

std::string rupiah(int64_t n) {
  // The magnitude as unsigned, so that the most negative amount has one too.
  uint64_t a = n < 0 ? uint64_t(0) - uint64_t(n) : uint64_t(n);
  std::string d = std::to_string(a);
  std::string out = n < 0 ? "Rp-" : "Rp";
  out.reserve(out.size() + d.size() + d.size() / 3);
  for (size_t i = 0; i < d.size(); i++) {
    if (i > 0 && (d.size() - i) % 3 == 0) out.push_back('.');
    out.push_back(d[i]);
  }
  return out;
}

std::string ubahRupiah(std::string_view apa, int64_t lama, int64_t baru) {
  return std::string(apa) + " " + rupiah(lama) + " \u2192 " + rupiah(baru);
}

}  // namespace pundira
