// The pieces of the redaction label: which texts the standard fonts can
// draw, its size and its grey.
#include "velmo/doc/redact/redaction_label.h"

#include <gtest/gtest.h>

#include "velmo/doc/redact/apply_redactions.h"
#include "velmo/doc/redact/page_as_picture.h"
#include "velmo/doc/redact/path_cut.h"

namespace velmo::doc::redact {
namespace {

TEST(RedactionLabel, LatinTextFitsAndOtherScriptsDoNot) {
  struct Case {
    const char* text;
    bool fits;
  };
  for (const Case& c : std::initializer_list<Case>{{"", true},
                                                   {"Grüße, Noël", true},
                                                   {"€ „quoted“ – — ™ Ÿ", true},
                                                   {"Ω", false},
                                                   {"Łódź", false},
                                                   {"a → b", false}})
    EXPECT_EQ(fits_win_ansi(c.text), c.fits) << c.text;
}

TEST(RedactionLabel, SizeAndGreyFollowTheBox) {
  EXPECT_FLOAT_EQ(label_font_size(10), 5.5f);
  EXPECT_FLOAT_EQ(label_font_size(40), 11);
  EXPECT_FLOAT_EQ(label_font_size(4), 3);
  EXPECT_EQ(label_grey(0xFFFFFF), 0u);
  EXPECT_EQ(label_grey(0), 255u);
  EXPECT_EQ(label_grey(128 + 128 * 256 + 128 * 65536), 0u);
}

TEST(RedactionSteps, PagePicturesKeepToTheirResolutionAndSize) {
  EXPECT_EQ(page_picture_size(595.276f, 841.89f, 300).first, 2480);
  // 2000 × 3000 pt at 300 dpi would be 12,500 pixels tall.
  const auto [w, h] = page_picture_size(2000, 3000, 300);
  EXPECT_EQ(h, 8000);
  EXPECT_EQ(w, 5333);
  EXPECT_EQ(page_picture_size(1, 1, 300).first, 16);
}

TEST(RedactionSteps, PageNumbersAndLargestBox) {
  EXPECT_EQ(page_numbers_text({0, 2, 5}), "1, 3, 6");
  EXPECT_FALSE(largest_box({}));
  auto box = largest_box({{0, 0, 10, 10}, {20, 0, 25, 20}, {50, 50, 60, 60}});
  ASSERT_TRUE(box);
  EXPECT_EQ(box->x0, 50);  // the later of two equal areas
}

TEST(RedactionSteps, MarkedStringsCountWhatStoodOutsideTheMarks) {
  std::vector<std::string> texts;
  std::vector<CollectedMark> marks{{{}, "", "Oak Lane", 1}, {{}, "", "7", 1}, {{}, "", "Oak Lane", 2}};
  auto strings = marked_strings(marks, "OakLane\nOakLane\nOakLane\n7\n", texts);
  ASSERT_EQ(strings.size(), 1u);  // a lone digit is never counted
  EXPECT_EQ(strings[0].text, "OakLane");
  EXPECT_EQ(strings[0].expected, 1u);
  EXPECT_EQ(texts, (std::vector<std::string>{"Oak Lane"}));
  EXPECT_EQ(count_string_traces(strings, "OakLane\n"), 0u);
  EXPECT_EQ(count_string_traces(strings, "OakLane OakLane OakLane"), 2u);
  // Markups: those kept count, those removed with the redaction do not.
  EXPECT_EQ(count_string_traces(strings, "OakLane\n", "OakLane\n\n\n", ""), 1u);
  EXPECT_EQ(count_string_traces(strings, "OakLane\n", "OakLane\n\n\n", "OakLane\n\n\n"), 0u);
}

TEST(PathCut, ABoxAcrossTheSideOfARectangleLeavesPiecesThatOverlapOnlyWhenOpaque) {
  const Polygon square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  const MarkBox box{80, 40, 120, 60};
  auto area = [](const Polygon& p) {
    double a = 0;
    for (std::size_t i = 0; i < p.size(); ++i)
      a += double(p[i].x) * p[(i + 1) % p.size()].y - double(p[(i + 1) % p.size()].x) * p[i].y;
    return std::abs(a) / 2;
  };
  auto total = [&](const std::vector<Polygon>& pieces) {
    double sum = 0;
    for (const Polygon& p : pieces) sum += area(p);
    return sum;
  };
  // Left, above and below; nothing lies right of the box.
  auto opaque = clip_path_to_boxes(square, box, 255);
  ASSERT_EQ(opaque.size(), 3u);
  EXPECT_NEAR(total(opaque), 80 * 100 + 2 * 100 * 40, 1e-3);
  auto translucent = clip_path_to_boxes(square, box, 128);
  ASSERT_EQ(translucent.size(), 3u);
  EXPECT_NEAR(total(translucent), 100 * 100 - 20 * 20, 1e-3);  // nothing painted twice
  // A polygon around the box, without a point or an edge in it, stays whole.
  auto around = clip_path_to_boxes(square, {40, 40, 60, 60}, 255);
  ASSERT_EQ(around.size(), 1u);
  EXPECT_EQ(around[0].size(), square.size());
}

TEST(PathCut, HitsNeedAPointOrASegmentInTheBox) {
  EXPECT_TRUE(path_hits_boxes({Subpath{{{0, 50}, {100, 50}}, false}}, {{40, 40, 60, 60}}));
  EXPECT_FALSE(path_hits_boxes({Subpath{{{0, 70}, {100, 70}}, false}}, {{40, 40, 60, 60}}));
  EXPECT_TRUE(path_hits_boxes({Subpath{{{60.4f, 70}}, false}}, {{40, 40, 60, 70}}));
  EXPECT_FALSE(path_hits_boxes({}, {{40, 40, 60, 60}}));
}

}  // namespace
}  // namespace velmo::doc::redact
