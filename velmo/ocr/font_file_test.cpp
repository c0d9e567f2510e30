/*
 * Checks the family mapping alone, then the fontconfig lookup that relies on it, which passes only
 * where the Liberation fonts are installed under these file names.
 */
#include "velmo/ocr/font_file.h"

#include <gtest/gtest.h>

namespace velmo::ocr {
namespace {

TEST(FontFile, WindowsFamiliesAreAskedForByTheirStandInsHere) {
  const struct {
    const char* family;
    const char* stand_in;
  } cases[] = {
      {"Arial", "Liberation Sans"},    {"Times New Roman", "Liberation Serif"}, {"Courier New", "Liberation Mono"},
      {"Calibri", "Carlito"},          {"Cambria", "Caladea"},                  {"Georgia", "Georgia"},
      {"arial", "arial"},              {"Liberation Sans", "Liberation Sans"},  {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(stand_in_family(c.family), c.stand_in) << c.family;
}

TEST(FontFile, ArialIsLiberationSansEvenWithOtherLookAlikesInstalled) {
  const auto file = font_file_for("Arial");
  // Ends the test when there is no match, as dereferencing an empty optional is undefined.
  ASSERT_TRUE(file);
  EXPECT_EQ(file->filename(), "LiberationSans-Regular.ttf");
  const auto serif = font_file_for("Times New Roman");
  ASSERT_TRUE(serif);
  EXPECT_EQ(serif->filename(), "LiberationSerif-Regular.ttf");
}

}  // namespace
}  // namespace velmo::ocr
