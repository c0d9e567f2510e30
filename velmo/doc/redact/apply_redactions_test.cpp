// Applying redactions to drawings made here, saving them through the real
// save command and reading the files back with PDFium, pdftotext and qpdf.
#include "velmo/doc/redact/apply_redactions.h"

#include <gtest/gtest.h>

#include "velmo/doc/redact/redact_test_support.h"
#include "velmo/pdf/pdfium/pdfium_text.h"
#include "velmo/text/utf8.h"

namespace velmo::doc::redact {
namespace {

using namespace testing;

// Helvetica 24 pt at (72, 700): "ABC DEF"; C spans about x 104–121.
constexpr MarkBox kBoxOverC{105, 695, 120, 722};
// Helvetica 24 pt at (72, 600): "Alpha SECRET Omega"; SECRET spans about
// x 141–230.
constexpr MarkBox kBoxOverSecret{140, 595, 231, 622};

// Each line stands in its own BT…ET, which resets the text matrix, so both Td pairs are page
// positions and PDFium reads two separate text objects. The mark boxes are measured against these
// positions and the 24 pt size; a change to either string or size needs new boxes.
const std::string kTwoLines =
    "BT /F1 24 Tf 72 700 Td (ABC DEF) Tj ET\nBT /F1 24 Tf 72 600 Td (Alpha SECRET Omega) Tj ET";

// Lists the text objects in page order, so a test can see which operators still show something.
// The text page is loaded as well because FPDFTextObj_GetText reads an object's characters through
// it.
std::vector<std::string> text_object_texts(pdf::EngineDoc& d, int index) {
  std::vector<std::string> texts;
  auto page = pdfium::load_page(d.pdf, d.handle(), index);
  auto text = pdfium::load_text_page(d.pdf, page->get());
  for (int i = 0, n = d.pdf->FPDFPage_CountObjects(page->get()); i < n; ++i) {
    FPDF_PAGEOBJECT object = d.pdf->FPDFPage_GetObject(page->get(), i);
    // Type 1 is FPDF_PAGEOBJ_TEXT; the filled boxes drawn over the marks are paths and are passed
    // over here.
    if (d.pdf->FPDFPageObj_GetType(object) != 1) continue;
    // PDFium gives a run its following space; only the letters matter.
    texts.emplace_back(text::trim_unicode_white_space(pdfium::get_text([&](FPDF_WCHAR* b, unsigned long s) {
      return d.pdf->FPDFTextObj_GetText(object, text->get(), b, s);
    })));
  }
  return texts;
}

// Follows two marks from applying through saving to reading the file back. One mark takes a single
// letter out of a word, the other a whole word, so both lines must be shown again in part without
// falling back to the blunt or raster modes.
TEST(ApplyRedactions, AMarkedLetterInTheMiddleOfALineLeavesTheRestOfTheLine) {
  const std::size_t first = first_extra_object(1);
  const fs::path file = write_file(
      "redact-line.pdf",
      pdf_with_pages({PageSpec{kTwoLines, "/MediaBox [0 0 595 842] " + annots_entry(first, 2)}}, "",
                     {redact_highlight(kBoxOverC), redact_highlight(kBoxOverSecret, "", "mark-2")}));
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  auto report = apply_on(doc);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->marks, 2u);
  EXPECT_EQ(report->pages, 1u);
  EXPECT_EQ(report->traces, 0u);
  EXPECT_TRUE(report->bluntPages.empty());
  EXPECT_TRUE(report->rasterPages.empty());
  EXPECT_EQ(report->original, file.string());
  on_doc(doc, [](pdf::EngineDoc& d) {
    // Each line is shown again by its own operator, the marked letters left out.
    EXPECT_EQ(text_object_texts(d, 0), (std::vector<std::string>{"AB DEF", "Alpha Omega"}));
    auto page = pdfium::load_page(d.pdf, d.handle(), 0);
    EXPECT_EQ(d.pdf->FPDFPage_GetAnnotCount(page->get()), 0);
    ASSERT_TRUE(d.save.redaction_check);
    // Two marks were applied, yet the mark over the single letter C adds no entry to the marked
    // texts.
    EXPECT_EQ(d.save.redaction_check->marked_texts, (std::vector<std::string>{"SECRET"}));
  });

