#include "velmo/ocr/scan_region.h"

#include <gtest/gtest.h>

#include "velmo/ocr/test_recognisers.h"

namespace velmo::ocr {
namespace {
using namespace testing;

OcrWord word(std::string text, float x, float y, float w, float h) { return {std::move(text), {x, y, w, h}}; }

// A page picture at 2 pixels per point.
OcrPagePicture page_of(BgraPicture picture) {
  OcrPagePicture page;
  page.picture = std::move(picture);
  page.scale = 2;
  return page;
}

TEST(ScanBox, EightBySixPointsIsTheSmallestBoxRead) {
  struct Case {
    ViewRect area;
    bool accepted;
  } cases[] = {
      {{10, 10, 8, 6}, true},
      {{10, 10, 7.9f, 6}, false},
      {{10, 10, 8, 5.9f}, false},
      {{10, 10, -20, 10}, false},
      {{std::numeric_limits<float>::quiet_NaN(), 10, 20, 10}, false},
      {{10, 10, std::numeric_limits<float>::infinity(), 10}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scan_box_big_enough(c.area), c.accepted) << c.area[0] << " " << c.area[2] << " × " << c.area[3];
}

TEST(GroupWordsToLines, KeepsTheLinesWhoseMiddleIsInTheBoxAndTheWordsThatTouchIt) {
  const ViewRect area{100, 100, 200, 60};
  const OcrWords words = {
      word("ABOVE", 120, 70, 40, 12),      // middle 76: above the box
      word("ROOM", 150, 110, 40, 12),      // a line inside
      word("101", 90, 111, 30, 11),        // sticks out on the left: kept whole
      word("FAR", 20, 110, 30, 12),        // wholly left of the box: dropped
      word("LOBBY", 120, 140, 50, 14),     // second line, a taller word
      word("2", 175, 142, 10, 10),         // a little lower and shorter: same line
      word("   ", 200, 140, 10, 10),       // blank
      word("BELOW", 120, 170, 40, 12),     // middle 176: below
  };
  const std::vector<ScanLine> lines = group_words_to_lines(words, area);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (ScanLine{"101 ROOM", {90, 110, 100, 12}}));
  EXPECT_EQ(lines[1], (ScanLine{"LOBBY 2", {120, 140, 65, 14}}));
}

TEST(ScanRegion, ReadsABandAroundTheBoxAndGivesPointsOfThePage) {
  // 300 × 200 points at 2 px/pt; box at (50, 50) 100 × 30 points; lettering
  // (dark red on light grey) at points (60, 55) 40 × 10.
  const BgraPicture picture =
      picture_with(600, 400, {{120, 110, 80, 20}}, {30, 20, 160}, {230, 230, 230});
  std::vector<std::uint32_t> band_heights;
  ScriptedRecogniser engine([&](int, const BgraView& band) {
    band_heights.push_back(band.height);
    return dark_blob(band, "FIRE");
  });
  auto scan = scan_region_task(engine, page_of(picture), std::nullopt, {50, 50, 100, 30}, 7);
  ASSERT_TRUE(scan) << scan.error();
  // Band: from (50 − 24) × 2 to (80 + 24) × 2 pixels.
  ASSERT_EQ(band_heights.size(), 1u);
  EXPECT_EQ(band_heights[0], 208u - 52u);
  EXPECT_EQ(scan->uid, 7u);
  ASSERT_EQ(scan->lines.size(), 1u);
  EXPECT_EQ(scan->lines[0], (ScanLine{"FIRE", {60, 55, 40, 10}}));
  EXPECT_EQ(scan->paper, (Rgb{230, 230, 230}));
  EXPECT_EQ(scan->ink, (Rgb{160, 20, 30}));  // red, green, blue
}

TEST(ScanRegion, AnEmptyBoxMeasuresItsPaperAndPicksInkThatShowsOnIt) {
  ScriptedRecogniser engine([](int, const BgraView&) -> OcrResult { return OcrWords{}; });
  auto light = scan_region_task(engine, page_of(picture_with(200, 200, {}, {}, {250, 240, 200})), std::nullopt,
                                {10, 10, 50, 50}, 1);
  ASSERT_TRUE(light) << light.error();
  EXPECT_TRUE(light->lines.empty());
  EXPECT_EQ(light->paper, (Rgb{200, 240, 250}));
  EXPECT_EQ(light->ink, (Rgb{0, 0, 0}));
  // Nothing read plainly: the tiled reading was tried as well.
  EXPECT_GT(engine.sizes.size(), 1u);

  auto dark = scan_region_task(engine, page_of(picture_with(200, 200, {}, {}, {40, 30, 20})), std::nullopt,
                               {10, 10, 50, 50}, 1);
  ASSERT_TRUE(dark) << dark.error();
  EXPECT_EQ(dark->ink, (Rgb{255, 255, 255}));
}

TEST(ScanRegion, TheFarthestSixthOfTheLetteringDecidesTheInk) {
  // Word box 20 × 10 px on white: 30 pixels pure black, the other 170 mid grey.
  BgraPicture picture = picture_with(100, 100, {{20, 20, 20, 10}}, {128, 128, 128});
  for (std::uint32_t x = 20; x < 40; ++x)
    for (std::uint32_t y = 20; y < 30; ++y)
      if ((y - 20) * 20 + (x - 20) < 34) {
        std::uint8_t* p = &picture.pixels[(std::size_t{y} * 100 + x) * 4];
        p[0] = p[1] = p[2] = 0;
      }
  auto engine = fixed_words({word("X", 20, 20 - 0, 20, 10)});
  OcrPagePicture page = page_of(std::move(picture));
  page.scale = 1;
  // The band starts at row 0 here (box top 15 − 24 < 0), so the word's box is as given.
  auto scan = scan_region_task(engine, page, std::nullopt, {15, 15, 30, 20}, 1);
  ASSERT_TRUE(scan) << scan.error();
  EXPECT_EQ(scan->paper, (Rgb{255, 255, 255}));
  // 200 lettering pixels: the 33 farthest from white are black.
  EXPECT_EQ(scan->ink, (Rgb{0, 0, 0}));
}

TEST(ScanRegion, ABoxOffTheSheetOrABadPictureIsRefused) {
  ScriptedRecogniser engine([](int, const BgraView&) -> OcrResult { return OcrWords{}; });
  OcrPagePicture page = page_of(picture_with(200, 200, {}));  // 100 × 100 points
  // Mostly off the page, 10 points (20 px) still on it: cut to the page and read.
  EXPECT_TRUE(scan_region_task(engine, page, std::nullopt, {90, 10, 100, 20}, 1));
  // 2 points (4 px) on the page is not enough.
  EXPECT_EQ(scan_region_task(engine, page, std::nullopt, {98, 10, 100, 20}, 1).error(), kBoxOutsideSheet);
  EXPECT_EQ(scan_region_task(engine, page, std::nullopt, {-200, 10, 100, 20}, 1).error(), kBoxOutsideSheet);
  page.picture.pixels.resize(100);
  EXPECT_EQ(scan_region_task(engine, page, std::nullopt, {10, 10, 50, 20}, 1).error(), kBadPageImage);
}

}  // namespace
}  // namespace velmo::ocr
