/*
 * Checks the one-page path from a PDF to words in points, and the parts it rests on. Several tests
 * write a small PDF, open it, have it probed into a picture and pass that to recognise_page, with
 * either an engine that gives fixed words or real Tesseract. The fixed words pin the skip limits
 * and the change of units, while the Tesseract tests compare found words with poppler's boxes, try
 * bad input and read large sheets. Size, text quality and language rules are checked directly,
 * without reading a page.
 */
#include "velmo/ocr/page_ocr.h"

#include <gtest/gtest.h>

#include "velmo/ocr/languages.h"
#include "velmo/ocr/ocr_test_pages.h"
#include "velmo/ocr/tesseract_library.h"
#include "velmo/ocr/tesseract_recogniser.h"
#include "velmo/ocr/test_recognisers.h"

namespace velmo::ocr {
namespace {
using namespace testing;
using pdf::testing::open_ok;
using pdf::testing::PageSpec;
using pdf::testing::pdf_with_pages;
using pdf::testing::write_file;

// The Tesseract tests need the English model installed here; nothing skips them when it is
// missing.
const fs::path kTessdata = "/usr/share/tesseract-ocr/5/tessdata";

TesseractRecogniser real_tesseract() {
  return TesseractRecogniser(kTessdata, installed_languages(kTessdata, kIso639Table), {"en"});
}

// `chars` letters of Helvetica text and `paths` stroked rectangles.
std::string text_and_paths(int chars, int paths) {
  std::string content = "BT /F1 12 Tf 72 700 Td (" + std::string(static_cast<std::size_t>(chars), 'A') + ") Tj ET";
  // One path each, 5 points wide and 6 apart so that no two touch; 20 of them make a page too busy
  // to skip.
  for (int i = 0; i < paths; ++i) content += fmt::format(" {} 100 5 5 re S", 20 + 6 * i);
  return content;
}

pdf::EngineResult<OcrPagePicture> probe(pdf::DocId doc, std::uint32_t uid, std::uint32_t max_side = 4000) {
  return engine().with_doc<OcrPagePicture>(doc, [=](pdf::EngineDoc& d) { return probe_text_layer(d, uid, max_side); });
}

OcrWords many_words(std::size_t n) {
  OcrWords words;
  for (std::size_t i = 0; i < n; ++i) words.push_back({"W" + std::to_string(i), {100, 200, 50, 25}});
  return words;
}

TEST(PageOcr, PagesWithEnoughTextAndLittleElseAreSkippedWhenAsked) {
  // The cases sit on both sides of each limit: 21 characters are enough and 20 are not, 19 paths
  // are few enough and 20 are not.
  struct Case {
    const char* name;
    int chars, paths;
    bool skip_if_text, skipped;
  } cases[] = {
      {"21 characters and 19 paths", 21, 19, true, true},
      {"21 characters and 20 paths", 21, 20, true, false},
      {"20 characters and 19 paths", 20, 19, true, false},
      {"not asked to skip", 21, 19, false, false},
  };
  for (const auto& c : cases) {
    const auto doc = static_cast<pdf::DocId>(
        open_ok(write_file(fmt::format("skip-{}-{}.pdf", c.chars, c.paths), pdf_with_pages({{text_and_paths(c.chars, c.paths)}}))));
    auto page = probe(doc, 1);
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(page->text_chars, static_cast<std::uint64_t>(c.chars)) << c.name;
    // Enough words for the plain reading to be kept, so a page that is read costs exactly one
    // engine call.
    auto engine = fixed_words(many_words(kEnoughWords));
    auto words = recognise_page(engine, *page, std::nullopt, c.skip_if_text);
    ASSERT_TRUE(words) << words.error();
    EXPECT_EQ(!words->has_value(), c.skipped) << c.name;
    EXPECT_EQ(engine.sizes.size(), c.skipped ? 0u : 1u) << c.name;
    pdf::close_doc(pdf::testing::engine(), doc);
  }
}

TEST(PageOcr, WordsComeBackInPointsAndBlankOnesAreLeftOut) {
  const auto doc = static_cast<pdf::DocId>(open_ok(write_file("letter.pdf", pdf_with_pages({{""}}))));
  auto page = probe(doc, 1);
  ASSERT_TRUE(page) << page.error();
  // 612 points at 300 dpi are 612 × 300 / 72 = 2550 pixels, and 792 are 3300.
  EXPECT_EQ(page->picture.width, 2550u);
  EXPECT_EQ(page->picture.height, 3300u);
  OcrWords read = many_words(kEnoughWords);
  read.insert(read.begin(), {"  ", {0, 0, 10, 10}});
  read.insert(read.begin(), {"A-101", {250, 500, 125, 50}});
  auto engine = fixed_words(read);
  auto words = recognise_page(engine, *page, std::nullopt, false);
  ASSERT_TRUE(words && *words);
  ASSERT_EQ((*words)->size(), kEnoughWords + 1);
  EXPECT_EQ((*words)->front().text, "A-101");
  EXPECT_FLOAT_EQ((*words)->front().rect[0], 250 / page->scale);
  EXPECT_FLOAT_EQ((*words)->front().rect[0], 60);
  // All four numbers of the box are scaled, size as well as place: 50 / (300 / 72) = 12.
  EXPECT_FLOAT_EQ((*words)->front().rect[3], 12);
  // Fewer than 150 words: the tiled reading runs as well, and its words are taken.
  auto few = fixed_words({{"X", {10, 10, 40, 40}}});
  auto tiled = recognise_page(few, *page, std::nullopt, false);
  ASSERT_TRUE(tiled && *tiled);
  EXPECT_GT(few.sizes.size(), 1u);
  EXPECT_EQ(probe(doc, 99).error(), "page not found");
  pdf::close_doc(pdf::testing::engine(), doc);
}

TEST(PageOcr, PictureSizeIs300DpiWithinTheEngineLimit) {
  EXPECT_EQ(ocr_picture_width(612, 792, 4000), 2550u);
  // At 300 dpi this width would be 9933, so the limit of 4000 holds.
  EXPECT_EQ(ocr_picture_width(2384, 1684, 4000), 4000u);
  // The height is the long side here: 4000 × 1684 / 2384 = 2825.5, given as 2826.
  EXPECT_EQ(ocr_picture_width(1684, 2384, 4000), 2826u);
  // 300 dpi would give only about 8 pixels; the width does not go below 16 here.
  EXPECT_EQ(ocr_picture_width(2, 2, 4000), 16u);
}

TEST(PageOcr, SoundTextIsLeftOutOfThePictureAndBrokenTextIsNot) {
  // Six characters with one bad: 4 × 1 is below 6.
  EXPECT_TRUE(text_layer_quality("ABCDE\xEF\xBF\xBD").sound());
  EXPECT_FALSE(text_layer_quality("ABC\xEF\xBF\xBD").sound());  // 4 × 1 is not below 4
  EXPECT_FALSE(text_layer_quality(" \n\t").sound());
  // The control character is the one counted as bad. The space after \x01 also ends the escape,
  // which would otherwise take the B as a further hex digit.
  EXPECT_EQ(text_layer_quality("A\x01 B\xC2\x85").bad, 1u);  // U+0085 is white space

  const auto doc = static_cast<pdf::DocId>(
      open_ok(write_file("sound.pdf", pdf_with_pages({{"BT /F1 48 Tf 72 600 Td (HELLO) Tj ET 72 100 200 50 re f"}}))));
  auto page = probe(doc, 1);
  ASSERT_TRUE(page) << page.error();
  // The filled rectangle is drawn, the text is not.
  const auto dark_at = [&](double x_pt, double y_pt) {
    // Points to pixels; the picture counts y from the top and PDF from the bottom, hence the 792
    // minus y at the calls.
    const auto x = static_cast<std::size_t>(x_pt * page->scale), y = static_cast<std::size_t>(y_pt * page->scale);
    return page->picture.pixels[(y * page->picture.width + x) * 4] < 128;
  };
  EXPECT_TRUE(dark_at(150, 792 - 125));
  bool any_text_ink = false;
  // Covers the 40 points above the baseline at 600; half a point is about two pixels, finer than
  // the strokes of 48-point letters.
  for (double x = 72; x < 230; x += 0.5)
    for (double y = 792 - 640; y < 792 - 600; y += 0.5) any_text_ink = any_text_ink || dark_at(x, y);
  EXPECT_FALSE(any_text_ink);
  // The page itself keeps its text visible.
  auto again = probe(doc, 1);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->text_chars, 5u);
  pdf::close_doc(pdf::testing::engine(), doc);
}

TEST(TesseractOcr, ReadsTheWordsOfARenderedPageWhereTheyStand) {
  // A scanned A4 sheet of known text, turned every way: the words are found and
  // their boxes agree with where poppler puts the words of the original.
  const std::string content =
      "BT /F1 28 Tf 72 700 Td (DRAWING REVIEW) Tj 0 -60 Td (NORTH ELEVATION) Tj 0 -60 Td (SHEET 4102) Tj ET";
  const fs::path original = write_file("known-text.pdf", pdf_with_pages({{content, "/MediaBox [0 0 595 842]"}}));
  const auto truth = poppler_words(original);
  ASSERT_NE(find_word(truth, "ELEVATION"), nullptr);
  TesseractRecogniser tesseract = real_tesseract();
  for (int turns : {0, 1, 2, 3}) {
    // A quarter turn swaps the sides, so the box is 842 × 595 for odd turns and 595 × 842 for even
    // ones. Its corner at (100, 50) rather than (0, 0) makes an ignored page origin show up as
    // shifted words.
    const std::array<float, 4> box = turns % 2 ? std::array<float, 4>{100, 50, 942, 645} : std::array<float, 4>{100, 50, 695, 892};
    const fs::path scan = scan_of(original, fmt::format("scan-{}.pdf", turns), box, turns);
    const auto doc = static_cast<pdf::DocId>(open_ok(scan));
    auto page = probe(doc, 1);
    ASSERT_TRUE(page) << page.error();
    EXPECT_TRUE(page->busy);
    // Skipping is asked for, yet the page must be read, as a scan is busy. en-GB has to find the
    // plain English model.
    auto words = recognise_page(tesseract, *page, std::string("en-GB"), true);
    ASSERT_TRUE(words) << words.error();
    ASSERT_TRUE(words->has_value());
    for (const char* expected : {"DRAWING", "REVIEW", "NORTH", "ELEVATION", "SHEET", "4102"}) {
      // The same unturned positions serve for all four turns, because words come back in the space
      // of the page as shown.
      const PopplerWord* want = find_word(truth, expected);
      ASSERT_NE(want, nullptr) << expected;
      auto got = std::find_if((*words)->begin(), (*words)->end(), [&](const OcrWord& w) { return w.text == expected; });
      ASSERT_NE(got, (*words)->end()) << expected << " on a page turned " << turns << " times";
      EXPECT_NEAR(got->rect[0], want->x0, 3.5) << expected << " turned " << turns;
      EXPECT_NEAR(got->rect[0] + got->rect[2], want->x1, 3.5) << expected << " turned " << turns;
      // Tesseract boxes the ink; poppler the font's full height.
      const double want_middle = (want->y0 + want->y1) / 2, got_middle = got->rect[1] + got->rect[3] / 2;
      EXPECT_NEAR(got_middle, want_middle, 6) << expected << " turned " << turns;
    }
    pdf::close_doc(engine(), doc);
  }
}

TEST(TesseractOcr, AnUnknownLanguageOrBrokenTrainedDataIsSaidPlainly) {
  TesseractRecogniser tesseract = real_tesseract();
  const BgraPicture picture = picture_with(64, 64, {{10, 10, 20, 20}});
  EXPECT_EQ(tesseract.recognise(picture.view(), std::string("tlh")).error(), kNoRecogniserForLanguage);
  EXPECT_EQ(tesseract.model_for(std::string("en-US")).value(), "eng");
  EXPECT_EQ(tesseract.model_for(std::nullopt).value(), "eng");
  // Nothing to read is no error; a picture with no pixels neither.
  auto blank = tesseract.recognise(picture_with(200, 100, {}).view(), std::nullopt);
  ASSERT_TRUE(blank) << blank.error();
  EXPECT_TRUE(blank->empty());
  EXPECT_TRUE(tesseract.recognise(BgraView{nullptr, 0, 0, 0}, std::nullopt).value().empty());
  EXPECT_EQ(tesseract.recognise(BgraView{picture.pixels.data(), 100, 64, 64}, std::nullopt).error(), kBadPageImage);
  // A huge picture is refused before the engine sees it.
  const BgraPicture wide = picture_with(4001, 1, {});
  EXPECT_FALSE(tesseract.recognise(wide.view(), std::nullopt));

  // A trained-data file that is there but empty.
  const fs::path broken = pdf::testing::test_dir() / "broken-tessdata";
  fs::create_directories(broken);
  // Opening the stream creates the file, so the language counts as installed and the failure comes
  // only when the model is loaded.
  std::ofstream(broken / "eng.traineddata").flush();
  TesseractRecogniser no_data(broken, installed_languages(broken, kIso639Table), {"en"});
  auto failed = no_data.recognise(picture.view(), std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("could not load its trained data for eng"), std::string::npos) << failed.error();
  // No models at all: the user's own language has no recogniser.
  TesseractRecogniser none(broken / "missing", {}, {"en"});
  EXPECT_EQ(none.recognise(picture.view(), std::nullopt).error(), kNoRecogniserForLanguage);
}

TEST(TesseractOcr, IsBoundWithTheOpenMpRuntimeItBrings) {
  // Bound with its symbols kept to itself, Tesseract's OpenMP is found through
  // the library; without it every engine would spread its loops over all cores.
  const auto& api = tesseract_api();
  ASSERT_TRUE(api) << api.error();
  EXPECT_NE(api->omp_set_max_active_levels, nullptr);
}

TEST(OcrLanguages, TagsPickTheirModel) {
  const std::vector<InstalledLanguage> installed = {
      {"chi_sim", "zh-Hans", "Chinese (Simplified)"}, {"deu", "de", "German"}, {"eng", "en", "English"}};
  EXPECT_EQ(model_for_tag(installed, "de"), "deu");
  // Case does not matter, and a region with no model of its own falls back to the language.
  EXPECT_EQ(model_for_tag(installed, "DE-at"), "deu");
  EXPECT_EQ(model_for_tag(installed, "zh-Hans"), "chi_sim");
  // The region leads to the script here: CN picks the simplified model.
  EXPECT_EQ(model_for_tag(installed, "zh-CN"), "chi_sim");
  EXPECT_EQ(model_for_tag(installed, "eng"), "eng");
  EXPECT_EQ(model_for_tag(installed, "fr"), std::nullopt);
  EXPECT_EQ(model_for_tag(installed, ""), std::nullopt);
  EXPECT_EQ(locale_language("de_DE.UTF-8"), "de");
  EXPECT_EQ(locale_language("C.UTF-8"), std::nullopt);
  EXPECT_EQ(own_languages_from_locale(std::string("fr_FR.UTF-8")), (std::vector<std::string>{"fr", "en"}));
  EXPECT_EQ(own_languages_from_locale(std::nullopt), (std::vector<std::string>{"en"}));
}

}  // namespace
}  // namespace velmo::ocr

