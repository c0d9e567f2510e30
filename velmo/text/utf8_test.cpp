#include "velmo/text/utf8.h"

#include <gtest/gtest.h>

namespace velmo::text {
namespace {

TEST(Utf8Text, ValidityFollowsTheStandardForm) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("plain ASCII"));
  EXPECT_TRUE(is_valid_utf8("Zeichnung \xC3\xA4 \xE2\x82\xAC \xF0\x9F\x93\x90"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong "/"
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // a surrogate
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(is_valid_utf8("\xE2\x82"));          // cut short
  EXPECT_FALSE(is_valid_utf8("\x80"));              // a lone continuation byte
}

TEST(Utf8Text, TrimRemovesUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_unicode_white_space(" \t\u2003a b\u00a0\r\n"), "a b");
  EXPECT_EQ(trim_unicode_white_space("\u200bx"), "\u200bx");  // zero-width space is not white space
  EXPECT_EQ(trim_unicode_white_space("  \xFF "), "\xFF");
  EXPECT_EQ(trim_unicode_white_space(" \u3000 "), "");
}

}  // namespace
}  // namespace velmo::text