  const fs::path saved = file.parent_path() / "redact-line (redacted).pdf";
  Saver saver;
  auto result = saver.save(doc, file, saved);
  ASSERT_TRUE(result) << result.error();
  // The save command reads the written file back itself, and `file` holds what it found there; the
  // checks below repeat that reading with outside tools.
  ASSERT_TRUE(result->redaction && result->redaction->file);
  EXPECT_EQ(result->redaction->file->traces, 0u);
  EXPECT_FALSE(result->redaction->file->error);

  const std::string text = pdftotext_of(saved);
  EXPECT_NE(text.find("AB"), std::string::npos) << text;
  EXPECT_NE(text.find("DEF"), std::string::npos) << text;
  EXPECT_NE(text.find("Alpha"), std::string::npos) << text;
  EXPECT_NE(text.find("Omega"), std::string::npos) << text;
  EXPECT_EQ(text.find("ABC"), std::string::npos) << text;
  // None of the words that stay holds a capital C, so a single one would mean that a letter of ABC
  // or of SECRET came through.
  EXPECT_EQ(text.find('C'), std::string::npos) << text;
  expect_nowhere(saved, "SECRET");
  expect_nowhere(saved, "ABC DEF");
  // One complete file: no earlier revision behind an update.
  const std::string bytes = slurp(saved);
  // An incremental save appends its changes with a %%EOF of their own and leaves the old content
  // in front of them, so a second marker would mean the marked text is still in the file.
  EXPECT_EQ(occurrences(bytes, "%%EOF"), 1u);
  close_doc(engine(), doc);
}

// Removing a glyph must leave its advance behind as a gap, otherwise the rest of the line slides
// left and reveals how the line was set again.
TEST(ApplyRedactions, TheRunsKeepTheirPlacesOnTheLine) {
  const std::size_t first = first_extra_object(1);
  const fs::path file = write_file(
      "redact-places.pdf",
      pdf_with_pages({PageSpec{kTwoLines, "/MediaBox [0 0 595 842] " + annots_entry(first, 1)}}, "",
                     {redact_highlight(kBoxOverC)}));
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  ASSERT_TRUE(apply_on(doc));
  const fs::path saved = file.parent_path() / "redact-places (redacted).pdf";
  Saver saver;
  ASSERT_TRUE(saver.save(doc, file, saved));
  // poppler's word boxes, y from the top: D still starts where it did.
  const std::string bbox = command_output("pdftotext -bbox '" + saved.string() + "' -");
  // The search for the word as element content finds the end of its tag, so the backward search
  // from there reaches the opening of that same word's box.
  const auto at = bbox.find(">DEF<");
  ASSERT_NE(at, std::string::npos) << bbox;
  const auto line_start = bbox.rfind("<word", at);
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  ASSERT_EQ(std::sscanf(bbox.c_str() + line_start, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x_min,
                        &y_min, &x_max, &y_max),
            4);
  // The widths are those of A, B, C and the space in Helvetica, per unit of size: 72 + 24 · 2.334
  // is about 128.0. If the advance of C were lost, D would start near 110.7, far outside the
  // tolerance.
  EXPECT_NEAR(x_min, 72 + 24 * (0.667 + 0.667 + 0.722 + 0.278), 0.5);
  // The baseline lies 142 points from the top, and the word box reaches below it by the font's
  // descent, hence the wider tolerance.
  EXPECT_NEAR(y_max, 842 - 700, 6);
  close_doc(engine(), doc);
}

// Traces are occurrences beyond the expected ones. SECRET stands twice on the page and one is
// marked, so one is expected afterwards and finding it counts as nothing.
TEST(ApplyRedactions, AWordAlsoStandingOutsideTheMarksOrInAKeptMarkupIsNoTrace) {
  const std::size_t first = first_extra_object(1);
  const std::string content = kTwoLines + "\nBT /F1 12 Tf 72 300 Td (SECRET) Tj ET";
  const fs::path file = write_file(
      "redact-traces.pdf", pdf_with_pages({PageSpec{content, "/MediaBox [0 0 595 842] " + annots_entry(first, 1)}},
                                          "", {redact_highlight(kBoxOverSecret)}));
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  auto report = apply_on(doc);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->traces, 0u);
  close_doc(engine(), doc);

