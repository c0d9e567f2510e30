#include "velmo/compare/vector_diff.h"

#include <limits>

#include <gtest/gtest.h>

#include "velmo/compare/compare_json.h"

namespace {

using velmo::compare::compare_changes_json;
using velmo::compare::merge_gap;
using velmo::compare::vector_diff;
using velmo::compare::vector_item_key;
using velmo::pdf::VectorItem;

using Items = std::vector<VectorItem>;

// A straight stroked line as the page walker gives it.
VectorItem line(float x0, float y0, float x1, float y1, float width = 1, std::uint64_t style = 7) {
  VectorItem item;
  item.kind = velmo::pdf::kPathItem;
  item.points = {x0, y0, x1, y1};
  item.bbox = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
  item.attribute = 2;
  item.stroke_width = width;
  item.style = style;
  return item;
}

VectorItem picture(float x0, float y0, float x1, float y1) {
  VectorItem item;
  item.kind = velmo::pdf::kImageItem;
  item.bbox = {x0, y0, x1, y1};
  return item;
}

VectorItem box(float x0, float y0, float x1, float y1) {
  VectorItem item;
  item.kind = velmo::pdf::kOtherItem;
  item.bbox = {x0, y0, x1, y1};
  item.style = 99;
  return item;
}

std::string diff_json(const Items& a, const Items& b, float gap = 6) { return compare_changes_json(vector_diff(a, b, gap)); }

TEST(VectorDiff, TwoEmptyPagesGiveNoRegions) { EXPECT_EQ(diff_json({}, {}), R"({"regions":[],"rasterOnly":false})"); }

TEST(VectorDiff, OneChangedBoxIsGrownByFourPoints) {
  EXPECT_EQ(diff_json({box(10, 20, 30, 40)}, {}), R"({"regions":[[6.0,16.0,28.0,28.0]],"rasterOnly":false})");
}

TEST(VectorDiff, ScannedSheetOnEitherSide) {
  Items scan = {picture(0, 0, 612, 792)};
  for (int i = 0; i < 19; ++i) scan.push_back(line(10, 10.0f * i, 50, 10.0f * i));
  Items drawing = {line(100, 100, 200, 100)};
  EXPECT_EQ(diff_json(scan, drawing), R"({"regions":[],"rasterOnly":true})");
  EXPECT_EQ(diff_json(drawing, scan), R"({"regions":[],"rasterOnly":true})");
  // With twenty other items the picture is set aside and the rest compared:
  // the same lines without the picture are the same page.
  Items twenty = scan;
  twenty.push_back(line(10, 300, 50, 300));
  Items lines_only(twenty.begin() + 1, twenty.end());
  EXPECT_EQ(diff_json(twenty, lines_only), R"({"regions":[],"rasterOnly":false})");
  lines_only.back() = line(10, 400, 50, 400);
  EXPECT_EQ(vector_diff(twenty, lines_only, 6).regions.size(), 2u);
}

TEST(VectorDiff, SamePageGivesNoRegions) {
  Items page = {line(0, 0, 100, 0), line(0, 0, 0, 100), box(10, 10, 20, 20), line(0, 0, 100, 0)};
  EXPECT_EQ(diff_json(page, page), R"({"regions":[],"rasterOnly":false})");
}

TEST(VectorDiff, SmallMovesMatchWithinHalfAPoint) {
  struct Case {
    float shift;
    std::size_t regions;
  };
  for (Case c : {Case{0.4f, 0}, Case{0.6f, 1}}) {
    auto result = vector_diff({line(100 + c.shift, 100, 200 + c.shift, 100)}, {line(100, 100, 200, 100)}, 6);
    EXPECT_EQ(result.regions.size(), c.regions) << c.shift;
  }
  // 10.24 and 10.26 fall into different half points, yet pair in the tolerant pass.
  EXPECT_NE(vector_item_key(line(10.24f, 5, 50, 5)), vector_item_key(line(10.26f, 5, 50, 5)));
  EXPECT_TRUE(vector_diff({line(10.24f, 5, 50, 5)}, {line(10.26f, 5, 50, 5)}, 6).regions.empty());
}

TEST(VectorDiff, StrokeWidthTolerance) {
  struct Case {
    float a, b;
    bool same;
  };
  for (Case c : {Case{1.0f, 1.06f, true}, Case{10.0f, 10.5f, false}, Case{30.0f, 30.45f, true},
                 Case{30.0f, 30.6f, false}}) {
    auto result = vector_diff({line(0, 0, 100, 0, c.a)}, {line(0, 0, 100, 0, c.b)}, 6);
    EXPECT_EQ(result.regions.empty(), c.same) << c.a << " vs " << c.b;
  }
}

TEST(VectorDiff, MergeGapAndReadingOrder) {
  EXPECT_FLOAT_EQ(merge_gap(612, 792), 6.0f);
  EXPECT_NEAR(merge_gap(1683.78f, 2383.94f), 8.756f, 0.001f);
  // 5 points apart merge, 7 points apart stay two.
  EXPECT_EQ(vector_diff({box(0, 0, 10, 10), box(15, 0, 25, 10)}, {}, 6).regions.size(), 1u);
  EXPECT_EQ(vector_diff({box(0, 0, 10, 10), box(17, 0, 27, 10)}, {}, 6).regions.size(), 2u);
  // Grown tops at y = 49 and y = 50: band 0 first even when further right; a
  // region grown above the page (band -1) comes first of all.
  auto result = vector_diff({box(300, 54, 310, 60), box(400, 53, 410, 60), box(500, 2, 510, 8)}, {}, 6);
  ASSERT_EQ(result.regions.size(), 3u);
  EXPECT_EQ(result.regions[0][1], -2.0f);
  EXPECT_EQ(result.regions[1][1], 49.0f);
  EXPECT_EQ(result.regions[2][1], 50.0f);
}

TEST(VectorDiff, MovedItemBoxesOfOldAndNewPlaceMerge) {
  auto result = vector_diff({line(100.6f, 100, 200.6f, 100)}, {line(100, 100, 200, 100)}, 6);
  ASSERT_EQ(result.regions.size(), 1u);
  EXPECT_EQ(result.regions[0][0], 96.0f);
  EXPECT_EQ(result.regions[0][1], 96.0f);
  EXPECT_NEAR(result.regions[0][2], 108.6f, 1e-4f);
  EXPECT_EQ(result.regions[0][3], 8.0f);
}

TEST(VectorDiff, WidenedBoxThatReachesAnEarlierOneMergesInALaterRound) {
  // In x order A, B, C: B is too far below A; C joins B (the last entry is
  // tried first), and the widened B then reaches A, caught by the next round.
  Items items = {box(0, 0, 10, 10), box(5, 40, 15, 50), box(8, 14, 20, 36)};
  auto result = vector_diff(items, {}, 6);
  ASSERT_EQ(result.regions.size(), 1u);
  EXPECT_EQ(result.regions[0], (std::array<float, 4>{-4, -4, 28, 58}));
}

TEST(CompareJson, NonFiniteValuesAreNull) {
  velmo::pdf::CompareChangesResult r;
  r.regions.push_back({0.5f, std::numeric_limits<float>::infinity(), 1e-7f, 3});
  EXPECT_EQ(compare_changes_json(r), R"({"regions":[[0.5,null,1e-07,3.0]],"rasterOnly":false})");
}

}  // namespace
