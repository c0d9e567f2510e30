/*
 * Adds headers, footers, watermarks and backgrounds to small PDFs and checks where they land, what
 * they say and what they leave alone. A test builds its request with marks_edit, sends it through
 * the engine, writes the result with saved_copy and reads that file back with command-line tools
 * such as pdftotext, pdffonts and mutool, which therefore have to be installed. Stacking order is
 * read from the live PDFium page instead, and refused edits are checked by their error and the
 * unchanged document state.
 */
#include <gtest/gtest.h>

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <regex>

#include <nlohmann/json.hpp>

#include "ostrane/edit/edit_model_test_support.h"
#include "velmo/doc/kept_content_test_support.h"

namespace ostrane::edit {
namespace {

using namespace testing;

// One word as pdftotext reports it. With y running down, y0 is the top edge and y1 the bottom. The
// text is taken as it stands in the HTML, so an ampersand would still read as its entity.
struct Word {
  std::string text;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // in the crop box as displayed, y down
};

// Poppler's words of one page of a saved file.
std::vector<Word> poppler_words(const fs::path& file, int page) {
  // The page number, counted from 1, is given as both first and last page, so no other page's
  // words come back.
  const auto [status, html] =
      run_command(fmt::format("pdftotext -cropbox -bbox -f {0} -l {0} '{1}' - 2>/dev/null", page, file.string()));
  // A failed run would also yield no words, which some tests expect. This check keeps such a
  // failure from passing as an empty page. It is EXPECT because ASSERT needs a function returning
  // void.
  EXPECT_EQ(status, 0);
  std::vector<Word> out;
  const std::regex word(R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re");
  // The matches point into html, which has to outlive the loop. Group 5 is the text and groups 1
  // to 4 are the box, in the order of Word's members.
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
    out.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  return out;
}

// Keeps pdftotext's order and any repeats, so tests can compare whole lists or count a word.
std::vector<std::string> texts_of(const std::vector<Word>& words) {
  std::vector<std::string> out;
  for (const Word& w : words) out.push_back(w.text);
  return out;
}

std::string base64(std::string_view bytes) {
  // The encoded length includes the terminating NUL that sodium writes. Three bytes need a buffer
  // of 5, which the resize below cuts to the 4 characters of the text.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(std::strlen(text.c_str()));
  return text;
}

// A marks edit with the dialog's fixed values, `members` put over them.
std::string marks_edit(const std::string& members) {
  // The argument is the inside of a JSON object, without its braces. A null mark is not drawn, and
  // an empty uids list means all pages.
  nlohmann::ordered_json marks = nlohmann::ordered_json::parse(
      R"({"header":null,"footer":null,"watermark":null,"background":null,"size":9,"color":[24,29,40],)"
      R"("margin":28,"uids":[],"start":1,"batesPrefix":"","batesStart":1,"batesDigits":6,"date":"16/12/2026"})");
  // The update replaces whole top-level members and does not merge inside them. Giving "size":12
  // keeps the margin of 28, but a header has to spell out left, center and right.
  marks.update(nlohmann::ordered_json::parse("{" + members + "}"));
  return nlohmann::ordered_json{{"kind", "addMarks"}, {"marks", marks}}.dump();
}

// Returns the path even if saving failed, so that calls can be nested. The failure is still
// recorded by the EXPECT.
fs::path saved_copy(LocalEngine& local, pdf::DocId doc, const std::string& name) {
  const fs::path copy = files_dir() / name;
  EXPECT_TRUE(local.save(doc, copy, true, false));
  return copy;
}

// Page numbers and Bates numbers count separately: {page} starts from start, here 5, and {bates}
// from batesStart, here left at 1 and padded to six digits.
TEST(MarksEdits, BatesNumbersAndTokensFollowThePagesAndUndoTakesThemAway) {
  LocalEngine local;
  const pdf::DocId doc = local.open_ok(write_file("bates.pdf", pages_pdf(3))).id;
  const pdf::DocState opened = *local.state(doc);
  const pdf::DocState marked = edit_ok(
      local, doc,
      marks_edit(R"("batesPrefix":"ABC","start":5,"header":{"left":"{date}","center":"","right":"{file}"},)"
                 R"("footer":{"left":"","center":"{page}/{pages}","right":"{bates}"})"));
  EXPECT_EQ(marked.steps, std::vector<std::string>{"Add header and footer"});
  // The revision has to change on each marked page, although the uids and the page order stay the
  // same.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(marked.pages[i].rev, opened.pages[i].rev);
  const fs::path file = saved_copy(local, doc, "bates-marked.pdf");
  const char* bates[] = {"ABC000001", "ABC000002", "ABC000003"};
  // {pages} is the last number given out, 5 + 3 - 1 = 7, and not the page count of 3.
  const char* numbers[] = {"5/7", "6/7", "7/7"};
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    const auto words = texts_of(poppler_words(file, page));
    // Empty slots draw nothing, so the four filled ones are all the words there are: header left
    // and right, then footer center and right.
    EXPECT_EQ(words, (std::vector<std::string>{"16/12/2026", "bates.pdf", numbers[page - 1], bates[page - 1]}));
  }
  // The whole run is one history step, so a single undo clears it. The pages have no text of their
  // own, which is why no words may remain.
  edit_ok(local, doc, R"({"kind":"undo"})");
  EXPECT_TRUE(poppler_words(saved_copy(local, doc, "bates-undone.pdf"), 1).empty());
}

TEST(MarksEdits, PagesGivenOutOfOrderAreNumberedInTheOrderGivenAndLongNumbersStayWhole) {
  LocalEngine local;
  const pdf::DocId doc = local.open_ok(write_file("order.pdf", pages_pdf(3))).id;
  const auto uids = uids_of(*local.state(doc));
  // The doubled braces are for fmt, which turns them into the single ones of the JSON and its
  // tokens. The third page is named first, so it takes the first number, and the first page takes
  // the second.
  edit_ok(local, doc,
          marks_edit(fmt::format(R"("uids":[{},{}],"batesStart":4294967295,"batesDigits":3,)"
                                 R"("header":{{"left":"{{bates}}","center":"","right":"{{page}}"}})",
                                 uids[2], uids[0])));
  const fs::path file = saved_copy(local, doc, "order-marked.pdf");
  // The unsigned 32-bit counter wraps after its last value.
  EXPECT_EQ(texts_of(poppler_words(file, 3)), (std::vector<std::string>{"4294967295", "1"}));
  // The second page is not in uids, so it gets no marks and uses up no number.
  EXPECT_TRUE(poppler_words(file, 2).empty());
  // The wrapped counter is 0, padded to "000". The digit count is only a minimum, so the ten
  // digits of 4294967295 above were not cut to three.
  EXPECT_EQ(texts_of(poppler_words(file, 1)), (std::vector<std::string>{"000", "2"}));
}

// The header sits `margin` below the top edge of the page as displayed, its
// centre on the displayed middle, reading left to right, whatever the sheet,
// its box origin and its rotation; the footer sits `margin` above the bottom.
TEST(MarksEdits, HeaderAndFooterSitOnTheDisplayedPageOnEverySheetAndRotation) {
  // The sizes are worked out by hand from the boxes: a crop box of [100 50 700 500] is 700 - 100 =
  // 600 wide and 500 - 50 = 450 high. The last two sheets start away from the origin, so marks
  // placed without adding the box's offset would miss.
  struct Sheet {
    std::string name, boxes;
    double w, h;  // unrotated, of the crop box
  } sheets[] = {
      {"A4", "/MediaBox [0 0 595 842]", 595, 842},
      {"A1", "/MediaBox [0 0 1684 2384]", 1684, 2384},
      {"36 x 24 in", "/MediaBox [0 0 2592 1728]", 2592, 1728},
      {"offset crop box", "/MediaBox [0 0 842 595] /CropBox [100 50 700 500]", 600, 450},
      {"negative origin", "/MediaBox [-300 200 300 1000]", 600, 800},
  };
  LocalEngine local;
  for (const Sheet& sheet : sheets) {
    for (int rotation : {0, 90, 180, 270}) {
      const std::string label = sheet.name + " turned " + std::to_string(rotation);
      SCOPED_TRACE(label);
      const std::string extra = sheet.boxes + " /Rotate " + std::to_string(rotation);
      const pdf::DocId doc = local.open_ok(write_file("sheet.pdf", pdf_with_pages({{"", extra}}))).id;
      edit_ok(local, doc,
              marks_edit(R"("size":12,"header":{"left":"","center":"HEADERMARK","right":""},)"
                         R"("footer":{"left":"LEFTFOOT","center":"","right":""})"));
      const auto words = poppler_words(saved_copy(local, doc, "sheet-marked.pdf"), 1);
      // The next round writes the same file names again, so the document is closed first.
      local.close(doc);
      // Stops here on a wrong count, because the lines below index both words.
      ASSERT_EQ(words.size(), 2u);
      // A quarter turn swaps the sides: A4 at 90 or 270 degrees is shown 842 wide and 595 high.
      const bool turned = rotation % 180 != 0;
      const double w = turned ? sheet.h : sheet.w, h = turned ? sheet.w : sheet.h;
      // The words are told apart by text, so the test does not depend on the order pdftotext lists
      // them in.
      const Word& header = words[0].text == "HEADERMARK" ? words[0] : words[1];
      const Word& footer = words[0].text == "HEADERMARK" ? words[1] : words[0];
      ASSERT_EQ(header.text, "HEADERMARK");
      ASSERT_EQ(footer.text, "LEFTFOOT");
      // Upright: a one-line word is wider than tall.
      EXPECT_GT(header.x1 - header.x0, 3 * (header.y1 - header.y0));
      EXPECT_NEAR((header.x0 + header.x1) / 2, w / 2, 1.0);
      // Baseline at margin + 0.8 × size from the top; poppler's box runs
      // from the ascent to the descent around it.
      const double baseline = 28 + 0.8 * 12;
      EXPECT_LT(header.y0, baseline);
      EXPECT_GT(header.y1, baseline);
      // The baseline is 28 + 9.6 = 37.6, so the top of the box is expected near 25.6. The
      // tolerance of 4 allows for an ascent that differs from the font size.
      EXPECT_NEAR(header.y0, baseline - 12, 4.0);
      EXPECT_NEAR(footer.x0, 28, 1.0);
      // The footer's baseline lies on the margin itself, with no share of the size added: on
      // upright A4 at 842 - 28 = 814 from the top.
      EXPECT_LT(footer.y0, h - 28);
      EXPECT_GT(footer.y1, h - 28);
    }
  }
}

TEST(MarksEdits, AWatermarkAndBackgroundStackUnderTheContentOrOverIt) {
  LocalEngine local;
  const pdf::DocId doc = local.open_ok(write_file("stack.pdf", pages_pdf(1))).id;
  auto& session = local.session(doc);
  // Spells the page's objects from the lowest to the topmost, T for text and P for anything else.
  // The page is loaded anew on each call, so the string shows what the last edit left.
  const auto object_types = [&] {
    auto page = velmo::pdfium::load_page(session.pdf, session.handle(), 0);
    EXPECT_TRUE(page);
    std::string types;
    for (int i = 0; i < session.pdf->FPDFPage_CountObjects(page->get()); ++i)
      types += session.pdf->FPDFPageObj_GetType(session.pdf->FPDFPage_GetObject(page->get(), i)) ==
                       FPDF_PAGEOBJ_TEXT
                   ? 'T'
                   : 'P';
    return types;
  };
  ASSERT_EQ(object_types(), "P");
  const pdf::DocState behind = edit_ok(
      local, doc,
      marks_edit(R"("background":[255,248,231],"watermark":{"text":"DRAFT","size":40,"color":[196,48,43],)"
                 R"("opacity":0.5,"rotation":0,"behind":true,"font":"times-bold","position":null,"tile":false,)"
                 R"("image":null})"));
  // The label is the same for any marks edit, even one with neither header nor footer.
  EXPECT_EQ(behind.undoLabel, "Add header and footer");
  // Background lowest, the watermark above it, the old content on top.
  EXPECT_EQ(object_types(), "PTP");
  // An opacity of 1.5 lies above full strength, yet the edit is accepted and the text drawn.
  const pdf::DocState over =
      edit_ok(local, doc,
              marks_edit(R"("header":{"left":"H","center":"","right":""},"watermark":{"text":"COPY","size":30,)"
                         R"("color":[0,0,0],"opacity":1.5,"rotation":0,"behind":false,"font":null,)"
                         R"("position":"top","tile":false,"image":null})"));
  EXPECT_EQ(over.undoLabel, "Add header and footer");
  // The watermark that is not behind lies over the header of the same run.
  EXPECT_EQ(object_types(), "PTPTT");
  const fs::path file = saved_copy(local, doc, "stack-marked.pdf");
  const auto fonts = run_command("pdffonts '" + file.string() + "'").second;
  // Times-Bold comes from the first watermark, Helvetica from the header and the watermark whose
  // font is null.
  EXPECT_NE(fonts.find("Times-Bold"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("Helvetica"), std::string::npos) << fonts;
  const auto words = texts_of(poppler_words(file, 1));
  EXPECT_EQ(std::count(words.begin(), words.end(), "DRAFT"), 1);
  EXPECT_EQ(std::count(words.begin(), words.end(), "COPY"), 1);
}

TEST(MarksEdits, TextOutsideTheStandardFontsIsEmbeddedInASystemFontAndUnknownFontNamesUseHelvetica) {
  LocalEngine local;
  const pdf::DocId doc = local.open_ok(write_file("unicode.pdf", pages_pdf(1))).id;
  edit_ok(local, doc,
          marks_edit(R"("header":{"left":"\u0394\u03b5\u03bb\u03c4\u03af\u03bf","center":"","right":""},)"
                     R"("watermark":{"text":"\u00c9BAUCHE","size":40,"color":[0,0,0],"opacity":1,"rotation":0,)"
                     R"("behind":false,"font":"no-such-family","position":null,"tile":false,"image":null})"));
  const fs::path file = saved_copy(local, doc, "unicode-marked.pdf");
  const auto fonts = run_command("pdffonts '" + file.string() + "'").second;
  // The Greek header needs letters the standard fonts lack, and pdffonts lists the embedded system
  // font as a CID TrueType one. The watermark's accented capital is within Helvetica's reach, so
  // its unknown family name falls back to that.
  EXPECT_NE(fonts.find("CID TrueType"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("Helvetica"), std::string::npos) << fonts;
  const auto words = texts_of(poppler_words(file, 1));
  // Finding the words shows that the text can be read back as Unicode from the saved file, not
  // merely that its glyphs were drawn.
  EXPECT_NE(std::find(words.begin(), words.end(), "\u0394\u03b5\u03bb\u03c4\u03af\u03bf"), words.end());
  EXPECT_NE(std::find(words.begin(), words.end(), "\u00c9BAUCHE"), words.end());
}

TEST(MarksEdits, APictureWatermarkIsDrawnOnceAtItsShareOfThePageWidth) {
  LocalEngine local;
  const pdf::DocId doc = local.open_ok(write_file("logo.pdf", pdf_with_pages({{"", "/MediaBox [0 0 595 842]"}}))).id;
  // The picture takes precedence: with an image given, the text is not written, and tile has no
  // effect even though it is true.
  edit_ok(local, doc,
          marks_edit(R"("watermark":{"text":"IGNORED","size":40,"color":[0,0,0],"opacity":1,"rotation":0,)"
                     R"("behind":false,"font":null,"position":null,"tile":true,"image":{"png":")" +
                     base64(png_file(40, 20)) + R"(","scale":0.5}})"));
  const fs::path file = saved_copy(local, doc, "logo-marked.pdf");
  EXPECT_TRUE(poppler_words(file, 1).empty());
  const auto list = run_command("pdfimages -list '" + file.string() + "'").second;
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 4) << list;  // two heading lines, the picture and its mask
  // The trace prints each picture's matrix. The last two numbers place it: (595 - 297.5) / 2 =
  // 148.75 across and (842 - 148.75) / 2 = 346.625 down. The pattern also accepts a zero printed
  // with a minus sign.
  const auto info = run_command("mutool trace '" + file.string() + "' 1 2>/dev/null").second;
  // Drawn once, 0.5 × 595 wide, 20/40 of that tall, centred on the page.
  const std::regex drawn(R"re(<fill_image [^>]*transform="297.5 0 -?0 148.75 148.75 346.625")re");
  EXPECT_EQ(std::distance(std::sregex_iterator(info.begin(), info.end(), drawn), std::sregex_iterator()), 1) << info;
}

TEST(MarksEdits, ValuesThatWouldHangOrFillMemoryAndBadPicturesAreRefusedWithNothingChanged) {
  // The error is a prefix because the image reader adds its own detail after "could not read
  // image: ". The case with size -3 also asks for tiling and expects the message about size, so
  // that check has to come before the one on repeating.
  const struct {
    std::string members;
    std::string error;  // a prefix
  } cases[] = {
      {R"("watermark":{"text":"TILE","size":0.001,"color":[0,0,0],"opacity":1,"rotation":30,"behind":false,)"
       R"("font":null,"position":null,"tile":true,"image":null})",
       "That watermark is too small to repeat across the page. Choose a larger size or turn off repeating."},
      {R"("watermark":{"text":"ONCE","size":0,"color":[0,0,0],"opacity":1,"rotation":0,"behind":false,)"
       R"("font":null,"position":null,"tile":false,"image":null})",
       "Choose a watermark size above 0 points."},
      {R"("watermark":{"text":"ONCE","size":-3,"color":[0,0,0],"opacity":1,"rotation":0,"behind":false,)"
       R"("font":null,"position":null,"tile":true,"image":null})",
       "Choose a watermark size above 0 points."},
      {R"("batesDigits":1000000,"footer":{"left":"","center":"{bates}","right":""})",
       "Bates numbers can have at most 65,535 digits."},
      {R"("watermark":{"text":"","size":10,"color":[0,0,0],"opacity":1,"rotation":0,"behind":false,)"
       R"("font":null,"position":null,"tile":false,"image":{"png":"not base64!","scale":0.4}})",
       "bad image data"},
      {R"("watermark":{"text":"","size":10,"color":[0,0,0],"opacity":1,"rotation":0,"behind":false,)"
       R"("font":null,"position":null,"tile":false,"image":{"png":")" +
           base64(png_claiming(100000, 100000)) + R"(","scale":0.4}})",
       "could not read image: "},
      {R"("watermark":{"text":"","size":10,"color":[0,0,0],"opacity":1,"rotation":0,"behind":false,)"
       R"("font":null,"position":null,"tile":false,"image":{"png":")" +
           base64("GIF89a but not really") + R"(","scale":0.4}})",
       "could not read image: "},
  };
  // All cases share one document, so anything a refused edit left behind would also show in the
  // cases after it.
  LocalEngine local;
  const fs::path file = write_file("refused.pdf", pages_pdf(2));
  const pdf::DocId doc = local.open_ok(file).id;
  const pdf::DocState opened = *local.state(doc);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // A valid header goes along with the bad value. If marks were drawn before everything was
    // checked, the "x" would stay on the page.
    auto refused = send_edit(local, doc, marks_edit(c.members + R"(,"header":{"left":"x","center":"","right":""})"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().substr(0, c.error.size()), c.error);
    const pdf::DocState after = *local.state(doc);
    EXPECT_TRUE(after.steps.empty());
    EXPECT_FALSE(after.dirty);
    EXPECT_EQ(uids_of(after), uids_of(opened));
  }
  // The state could look unchanged while the pages were not, so the saved file is read as well.
  EXPECT_TRUE(poppler_words(saved_copy(local, doc, "refused-saved.pdf"), 1).empty());
}