  // Applying changed just the open document, so the file on disk still has its mark and can be
  // redacted a second time, now with a markup that also says SECRET.
  const auto again = static_cast<pdf::DocId>(open_ok(file));
  report = apply_on(again, 0, "SECRET\n\n\n");
  ASSERT_TRUE(report) << report.error();
  // One occurrence left on the page and one in the markup make two, the same as the expected
  // count, so no trace remains.
  EXPECT_EQ(report->traces, 0u);
  on_doc(again, [](pdf::EngineDoc& d) {
    ASSERT_TRUE(d.save.redaction_check);
    ASSERT_EQ(d.save.redaction_check->strings.size(), 1u);
    // Once on the page outside the mark, once in the markup.
    EXPECT_EQ(d.save.redaction_check->strings[0].expected, 2u);
  });
  close_doc(engine(), again);
}

// Without Unicode values the glyphs cannot all be matched to characters, so the line cannot be set
// again in part and is removed as one piece, Omega included.
TEST(ApplyRedactions, ALineWithCharactersWithoutUnicodeGoesWholeAndThePageIsReported) {
  // Codes 1 and 2 name glyphs no Unicode value is known for.
  const std::size_t first = first_extra_object(1);
  // The extra objects are numbered from `first` in the order listed: the mark, then the font,
  // which is why /F2 points to first + 1. The annotation count stays 1 so that the font is not
  // listed as an annotation.
  const fs::path file = write_file(
      "redact-no-unicode.pdf",
      pdf_with_pages({PageSpec{"BT /F2 24 Tf 72 600 Td (\001\002 SECRET Omega) Tj ET",
                               "/MediaBox [0 0 595 842] " + annots_entry(first, 1),
                               fmt::format("/Font << /F1 3 0 R /F2 {} 0 R >>", first + 1)}},
                     "",
                     {redact_highlight({100, 595, 190, 622}),
                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding /Differences "
                      "[1 /zzqa /zzqb] >> >>"}));
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  auto report = apply_on(doc);
  ASSERT_TRUE(report) << report.error();
  // Page indices in the report count from 0, while the note for the reader says page 1.
  EXPECT_EQ(report->bluntPages, (std::vector<std::uint32_t>{0}));
  ASSERT_EQ(report->notes.size(), 1u);
  EXPECT_TRUE(report->notes[0].starts_with("On page 1 something marked was part of a larger piece")) << report->notes[0];
  on_doc(doc, [](pdf::EngineDoc& d) { EXPECT_TRUE(text_object_texts(d, 0).empty()); });
  close_doc(engine(), doc);
}

