/*
 * Writes recognised words into small generated PDFs as an invisible text layer and checks the
 * result from two sides: through PDFium on the open document, and through poppler on a saved copy.
 * The helpers run inside the engine's document callback and turn failures into values the
 * assertions can print. The tests go from placement on turned and cropped sheets, through repeated
 * runs and a real recognition pass, to words with overlapping boxes and the small numeric helpers.
 * Word boxes are given as x, y, width and height on the page as displayed, with y growing
 * downwards.
 */
#include "velmo/doc/ocr_text_layer.h"
#include "velmo/doc/pages.h"

#include <gtest/gtest.h>

#include <cmath>

#include "velmo/ocr/ocr_test_pages.h"
#include "velmo/ocr/page_ocr.h"
#include "velmo/ocr/tesseract_recogniser.h"
#include "velmo/pdf/page_text.h"

namespace velmo::doc {
namespace {
using namespace velmo::ocr::testing;
using pdf::testing::open_ok;
using pdf::testing::PageSpec;
using pdf::testing::pdf_with_pages;
using pdf::testing::write_file;

// The callback has to yield a value, so a successful void result becomes true and an error is
// handed on unchanged.
std::expected<bool, std::string> add_layer(pdf::DocId doc, std::vector<edit::OcrPage> pages) {
  return engine().with_doc<bool>(doc, [pages = std::move(pages)](pdf::EngineDoc& d) -> pdf::EngineResult<bool> {
    if (auto added = write_ocr_text_layer(d, pages); !added) return std::unexpected(added.error());
    return true;
  });
}

// Reads page index 0 only. A failure comes back as text starting with "error: ", so a failed
// assertion that prints the text also shows the cause.
std::string page_text_of(pdf::DocId doc) {
  auto text = engine().with_doc<std::string>(doc, [](pdf::EngineDoc& d) { return pdf::page_plain_text(d.pdf, d.handle(), 0); });
  return text ? *text : "error: " + text.error();
}

// Counts matches that do not overlap, since each search resumes behind the last match. The word
// must not be empty, or the position would never advance.
std::size_t count_of(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++n;
  return n;
}

// An engine error counts as not blank, so a page that could not be drawn cannot pass.
bool renders_blank(pdf::DocId doc) {
  auto blank = engine().with_doc<bool>(doc, [](pdf::EngineDoc& d) -> pdf::EngineResult<bool> {
    pdfium::Bitmap bitmap = draw_first_page(d.pdf, d.handle(), 0.5);
    const auto* p = static_cast<const std::uint8_t*>(d.pdf->FPDFBitmap_GetBuffer(bitmap.get()));
    const int stride = d.pdf->FPDFBitmap_GetStride(bitmap.get()), h = d.pdf->FPDFBitmap_GetHeight(bitmap.get());
    // Goes over whole rows including any padding bytes, so the bitmap must be filled with 255
    // throughout, not only in its visible pixels.
    for (int i = 0; i < stride * h; ++i)
      if (p[i] != 255) return false;
    return true;
  });
  return blank && *blank;
}

TEST(OcrTextLayer, WordsLandWhereTheyWereSeenOnEverySheetAndTurn) {
  // The last two values are the sheet's size as shown, after cropping and turning. For the cropped
  // sheet the CropBox reaches up to 922 but the MediaBox ends at 900, so the visible part is 595
  // wide and 900 - 80 = 820 high; the quarter turn makes that 820 by 595.
  struct Case {
    const char* name;
    std::string page_extra;
    float shown_w, shown_h;
  } cases[] = {
      {"A4", "/MediaBox [0 0 595 842]", 595, 842},
      {"A4 turned 90", "/MediaBox [0 0 595 842] /Rotate 90", 842, 595},
      {"A4 turned 180", "/MediaBox [0 0 595 842] /Rotate 180", 595, 842},
      {"A4 turned 270", "/MediaBox [0 0 595 842] /Rotate 270", 842, 595},
      {"cropped, box off the origin", "/MediaBox [-50 30 700 900] /CropBox [50 80 645 922] /Rotate 90", 820, 595},
      {"A1 landscape", "/MediaBox [0 0 2384 1684]", 2384, 1684},
      {"36 x 24 in turned 270", "/MediaBox [0 0 1728 2592] /Rotate 270", 2592, 1728},
  };
  int n = 0;
  for (const auto& c : cases) {
    const fs::path file = write_file(fmt::format("layer-{}.pdf", n++), pdf_with_pages({{"", c.page_extra}}));
    const auto doc = static_cast<pdf::DocId>(open_ok(file));
    // One word sits near the top left and one is measured from the bottom right, so a wrong turn
    // or a lost box offset moves at least one of them. On plain A4 the second starts at x 395, y
    // 762. The Greek word does not fit WinAnsiEncoding and therefore needs a Unicode font that can
    // be embedded on the machine running the test.
    const std::vector<edit::OcrWord> words = {
        {"GRIDLINE", {40, 60, 120, 20}},
        {"A-102", {c.shown_w - 200, c.shown_h - 80, 90, 24}},
        {"ΔΟΚΟΣ", {300, 200, 100, 18}},
    };
    ASSERT_TRUE(add_layer(doc, {{1, words}})) << c.name;
    // The counter has already moved on, so the first case reads layer-0.pdf and saves
    // layer-1-saved.pdf; the suffix keeps the two kinds of file apart.
    const fs::path saved = write_file(fmt::format("layer-{}-saved.pdf", n), saved_copy(doc));
    const auto found = poppler_words(saved);
    for (const auto& word : words) {
      const PopplerWord* got = find_word(found, word.text);
      ASSERT_NE(got, nullptr) << word.text << " on " << c.name;
      const auto [x, y, w, h] = word.rect;
      // Tolerances grow with the word's height. For the word 20 high, the left and right edges may
      // be off by 3 points and the vertical centre by 5.
      EXPECT_NEAR(got->x0, x, 0.15 * h) << word.text << " on " << c.name;
      EXPECT_NEAR(got->x1, x + w, 0.15 * h) << word.text << " on " << c.name;
      EXPECT_NEAR((got->y0 + got->y1) / 2, y + h / 2, 0.25 * h) << word.text << " on " << c.name;
    }
    // PDFium finds each word inside its own box, so selection there picks it.
    for (const auto& word : words) {
      // The box is widened by 2 points on each side, hence the 4 added to width and height: {40,
      // 60, 120, 20} becomes {38, 58, 124, 24}. The text must match exactly, so a neighbour's
      // letters inside the box would fail too.
      const auto& r = word.rect;
      auto inside = engine().with_doc<std::string>(doc, [&](pdf::EngineDoc& d) {
        return pdf::text_in_view_rect(d.pdf, d.handle(), 0, {r[0] - 2, r[1] - 2, r[2] + 4, r[3] + 4});
      });
      ASSERT_TRUE(inside);
      EXPECT_EQ(*inside, word.text) << c.name;
    }
    EXPECT_TRUE(renders_blank(doc)) << c.name;
    pdf::close_doc(engine(), doc);
  }
}

TEST(OcrTextLayer, RunningItAgainLeavesOneLayerAndKeepsTheVisibleText) {
  const fs::path file = write_file("twice.pdf", pdf_with_pages({{"BT /F1 20 Tf 72 700 Td (TITLE) Tj ET"}}));
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  // Only the first word qualifies for a text object: the second is all white space and the third
  // is 0.4 points wide, under the half-point limit. Uid 1 is the page at index 0.
  const edit::OcrPage page{1, {{"SCANNED", {72, 200, 100, 20}}, {"   ", {72, 300, 100, 20}}, {"tiny", {72, 400, 0.4f, 20}}}};
  ASSERT_TRUE(add_layer(doc, {page}));
  // The second time as the page edit applies it: a document operation whose
  // undo is the snapshot its job takes, so its own inverse is empty.
  auto inverse = engine().with_doc<pdf::DocOp>(doc, [&](pdf::EngineDoc& d) {
    return apply_doc_op(d, pdf::DocOp{pdf::op::AddOcrText{{page}}});
  });
  ASSERT_TRUE(inverse) << inverse.error();
  ASSERT_TRUE(std::holds_alternative<pdf::op::Batch>(inverse->kind));
  EXPECT_TRUE(std::get<pdf::op::Batch>(inverse->kind).ops.empty());
  const std::string text = page_text_of(doc);
  EXPECT_EQ(count_of(text, "SCANNED"), 1u) << text;
  EXPECT_EQ(count_of(text, "TITLE"), 1u) << text;
  EXPECT_EQ(count_of(text, "tiny"), 0u) << text;
  // A page without words keeps its layer; an unknown page is an error.
  ASSERT_TRUE(add_layer(doc, {{1, {}}}));
  EXPECT_EQ(count_of(page_text_of(doc), "SCANNED"), 1u);
  EXPECT_EQ(add_layer(doc, {{42, {{"X", {1, 1, 10, 10}}}}}).error(), "page not found");
  // The page's revision changed, so the viewer draws it again.
  auto rev = engine().with_doc<std::uint32_t>(doc, [](pdf::EngineDoc& d) { return d.pages[0].rev; });
  EXPECT_GT(*rev, 0u);
  pdf::close_doc(engine(), doc);
}

TEST(OcrTextLayer, ScannedSheetBecomesSearchableAfterRealOcrOnATurnedPage) {
  // The whole road: a scanned sheet turned 90°, recognised words written as
  // the layer, found by PDFium's search and by poppler where the lettering is.
  const fs::path original = write_file(
      "layer-known.pdf", pdf_with_pages({{"BT /F1 30 Tf 72 700 Td (FOUNDATION PLAN) Tj ET", "/MediaBox [0 0 595 842]"}}));
  const fs::path scan = scan_of(original, "layer-scan.pdf", {0, 0, 842, 595}, 1);
  const auto doc = static_cast<pdf::DocId>(open_ok(scan));
  // The original holds real text, so its word positions serve as a reference that does not depend
  // on recognition.
  const auto truth = poppler_words(original);
  const fs::path tessdata = "/usr/share/tesseract-ocr/5/tessdata";
  ocr::TesseractRecogniser tesseract(tessdata, ocr::installed_languages(tessdata, ocr::kIso639Table), {"en"});
  auto page = engine().with_doc<ocr::OcrPagePicture>(doc, [](pdf::EngineDoc& d) { return ocr::probe_text_layer(d, 1, 4000); });
  ASSERT_TRUE(page) << page.error();
  auto read = ocr::recognise_page(tesseract, *page, std::nullopt, false);
  // Two levels to check: the outer one holds an error, the inner one is empty when the page was
  // skipped.
  ASSERT_TRUE(read && *read) << (read ? "skipped" : read.error());
  std::vector<edit::OcrWord> words;
  for (const auto& w : **read) words.push_back({w.text, w.rect});
  auto foundation = std::find_if(words.begin(), words.end(), [](const edit::OcrWord& w) { return w.text == "FOUNDATION"; });
  ASSERT_NE(foundation, words.end());
  ASSERT_TRUE(add_layer(doc, {{1, words}}));
  auto hits = engine().with_doc<pdf::SearchRun>(doc, [](pdf::EngineDoc& d) {
    // The query is lower case while the sheet is lettered in capitals, so the hit also depends on
    // the search ignoring case.
    return pdf::match_page_text(d.pdf, d.handle(), {"foundation", 0, 1, false, false});
  });
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->hits.size(), 1u);
  // Compares the hit with the recognised box, which shows the layer sits where it was told to. The
  // poppler checks below compare with the original lettering instead and so include the
  // recogniser's own error.
  EXPECT_NEAR(hits->hits[0].rects[0][0], foundation->rect[0], 4);
  const fs::path saved = write_file("layer-scan-saved.pdf", saved_copy(doc));
  const PopplerWord* plan = find_word(poppler_words(saved), "PLAN");
  ASSERT_NE(plan, nullptr);
  EXPECT_NEAR(plan->x0, find_word(truth, "PLAN")->x0, 4);
  EXPECT_NEAR(plan->y1, find_word(truth, "PLAN")->y1, 8);
  pdf::close_doc(engine(), doc);
}

TEST(OcrTextLayer, WordsWhoseBoxesOverlapStaySeparateWords) {
  // With a taller height of 14 the gap to open is 0.4 * 14 = 5.6 points. The first pair spans 100
  // to 166 and 160 to 200, an overlap of 6; the second overlaps by 10, and the third meets at 160.
  struct Case {
    const char* name;
    std::array<float, 4> first, second;
    bool second_given_first = false;
  } cases[] = {
      {"the first box runs into the second", {100, 100, 66, 14}, {160, 100, 40, 14}},
      {"the second box starts over the first", {100, 100, 60, 14}, {150, 101, 50, 13}},
      {"boxes that touch", {100, 100, 60, 14}, {160, 100, 40, 14}},
      {"the second word given first", {100, 100, 66, 14}, {160, 100, 40, 14}, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    const fs::path file = write_file(fmt::format("apart-{}.pdf", n++), pdf_with_pages({{""}}));
    const auto doc = static_cast<pdf::DocId>(open_ok(file));
    std::vector<edit::OcrWord> words = {{"Please", c.first}, {"remit", c.second}, {"NEXT", {100, 140, 50, 14}}};
    // Here the right-hand word is handed over first, yet the page text must still read from left
    // to right.
    if (c.second_given_first) std::swap(words[0], words[1]);
    ASSERT_TRUE(add_layer(doc, {{1, words}})) << c.name;
    const std::string text = page_text_of(doc);
    EXPECT_NE(text.find("Please remit"), std::string::npos) << c.name << ": " << text;
    const auto found = poppler_words(write_file(fmt::format("apart-{}-saved.pdf", n), saved_copy(doc)));
    const PopplerWord* please = find_word(found, "Please");
    const PopplerWord* remit = find_word(found, "remit");
    ASSERT_NE(please, nullptr) << c.name;
    ASSERT_NE(remit, nullptr) << c.name;
    // Each still covers most of its own box and none of the other word's.
    EXPECT_NEAR(please->x0, c.first[0], 0.15 * c.first[3]) << c.name;
    // The outer edges stay within 2.1 points for a box 14 high; only the edges facing each other
    // may be pulled back.
    EXPECT_NEAR(remit->x1, c.second[0] + c.second[2], 0.15 * c.second[3]) << c.name;
    EXPECT_LT(please->x1, remit->x0) << c.name;
    EXPECT_NE(find_word(found, "NEXT"), nullptr) << c.name;
    pdf::close_doc(engine(), doc);
  }
  // Apart already: the boxes stay as they were.
  const std::vector<edit::OcrWord> apart = {{"Please", {100, 100, 60, 14}}, {"remit", {170, 100, 40, 14}},
                                            {"below", {100, 118, 60, 14}}};
  // The gap of 10 between the first two is already wider than 5.6, and the third word starts below
  // the others' bottom edges, so it belongs to another line.
  EXPECT_EQ(words_kept_apart(apart), apart);
}

TEST(OcrTextLayer, SmallPieces) {
  EXPECT_TRUE(fits_win_ansi("A-101 café €5 “quoted”"));
  EXPECT_FALSE(fits_win_ansi("ΔΟΚΟΣ"));
  // The first letter fits, so a single character outside the encoding is enough to refuse the
  // whole text.
  EXPECT_FALSE(fits_win_ansi("A\u0100"));
  EXPECT_EQ(consecutive_gaps({10, 25, 37}), (std::vector<float>{15, 12}));
  EXPECT_TRUE(consecutive_gaps({10}).empty());
  // An ordinary less-than sees the two zeros as equal and cannot place a NaN. Total order gives
  // -1, -0, +0, NaN, and the sign bit is what tells the zeros apart.
  std::vector<float> values = {0.0f, -0.0f, std::nanf(""), -1.0f};
  sort_f32(values);
  EXPECT_EQ(values[0], -1.0f);
  EXPECT_TRUE(std::signbit(values[1]));
  EXPECT_FALSE(std::signbit(values[2]));
  EXPECT_TRUE(std::isnan(values[3]));
  // On a page turned 90°, width and height swap in page space.
  const pdf::PageGeometry turned{0, 0, 595, 842, 1};
  // Displayed x runs along page y and displayed y along page x, so the box comes out as left 50,
  // bottom 100, right 60, top 140.
  const auto box = display_rect_to_page({100, 50, 40, 10}, turned);
  EXPECT_DOUBLE_EQ(box[2] - box[0], 10);
  EXPECT_DOUBLE_EQ(box[3] - box[1], 40);
  EXPECT_DOUBLE_EQ(box[0], 50);
  EXPECT_DOUBLE_EQ(box[1], 100);
}

}  // namespace
}  // namespace velmo::doc
