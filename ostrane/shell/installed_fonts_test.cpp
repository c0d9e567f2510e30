#include "ostrane/shell/installed_fonts.h"

#include <gtest/gtest.h>

namespace {

using ostrane::shell::families_in_listing;
using ostrane::shell::font_family;

TEST(InstalledFonts, FamilyOfAListedName) {
  struct Case {
    const char* listed;
    const char* family;
  };
  const Case cases[] = {
      {"Arial (TrueType)", "Arial"},
      {"Arial Bold Italic (TrueType)", "Arial"},
      {"Example UI Semibold Italic (TrueType)", "Example UI"},
      {"Example UI Light Italic (TrueType)", "Example UI"},
      {"Example Narrow Bold (TrueType)", "Example"},
      {"Example Black (TrueType)", "Example"},
      {"Example Gothic Medium Italic (TrueType)", "Example Gothic"},
      {"Example & Example Math (TrueType)", "Example & Example Math"},
      // Each suffix is tried once, in table order: a style word that only
      // becomes the ending later stays.
      {"Example Bold Oblique", "Example Bold"},
      {"Example Semibold Condensed", "Example Semibold"},
      // Only a suffix with its leading space is a style.
      {"Bold (TrueType)", "Bold"},
      {"Example (Old) (TrueType)", "Example (Old)"},
      {"DejaVu Sans Light", "DejaVu Sans"},
      {"  Liberation Serif  ", "Liberation Serif"},
      {"@MS Gothic", ""},
      {"   ", ""},
      {" Bold", "Bold"},  // trimmed first, like the registered name
  };
  for (const Case& c : cases) EXPECT_EQ(font_family(c.listed), c.family) << c.listed;
}

TEST(InstalledFonts, ListingGivesSortedFamiliesOnce) {
  const std::string listing =
      "DejaVu Sans,DejaVu Sans Condensed\n"
      "DejaVu Sans,DejaVu Sans Light\r\n"
      "arial\n"
      "Arial\n"
      "Comma\\, Inc\n"
      "\n"
      "@Vertical\n"
      "Bad \xff Name\n";
  std::set<std::string> families = families_in_listing(listing);
  // Byte order: every capital sorts before every small letter.
  EXPECT_EQ(std::vector<std::string>(families.begin(), families.end()),
            (std::vector<std::string>{"Arial", "Bad \xEF\xBF\xBD Name", "Comma, Inc", "DejaVu Sans", "arial"}));
}

TEST(InstalledFonts, TheSystemListsItsFamiliesOnce) {
  std::vector<std::string> families = ostrane::shell::installed_font_families();
  ASSERT_FALSE(families.empty());
  EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
  EXPECT_EQ(std::adjacent_find(families.begin(), families.end()), families.end());
  // The install step puts the metric-compatible faces there.
  EXPECT_NE(std::find(families.begin(), families.end(), "Liberation Sans"), families.end());
}

}  // namespace