// Both notes have popups that overlap the mark, but just one note overlaps it itself. That tells
// removal by a popup's own place apart from removal along with its note.
TEST(ApplyRedactions, AnnotationsOverAMarkGoWithTheirPopupsAndOthersStay) {
  const std::size_t first = first_extra_object(1);
  // A popup over the mark stays unless its note goes: its /Parent would keep the note's words in the file.
  const fs::path file = write_file(
      "redact-annots.pdf",
      pdf_with_pages({PageSpec{kTwoLines, "/MediaBox [0 0 595 842] " + annots_entry(first, 6)}}, "",
                     {redact_highlight(kBoxOverSecret),
                      fmt::format("<< /Type /Annot /Subtype /Text /Rect [150 600 170 620] /Contents (over the mark) "
                                  "/Popup {} 0 R >>",
                                  first + 2),
                      fmt::format("<< /Type /Annot /Subtype /Popup /Rect [150 600 300 700] /Parent {} 0 R >>", first + 1),
                      fmt::format("<< /Type /Annot /Subtype /Text /Rect [400 100 420 120] /Contents (elsewhere) "
                                  "/Popup {} 0 R >>",
                                  first + 4),
                      fmt::format("<< /Type /Annot /Subtype /Popup /Rect [150 600 300 700] /Parent {} 0 R >>", first + 3),
                      "<< /Type /Annot /Subtype /Popup /Rect [150 600 300 700] >>"}));
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  ASSERT_TRUE(apply_on(doc));
  on_doc(doc, [](pdf::EngineDoc& d) {
    auto page = pdfium::load_page(d.pdf, d.handle(), 0);
    std::vector<std::string> left;
    for (int i = 0, n = d.pdf->FPDFPage_GetAnnotCount(page->get()); i < n; ++i) {
      auto annot = pdfium::adopt<pdfium::Annotation>(d.pdf, d.pdf->FPDFPage_GetAnnot(page->get(), i));
      const int subtype = d.pdf->FPDFAnnot_GetSubtype(annot.get());
      // A popup without /Parent gives a null annotation here, which is how the popup of no note is
      // told from the others.
      auto parent = pdfium::adopt<pdfium::Annotation>(d.pdf, d.pdf->FPDFAnnot_GetLinkedAnnot(annot.get(), "Parent"));
      // The subtypes are PDFium's numbers: 1 is a text note, 16 a popup.
      left.push_back(fmt::format("{}{}", subtype, parent ? " of a note" : ""));
    }
    // The far note, its popup over the mark, the popup of no note.
    EXPECT_EQ(left, (std::vector<std::string>{"1", "16 of a note", "16"}));
  });
  close_doc(engine(), doc);
}

// The box is 15 by 27 points, too small for the label. That must not fail the run: the letter
// still goes, and the list shows no text object beyond the page's own two lines.
TEST(ApplyRedactions, ALabelTooLongForItsBoxIsLeftOutAndTheRedactionStands) {
  const std::size_t first = first_extra_object(1);
  const fs::path file = write_file(
      "redact-long-label.pdf",
      pdf_with_pages({PageSpec{kTwoLines, "/MediaBox [0 0 595 842] " + annots_entry(first, 1)}}, "",
                     {redact_highlight(kBoxOverC, "Withheld under section 47F of the act")}));
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  auto report = apply_on(doc);
  ASSERT_TRUE(report) << report.error();
  on_doc(doc, [](pdf::EngineDoc& d) {
    EXPECT_EQ(text_object_texts(d, 0), (std::vector<std::string>{"AB DEF", "Alpha SECRET Omega"}));
  });
  close_doc(engine(), doc);
}

// The first annotation is a redaction mark with /F 2, the hidden flag; the second is a highlight
// whose spec names the kind redact but has an empty list of boxes. Neither counts, so the run ends
// with the refusal text, leaves both lines whole and keeps no redaction state on the document.
TEST(ApplyRedactions, HiddenMarksAndPlainHighlightsAreNoMarks) {
  const std::size_t first = first_extra_object(1);
  const fs::path file = write_file(
      "redact-none.pdf",
      pdf_with_pages(
          {PageSpec{kTwoLines, "/MediaBox [0 0 595 842] " + annots_entry(first, 2)}}, "",
          {"<< /Type /Annot /Subtype /Redact /F 2 /Rect [140 595 231 622] >>",
           "<< /Type /Annot /Subtype /Highlight /Rect [105 695 120 722] /ZkSpec ({\"kind\": \"redact\",\"rects\":[]}) >>"}));
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  auto report = apply_on(doc);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error(), kNoRedactionMarks);
  on_doc(doc, [](pdf::EngineDoc& d) {
    EXPECT_EQ(text_object_texts(d, 0), (std::vector<std::string>{"ABC DEF", "Alpha SECRET Omega"}));
    EXPECT_FALSE(d.save.redaction);
  });
  close_doc(engine(), doc);
}

}  // namespace
}  // namespace velmo::doc::redact