namespace velmo::ocr {
namespace {
using namespace testing;
using pdf::testing::open_ok;
using pdf::testing::pdf_with_pages;
using pdf::testing::write_file;

// A sheet of w × h points turned `quarter_turns`, carrying one scanned label:
// a picture of "NORTH ELEVATION" drawn at 300 dpi, 720 × 144 points.
fs::path sheet_with_scanned_label(const std::string& name, float w, float h, int quarter_turns) {
  const fs::path label = write_file(name + "-label.pdf",
                                    pdf_with_pages({{"BT /F1 60 Tf 30 50 Td (NORTH ELEVATION) Tj ET", "/MediaBox [0 0 720 144]"}}));
  const auto label_doc = static_cast<pdf::DocId>(open_ok(label));
  auto bytes = engine().with_doc<std::string>(label_doc, [&](pdf::EngineDoc& d) -> pdf::EngineResult<std::string> {
    const pdfium::Pdfium& pdf = d.pdf;
    // 720 × 144 points become 3000 × 600 pixels.
    pdfium::Bitmap picture = draw_first_page(pdf, d.handle(), 300.0 / 72.0);
    auto made = pdfium::create_document(pdf);
    if (!made) return std::unexpected(made.error().text);
    pdfium::Page page = pdfium::adopt<pdfium::Page>(pdf, pdf->FPDFPage_New(made->get(), 0, w, h));
    // Set before page_geometry is read below, which must know the turn to map shown positions to
    // page ones.
    pdf->FPDFPage_SetRotation(page.get(), quarter_turns);
    pdfium::PageObject image = pdfium::adopt<pdfium::PageObject>(pdf, pdf->FPDFPageObj_NewImageObj(made->get()));
    FPDF_PAGE pages[] = {page.get()};
    pdf->FPDFImageObj_SetBitmap(pages, 1, image.get(), picture.get());
    // Upright on the sheet as shown, at (200, 300) from its top-left corner.
    const pdf::PageGeometry g = pdf::page_geometry(pdf, page.get());
    // An image fills the unit square, so three corners fix its matrix: `origin` is its bottom left
    // as shown, at 300 + 144 = 444 from the top, `u` its bottom right, at 200 + 720 = 920, and `v`
    // its top left. The differences from `origin` carry any turn of the sheet.
    const pdf::ViewPoint origin = pdf::from_view(g, 200, 444), u = pdf::from_view(g, 920, 444),
                         v = pdf::from_view(g, 200, 300);
    pdf->FPDFImageObj_SetMatrix(image.get(), u.x - origin.x, u.y - origin.y, v.x - origin.x, v.y - origin.y, origin.x,
                                origin.y);
    pdfium::insert_object(pdf, page.get(), std::move(image));
    // PDFium writes inserted objects into the page's content only on this call; without it the
    // saved sheet would lack its label.
    pdf->FPDFPage_GenerateContent(page.get());
    page.reset();
    return pdfium::save_document(pdf, made->get());
  });
  pdf::close_doc(engine(), label_doc);
  EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error());
  return write_file(name + ".pdf", bytes.value_or(""));
}

TEST(TesseractOcr, LargeSheetsAreReadWithoutAPictureOverTheEngineLimit) {
  // The picture of a sheet shown taller than wide once came out one pixel
  // over the engine's 4000 and was refused outright.
  struct Sheet {
    const char* name;
    float w, h;
    // A quarter turn makes the wide sheet stand tall and the A0 sheet lie wide, so the limit is
    // met by the height in some cases and by the width in others.
    int turns;
  } sheets[] = {
      {"36x24in", 2592, 1728, 0},
      {"36x24in-turned", 2592, 1728, 1},
      {"a0-portrait", 2383.94f, 3370.39f, 0},
      {"a0-turned", 2383.94f, 3370.39f, 3},
  };
  TesseractRecogniser tesseract = real_tesseract();
  const std::uint32_t limit = ocr_render_limit(tesseract);
  for (const Sheet& sheet : sheets) {
    const auto doc = static_cast<pdf::DocId>(open_ok(sheet_with_scanned_label(sheet.name, sheet.w, sheet.h, sheet.turns)));
    auto page = probe(doc, 1, limit);
    ASSERT_TRUE(page) << sheet.name << ": " << page.error();
    // Equal, not just below: these sheets would pass 10,000 pixels at 300 dpi, so the long side
    // must use the limit in full.
    EXPECT_EQ(std::max(page->picture.width, page->picture.height), limit) << sheet.name;
    auto words = recognise_page(tesseract, *page, std::nullopt, false);
    ASSERT_TRUE(words) << sheet.name << ": " << words.error();
    ASSERT_TRUE(words->has_value()) << sheet.name;
    const auto found = std::find_if((*words)->begin(), (*words)->end(),
                                    [](const OcrWord& word) { return word.text == "ELEVATION"; });
    EXPECT_NE(found, (*words)->end()) << sheet.name;
    pdf::close_doc(engine(), doc);
  }
}

TEST(PageOcr, PictureHeightNeverPassesTheEngineLimit) {
  EXPECT_EQ(ocr_picture_width(1728, 2592, 4000), 2667u);
  // 2667 was rounded up from 2666.7, so the height comes to 2667 × 2592 / 1728 = 4000.5, which
  // would round to 4001 without the cap.
  EXPECT_EQ(ocr_picture_height(2667, 1728, 2592, 4000), 4000u);
  EXPECT_EQ(ocr_picture_height(4000, 2592, 1728, 4000), 2667u);
  // Within the limit the height just follows the width: 2550 × 792 / 612 = 3300.
  EXPECT_EQ(ocr_picture_height(2550, 612, 792, 4000), 3300u);
}

}  // namespace
}  // namespace velmo::ocr
