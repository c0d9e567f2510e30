#include "velmo/text/uppercase.h"

#include <gtest/gtest.h>

namespace velmo::text {
namespace {

TEST(UnicodeUppercase, TheUppercaseProperty) {
  const std::pair<char32_t, bool> cases[] = {
      {U'A', true},       {U'a', false},      {U'1', false},       {U'\u00C9', true},   // É
      {U'\u00DF', false},  // ß
      {U'\u0130', true},   // İ
      {U'\u01C5', false},  // Dž, title case
      {U'\u03A3', true},   {U'\u03C3', false},  // Σ σ
      {U'\u2160', true},   // Roman numeral one
      {U'\u24B6', true},   // circled A
      {U'\U0001D400', true},  // mathematical bold A
      {U'\U00010400', true},  // Deseret
      {U'\U0001E900', true},  // Adlam
      {U'\U0001F130', true},  // squared A
      {U'\U0001F18A', false},
      {U'\u0136', true},   {U'\u0137', false},  {U'\u0178', true},  {U'\u0179', true},  // runs of step 2 meet
      {U'\U0010FFFF', false}, {U'\0', false},
  };
  for (const auto& [c, upper] : cases) EXPECT_EQ(is_unicode_uppercase(c), upper) << std::hex << static_cast<unsigned>(c);
}

}  // namespace
}  // namespace velmo::text
