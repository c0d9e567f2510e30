// Recognised text put into real files: the invisible layer found by poppler
// where the words were seen, on turned and cropped sheets, and scanned boxes
// redrawn as real text.
#include "ostrane/doc/recognised_text.h"

#include <gtest/gtest.h>

#include "ostrane/edit/edit_model_test_support.h"
#include "ostrane/session/page_helpers.h"
#include "velmo/doc/scan_lines.h"
#include "velmo/ocr/ocr_test_pages.h"

namespace ostrane::doc {
namespace {

using namespace ostrane::edit::testing;
using velmo::ocr::testing::find_word;
using velmo::ocr::testing::poppler_words;
namespace pdfium = velmo::pdfium;
using pdf::DocState;

// A word as a recogniser reports it. `rect` is x, y, width and height on the page as displayed,
// with y growing downwards, so {40, 60, 120, 20} covers x 40 to 160 and y 60 to 80.
struct Word {
  std::string text;
  std::array<float, 4> rect;
};

// Built through the JSON library so that quotes and non-ASCII text in a word are escaped properly;
// ocr_edit pastes the result in as it stands.
std::string words_json(const std::vector<Word>& words) {
  nlohmann::json list = nlohmann::json::array();
  for (const Word& w : words) list.push_back({{"text", w.text}, {"rect", w.rect}});
  return list.dump();
}

// Builds the addOcrText edit as the engine receives it, with one entry per page in the order
// given. Doubled braces are fmt's escape for a literal brace. A page may have an empty word list,
// which the counting test depends on.
std::string ocr_edit(const std::vector<std::pair<PageUid, std::vector<Word>>>& pages) {
  std::string list;
  for (const auto& [uid, words] : pages)
    list += fmt::format("{}{{\"uid\":{},\"words\":{}}}", list.empty() ? "" : ",", uid, words_json(words));
  return fmt::format(R"({{"kind":"addOcrText","pages":[{}]}})", list);
}

// Text objects on the page with `uid` drawn in render mode 3.
int invisible_texts(LocalEngine& local, pdf::DocId doc, PageUid uid) {
  DocSession& session = local.session(doc);
  auto page = load_page_by_uid(session, uid);
  EXPECT_TRUE(page);
  int count = 0;
  // Counts the page's own objects in the live session, not in a saved file, so undo can be checked
  // without saving. Text nested inside form objects is not looked into.
  const int n = session.pdf->FPDFPage_CountObjects(page->get());
  for (int i = 0; i < n; ++i) {
    FPDF_PAGEOBJECT object = session.pdf->FPDFPage_GetObject(page->get(), i);
    if (session.pdf->FPDFPageObj_GetType(object) == FPDF_PAGEOBJ_TEXT &&
        session.pdf->FPDFTextObj_GetTextRenderMode(object) == FPDF_TEXTRENDERMODE_INVISIBLE)
      ++count;
  }
  return count;
}

// Saves under the test files' directory and gives back the path for the command line tools to
// read. A failed save is reported here with its error, and the path is returned all the same.
fs::path saved_copy(LocalEngine& local, pdf::DocId doc, const std::string& name) {
  const fs::path dest = files_dir() / name;
  auto saved = local.save(doc, dest, true);
  EXPECT_TRUE(saved) << (saved ? "" : saved.error());
  return dest;
}

// Covers the mapping from displayed coordinates to page space for plain, turned, cropped and very
// large sheets. Poppler reads the saved file independently of PDFium, so an error made the same
// way in writing and reading would still show.
TEST(OcrTextLayer, WordsLandWhereTheyWereSeenAndThePageLooksTheSame) {
  struct Case {
    const char* name;
    std::string extra;
    // The sheet's size after cropping and turning. In the 270 case the crop box reaches up to 922
    // but the media box ends at 900, so the visible part is 595 wide and 900 - 80 = 820 high,
    // shown turned as 820 by 595.
    float shown_w, shown_h;
  } cases[] = {
      {"A4", "/MediaBox [0 0 595 842]", 595, 842},
      {"A4 turned 90", "/MediaBox [0 0 595 842] /Rotate 90", 842, 595},
      {"A4 turned 180", "/MediaBox [0 0 595 842] /Rotate 180", 595, 842},
      {"crop box off the origin, turned 270", "/MediaBox [-50 30 700 900] /CropBox [50 80 645 922] /Rotate 270", 820,
       595},
      {"A1 landscape", "/MediaBox [0 0 2384 1684]", 2384, 1684},
      {"36 x 24 in turned 90", "/MediaBox [0 0 1728 2592] /Rotate 90", 2592, 1728},
  };
  // Keeps the file names of the cases apart. It is raised only when the saved copy is named, so a
  // case's source and its copy carry the same number.
  int n = 0;
  for (const Case& c : cases) {
    LocalEngine local;
    const fs::path file = write_file(fmt::format("ocr-layer-{}.pdf", n), pdf_with_pages({{PageSpec{}.content, c.extra}}));
    const DocState opened = local.open_ok(file);
    const auto before = local.render(opened.id, 1, 600);
    ASSERT_TRUE(before) << c.name;
    // The second word is placed from the far corner, where a wrong sheet size shows most: on A4 it
    // starts at 595 - 200 = 395 and 842 - 80 = 762. The third is Greek, so the layer has to work
    // beyond Latin letters.
    const std::vector<Word> words = {
        {"GRIDLINE", {40, 60, 120, 20}},
        {"A-102", {c.shown_w - 200, c.shown_h - 80, 90, 24}},
        {"ΔΟΚΟΣ", {300, 200, 100, 18}},
    };
    const DocState state = edit_ok(local, opened.id, ocr_edit({{1, words}}));
    EXPECT_EQ(state.undoLabel, "Recognise text") << c.name;
    // The revision has to change even though the picture does not, since the page's content did.
    EXPECT_NE(state.pages[0].rev, opened.pages[0].rev) << c.name;
    // Invisible: the page draws exactly as before.
    EXPECT_EQ(local.render(opened.id, 1, 600).value(), *before) << c.name;

    const auto found = poppler_words(saved_copy(local, opened.id, fmt::format("ocr-layer-{}-saved.pdf", n++)));
    for (const Word& word : words) {
      const auto* got = find_word(found, word.text);
      ASSERT_NE(got, nullptr) << word.text << " on " << c.name;
      const auto [x, y, w, h] = word.rect;
      // Tolerances grow with the word's height: for a box 20 high the sides may be off by 3 points
      // and the middle by 5. The vertical check uses the middle because a font's reported top and
      // bottom need not match the box.
      EXPECT_NEAR(got->x0, x, 0.15 * h) << word.text << " on " << c.name;
      EXPECT_NEAR(got->x1, x + w, 0.15 * h) << word.text << " on " << c.name;
      EXPECT_NEAR((got->y0 + got->y1) / 2, y + h / 2, 0.25 * h) << word.text << " on " << c.name;
    }
  }
}

// A second run must replace the first instead of stacking on it, and it must also replace a layer
// that came from elsewhere.
TEST(OcrTextLayer, RunningItAgainLeavesOneObjectPerWordAndReplacesAnyEarlierLayer) {
  LocalEngine local;
  // The page already carries invisible text of another program.
  const fs::path file = write_file("ocr-twice.pdf", pdf_with_pages({{"q BT 3 Tr /F1 12 Tf 72 500 Td (OLDLAYER) Tj ET Q "
                                                                      "BT /F1 20 Tf 72 700 Td (TITLE) Tj ET"}}));
  const DocState opened = local.open_ok(file);
  // Only the first two words can be kept: the third is blank, and the last two have boxes just 0.4
  // points high or wide.
  const std::vector<Word> words = {{"SCANNED", {72, 200, 100, 20}},
                                   {"NOTES", {200, 200, 80, 20}},
                                   {"   ", {72, 300, 100, 20}},
                                   {"tiny", {72, 400, 30, 0.4f}},
                                   {"narrow", {72, 450, 0.4f, 20}}};
  edit_ok(local, opened.id, ocr_edit({{1, words}}));
  edit_ok(local, opened.id, ocr_edit({{1, words}}));
  // Stacked layers would give 4 here, and a surviving OLDLAYER would add one more.
  EXPECT_EQ(invisible_texts(local, opened.id, 1), 2);
  const auto found = poppler_words(saved_copy(local, opened.id, "ocr-twice-saved.pdf"));
  EXPECT_EQ(find_word(found, "OLDLAYER"), nullptr);
  // TITLE is drawn after Q has ended render mode 3, so it is visible text and must outlive the
  // replacement.
  EXPECT_NE(find_word(found, "TITLE"), nullptr);
  EXPECT_NE(find_word(found, "SCANNED"), nullptr);
  EXPECT_EQ(find_word(found, "tiny"), nullptr);
  // Undoing both runs puts the other program's layer back.
  edit_ok(local, opened.id, R"({"kind":"undo"})");
  // The first undo takes back the second run only, so the two words of the first run are there
  // again.
  EXPECT_EQ(invisible_texts(local, opened.id, 1), 2);
  edit_ok(local, opened.id, R"({"kind":"undo"})");
  EXPECT_EQ(invisible_texts(local, opened.id, 1), 1);
}

// Guards against a text extractor gluing neighbouring words together when their boxes overlap.
TEST(OcrTextLayer, WordsWhoseBoxesOverlapStaySeparateWords) {
  LocalEngine local;
  const DocState opened = local.open_ok(write_file("ocr-apart.pdf", pages_pdf(1)));
  // The first box runs 6 points into the second.
  edit_ok(local, opened.id, ocr_edit({{1, {{"Please", {100, 100, 66, 14}}, {"remit", {160, 100, 40, 14}}}}}));
  const fs::path saved = saved_copy(local, opened.id, "ocr-apart-saved.pdf");
  const auto found = poppler_words(saved);
  const auto* please = find_word(found, "Please");
  const auto* remit = find_word(found, "remit");
  ASSERT_NE(please, nullptr);
  ASSERT_NE(remit, nullptr);
  // Only the outer edges are held to the boxes, within 2.1 points. The inner ones have to give
  // way, as the first box ends at 166 and the second starts at 160.
  EXPECT_NEAR(please->x0, 100, 0.15 * 14);
  EXPECT_NEAR(remit->x1, 200, 0.15 * 14);
  EXPECT_LT(please->x1, remit->x0);
  auto [status, text] = run_command(fmt::format("pdftotext '{}' -", saved.string()));
  EXPECT_EQ(status, 0);
  // The space is what shows that the extractor saw two words on one line.
  EXPECT_NE(text.find("Please remit"), std::string::npos) << text;
}

TEST(OcrTextLayer, ALongWordInANarrowBoxIsSqueezedNoMoreThanFiveTimes) {
  LocalEngine local;
  const DocState opened = local.open_ok(write_file("ocr-squeeze.pdf", pages_pdf(1)));
  // Helvetica at 10 points: "WWWWWWWWWW" is about 94 points, 100 times the box.
  edit_ok(local, opened.id, ocr_edit({{1, {{"WWWWWWWWWW", {100, 100, 0.94f, 10}}}}}));
  const auto* got = find_word(poppler_words(saved_copy(local, opened.id, "ocr-squeeze-saved.pdf")), "WWWWWWWWWW");
  ASSERT_NE(got, nullptr);
  // An exact fit would squeeze the word to about a hundredth of its width. With the limit of one
  // fifth it is 94.4 * 0.2 = 18.9 points wide, running past its box but still readable by an
  // extractor.
  EXPECT_NEAR(got->x1 - got->x0, 94.4 * 0.2, 1.0);
}

TEST(OcrTextLayer, PagesWithoutWordsAreCountedOutAndBadPagesChangeNothing) {
  LocalEngine local;
  const DocState opened = local.open_ok(write_file("ocr-count.pdf", pages_pdf(3)));
  // Both pages exist, but neither has words, so the whole edit is refused instead of becoming an
  // empty undo step.
  auto none = send_edit(local, opened.id, ocr_edit({{1, {}}, {2, {}}}));
  EXPECT_EQ(none.error(), "no text was found on those pages");
  // Page 2 has no words and is left out of the count, so the label stays in its one-page form.
  EXPECT_EQ(edit_ok(local, opened.id, ocr_edit({{1, {{"ONE", {10, 10, 40, 12}}}}, {2, {}}})).undoLabel,
            "Recognise text");
  EXPECT_EQ(edit_ok(local, opened.id, ocr_edit({{1, {{"ONE", {10, 10, 40, 12}}}}, {3, {{"TWO", {10, 10, 40, 12}}}}}))
                .undoLabel,
            "Recognise text on 2 pages");
  const std::size_t steps = local.state(opened.id)->steps.size();
  // The valid page comes first on purpose: it is handled before page 42 turns out to be missing,
  // so there is something to roll back.
  auto missing = send_edit(local, opened.id, ocr_edit({{2, {{"X", {10, 10, 40, 12}}}}, {42, {{"Y", {10, 10, 40, 12}}}}}));
  EXPECT_EQ(missing.error(), "page not found");
  // The page done before the failure was put back by the step's snapshot.
  EXPECT_EQ(local.state(opened.id)->steps.size(), steps);
  // No earlier edit gave page 2 any words, so a count above 0 could only come from the refused
  // edit.
  EXPECT_EQ(invisible_texts(local, opened.id, 2), 0);
}

TEST(OcrTextLayer, APasswordProtectedDocumentGetsItsLayerAndStaysProtected) {
  const fs::path plain = write_file("ocr-plain.pdf", pages_pdf(1));
  const fs::path locked = files_dir() / "ocr-locked.pdf";
  // qpdf takes the test file's passwords on its command line here.
  ASSERT_EQ(run_command(fmt::format("qpdf --encrypt open-me owner-pw 256 -- '{}' '{}'", plain.string(), locked.string())).first, 0);
  LocalEngine local;
  const DocState opened = local.open_ok(locked, "open-me");
  ASSERT_TRUE(opened.encrypted);
  edit_ok(local, opened.id, ocr_edit({{1, {{"PROTECTED", {72, 100, 120, 20}}}}}));
  const fs::path saved = saved_copy(local, opened.id, "ocr-locked-saved.pdf");
  // Revision 6 is what qpdf reports for 256-bit encryption, so the saved copy still has the
  // protection it was opened with.
  EXPECT_NE(run_command(fmt::format("qpdf --show-encryption '{}' 2>&1", saved.string())).second.find("R = 6"), std::string::npos);
  // The copy must still open with the same user password.
  auto [status, text] = run_command(fmt::format("pdftotext -upw open-me '{}' -", saved.string()));
  EXPECT_EQ(status, 0);
  EXPECT_NE(text.find("PROTECTED"), std::string::npos) << text;
}

// Makes lines whose boxes imply the wanted baselines, taking the baseline to lie 0.12 of the text
// size above the bottom of the box. With size 12, a baseline of 100 gives a box from 91.44 to
// 101.44.
std::vector<velmo::edit::ScanLine> lines_with_baselines(const std::vector<float>& baselines, float size) {
  std::vector<velmo::edit::ScanLine> lines;
  for (float b : baselines) lines.push_back({"line", {100, b + 0.12f * size - 10, 200, 10}});
  return lines;
}

TEST(ScanText, NearlyEvenLinesAreSpacedEvenly) {
  // In the first case the gaps are 14, 14.5 and 13.5, close enough to be evened out: the first and
  // last lines stay put and the 42 points between them are shared as three gaps of 14.
  struct Case {
    std::vector<float> baselines, expected;
  } cases[] = {
      {{100, 114, 128.5f, 142}, {100, 114, 128, 142}},
      {{100, 114, 128, 158}, {100, 114, 128, 158}},  // one gap of 30: kept
      {{100, 120}, {100, 120}},                      // two lines are never moved
  };
  for (const Case& c : cases) {
    const auto got = velmo::doc::scan_line_baselines(lines_with_baselines(c.baselines, 12), 12);
    // Must stop the test on a mismatch, since the loop indexes both lists by the same count.
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-3) << i;
  }
}

// Builds a scanText edit with a fixed area and fixed colours. The area is x, y, width and height,
// so it spans 90 to 390 across and 90 to 150 down; the tests put their lines inside it. The paper
// colour is the one the cover is later checked against.
std::string scan_edit(PageUid uid, const std::string& lines) {
  return fmt::format(R"({{"kind":"scanText","scan":{{"uid":{},"area":[90,90,300,60],"lines":{},)"
                     R"("paper":[250,248,240],"ink":[20,30,120]}}}})",
                     uid, lines);
}

// Checks the result twice: the saved copy for where the words land, then the live page for the
// objects behind them.
TEST(ScanText, ScannedLinesBecomeMarkedTextOverACoverOfThePaper) {
  LocalEngine local;
  const DocState opened = local.open_ok(write_file("scan-text.pdf", pdf_with_pages({{"", "/MediaBox [0 0 595 842]"}})));
  const DocState state = edit_ok(local, opened.id,
                                 scan_edit(1, R"([{"text":"Total due","rect":[100,100,80,14]},)"
                                              R"({"text":"Paid in full","rect":[102,120,100,14]}])"));
  EXPECT_EQ(state.undoLabel, "Make scanned text editable");
  const auto found = poppler_words(saved_copy(local, opened.id, "scan-text-saved.pdf"));
  const auto* total = find_word(found, "Total");
  const auto* paid = find_word(found, "Paid");
  ASSERT_NE(total, nullptr);
  ASSERT_NE(paid, nullptr);
  // The second line starts within half the size of the first: on its edge.
  EXPECT_NEAR(total->x0, 100, 1.5);
  // Its own box starts at 102; the 1.5 point tolerance excludes that, so the test fails if the
  // line is not moved to the shared left edge.
  EXPECT_NEAR(paid->x0, 100, 1.5);
  EXPECT_LT(total->y1, paid->y1);

  DocSession& session = local.session(opened.id);
  auto page = load_page_by_uid(session, 1);
  ASSERT_TRUE(page);
  const auto& pdf = session.pdf;
  int marked = 0, covers = 0;
  for (int i = 0; i < pdf->FPDFPage_CountObjects(page->get()); ++i) {
    FPDF_PAGEOBJECT object = pdf->FPDFPage_GetObject(page->get(), i);
    if (pdf->FPDFPageObj_GetType(object) == FPDF_PAGEOBJ_PATH) {
      unsigned r = 0, g = 0, b = 0, a = 0;
      pdf->FPDFPageObj_GetFillColor(object, &r, &g, &b, &a);
      // The cover must be fully opaque, or the scanned letters would show through beneath the new
      // text.
      EXPECT_EQ((std::array<unsigned, 4>{r, g, b, a}), (std::array<unsigned, 4>{250, 248, 240, 255}));
      ++covers;
    }
    if (pdf->FPDFPageObj_GetType(object) != FPDF_PAGEOBJ_TEXT) continue;
    // Each new text object carries exactly one mark, whose parameters are read below; the
    // assertion comes first so that mark 0 exists.
    ASSERT_EQ(pdf->FPDFPageObj_CountMarks(object), 1);
    FPDF_PAGEOBJECTMARK mark = pdf->FPDFPageObj_GetMark(object, 0);
    float right = 0;
    // Read as a float parameter; a mark without it, or with another type, ends the test here.
    ASSERT_TRUE(pdf->FPDFPageObjMark_GetParamFloatValue(mark, "Right", &right));
    EXPECT_GT(right, 202);  // the cover reaches past the longer line
    ++marked;
  }
  // One text object for each scanned line, and a single cover shared by both.
  EXPECT_EQ(marked, 2);
  EXPECT_EQ(covers, 1);
}

// Each refusal has its own message, and none of them may leave a trace in the document.
TEST(ScanText, RotatedPagesAndEmptyScansAreRefusedUnchanged) {
  LocalEngine local;
  const DocState opened = local.open_ok(
      write_file("scan-turned.pdf", pdf_with_pages({{"", "/MediaBox [0 0 595 842]"}, {"", "/MediaBox [0 0 595 842] /Rotate 90"}})));
  const std::string line = R"([{"text":"Total","rect":[100,100,80,14]}])";
  EXPECT_EQ(send_edit(local, opened.id, scan_edit(2, line)).error(), kRotatedPage);
  EXPECT_EQ(send_edit(local, opened.id, scan_edit(1, "[]")).error(), kNoTextThere);
  // The document has two pages, so uid 9 belongs to none of them.
  EXPECT_EQ(send_edit(local, opened.id, scan_edit(9, line)).error(), "page not found");
  // Checked after all three refusals: no undo step was recorded and the document does not count as
  // changed.
  EXPECT_FALSE(local.state(opened.id)->canUndo);
  EXPECT_FALSE(local.state(opened.id)->dirty);
}

}  // namespace
}  // namespace ostrane::doc
