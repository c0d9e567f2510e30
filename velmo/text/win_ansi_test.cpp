#include "velmo/text/win_ansi.h"

#include <gtest/gtest.h>

namespace velmo::text {
namespace {

TEST(WinAnsiText, Latin1AndTheTypographicExtrasFit) {
  EXPECT_TRUE(fits_win_ansi(""));
  EXPECT_TRUE(fits_win_ansi("Sheet A-101, rev. C"));
  EXPECT_TRUE(fits_win_ansi("\u00e9\u00df\u00ff"));                        // Latin-1
  EXPECT_TRUE(fits_win_ansi("\u20ac \u2013 \u2014 \u201c\u201d \u0160 \u0178"));  // 0x80 to 0x9F
  EXPECT_FALSE(fits_win_ansi("\u0100"));  // Latin Extended-A outside the extras
  EXPECT_FALSE(fits_win_ansi("\u2192"));
  EXPECT_FALSE(fits_win_ansi("\u4e2d"));
  EXPECT_FALSE(fits_win_ansi("\xC3"));  // malformed
}

}  // namespace
}  // namespace velmo::text
