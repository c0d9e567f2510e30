#include "ostrane/ocr/ocr_commands.h"

#include <gtest/gtest.h>

#include "ostrane/ocr/reading_order.h"
#include "velmo/ocr/ocr_picture.h"
#include "velmo/ocr/test_recognisers.h"

namespace ostrane::ocr {
namespace {

using velmo::ocr::BgraView;
using velmo::ocr::OcrResult;
using velmo::ocr::OcrWord;
using velmo::ocr::testing::fixed_words;
using velmo::ocr::testing::picture_with;
using velmo::ocr::testing::ScriptedRecogniser;

OcrWord word(std::string text, float x, float y, float w, float h) { return {std::move(text), {x, y, w, h}}; }

std::vector<std::string> texts(const OcrWords& words) {
  std::vector<std::string> out;
  for (const OcrWord& w : words) out.push_back(w.text);
  return out;
}

TEST(ReadingOrder, WordsJoinTheLineWhoseLastWordTheyOverlapMost) {
  struct Case {
    const char* name;
    OcrWords words;
    std::vector<std::string> order;
  } cases[] = {
      {"side by side, left to right", {word("two", 200, 10, 50, 20), word("one", 100, 12, 50, 20)}, {"one", "two"}},
      {"lines top to bottom",
       {word("low", 100, 100, 50, 20), word("high", 120, 10, 50, 20), word("after", 200, 102, 50, 20)},
       {"high", "low", "after"}},
      // Overlap 10 of a height of 20: exactly half still joins.
      {"half an overlap joins", {word("a", 0, 0, 10, 20), word("b", 20, 10, 10, 20), word("c", 40, 40, 10, 20)},
       {"a", "b", "c"}},
      {"less than half starts a line", {word("a", 0, 0, 10, 20), word("b", 20, 10.5f, 10, 20)}, {"a", "b"}},
      // "mid" overlaps both lines' last words by 10 of 20: the first line made wins.
      {"an equal overlap joins the first line",
       {word("top", 0, 0, 10, 20), word("bottom", 5, 20, 10, 20), word("mid", 30, 10, 10, 20),
        word("end", 50, 22, 10, 20)},
       {"top", "mid", "bottom", "end"}},
  };
  for (auto& c : cases) {
    order_in_lines(c.words);
    EXPECT_EQ(texts(c.words), c.order) << c.name;
  }
  // The lines are one each: "b" of the half-overlap case sits with "a", not alone.
  OcrWords pair = {word("b", 20, 10.5f, 10, 20), word("a", 0, 0, 10, 20)};
  order_in_lines(pair);
  EXPECT_EQ(texts(pair), (std::vector<std::string>{"a", "b"}));
}

TEST(TiledReading, AWidePictureIsCutIntoOverlappingColumnsAndRows) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> columns, rows;
  for (const auto& tile : velmo::ocr::tile_grid(3000, 1000)) {
    if (tile.y0 == 0) columns.emplace_back(tile.x0, tile.x1);
    if (tile.x0 == 0) rows.emplace_back(tile.y0, tile.y1);
  }
  EXPECT_EQ(columns, (decltype(columns){{0, 843}, {657, 1593}, {1407, 2343}, {2157, 3000}}));
  EXPECT_EQ(rows, (decltype(rows){{0, 562}, {438, 1000}}));
}

// A page picture at `scale` pixels a point, with ink where the words are.
OcrPagePicture page_of(std::uint32_t w, std::uint32_t h, float scale,
                       std::vector<std::array<std::uint32_t, 4>> ink = {{10, 10, 30, 10}}) {
  OcrPagePicture page;
  page.picture = picture_with(w, h, std::move(ink));
  page.scale = scale;
  return page;
}

TEST(OcrPage, AFirstReadingOf150WordsIsKeptAndOneOf149GoesToTheTiledReading) {
  for (std::size_t n : {150u, 149u}) {
    OcrWords many;
    for (std::size_t i = 0; i < n; ++i)
      many.push_back(word("word", 20.0f * static_cast<float>(i % 30), 30.0f * static_cast<float>(i / 30), 18, 10));
    // The words come from readings of the whole picture; its tiles read nothing.
    ScriptedRecogniser engine([&](int, const BgraView& p) { return p.width == 600 ? many : OcrWords{}; });
    auto result = ocr_page_result(engine, page_of(600, 400, 2, {{10, 10, 580, 10}}), std::nullopt, false);
    ASSERT_TRUE(result) << result.error();
    // The tiled reading reads two tiles twice and the whole picture twice.
    EXPECT_EQ(engine.sizes.size(), n == 150 ? 1u : 7u) << n;
    EXPECT_EQ((*result)["words"].size(), n) << n;
    EXPECT_FALSE((*result)["hardToRead"]);
  }
}

TEST(OcrPage, TheTiledReadingMergesWhatTheTilesAndTheWholePictureRead) {
  // 600 × 400: two tiles (0–337 and 263–600), each enlarged twice. Every call
  // reads the word that stands at x 280–320 of the page picture, in its own
  // pixels; the last pass reads it as "D00R".
  ScriptedRecogniser engine([](int call, const BgraView& picture) -> OcrResult {
    const float scale = picture.height == 800 ? 2.0f : 1.0f;
    const float tile_x0 = picture.height == 800 ? (call <= 2 ? 0.0f : 263.0f) : 0.0f;
    const OcrWord door{call == 5 ? "D00R" : "DOOR", {(280 - tile_x0) * scale, 100 * scale, 40 * scale, 12 * scale}};
    return OcrWords{door, OcrWord{" ", {0, 0, 5, 5}}};
  });
  auto result = ocr_page_result(engine, page_of(600, 400, 4, {{280, 100, 40, 12}}), std::string("en"), false);
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(engine.sizes.size(), 7u);
  EXPECT_EQ(engine.sizes[0], (std::pair<std::uint32_t, std::uint32_t>{600, 400}));
  EXPECT_EQ(engine.sizes[1], (std::pair<std::uint32_t, std::uint32_t>{674, 800}));
  const auto& words = (*result)["words"];
  ASSERT_EQ(words.size(), 1u) << words.dump();
  EXPECT_EQ(words[0]["text"], "DOOR");
  // Page points: the picture's pixels divided by its 4 pixels a point.
  EXPECT_EQ(words[0]["rect"], nlohmann::ordered_json::parse("[70,25,10,3]"));
}

TEST(OcrPage, SkipsPagesWithTextOnlyWhenAskedAndJudgesWhatItReads) {
  OcrPagePicture page = page_of(200, 100, 1);
  page.text_chars = 21;
  OcrWords odd(20, word("xzq", 10, 10, 30, 10));
  for (int i = 0; i < 150; ++i) odd.push_back(word("—", 50, 50, 5, 5));
  ScriptedRecogniser engine = fixed_words(odd);
  EXPECT_EQ(ocr_page_result(engine, page, std::nullopt, true).value(), nlohmann::ordered_json(nullptr));
  EXPECT_TRUE(engine.sizes.empty());
  page.text_chars = 20;
  auto read = ocr_page_result(engine, page, std::nullopt, true);
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE((*read)["hardToRead"]);
  page.text_chars = 500;
  page.busy = true;  // a picture on the page: read in any case
  EXPECT_TRUE(ocr_page_result(engine, page, std::nullopt, true).value().is_object());
}

TEST(OcrPage, AnEngineErrorIsTheAnswer) {
  ScriptedRecogniser engine([](int, const BgraView&) -> OcrResult { return std::unexpected(std::string("no eng")); });
  EXPECT_EQ(ocr_page_result(engine, page_of(200, 100, 1), std::nullopt, false).error(), "no eng");
  EXPECT_EQ(longest_picture_side(ScriptedRecogniser({}, std::nullopt)), 4000u);
  EXPECT_EQ(longest_picture_side(ScriptedRecogniser({}, 8000)), 8000u);
}

TEST(ScanRegion, BoxesTooSmallOrOffThePageAreRefused) {
  EXPECT_FALSE(scan_box_big_enough({10, 10, 7.9f, 20}));
  EXPECT_FALSE(scan_box_big_enough({10, 10, 20, 5.9f}));
  EXPECT_TRUE(scan_box_big_enough({10, 10, 8, 6}));
  ScriptedRecogniser engine = fixed_words({word("Total", 40, 40, 60, 20)});
  // The page is 100 × 50 points at 2 pixels a point.
  EXPECT_EQ(scan_region_result(engine, page_of(200, 100, 2), std::nullopt, {120, 10, 30, 20}, 7).error(),
            kBoxOutsidePage);
  EXPECT_TRUE(engine.sizes.empty());
  auto partly = scan_region_result(engine, page_of(200, 100, 2), std::nullopt, {90, 10, 30, 20}, 7);
  ASSERT_TRUE(partly) << partly.error();
  EXPECT_EQ((*partly)["uid"], 7);
  EXPECT_EQ((*partly)["area"], nlohmann::ordered_json::parse("[90,10,30,20]"));
}

}  // namespace
}  // namespace ostrane::ocr
