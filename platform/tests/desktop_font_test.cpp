// The desktop's interface font as the page is given it: the family
// fontconfig resolves GTK's font name to, checked against fc-match, and the
// style sheet that carries it.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "shell/desktop_font.h"

namespace platform::testing {
namespace {

using detail::desktop_font_style_sheet;
using detail::resolved_family;

// fc-match's own answer for a family name.
std::string fc_match_family(const std::string& family) {
  std::string command = "fc-match -f '%{family[0]}' '" + family + "'";
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return "";
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  return out;
}

TEST(DesktopFont, ResolvesGtkFontNamesAsFontconfigDoes) {
  struct Case {
    std::string gtk_name;
    std::optional<std::string> family_asked;  // what fc-match is asked; none: no family at all
  };
  const Case cases[] = {
      {"Sans 10", "Sans"},                                    // the default, a fontconfig alias
      {"DejaVu Serif Bold 12", "DejaVu Serif"},               // style words are not part of the family
      {"No Such Face, DejaVu Sans Mono 9", "DejaVu Sans Mono"},  // the first installed of a list
      {"No Such Face At All 11", "No Such Face At All"},      // fontconfig's stand-in, as system-ui would get
      {"12", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gtk_name);
    std::optional<std::string> got = resolved_family(c.gtk_name);
    if (!c.family_asked) {
      EXPECT_FALSE(got.has_value());
      continue;
    }
    ASSERT_TRUE(got.has_value());
    const std::string expected = fc_match_family(*c.family_asked);
    ASSERT_FALSE(expected.empty()) << "fc-match gave nothing";
    EXPECT_EQ(*got, expected);
    // Never the alias itself: WebKit takes only a family that matches as named.
    EXPECT_NE(*got, "Sans");
  }
}

TEST(DesktopFont, StyleSheetKeepsAnyFamilyNameInsideItsString) {
  EXPECT_EQ(desktop_font_style_sheet("DejaVu Sans"),
            ":root { --desktop-font: \"DejaVu Sans\", system-ui, sans-serif; }\n");
  // A quote, a backslash or a line break in a name cannot end the string or the rule.
  EXPECT_EQ(desktop_font_style_sheet("Odd \"Face\" \\ }\nX"),
            ":root { --desktop-font: \"Odd \\\"Face\\\" \\\\ }\\a X\", system-ui, sans-serif; }\n");
}

}  // namespace
}  // namespace platform::testing
