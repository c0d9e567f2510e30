#include "velmo/ocr/ocr_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "velmo/ocr/float_order.h"
#include "velmo/ocr/picture_ops.h"
#include "velmo/ocr/test_recognisers.h"

namespace velmo::ocr {
namespace {
using namespace testing;

OcrWord word(std::string text, float x, float y, float w, float h) { return {std::move(text), {x, y, w, h}}; }

TEST(TileGrid, CutsAtLeastTwoColumnsOfAbout750PixelsWithAnEighthOverlap) {
  struct Case {
    const char* name;
    std::uint32_t w, h;
    std::vector<TileRect> tiles;
  } cases[] = {
      // 1500 / 2 = 750 across, 93 overlap; one row of 400 with no overlap beyond the picture.
      {"two columns", 1500, 400, {{0, 0, 843, 400}, {657, 0, 1500, 400}}},
      {"a narrow picture still has two columns", 100, 50, {{0, 0, 56, 50}, {44, 0, 100, 50}}},
      {"16 pixels wide gives no tile", 16, 500, {}},
      {"a row 16 pixels high gives no tile", 500, 16, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(tile_grid(c.w, c.h), c.tiles) << c.name;
  // 3000 × 2000: 4 columns of 750 and 3 rows of 667.
  const auto big = tile_grid(3000, 2000);
  ASSERT_EQ(big.size(), 12u);
  EXPECT_EQ(big[0], (TileRect{0, 0, 843, 750}));
  EXPECT_EQ(big[5], (TileRect{657, 584, 1593, 1417}));
  EXPECT_EQ(big[11], (TileRect{2157, 1251, 3000, 2000}));
}

TEST(TileInk, FlatOrFaintTilesHoldNothing) {
  EXPECT_FALSE(tile_has_ink(picture_with(60, 60, {}).view()));
  // A grey spread of 24 is below the threshold, 25 reaches it.
  EXPECT_FALSE(tile_has_ink(picture_with(60, 60, {{0, 0, 60, 30}}, {231, 231, 231}).view()));
  EXPECT_TRUE(tile_has_ink(picture_with(60, 60, {{0, 0, 60, 30}}, {230, 230, 230}).view()));
}

TEST(InvertGray, WeighsTheChannelsAndKeepsAlphaOpaque) {
  // B, G, R, A: pure red has grey round(255 × 0.299) = 76.
  const std::vector<std::uint8_t> in = {0, 0, 255, 10, 255, 255, 255, 0, 0, 0, 0, 255, 7};
  const std::vector<std::uint8_t> out = invert_gray(in);
  const std::vector<std::uint8_t> expected = {179, 179, 179, 255, 0, 0, 0, 255, 255, 255, 255, 255, 0};
  EXPECT_EQ(out, expected);
}

TEST(MatchKey, KeepsLettersDigitsAndHashLowerCased) {
  EXPECT_EQ(ocr_match_key("A-101#"), "a101#");
  EXPECT_EQ(ocr_match_key("ΔΟΚΟΣ."), "δοκοσ");
  EXPECT_EQ(ocr_match_key("--"), "");
}

TEST(MergeReadings, OneWordReadInSeveralPassesComesOutOnceWithTheAgreedText) {
  const std::vector<Reading> readings = {
      {kTilePlain, "D00R", {100, 100, 40, 12}},     // first tile
      {kTilePlain, "DOOR", {101, 100, 40, 12}},     // the overlap of the next tile
      {kTileInverted, "DOOR", {100, 101, 39, 12}},  // inverted copy
      {kWholePlain, "door", {99, 100, 41, 12}},     // the same key from a third pass
      {kWholePlain, "A-101", {300, 100, 50, 12}},
  };
  const OcrWords words = merge_readings(readings);
  ASSERT_EQ(words.size(), 2u);
  // "DOOR" and "door" share their key across three passes; "D00R" has one.
  EXPECT_EQ(words[0], word("DOOR", 101, 100, 40, 12));
  EXPECT_EQ(words[1].text, "A-101");
}

TEST(MergeReadings, AmongEquallySupportedReadingsMoreLettersAndFewerSymbolsWin) {
  const std::vector<Reading> readings = {
      {kTilePlain, "GRID~", {0, 0, 40, 10}},
      {kTileInverted, "GRlD", {0, 0, 40, 10}},
      {kWholePlain, "GR1D", {0, 0, 40, 10}},
  };
  // Each key is seen in one pass; "GRlD" and "GR1D" rate 4, "GRID~" 4 − 2: the first 4 wins.
  EXPECT_EQ(merge_readings(readings).front().text, "GRlD");
}

TEST(MergeReadings, AReadingClearOfTheSeamsWinsOverOneAtASeamWithTheSameSupport) {
  const std::vector<Reading> readings = {
      {kTilePlain, "FLOOR", {468, 60, 332, 60}, true},  // with the remains of a letter the seam cut
      {kTileInverted, "FLOOR", {468, 60, 332, 60}, true},
      {kWholePlain, "FLOOR", {530, 60, 270, 60}},
      {kWholeInverted, "FLOOR", {530, 60, 270, 60}},
  };
  EXPECT_EQ(merge_readings(readings), (OcrWords{word("FLOOR", 530, 60, 270, 60)}));
  // Agreement still comes first: a lone reading clear of the seams does not win.
  const std::vector<Reading> lone = {
      {kTilePlain, "FLOOR", {468, 60, 332, 60}, true},
      {kTileInverted, "FLOOR", {468, 60, 332, 60}, true},
      {kWholePlain, "FL0OR", {530, 60, 270, 60}},
  };
  EXPECT_EQ(merge_readings(lone), (OcrWords{word("FLOOR", 468, 60, 332, 60)}));
}

TEST(MergeReadings, AnOverlapOfExactlyHalfTheSmallerBoxKeepsTwoWords) {
  const std::vector<Reading> half = {{kTilePlain, "A", {0, 0, 10, 10}}, {kTilePlain, "B", {5, 0, 10, 10}}};
  EXPECT_EQ(merge_readings(half).size(), 2u);
  const std::vector<Reading> more = {{kTilePlain, "A", {0, 0, 10, 10}}, {kTilePlain, "B", {4, 0, 10, 10}}};
  EXPECT_EQ(merge_readings(more).size(), 1u);
}

TEST(OrderWords, RowsOfSixTenthsOfTheMiddleHeightThenLeftToRight) {
  // Heights 10 and 30: the step comes from the taller one (index 1 of 2): 18.
  // Centres 20 and 25 round to row 1 at that step, so x decides.
  OcrWords two = {word("RIGHT", 200, 15, 50, 10), word("LEFT", 10, 10, 50, 30)};
  order_words(two);
  EXPECT_EQ(two[0].text, "LEFT");
  EXPECT_EQ(two[1].text, "RIGHT");

  OcrWords lines = {word("b2", 80, 51, 20, 10), word("a1", 0, 0, 20, 10), word("b1", 0, 50, 20, 10),
                    word("a2", 40, 2, 20, 10)};
  order_words(lines);
  std::vector<std::string> texts;
  for (const auto& w : lines) texts.push_back(w.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"a1", "a2", "b1", "b2"}));
}

TEST(FloatOrder, SortsInIeeeTotalOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> values = {nan, 1.0f, 0.0f, -0.0f, -std::numeric_limits<float>::infinity(), -nan};
  sort_by_f32_key(values);
  EXPECT_TRUE(std::isnan(values[0]) && std::signbit(values[0]));
  EXPECT_EQ(values[1], -std::numeric_limits<float>::infinity());
  EXPECT_TRUE(values[2] == 0.0f && std::signbit(values[2]));
  EXPECT_TRUE(values[3] == 0.0f && !std::signbit(values[3]));
  EXPECT_EQ(values[4], 1.0f);
  EXPECT_TRUE(std::isnan(values[5]) && !std::signbit(values[5]));
}

TEST(OcrPicture, BlankTilesAreNeverSentAndTileBoxesComeBackInPicturePixels) {
  // 1500 × 400: two tiles of 843 × 400, each enlarged by min(4000 / 843, 2) = 2.
  // The mark lies only in the right-hand tile.
  const BgraPicture picture = picture_with(1500, 400, {{1200, 150, 80, 20}});
  ScriptedRecogniser engine([](int, const BgraView& p) { return dark_blob(p, "A-101"); });
  auto words = ocr_picture(engine, picture.view(), std::nullopt);
  ASSERT_TRUE(words) << words.error();
  // The right tile plain and inverted, then the whole picture both ways.
  ASSERT_EQ(engine.sizes.size(), 4u);
  EXPECT_EQ(engine.sizes[0], (std::pair<std::uint32_t, std::uint32_t>{1686, 800}));
  EXPECT_EQ(engine.sizes[2], (std::pair<std::uint32_t, std::uint32_t>{1500, 400}));
  ASSERT_EQ(words->size(), 1u);
  const auto& r = words->front().rect;
  EXPECT_NEAR(r[0], 1200, 1.5);
  EXPECT_NEAR(r[1], 150, 1.5);
  EXPECT_NEAR(r[2], 80, 2);
  EXPECT_NEAR(r[3], 20, 2);
}

TEST(OcrPicture, LightLetteringOnADarkFieldIsFoundThroughTheInvertedPasses) {
  const BgraPicture picture = picture_with(600, 300, {{100, 100, 60, 20}}, {255, 255, 255}, {20, 20, 20});
  std::vector<int> passes_with_words;
  ScriptedRecogniser engine([&](int call, const BgraView& p) {
    auto words = dark_blob(p, "EXIT");
    if (words && !words->empty()) passes_with_words.push_back(call);
    return words;
  });
  auto words = ocr_picture(engine, picture.view(), std::nullopt);
  ASSERT_TRUE(words) << words.error();
  ASSERT_EQ(words->size(), 1u);
  EXPECT_EQ(words->front().text, "EXIT");
  EXPECT_NEAR(words->front().rect[0], 100, 1.5);
  EXPECT_NEAR(words->front().rect[1], 100, 1.5);
  // Only inverted readings (odd calls: the tile's second, the whole picture's last) saw it.
  for (int call : passes_with_words) EXPECT_EQ(call % 2, 1) << call;
}

TEST(OcrPicture, LargePicturesAreReducedFirstAndBoxesScaledBack) {
  // 6000 × 600 is read at half size: v = 0.5.
  const BgraPicture picture = picture_with(6000, 600, {{4000, 200, 200, 40}});
  ScriptedRecogniser engine([](int call, const BgraView& p) -> OcrResult {
    if (p.width == 6000) return OcrWords{};  // the whole-picture passes read nothing here
    return dark_blob(p, "LEVEL");
  });
  auto words = ocr_picture(engine, picture.view(), std::nullopt);
  ASSERT_TRUE(words) << words.error();
  ASSERT_EQ(words->size(), 1u);
  EXPECT_NEAR(words->front().rect[0], 4000, 3);
  EXPECT_NEAR(words->front().rect[2], 200, 4);
}

// Reads like the engine does at a tile's edge: each run of ink columns (gaps
// under a tenth of the picture's height apart) is a word, and a run too
// narrow to be a letter joins the word after it, as the remains of a letter
// the edge cut through do. Ink differs from the top-left pixel by half the
// scale, so inverted copies read the same; a word's text is told by its
// height against the picture's: "GROUND" under a quarter, else "FLOOR".
OcrResult ink_runs_as_words(const BgraView& p) {
  const auto grey = [&](std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* px = p.pixels + (std::size_t{y} * p.width + x) * 4;
    return (px[0] + px[1] + px[2]) / 3;
  };
  const int paper = grey(0, 0);
  const auto h = static_cast<float>(p.height);
  std::vector<std::array<std::uint32_t, 4>> runs;  // x0, y0, x1, y1
  std::uint32_t gap = 0;
  for (std::uint32_t x = 0; x < p.width; ++x) {
    std::uint32_t top = p.height, bottom = 0;
    for (std::uint32_t y = 0; y < p.height; ++y)
      if (std::abs(grey(x, y) - paper) >= 128) {
        top = std::min(top, y);
        bottom = y + 1;
      }
    if (bottom == 0) {
      ++gap;
      continue;
    }
    if (runs.empty() || static_cast<float>(gap) >= 0.1f * h) runs.push_back({x, top, x + 1, bottom});
    auto& run = runs.back();
    run = {run[0], std::min(run[1], top), x + 1, std::max(run[3], bottom)};
    gap = 0;
  }
  OcrWords words;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    auto [x0, y0, x1, y1] = runs[i];
    if (static_cast<float>(x1 - x0) < 0.1f * h && i + 1 < runs.size()) {
      runs[i + 1] = {x0, std::min(y0, runs[i + 1][1]), runs[i + 1][2], std::max(y1, runs[i + 1][3])};
      continue;
    }
    const float height = static_cast<float>(y1 - y0);
    words.push_back({height < 0.25f * h ? "GROUND" : "FLOOR",
                     {float(x0), float(y0), float(x1 - x0), height}});
  }
  return words;
}

TEST(OcrPicture, AWordAtATileSeamTakesItsBoxFromAReadingClearOfTheSeam) {
  // 1600 × 200: tiles [0, 600), [468, 1134) and [1002, 1600). The first
  // cuts through FLOOR; the second starts 2 pixels before GROUND ends, and
  // reads those 2 pixels as part of FLOOR.
  const BgraPicture picture = picture_with(1600, 200, {{100, 70, 370, 40}, {530, 60, 270, 60}});
  ScriptedRecogniser engine([](int, const BgraView& p) { return ink_runs_as_words(p); });
  auto words = ocr_picture(engine, picture.view(), std::nullopt);
  ASSERT_TRUE(words) << words.error();
  ASSERT_EQ(words->size(), 2u);
  const std::array<float, 4> expected[] = {{100, 70, 370, 40}, {530, 60, 270, 60}};
  for (std::size_t i = 0; i < 2; ++i)
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR((*words)[i].rect[k], expected[i][k], 1.5) << (*words)[i].text << " " << k;
  EXPECT_EQ((*words)[1].text, "FLOOR");
}

TEST(OcrPicture, ShortBuffersAndEngineErrorsEndTheCall) {
  const BgraPicture picture = picture_with(100, 100, {{10, 10, 20, 20}});
  ScriptedRecogniser engine([](int, const BgraView&) -> OcrResult { return OcrWords{}; });
  BgraView short_view = picture.view();
  short_view.size -= 1;
  EXPECT_EQ(ocr_picture(engine, short_view, std::nullopt).error(), "bad page image");
  EXPECT_EQ(ocr_picture(engine, BgraView{nullptr, 0, 10, 10}, std::nullopt).error(), "bad page image");
  EXPECT_TRUE(engine.sizes.empty());

  ScriptedRecogniser failing([](int call, const BgraView&) -> OcrResult {
    if (call == 1) return std::unexpected(std::string("engine broke"));
    return OcrWords{{"X", {1, 1, 5, 5}}};
  });
  EXPECT_EQ(ocr_picture(failing, picture.view(), std::nullopt).error(), "engine broke");
}

}  // namespace
}  // namespace velmo::ocr
