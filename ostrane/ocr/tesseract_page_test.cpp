// The real thing: a scanned sheet of known text, drawn by the editor's engine
// and read by Tesseract, gives the words where poppler puts them on the
// original; and what happens without trained data.
#include <gtest/gtest.h>

#include "ostrane/ocr/ocr_commands.h"
#include "ostrane/pdf/engine/engine_test_support.h"
#include "velmo/ocr/languages.h"
#include "velmo/ocr/ocr_test_pages.h"
#include "velmo/ocr/tesseract_recogniser.h"
#include "velmo/ocr/test_recognisers.h"

namespace ostrane::ocr {
namespace {

using namespace ostrane::pdf::testing;
using velmo::ocr::testing::find_word;
using velmo::ocr::testing::poppler_words;
namespace pdfium = velmo::pdfium;
namespace request = ostrane::pdf::request;
using pdf::DocId;
using pdf::DocState;
using pdf::EngineResult;
using pdf::PageUid;
using pdf::Reply;

const fs::path kTessdata = "/usr/share/tesseract-ocr/5/tessdata";

// The language list is built from the same directory the recogniser is given, so pointing tessdata
// at an empty one leaves it without a language to read.
velmo::ocr::TesseractRecogniser real_tesseract(const fs::path& tessdata = kTessdata) {
  return velmo::ocr::TesseractRecogniser(tessdata, velmo::ocr::installed_languages(tessdata, velmo::ocr::kIso639Table),
                                         {"en"});
}

// `original` drawn at 300 dpi and put back as one picture filling a page with
// media box `box`, turned `quarter_turns` times.
fs::path scan_of(const fs::path& original, const std::string& name, std::array<float, 4> box, int quarter_turns) {
  // Drawing to a bitmap drops the text: the new page holds only a picture, at 300 / 72, about 4.17
  // pixels a point. Words found on it later can only come from recognition.
  const auto& pdf = test_pdfium();
  auto document = pdfium::load_document(pdf, read_file(original), std::nullopt);
  EXPECT_TRUE(document);
  pdfium::Bitmap picture = velmo::ocr::testing::draw_first_page(pdf, document->get(), 300.0 / 72.0);
  return write_file(name, velmo::ocr::testing::scanned_page_pdf(pdf, picture.get(), box, quarter_turns));
}

// The request carries its own reply, so the lambda builds it around the one that call hands over.
// 4000 is also what longest_picture_side falls back to; an 842-point side at 300 dpi is about 3508
// pixels, below it.
EngineResult<OcrPagePicture> page_picture(LocalEngine& local, DocId doc, PageUid uid) {
  return local.call<OcrPagePicture>(
      [&](Reply<OcrPagePicture> r) { return request::OcrImage{doc, uid, 4000, std::move(r)}; });
}

// Both turns are compared with the words of the same unturned original, so a slip in undoing the
// page's rotation or origin shows up as a shifted word.
TEST(TesseractOcr, ReadsAScannedSheetWhereItsWordsStandOnEveryTurn) {
  // Td moves relative to the start of the previous line, so the baselines lie at 700, 640 and 580:
  // 142, 202 and 262 points below the top of the page.
  const std::string content =
      "BT /F1 28 Tf 72 700 Td (DRAWING REVIEW) Tj 0 -60 Td (NORTH ELEVATION) Tj 0 -60 Td (SHEET 4102) Tj ET";
  const fs::path original = write_file("ocr-known.pdf", pdf_with_pages({{content, "/MediaBox [0 0 595 842]"}}));
  const auto truth = poppler_words(original);
  auto tesseract = real_tesseract();
  LocalEngine local;
  for (int turns : {0, 1}) {
    // The turned box is 942 - 100 = 842 wide and 645 - 50 = 595 high, so after a quarter turn it
    // shows as 595 × 842 like the original. Its corner away from zero exposes positions that do
    // not allow for the box's origin.
    const std::array<float, 4> box = turns ? std::array<float, 4>{100, 50, 942, 645} : std::array<float, 4>{0, 0, 595, 842};
    const DocState opened = local.open_ok(scan_of(original, fmt::format("ocr-scan-{}.pdf", turns), box, turns));
    auto page = page_picture(local, opened.id, 1);
    ASSERT_TRUE(page) << page.error();
    EXPECT_TRUE(page->busy);
    EXPECT_EQ(page->text_chars, 0u);
    auto result = ocr_page_result(tesseract, *page, std::string("en"), true);
    ASSERT_TRUE(result) << result.error();
    ASSERT_TRUE(result->is_object()) << result->dump();
    EXPECT_FALSE((*result)["hardToRead"]);
    for (const char* expected : {"DRAWING", "REVIEW", "NORTH", "ELEVATION", "SHEET", "4102"}) {
      const auto* want = find_word(truth, expected);
      ASSERT_NE(want, nullptr) << expected;
      const auto& words = (*result)["words"];
      // Each expected word stands once on the sheet, so the first match by text is the right one.
      auto got = std::find_if(words.begin(), words.end(), [&](const auto& w) { return w["text"] == expected; });
      ASSERT_NE(got, words.end()) << expected << " turned " << turns << ": " << words.dump();
      const auto rect = (*got)["rect"].get<std::array<float, 4>>();
      // rect holds x, y, width and height while poppler gives edges, hence the sums. Vertically
      // only the centres are compared, so the two boxes may differ in height.
      EXPECT_NEAR(rect[0], want->x0, 3.5) << expected << " turned " << turns;
      EXPECT_NEAR(rect[0] + rect[2], want->x1, 3.5) << expected << " turned " << turns;
      EXPECT_NEAR(rect[1] + rect[3] / 2, (want->y0 + want->y1) / 2, 6) << expected << " turned " << turns;
    }
    local.close(opened.id);
  }
}

// The sentence has 26 letters, above the 20 characters up to which a page without a picture is
// still read.
TEST(TesseractOcr, APageWithSoundTextIsSkippedOrReadWithoutItsText) {
  LocalEngine local;
  const std::string text = "BT /F1 20 Tf 72 700 Td (THIS PAGE HAS ITS OWN TEXT LAYER) Tj ET";
  const DocState opened = local.open_ok(write_file("ocr-has-text.pdf", pdf_with_pages({{text, "/MediaBox [0 0 595 842]"}})));
  auto page = page_picture(local, opened.id, 1);
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->picture.width, 2479u);  // 595 points at 300 dpi
  auto tesseract = real_tesseract();
  EXPECT_TRUE(ocr_page_result(tesseract, *page, std::nullopt, true).value().is_null());
  // Read anyway: the page's own text is kept out of the picture, so nothing is found.
  auto read = ocr_page_result(tesseract, *page, std::nullopt, false);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ((*read)["words"].size(), 0u) << read->dump();
  EXPECT_EQ(page_picture(local, opened.id, 42).error(), "page not found");
  // A page with nothing on it: no words, and not hard to read.
  const DocState blank = local.open_ok(write_file("ocr-blank.pdf", pdf_with_pages({{"", "/MediaBox [0 0 595 842]"}})));
  auto empty = page_picture(local, blank.id, 1);
  ASSERT_TRUE(empty) << empty.error();
  // skip_if_text is set here too, yet the answer is an object: an empty page has no text to be
  // skipped for, and no counted words is below the twenty hard_to_read asks for.
  EXPECT_EQ(ocr_page_result(tesseract, *empty, std::nullopt, true).value(),
            nlohmann::ordered_json::parse(R"({"words":[],"hardToRead":false})"));
  EXPECT_EQ(page_picture(local, 99, 1).error(), "document is closed");
}

TEST(TesseractOcr, MissingTrainedDataIsSaidPlainly) {
  const fs::path broken = test_dir() / "ocr-no-tessdata";
  fs::create_directories(broken);
  // Building the recogniser succeeds without data; the error appears only once a page is read, and
  // both commands return it.
  auto none = real_tesseract(broken);
  OcrPagePicture page;
  page.picture = velmo::ocr::testing::picture_with(200, 100, {{10, 10, 50, 20}});
  EXPECT_EQ(ocr_page_result(none, page, std::nullopt, false).error(), velmo::ocr::kNoRecogniserForLanguage);
  EXPECT_EQ(scan_region_result(none, page, std::nullopt, {0, 0, 100, 50}, 1).error(),
            velmo::ocr::kNoRecogniserForLanguage);
}

}  // namespace
}  // namespace ostrane::ocr