// Marks go around the pages' own content: the streams PDFium cannot write
// back as they were keep their bytes, and the header and footer land where
// they would on a plain page, on a turned page, a moved box and a page that
// leaves a scale open.
TEST(MarksEdits, BackgroundWatermarkBehindAndHeaderLeaveEveryPagesOwnContentAsItWas) {
  // The cases differ in where they draw: only beneath the content, beneath it with many turned
  // copies, and as header and footer text.
  const struct {
    std::string name, members;
  } cases[] = {
      {"background", R"("background":[255,248,231],"color":[200,200,200])"},
      {"watermark behind",
       R"("background":[240,248,255],"watermark":{"text":"DRAFT","size":60,"color":[190,190,190],"opacity":0.5,)"
       R"("rotation":30,"behind":true,"font":null,"position":null,"tile":true,"image":null})"},
      {"header", R"("color":[200,200,200],"batesPrefix":"ABC","header":{"left":"{bates}","center":"","right":""},)"
                 R"("footer":{"left":"","center":"Page {page}","right":""})"},
  };
  LocalEngine local;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The source and the marked copy have different names, so both files exist for the comparison.
    const fs::path original = write_file("kept-" + c.name + ".pdf", velmo::doc::kept_content::kept_content_pdf());
    const pdf::DocId doc = local.open_ok(original).id;
    edit_ok(local, doc, marks_edit(c.members));
    const fs::path saved = saved_copy(local, doc, "kept-" + c.name + "-marked.pdf");
    velmo::doc::kept_content::expect_content_kept(original, saved, c.name);
    // Only this case has text at known places to look up.
    if (c.name == "header") {
      const auto& pages = local.session(doc).pages;
      for (int n = 1; n <= static_cast<int>(pages.size()); ++n) {
        SCOPED_TRACE(n);
        const auto words = poppler_words(saved, n);
        // With the default start of 1 and six digits, page n carries ABC followed by n, so page 2
        // reads ABC000002.
        const auto header = std::ranges::find(words, fmt::format("ABC{:06}", n), &Word::text);
        ASSERT_NE(header, words.end());
        EXPECT_NEAR(header->x0, 28, 1.0);
        // At the default size of 9 the baseline is 28 + 7.2 = 35.2 from the top, and it has to run
        // through the word's box.
        EXPECT_LT(header->y0, 28 + 0.8 * 9);
        EXPECT_GT(header->y1, 28 + 0.8 * 9);
        // pdftotext splits "Page 1" at the space, so the footer is found by its number alone.
        const auto footer = std::ranges::find(words, std::to_string(n), &Word::text);
        ASSERT_NE(footer, words.end());
        // The height here is the session's, for the page as displayed, so turned pages need no
        // swap of their own.
        EXPECT_LT(footer->y0, pages[n - 1].h - 28);
        EXPECT_GT(footer->y1, pages[n - 1].h - 28);
      }
    }
    local.close(doc);
  }
}

