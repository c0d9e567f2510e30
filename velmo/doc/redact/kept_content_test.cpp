// Redaction keeps what lies outside its marks: each page of the table has
// one word marked beside content PDFium cannot write back, and the saved
// file must read, draw and list its pictures as before, less the word.
#include <gtest/gtest.h>

#include "velmo/doc/redact/kept_content_cases.h"
#include "velmo/doc/redact/redact_test_support.h"
#include "velmo/pdf/pdfium/pdfium_text.h"

namespace velmo::doc::redact {
namespace {

using namespace testing;

std::string live_page_text(pdf::DocId doc) {
  std::string text;
  on_doc(doc, [&](pdf::EngineDoc& d) {
    auto page = pdfium::load_page(d.pdf, d.handle(), 0);
    auto text_page = pdfium::load_text_page(d.pdf, page->get());
    text = pdfium::text_page_range(d.pdf, text_page->get(), 0, d.pdf->FPDFText_CountChars(text_page->get()));
  });
  return text;
}

TEST(KeptContent, AOneWordRedactionChangesNothingOutsideItsMark) {
  for (const KeptContentCase& c : kept_content_cases()) {
    SCOPED_TRACE(c.name);
    const fs::path plain = write_file("kept-" + c.name + ".pdf", case_pdf(c));
    const auto box = poppler_word_box(plain, c.word);
    ASSERT_TRUE(box) << c.word;
    const fs::path marked = write_file("kept-" + c.name + "-marked.pdf",
                                       case_pdf(c, redact_highlight({box->x0, box->y0, box->x1, box->y1})));
    const auto doc = static_cast<pdf::DocId>(open_ok(marked));
    auto report = apply_on(doc);
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->marks, 1u);
    EXPECT_TRUE(report->bluntPages.empty());
    EXPECT_TRUE(report->rasterPages.empty());
    if (c.name == "type3") EXPECT_NE(live_page_text(doc).find("BA"), std::string::npos);
    const fs::path saved = test_dir() / ("kept-" + c.name + " (redacted).pdf");
    Saver saver;
    auto written = saver.save(doc, marked, saved);
    ASSERT_TRUE(written) << written.error();
    close_doc(engine(), doc);

    EXPECT_EQ(poppler_words(saved), without_word(poppler_words(plain), c.word));
    EXPECT_EQ(ink_changed_outside(poppler_pixels(plain), poppler_pixels(saved), *box), 0);
    EXPECT_EQ(poppler_pictures(saved), poppler_pictures(plain));
    // The streams the mark does not touch are kept byte for byte.
    const std::string qdf = qdf_of(saved);
    for (const std::string& stream : c.streams)
      if (stream.find(c.word) == std::string::npos) EXPECT_NE(qdf.find(stream), std::string::npos) << stream;
  }
}

TEST(KeptContent, APageWhoseInkChangedOutsideItsMarkIsNamedInTheReport) {
  // A line crossing the mark is cut, which only PDFium can write, and PDFium
  // drops the inline picture when it writes the page anew.
  KeptContentCase c = kept_content_cases().front();
  c.name = "cut-beside-inline-image";
  c.streams.front() += " 1 w 60 710 m 140 710 l S";
  const fs::path plain = write_file("kept-" + c.name + ".pdf", case_pdf(c));
  const auto box = poppler_word_box(plain, c.word);
  ASSERT_TRUE(box);
  const fs::path marked = write_file("kept-" + c.name + "-marked.pdf",
                                     case_pdf(c, redact_highlight({box->x0, box->y0, box->x1, box->y1})));
  const auto doc = static_cast<pdf::DocId>(open_ok(marked));
  auto report = apply_on(doc);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->bluntPages.size() + report->rasterPages.size(), 1u);
  EXPECT_EQ(report->notes.size(), 1u);
  const fs::path saved = test_dir() / ("kept-" + c.name + " (redacted).pdf");
  Saver saver;
  ASSERT_TRUE(saver.save(doc, marked, saved));
  close_doc(engine(), doc);
  EXPECT_EQ(poppler_pictures(saved), 1);
  EXPECT_EQ(pdftotext_of(saved).find(c.word), std::string::npos);
}

}  // namespace
}  // namespace velmo::doc::redact
