/*
 * Runs small CMaps through unicode_map_without with the mark "Secret" and compares the whole
 * result, so that dropped entries, new counts and the untouched surroundings are checked together.
 */
#include "velmo/doc/redact/unicode_map_leftovers.h"

#include <gtest/gtest.h>

namespace velmo::doc::redact {
namespace {

// "Secret" in UTF-16BE hexadecimal, and the same with a space inside.
constexpr const char* kSecret = "<005300650063007200650074>";
// Spells "Se cret ", with spaces after the second letter and at the end, so it matches only once
// white space is left out.
constexpr const char* kSpacedSecret = "<00530065002000630072006500740020>";

// Input and expected text both get this frame, so a change outside the sections fails the
// comparison. Its codespace range also shows that only the bfchar and bfrange keywords open a
// section.
std::string map_of(const std::string& sections) {
  return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n1 begincodespacerange <00> <FF> "
         "endcodespacerange\n" +
         sections + "\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
}

struct MapCase {
  const char* name;
  std::string sections;
  std::optional<std::string> after;  // none: left as it is
};

TEST(UnicodeMapLeftovers, EntriesSpellingAMarkedTextGoAndTheRestStays) {
  const std::vector<MapCase> cases{
      {"word glyph among letters",
       std::string("3 beginbfchar\n<41> <0041>\n<7F> ") + kSecret + "\n<42> <0042>\nendbfchar",
       "2 beginbfchar\n<41> <0041>\n<42> <0042>\nendbfchar"},
      {"spaced word", std::string("1 beginbfchar <7E> ") + kSpacedSecret + " endbfchar", "0 beginbfchar\nendbfchar"},
      {"single letters only", "2 beginbfchar\n<41> <0053>\n<42> <0065>\nendbfchar", std::nullopt},
      {"other words", "1 beginbfchar\n<7F> <004F006D006500670061>\nendbfchar", std::nullopt},
      {"range list keeps its places",
       std::string("1 beginbfrange\n<10> <12> [<0041> ") + kSecret + " <0042>]\nendbfrange",
       "1 beginbfrange\n<10> <12> [<0041> <FFFD> <0042>]\nendbfrange"},
      // Counting up in the last character: "Secres", "Secret", "Secreu".
      {"counting range reaching the word",
       "2 beginbfrange\n<20> <5E> <0020>\n<01> <03> <005300650063007200650073>\nendbfrange",
       "1 beginbfrange\n<20> <5E> <0020>\nendbfrange"},
      {"both kinds",
       std::string("1 beginbfchar <7F> ") + kSecret + " endbfchar\n1 beginbfrange <20> <5E> <0020> endbfrange",
       "0 beginbfchar\nendbfchar\n1 beginbfrange <20> <5E> <0020> endbfrange"},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cleaned = unicode_map_without(map_of(c.sections), {"Secret"});
    if (!c.after) {
      // `*cleaned` is evaluated only when the expectation fails, and then it holds a value.
      EXPECT_FALSE(cleaned) << *cleaned;
      continue;
    }
    ASSERT_TRUE(cleaned);
    EXPECT_EQ(*cleaned, map_of(*c.after));
  }
}

// With no marks nothing can match, so even an entry that spells the word stays.
TEST(UnicodeMapLeftovers, NoMarkedTextChangesNothing) {
  EXPECT_FALSE(unicode_map_without(map_of(std::string("1 beginbfchar <7F> ") + kSecret + " endbfchar"), {}));
}

}  // namespace
}  // namespace velmo::doc::redact
