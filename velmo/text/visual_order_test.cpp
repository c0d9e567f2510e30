/*
 * Checks shaping, drawing order, caret stops and paragraph direction on short Arabic, Latin and
 * mixed lines. The caret cases feed the result of visual_line straight into caret_stops, so they
 * depend on the glyph map being right as well.
 */
#include "velmo/text/visual_order.h"

#include <gtest/gtest.h>

namespace velmo::text {
namespace {

// Writes the code points as decimal numbers with spaces between, so that a failed comparison can
// be read: U"12" becomes "49 50".
std::string hex(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) out += (out.empty() ? "" : " ") + std::to_string(static_cast<unsigned>(c));
  return out;
}

// The joining forms and the drawing order, against the Unicode tables'
// forms worked out by hand.
TEST(VisualOrder, ArabicTakesItsJoiningFormsInDrawingOrder) {
  // glyph_of is indexed in reading order. In the digits case the kaf is drawn last (3), the space
  // before it (2), and the digits 1 and 2 come first (0 and 1).
  struct Case {
    const char* name;
    std::u32string line, glyphs;
    std::vector<std::size_t> glyph_of;
  } cases[] = {
      {"kitab: initial, medial, final, then an isolated beh", U"\u0643\u062A\u0627\u0628", U"\uFE8F\uFE8E\uFE98\uFEDB",
       {3, 2, 1, 0}},
      {"two words, the first read at the right", U"\u0643\u062A\u0627\u0628 \u062C\u062F\u064A\u062F",
       U"\uFEAA\uFEF3\uFEAA\uFE9F \uFE8F\uFE8E\uFE98\uFEDB", {8, 7, 6, 5, 4, 3, 2, 1, 0}},
      {"lam and alef become one ligature", U"\u0644\u0627", U"\uFEFB", {0, 0}},
      {"digits inside keep their own order", U"\u0643 12", U"12 \uFED9", {3, 2, 0, 1}},
      {"a Latin line stays as it is", U"ROOM 12", U"ROOM 12", {0, 1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    const VisualLine v = visual_line(c.line);
    EXPECT_EQ(hex(v.glyphs), hex(c.glyphs)) << c.name;
    EXPECT_EQ(v.glyph_of, c.glyph_of) << c.name;
  }
}

TEST(VisualOrder, CaretsStandBeforeEachCharacterInReadingOrder) {
  // Glyph edges 0, 10, 20, 30, 40 for four glyphs.
  const std::vector<float> edges = {0, 10, 20, 30, 40};
  // In the Arabic case the first letter is drawn in glyph 3, whose right edge is 40. The last stop
  // is the left edge of glyph 0, which is 0.
  struct Case {
    const char* name;
    std::u32string line;
    std::vector<float> stops;
  } cases[] = {
      {"right to left: from the right end to the left", U"\u0643\u062A\u0627\u0628", {40, 30, 20, 10, 0}},
      {"left to right", U"ROOM", {0, 10, 20, 30, 40}},
  };
  for (const Case& c : cases) EXPECT_EQ(caret_stops(visual_line(c.line), edges), c.stops) << c.name;
  // Inside the lam-alef ligature the caret stands halfway across it.
  EXPECT_EQ(caret_stops(visual_line(U"\u0644\u0627"), {0, 10}), (std::vector<float>{10, 5, 0}));
}

TEST(VisualOrder, TheFirstLetterWithADirectionGivesTheLinesDirection) {
  // Digits have no strong direction, so the Arabic word after "12" decides, and the later Latin
  // word does not matter.
  EXPECT_TRUE(reads_right_to_left(U"12 \u0643\u062A\u0627\u0628 ROOM"));
  EXPECT_FALSE(reads_right_to_left(U"ROOM \u0643\u062A\u0627\u0628"));
  EXPECT_FALSE(reads_right_to_left(U"12 ,"));
}

}  // namespace
}  // namespace velmo::text
