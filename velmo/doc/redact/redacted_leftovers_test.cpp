// What lies under a mark outside the page content: a form field's value and
// appearance, and the structure tree's stand-in texts for the marked words.
// Applied on the real engine, saved through the real save command and read
// back with qpdf and poppler.
#include <gtest/gtest.h>

#include "velmo/doc/redact/redact_test_support.h"
#include "velmo/pdf/redaction_check.h"

namespace velmo::doc::redact {
namespace {

using namespace testing;

// Reaches 10 points past the client widget's rectangle [200 700 400 720] on each side. The kept
// widget at y 500 to 520 lies well below it, and the label "Client:" starting at x 72 ends before
// x 190.
constexpr MarkBox kOverClientField{190, 690, 410, 730};

// An A4 form: the field "client" (a parent holding the value, its widget
// drawing it) under a mark, the field "kept" elsewhere on the page.
fs::path client_form(const std::string& name) {
  const std::size_t first = first_extra_object(1);  // 6: the mark
  // The extra objects are numbered in list order: 6 the mark, 7 the client field, 8 its widget, 9
  // the kept field, 10 the appearance stream. Object 7 is in /Fields but not in /Annots, since
  // only its widget is on the page. Object 9 is field and widget in one, so it is in both. The
  // value stands twice, in /V and in the appearance, and both copies have to go.
  return write_file(
      name, pdf_with_pages({PageSpec{"BT /F1 12 Tf 72 705 Td (Client:) Tj ET",
                                     fmt::format("/MediaBox [0 0 595 842] /Annots [{} 0 R {} 0 R {} 0 R]", first,
                                                 first + 2, first + 3)}},
                           fmt::format("/AcroForm << /Fields [{} 0 R {} 0 R] /DA (/Helv 0 Tf 0 g) >>", first + 1,
                                       first + 3),
                           {redact_highlight(kOverClientField),
                            fmt::format("<< /FT /Tx /T (client) /V (Hollowbrook Lane) /Kids [{} 0 R] >>", first + 2),
                            fmt::format("<< /Type /Annot /Subtype /Widget /Parent {} 0 R /Rect [200 700 400 720] /F 4 "
                                        "/P 4 0 R /AP << /N {} 0 R >> >>",
                                        first + 1, first + 4),
                            "<< /Type /Annot /Subtype /Widget /FT /Tx /T (kept) /V (Other value) "
                            "/Rect [200 500 400 520] /F 4 /P 4 0 R >>",
                            stream_object("/Type /XObject /Subtype /Form /BBox [0 0 200 20] /Resources << /Font << "
                                          "/F1 3 0 R >> >>",
                                          "/Tx BMC BT /F1 12 Tf 2 6 Td (Hollowbrook Lane) Tj ET EMC")}));
}

// Goes the whole way from marks to saved file, because the field tree lies outside the page
// content and only the written file shows whether the value is still reachable.
TEST(RedactedFormField, IsGoneFromTheFormTreeWithItsValueAndAppearance) {
  const fs::path file = client_form("redact-field.pdf");
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  auto report = apply_on(doc);
  ASSERT_TRUE(report) << report.error();
  const fs::path saved = file.parent_path() / "redact-field (redacted).pdf";
  Saver saver;
  auto result = saver.save(doc, file, saved);
  ASSERT_TRUE(result) << result.error();
  // Both optionals must be set before the trace count is read; a save without a file check fails
  // here.
  ASSERT_TRUE(result->redaction && result->redaction->file);
  EXPECT_EQ(result->redaction->file->traces, 0u);
  // qpdf exits with 0 only when it finds neither errors nor warnings, so a dangling or damaged
  // form tree would show up here.
  EXPECT_EQ(command_output("qpdf --check '" + saved.string() + "' >/dev/null 2>&1; echo $?"), "0\n");
  expect_nowhere(saved, "Hollowbrook");
  const std::string qdf = qdf_of(saved);
  EXPECT_EQ(qdf.find("(client)"), std::string::npos) << "the parent left without kids goes too";
  // The neighbouring field proves that the pruning is selective: its widget is still on the page,
  // so name and value must survive.
  EXPECT_NE(qdf.find("(kept)"), std::string::npos);
  EXPECT_NE(qdf.find("(Other value)"), std::string::npos);
  // The label is page text beside the box and must still be extractable.
  EXPECT_NE(pdftotext_of(saved).find("Client:"), std::string::npos);
  close_doc(engine(), doc);
}

// Tests the checker rather than the removal: if it missed a surviving field, the zero traces
// expected in the test above would prove nothing.
TEST(RedactedFormField, LeftInTheFormTreeIsATraceOfTheSavedFile) {
  // The unredacted form stands for a file in which the field survived.
  const fs::path file = client_form("redact-field-kept.pdf");
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  // The check needs the engine's document for the page uid, so it runs on the engine thread.
  on_doc(doc, [&](pdf::EngineDoc& d) {
    pdf::RedactionCheck check;
    // The region is written by hand because no redaction is applied in this test; it has the same
    // corners as the mark.
    check.regions.push_back({d.pages[0].uid,
                             {{kOverClientField.x0, kOverClientField.y0, kOverClientField.x1, kOverClientField.y1}},
                             ""});
    const pdf::FileCheck found = pdf::examine_saved_file(d, check, file);
    EXPECT_FALSE(found.error) << *found.error;
    EXPECT_EQ(found.traces, 1u) << "the widget under the box, not the field beside it";
  });
  close_doc(engine(), doc);
}

// Helvetica 24 pt at (72, 700): "Account SECRETWORD"; the second word spans
// about x 165–339.
constexpr MarkBox kOverSecretWord{160, 695, 345, 722};

// The word stands in three places: the page content, the paragraph's /ActualText and the /Alt of
// the Document element above it. The Document element draws nothing itself, so its text goes only
// if the pass looks beyond the element that holds the content.
TEST(RedactedStructure, ElementsWhoseContentWentLoseTheirStandInTexts) {
  const std::size_t first = first_extra_object(1);  // 6: the mark, 7: the tree root
  // Two marked paragraphs, id 0 at y 700 and id 1 at y 600. The box spans y 695 to 722, so it
  // touches only the first.
  const std::string content =
      "/P <</MCID 0>> BDC BT /F1 24 Tf 72 700 Td (Account SECRETWORD) Tj ET EMC\n"
      "/P <</MCID 1>> BDC BT /F1 24 Tf 72 600 Td (Public line) Tj ET EMC";
  // After the tree root come 8, the Document element, and 9 and 10, its two paragraphs. They refer
  // to ids 0 and 1 on page object 4, and the parent tree maps the ids back in the same order.
  const fs::path file = write_file(
      "redact-tagged.pdf",
      pdf_with_pages(
          {PageSpec{content, "/MediaBox [0 0 595 842] /StructParents 0 " + annots_entry(first, 1)}},
          fmt::format("/MarkInfo << /Marked true >> /StructTreeRoot {} 0 R", first + 1),
          {redact_highlight(kOverSecretWord),
           fmt::format("<< /Type /StructTreeRoot /K [{0} 0 R] /ParentTree << /Nums [0 [{1} 0 R {2} 0 R]] >> >>",
                       first + 2, first + 3, first + 4),
           fmt::format("<< /Type /StructElem /S /Document /P {0} 0 R /K [{1} 0 R {2} 0 R] "
                       "/Alt (Statement of the SECRETWORD account) >>",
                       first + 1, first + 3, first + 4),
           fmt::format("<< /Type /StructElem /S /P /P {} 0 R /Pg 4 0 R /K 0 /ActualText (Account SECRETWORD) >>",
                       first + 2),
           fmt::format("<< /Type /StructElem /S /P /P {} 0 R /Pg 4 0 R /K 1 /Alt (The public line) >>", first + 2)}));
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  auto report = apply_on(doc);
  ASSERT_TRUE(report) << report.error();
  // This count comes from applying the marks to the open document; the one after the save is about
  // the written file. Both must be zero.
  EXPECT_EQ(report->traces, 0u);
  const fs::path saved = file.parent_path() / "redact-tagged (redacted).pdf";
  Saver saver;
  auto result = saver.save(doc, file, saved);
  ASSERT_TRUE(result) << result.error();
  ASSERT_TRUE(result->redaction && result->redaction->file);
  EXPECT_EQ(result->redaction->file->traces, 0u);
  // Searches the uncompressed file for the word as plain text and as hex, so a copy in a structure
  // text is found as well as one in the page content.
  expect_nowhere(saved, "SECRETWORD");
  const std::string qdf = qdf_of(saved);
  // Cleaning removes texts from the tree and must not throw the tree itself away.
  EXPECT_NE(qdf.find("/StructTreeRoot"), std::string::npos);
  EXPECT_NE(qdf.find("(The public line)"), std::string::npos) << "an element whose content stayed keeps its text";
  const std::string text = pdftotext_of(saved);
  // Account belongs to the same text operator as the cut word but lies left of the box, which
  // begins at x 160, so it has to stay.
  EXPECT_NE(text.find("Account"), std::string::npos) << text;
  EXPECT_NE(text.find("Public line"), std::string::npos) << text;
  close_doc(engine(), doc);
}

}  // namespace
}  // namespace velmo::doc::redact
