// Page tokens, font names and watermark placement, without PDFium.
#include "velmo/doc/mark_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <set>

namespace velmo::doc {
namespace {

using edit::Marks;

// Leaves most_digits at its default, so the Bates cases run against the cap of kMostBatesDigits.
std::string expand(const Marks& marks, std::uint32_t index, std::uint32_t count, std::string_view text,
                   std::string_view file = "A-101.pdf") {
  return expand_mark_tokens({marks, index, count, file}, text);
}

TEST(MarkTokens, NumbersCountTheChosenPagesNotTheirPlacesInTheDocument) {
  const Marks marks{.start = 1};
  // Pages 4 to 6 chosen: three pages, numbered from the first chosen one.
  EXPECT_EQ(expand(marks, 0, 3, "Page {page} of {pages}"), "Page 1 of 3");
  EXPECT_EQ(expand(marks, 1, 3, "Page {page} of {pages}"), "Page 2 of 3");
  EXPECT_EQ(expand(marks, 2, 3, "Page {page} of {pages}"), "Page 3 of 3");
  // {pages} is the number of the last chosen page, not a count: 10 + 3 - 1 = 12, which the page at
  // index 2 also gets.
  EXPECT_EQ(expand(Marks{.start = 10}, 2, 3, "{page}/{pages}"), "12/12");
  // Unsigned 32-bit arithmetic: the number after the largest is 0.
  EXPECT_EQ(expand(Marks{.start = 4294967295u}, 1, 2, "{page} {pages}"), "0 0");
}

// The largest 64-bit digit count checks that the cap is applied before the width is used, and
// 1234567 with 4 digits that a long number keeps its full length.
TEST(MarkTokens, BatesNumbersArePaddedToAtMostTwelveDigitsAndNeverCut) {
  struct Case {
    std::string prefix;
    std::uint32_t start;
    std::uint64_t digits;
    std::uint32_t index;
    std::string shown;
  } cases[] = {
      {"ABC", 1, 6, 0, "ABC000001"},
      {"ABC", 1, 6, 4, "ABC000005"},
      {"ABC", 7, 4, 0, "ABC0007"},
      {"", 1, 20, 0, "000000000001"},
      {"X-", 5, std::numeric_limits<std::uint64_t>::max(), 0, "X-000000000005"},
      {"ABC", 1234567, 4, 0, "ABC1234567"},
      {"ABC", 0, 1, 0, "ABC0"},
  };
  for (const Case& c : cases) {
    const Marks marks{.bates_prefix = c.prefix, .bates_start = c.start, .bates_digits = c.digits};
    EXPECT_EQ(expand(marks, c.index, 5, "{bates}"), c.shown) << c.prefix << c.start << "/" << c.digits;
  }
}

TEST(MarkTokens, DateAndFileNameGoInAsTheyAre) {
  const Marks marks{.start = 1, .date = "16/12/2026"};
  EXPECT_EQ(expand(marks, 0, 1, "{file} printed {date} {date}", "A-101 rev B.pdf"),
            "A-101 rev B.pdf printed 16/12/2026 16/12/2026");
  EXPECT_EQ(expand(marks, 0, 1, "[{file}]", ""), "[]");
  // Tokens match by exact case and need their closing brace; other text stays as written.
  EXPECT_EQ(expand(marks, 0, 1, "{Page} {page"), "{Page} {page");
}

TEST(MarkFonts, OnlyTheExactNamesChooseAFontOtherThanHelvetica) {
  const std::pair<const char*, const char*> names[] = {
      {"helvetica", "Helvetica"},        {"helvetica-bold", "Helvetica-Bold"}, {"times", "Times-Roman"},
      {"times-bold", "Times-Bold"},      {"courier", "Courier"},               {"courier-bold", "Courier-Bold"},
      {"Times", "Helvetica"},            {"", "Helvetica"},                    {"symbol", "Helvetica"},
  };
  for (const auto& [font, standard] : names) {
    const std::string name = font;
    EXPECT_EQ(standard_font_name(&name), standard) << font;
  }
  EXPECT_EQ(standard_font_name(nullptr), "Helvetica");
}

// A margin of 10 is raised to 24 while 40 is kept, and half the turned box's height is added to
// it. The middle position uses neither margin nor angle.
TEST(MarkPlacement, OneCopySitsInTheMiddleOrAtLeast24PointsFromTheEdge) {
  const double pi = std::numbers::pi;
  struct Case {
    const char* position;
    double margin, angle;
    double x, y;
  } cases[] = {
      // Box 200 × 40 on A4; turned a quarter its half height is 100.
      {"", 28, 0, 297.5, 421},
      {"middle", 28, pi / 4, 297.5, 421},
      {"top", 10, 0, 297.5, 24 + 20},
      {"top", 40, 0, 297.5, 40 + 20},
      {"bottom", 28, 0, 297.5, 842 - 28 - 20},
      {"top", 10, pi / 2, 297.5, 24 + 100},
  };
  for (const Case& c : cases) {
    const auto centres = mark_text_box({595, 842, 200, 40, c.angle, c.position, false, c.margin});
    ASSERT_EQ(centres.size(), 1u) << c.position;
    EXPECT_NEAR(centres[0].x, c.x, 1e-9) << c.position;
    EXPECT_NEAR(centres[0].y, c.y, 1e-9) << c.position << " " << c.margin;
  }
}

TEST(MarkPlacement, TilingKeepsRowsThreeSizesApartWithOddRowsShiftedHalfAColumn) {
  const double w = 595, h = 842, bw = 150, bh = 20;
  const auto centres = mark_text_box({w, h, bw, bh, 0, "", true, 28});
  ASSERT_GT(centres.size(), 10u);
  // The same pitches as the grid's own: 180 across and 60 down for this box.
  const double px = bw + 1.5 * bh, py = 3 * bh;
  std::set<long> rows;
  for (const MarkCentre& c : centres) {
    // Solves the placement for its row number; y runs down, so positive rows lie above the middle.
    const double row = (h / 2 - c.y) / py;
    EXPECT_NEAR(row, std::round(row), 1e-9) << "rows are 3 × size apart";
    const long j = std::lround(row);
    rows.insert(j);
    // Takes the half-column shift back out of odd rows, which must leave a whole number.
    const double column = (c.x - w / 2) / px - (j % 2 != 0 ? 0.5 : 0.0);
    EXPECT_NEAR(column, std::round(column), 1e-9) << "odd rows are shifted by half a column, row " << j;
    EXPECT_GT(c.x, -bw / 2);
    EXPECT_LT(c.x, w + bw / 2);
    EXPECT_GT(c.y, -bh / 2);
    EXPECT_LT(c.y, h + bh / 2);
  }
  EXPECT_TRUE(rows.contains(-1) && rows.contains(1)) << "negative odd rows are used too";
  // The page is covered: rows reach from the top edge to the bottom one.
  EXPECT_LE(h / 2 - *rows.rbegin() * py, py);
  // Row 7 lies at y = 421 - 420 = 1 and row -7 at 841, each within one pitch of its page edge.
  EXPECT_GE(h / 2 - *rows.begin() * py, h - py);
}

TEST(MarkPlacement, ATurnedGridStillOnlyKeepsCopiesNearThePage) {
  const double angle = std::numbers::pi / 4, bw = 300, bh = 64;
  // At 45 degrees sine and cosine are equal, so this one half extent, about 128.7, holds for both
  // directions.
  const double half = bh * std::cos(angle) / 2 + bw * std::sin(angle) / 2;
  const auto centres = mark_text_box({2384, 1684, bw, bh, angle, "", true, 28});
  ASSERT_FALSE(centres.empty());
  for (const MarkCentre& c : centres) {
    EXPECT_GT(c.x, -half);
    EXPECT_LT(c.x, 2384 + half);
    EXPECT_GT(c.y, -half);
    EXPECT_LT(c.y, 1684 + half);
  }
}

// A box of no size has zero pitches, and dividing by them gives infinity, which counts as the most
// steps. The last case shows the limit leaves room for real work: pitches 103 and 36 give 100
// columns and 286 rows, or 203 × 575 = 116725 places.
TEST(MarkPlacement, ANothingSizedOrTinyBoxAsksForAGridTooLargeToDraw) {
  EXPECT_GT(tiled_grid_size({595, 842, 0, 0, 0, "", true, 28}), kMostTiledPlaces);
  EXPECT_GT(tiled_grid_size({595, 842, 0.004f, 0.001f, 0, "", true, 28}), kMostTiledPlaces);
  EXPECT_LT(tiled_grid_size({595, 842, 300, 64, 0, "", true, 28}), 1000u);
  // A size of 12 on a 200-inch sheet is still drawn.
  EXPECT_LT(tiled_grid_size({14400, 14400, 85, 12, 0, "", true, 28}), kMostTiledPlaces);
}

}  // namespace
}  // namespace velmo::doc