TEST(MarksEdits, AWatermarkThenABackgroundKeepTheResourcesTheWatermarkUses) {
  LocalEngine local;
  const fs::path original =
      write_file("watermark-then-background.pdf", pdf_with_pages({{"0 g 120 260 300 200 re f"}}));
  const pdf::DocId doc = local.open_ok(original).id;
  edit_ok(local, doc,
          marks_edit(R"("watermark":{"text":"COPY","size":48,"color":[196,48,43],"opacity":0.4,"rotation":0,)"
                     R"("behind":false,"font":null,"position":null,"tile":false,"image":null})"));
  // The second run has to add to the page's resources. If it replaced them, the watermark's stream
  // would name a font and an opacity setting that no longer exist.
  edit_ok(local, doc, marks_edit(R"("background":[255,248,231])"));
  const fs::path saved = saved_copy(local, doc, "watermark-then-background-marked.pdf");
  velmo::doc::kept_content::expect_readers_accept(saved, "watermark then background");
  // Rendering makes poppler look up the resources the streams name, and it reports missing ones as
  // errors. The low resolution only saves time, as the picture is thrown away.
  const auto [status, errors] =
      velmo::doc::kept_content::errors_of("pdftoppm -r 36 '" + saved.string() + "' >/dev/null", saved);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(errors, "");
  const auto streams = velmo::doc::kept_content::content_streams(saved);
  ASSERT_EQ(streams.size(), 1u);
  // One original stream plus two for each of the two runs makes 5, which leaves the page's own
  // stream in the middle, at index 2.
  ASSERT_EQ(streams[0].size(), 5u) << "each run adds a stream before and one after";
  EXPECT_EQ(streams[0][2], velmo::doc::kept_content::content_streams(original)[0][0]);
  const auto words = texts_of(poppler_words(saved, 1));
  // The watermark can still be read, exactly once, after the background run.
  EXPECT_EQ(std::count(words.begin(), words.end(), "COPY"), 1);
}

}  // namespace
}  // namespace ostrane::edit
