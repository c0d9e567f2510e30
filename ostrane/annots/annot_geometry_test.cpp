#include <gtest/gtest.h>

#include <cmath>

#include "ostrane/annots/annot_geometry.h"

namespace ostrane::annots {
namespace {

// Each stroke of a horizontal line from x = 0 as its first and last x.
std::vector<std::pair<float, float>> spans(const std::vector<Stroke>& strokes) {
  std::vector<std::pair<float, float>> out;
  for (const Stroke& s : strokes) out.emplace_back(s.front()[0], s.back()[0]);
  return out;
}

void expect_spans(const std::vector<Stroke>& strokes, const std::vector<std::pair<float, float>>& want) {
  const auto got = spans(strokes);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].first, want[i].first, 1e-4) << i;
    EXPECT_NEAR(got[i].second, want[i].second, 1e-4) << i;
  }
}

TEST(AnnotGeometry, DashesOfALine) {
  // Dash 5, gap 3.5; the last dash is cut at the end point.
  expect_spans(split_dashes({{0, 0}, {20, 0}}, false, DashStyle::dashed, 1), {{0, 5}, {8.5, 13.5}, {17, 20}});
  // Dots 1 long with gaps of 2.6.
  expect_spans(split_dashes({{0, 0}, {8, 0}}, false, DashStyle::dotted, 1), {{0, 1}, {3.6, 4.6}, {7.2, 8}});
  // Wide strokes stretch the pattern: dash 3w, gap 2w.
  expect_spans(split_dashes({{0, 0}, {30, 0}}, false, DashStyle::dashed, 4), {{0, 12}, {20, 30}});
  EXPECT_TRUE(split_dashes({{1, 1}, {1, 1}}, false, DashStyle::dashed, 1).empty());
  EXPECT_EQ(split_dashes({{0, 0}, {20, 0}}, false, DashStyle::solid, 1).size(), 1u);
}

TEST(AnnotGeometry, DashesRunOnRoundCorners) {
  // Corner at (3, 0): the dash starting 2 before it holds the corner and ends 3 after it.
  const auto strokes = split_dashes({{-7.5f, 0}, {3, 0}, {3, 10}}, false, DashStyle::dashed, 1);
  ASSERT_GE(strokes.size(), 2u);
  const Stroke& second = strokes[1];
  ASSERT_EQ(second.size(), 3u);
  EXPECT_NEAR(second[0][0], 1, 1e-4);
  EXPECT_EQ(second[1], (Point{3, 0}));
  EXPECT_NEAR(second[2][1], 3, 1e-4);
  // A closed figure ends on its first point.
  const auto closed = split_dashes({{0, 0}, {10, 0}, {10, 10}}, true, DashStyle::solid, 1);
  EXPECT_EQ(closed[0].back(), (Point{0, 0}));
}

TEST(AnnotGeometry, Outlines) {
  const Stroke ellipse = shape_outline({0, 0, 102, 52}, true, true, 2);
  ASSERT_EQ(ellipse.size(), 40u);
  EXPECT_NEAR(ellipse[0][0], 101, 1e-4);  // the rightmost point, half a stroke inside
  EXPECT_NEAR(ellipse[0][1], 26, 1e-4);
  EXPECT_GT(ellipse[1][1], ellipse[0][1]);  // clockwise as displayed: downward first
  EXPECT_EQ(shape_outline({0, 0, 102, 22}, false, true, 2).size(), 44u);
  // 100 × 20 with a stroke of 2 leaves 98 × 18 inside: 0.15 × 18 = 2.7, raised to 3.
  EXPECT_FLOAT_EQ(corner_radius(98, 18), 3);
  EXPECT_FLOAT_EQ(corner_radius(300, 300), 16);
  EXPECT_FLOAT_EQ(corner_radius(4, 1), 0.5f);
  const Stroke rounded = shape_outline({10, 10, 102, 22}, false, true, 2);  // radius 3
  EXPECT_NEAR(rounded.front()[0], 11 + 100 - 3, 1e-4);
  EXPECT_NEAR(rounded.front()[1], 11, 1e-4);
  EXPECT_NEAR(rounded[10][0], 111, 1e-4);
  // A stroke wider than the box leaves an outline of 1 × 1.
  const Stroke tiny = shape_outline({0, 0, 2, 2}, false, false, 10);
  EXPECT_EQ(tiny[2], (Point{6, 6}));
  EXPECT_EQ(tiny[0], (Point{5, 5}));
  // A solid rounded rectangle drawn as ink is one closed stroke of 45 points.
  const auto strokes = shape_strokes({false, {0, 0, 50, 50}, {}, {}, 1, 1, DashStyle::solid, true});
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_EQ(strokes[0].size(), 45u);
}

TEST(AnnotGeometry, ArrowHeads) {
  auto head = arrow_head({0, 0}, {100, 0}, 1);
  EXPECT_EQ(head[1], (Point{100, 0}));
  EXPECT_NEAR(head[0][0], 91, 1e-4);  // 9 long
  EXPECT_NEAR(std::abs(head[0][1] - head[2][1]), 2 * 0.55 * 9, 1e-4);
  head = arrow_head({0, 0}, {5, 0}, 1);  // no longer than the line
  EXPECT_NEAR(head[0][0], 0, 1e-4);
  head = arrow_head({0, 0}, {0, 100}, 4);
  EXPECT_NEAR(head[0][1], 84, 1e-4);  // 4 × width

  LineSpec line{{0, 0}, {50, 0}, false, {}, 1, 1, DashStyle::solid, true};
  EXPECT_EQ(line_strokes(line).size(), 1u);  // `both` without `arrow` draws no head
  line.arrow = true;
  const auto strokes = line_strokes(line);
  ASSERT_EQ(strokes.size(), 3u);
  EXPECT_EQ(strokes[1][1], (Point{50, 0}));
  EXPECT_EQ(strokes[2][1], (Point{0, 0}));
}

TEST(AnnotGeometry, WhichShapesAreSquaresOrCircles) {
  ShapeSpec shape;
  EXPECT_TRUE(shape_is_square_or_circle(shape));
  shape.rounded = true;
  EXPECT_FALSE(shape_is_square_or_circle(shape));
  shape.ellipse = true;
  EXPECT_TRUE(shape_is_square_or_circle(shape));
  shape.dash = DashStyle::dotted;
  EXPECT_FALSE(shape_is_square_or_circle(shape));
}

}  // namespace
}  // namespace ostrane::annots
