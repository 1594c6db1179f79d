// The state snapshot called in-process: amounts from a data file whose sums do not
// fit in 64 bits are shown at the limit, never wrapped.
#include <gtest/gtest.h>

#include <climits>

#include "fees/fees.h"
#include "support/handlerkit.h"

using namespace pundira;
using pundira::testkit::HandlerKit;

namespace {

TEST(StateSnapshot, SavingsBalancesStopAtTheLimit) {
  HandlerKit k;
  auto tab = [&](int64_t student, const char* jenis, int64_t jumlah) {
    Tab t;
    t.id = k.s().id();
    t.tgl = "2025-08-01";
    t.studentId = student;
    t.jenis = jenis;
    t.jumlah = jumlah;
    k.s().tabungan.push_back(t);
  };
  tab(7, "setor", INT64_MAX);
  tab(7, "setor", 5);
  tab(8, "tarik", INT64_MAX);
  tab(8, "tarik", 5);
  tab(9, "setor", 10);
  tab(9, "tarik", 4);
  k.simpan();
  auto a = k.call("/api/state", "");
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_NE(a.text.find(R"("tabSaldo":{"7":9223372036854775807,"8":-9223372036854775808,"9":6})"),
            std::string::npos)
      << a.text.substr(0, 2000);
}

}  // namespace
