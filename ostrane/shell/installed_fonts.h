// The font families installed on the computer, as fontconfig lists them, for
// the font menus of the page.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ostrane::shell {

// A listed font name as a family: the text before the last " (" (a format
// note), then each style suffix of the fixed table (" Bold Italic", " Bold",
// " Italic", " Light", …) removed once, in table order, when the name ends with
// it, then trimmed. Empty when nothing is left or the name begins with "@"
// (vertical-writing entries), which are not families to offer.
std::string font_family(std::string_view registered_name);

// The families in fontconfig's listing, one font per line with its family
// names separated by commas ("\," a comma inside a name): each name through
// `font_family`. Invalid UTF-8 becomes U+FFFD.
std::set<std::string> families_in_listing(std::string_view listing);

// Runs `fc-list` and answers the families in ascending byte order without
// duplicates; empty when fc-list cannot be run.
std::vector<std::string> installed_font_families();

}  // namespace ostrane::shell
