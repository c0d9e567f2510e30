/*
 * Pins the exact text of formatted floats and doubles, non-finite values included.
 */
#include "velmo/base/json/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmo::json {

TEST(NumberFormat, FloatsUseTheirShortestRoundTripForm) {
  struct Case { float value; const char* text; };
  // 0.1f widened to double would print as 0.10000000149011612, so the first row guards the use of
  // float's own type.
  for (auto [value, text] : {Case{0.1f, "0.1"}, Case{612.0f, "612"}, Case{-2.5f, "-2.5"},
                             Case{1e-7f, "1e-07"}, Case{16777216.0f, "16777216"}}) {
    EXPECT_EQ(format_float(value), text) << text;
  }
}

TEST(NumberFormat, NonFiniteIsNull) {
  EXPECT_EQ(format_float(std::numeric_limits<float>::infinity()), "null");
  EXPECT_EQ(format_double(std::nan("")), "null");
  EXPECT_EQ(format_double(0.1), "0.1");
}

}  // namespace velmo::json
