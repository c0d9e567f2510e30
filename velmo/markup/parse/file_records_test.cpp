/*
 * Checks the page mapping with worked coordinates: each quarter turn in both directions on a box
 * with a nonzero origin, then rectangles, point lists and quads on an unrotated letter page.
 */
#include "velmo/markup/parse/file_records.h"

#include <gtest/gtest.h>

namespace velmo::markup {
namespace {

// An A1 sheet whose box does not start at the origin.
PageFrame a1(int turns) { return {100, 50, 100 + 1684, 50 + 2384, turns}; }

TEST(PageFrameMapping, EachQuarterTurnAndBack) {
  struct Case {
    int turns;
    Point pdf, view;
  };
  // The box spans x 100 to 1784 and y 50 to 2434, so unrotated (110, 70) shows at 110 - 100 = 10
  // and 2434 - 70 = 2364.
  const Case cases[] = {
      {0, {110, 70}, {10, 2364}},
      {1, {110, 70}, {20, 10}},
      {2, {110, 70}, {1674, 20}},
      {3, {110, 70}, {2364, 1674}},
      // The box's top-left corner shows as the top-right corner after a quarter turn.
      {1, {100, 2434}, {2384, 0}},
  };
  for (const Case& c : cases) {
    const Point v = pdf_to_view(a1(c.turns), c.pdf);
    EXPECT_DOUBLE_EQ(v.x, c.view.x) << c.turns;
    EXPECT_DOUBLE_EQ(v.y, c.view.y) << c.turns;
    const Point back = view_to_pdf(a1(c.turns), v);
    EXPECT_DOUBLE_EQ(back.x, c.pdf.x) << c.turns;
    EXPECT_DOUBLE_EQ(back.y, c.pdf.y) << c.turns;
  }
}

TEST(PageFrameMapping, RectanglesPointsAndQuads) {
  const PageFrame letter{0, 0, 612, 792, 0};
  // The upper edge at y 700 lands at 792 - 700 = 92 in the view.
  const Rect r = pdf_rect_to_view(letter, {200, 700, 100, 600});  // corners swapped
  EXPECT_DOUBLE_EQ(r.x, 100);
  EXPECT_DOUBLE_EQ(r.y, 92);
  EXPECT_DOUBLE_EQ(r.w, 100);
  EXPECT_DOUBLE_EQ(r.h, 100);
  // The fifth number has no partner, so two points come out.
  const double numbers[] = {10, 782, 20, 772, 30};
  const auto points = pdf_points_to_view(letter, numbers);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_DOUBLE_EQ(points[1].x, 20);
  EXPECT_DOUBLE_EQ(points[1].y, 20);
  // Twelve numbers hold one whole quad; the last four yield no rectangle.
  const double quads[] = {10, 700, 50, 700, 10, 690, 50, 690, 1, 2, 3, 4};
  const auto rects = quads_to_rects(letter, quads);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_DOUBLE_EQ(rects[0].x, 10);
  EXPECT_DOUBLE_EQ(rects[0].y, 92);
  EXPECT_DOUBLE_EQ(rects[0].w, 40);
  EXPECT_DOUBLE_EQ(rects[0].h, 10);
}

}  // namespace
}  // namespace velmo::markup
