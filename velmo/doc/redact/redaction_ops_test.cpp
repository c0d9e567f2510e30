// Redaction as document operations: applied through the dispatcher with the
// box colour, and the redaction state put back by its inverse.
#include <gtest/gtest.h>

#include "velmo/doc/pages.h"
#include "velmo/doc/redact/redact_test_support.h"

namespace velmo::doc::redact {
namespace {

using namespace testing;

// Runs one document through three operations: apply, clear the redaction state, and put it back
// with the operation that clearing returned.
TEST(RedactionOps, ApplyThroughTheDispatcherThenSetTheStateBackAndForth) {
  const std::size_t first = first_extra_object(1);
  const fs::path file = write_file(
      "redact-op.pdf",
      pdf_with_pages({PageSpec{"BT /F1 24 Tf 72 600 Td (Alpha SECRET Omega) Tj ET",
                               "/MediaBox [0 0 595 842] " + annots_entry(first, 1)}},
                     "", {redact_highlight({140, 595, 231, 622}, "C1")}));
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  // A failing ASSERT leaves only this lambda, so the close_doc after it still runs.
  on_doc(doc, [](pdf::EngineDoc& d) {
    // An input with nothing set, where the other tests here pass null; the mark on the page is
    // found in both cases.
    auto marks = std::make_shared<const pdf::RedactionInput>();
    // The three numbers are the box colour; the final flag asks for cleaning, which the next test
    // turns on.
    auto applied = apply_doc_op(d, DocOp{op::ApplyRedactions{marks, {255, 255, 255}, false}});
    ASSERT_TRUE(applied) << applied.error();
    ASSERT_TRUE(d.save.redaction);
    EXPECT_EQ(d.save.redaction->marks, 1u);
    EXPECT_TRUE(d.save.content_rewritten);

    // The white box is painted as the cover and the label is black.
    auto page = pdfium::load_page(d.pdf, d.handle(), 0);
    bool white_cover = false, black_label = false;
    // PDFium's object types are 1 for text and 2 for a path, so the cover is looked for among
    // paths and the label among texts. Objects without a readable fill colour are passed over.
    for (int i = 0, n = d.pdf->FPDFPage_CountObjects(page->get()); i < n; ++i) {
      FPDF_PAGEOBJECT object = d.pdf->FPDFPage_GetObject(page->get(), i);
      unsigned r = 0, g = 0, b = 0, a = 0;
      if (!d.pdf->FPDFPageObj_GetFillColor(object, &r, &g, &b, &a)) continue;
      const int type = d.pdf->FPDFPageObj_GetType(object);
      if (type == 2 && r == 255 && g == 255 && b == 255) white_cover = true;
      if (type == 1 && r == 0 && g == 0 && b == 0) black_label = true;
    }
    page->reset();
    EXPECT_TRUE(white_cover);
    EXPECT_TRUE(black_label);

    // Clearing the state answers the state it replaced; that answer puts it back.
    auto cleared = apply_doc_op(d, DocOp{op::SetRedactionState{std::nullopt}});
    ASSERT_TRUE(cleared) << cleared.error();
    // The redaction record and its check belong together: both go when the state is cleared and
    // both must return with it.
    EXPECT_FALSE(d.save.redaction);
    EXPECT_FALSE(d.save.redaction_check);
    // *cleared is itself a document operation, the inverse of the one just applied.
    auto restored = apply_doc_op(d, *cleared);
    ASSERT_TRUE(restored) << restored.error();
    ASSERT_TRUE(d.save.redaction);
    EXPECT_EQ(d.save.redaction->marks, 1u);
    ASSERT_TRUE(d.save.redaction_check);
    // The marked word has to survive the round trip, not merely the presence of a check.
    EXPECT_EQ(d.save.redaction_check->marked_texts, (std::vector<std::string>{"SECRET"}));
  });
  close_doc(engine(), doc);
}

// Cleaning must empty the attachment list even in an encrypted file, and the report must carry the
// note about encryption.
TEST(RedactionOps, CleaningAPasswordProtectedFileRemovesItsAttachmentsAndSaysWhatStayed) {
  // Object numbers: 4 page, 5 content, 6 mark, 7 file spec, 8 embedded file.
  const std::size_t first = first_extra_object(1);
  // Extra objects are numbered in list order starting at `first`, so the references first + 1 and
  // first + 2 hold only while the mark, file spec and stream stay in this order.
  const std::string plain = pdf_with_pages(
      {PageSpec{"BT /F1 24 Tf 72 600 Td (Alpha SECRET Omega) Tj ET", "/MediaBox [0 0 595 842] " + annots_entry(first, 1)}},
      fmt::format("/Names << /EmbeddedFiles << /Names [(notes.txt) {} 0 R] >> >>", first + 1),
      {redact_highlight({140, 595, 231, 622}),
       fmt::format("<< /Type /Filespec /F (notes.txt) /UF (notes.txt) /EF << /F {} 0 R >> >>", first + 2),
       stream_object("/Type /EmbeddedFile", "SECRET notes")});
  const fs::path source = write_file("redact-clean-plain.pdf", plain);
  const fs::path file = test_dir() / "redact-clean-locked.pdf";
  // Sets the user password "user" and the owner password "owner" with a 256-bit key. The test
  // needs qpdf on the machine.
  ASSERT_EQ(run_command("qpdf --encrypt user owner 256 -- '" + source.string() + "' '" + file.string() + "'"), 0);
  const auto doc = static_cast<pdf::DocId>(open_ok(file, "user"));
  on_doc(doc, [](pdf::EngineDoc& d) {
    ASSERT_TRUE(d.encrypted);
    // Confirms that the attachment was really there, so the count of 0 after applying means it was
    // removed.
    ASSERT_EQ(d.pdf->FPDFDoc_GetAttachmentCount(d.handle()), 1);
    auto applied = apply_doc_op(d, DocOp{op::ApplyRedactions{nullptr, {0, 0, 0}, true}});
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(d.pdf->FPDFDoc_GetAttachmentCount(d.handle()), 0);
    ASSERT_TRUE(d.save.redaction);
    EXPECT_TRUE(d.save.redaction->cleaned);
    // Compares the whole list, so any further note would fail the test too.
    EXPECT_EQ(d.save.redaction->notes, (std::vector<std::string>{kEncryptedCleanNote}));
  });
  close_doc(engine(), doc);
}

// With no mark to apply, the operation has to answer an error rather than succeed with nothing
// done.
TEST(RedactionOps, ADocumentWithoutMarksIsLeftAsItWas) {
  const fs::path file = write_file("redact-op-none.pdf", small_pdf("Nothing to hide"));
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  on_doc(doc, [](pdf::EngineDoc& d) {
    auto applied = apply_doc_op(d, DocOp{op::ApplyRedactions{nullptr, {0, 0, 0}, false}});
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error(), kNoRedactionMarks);
    // The failed operation must leave no trace in the save state: no redaction record, and no flag
    // saying that content was rewritten.
    EXPECT_FALSE(d.save.redaction);
    EXPECT_FALSE(d.save.content_rewritten);
  });
  close_doc(engine(), doc);
}

}  // namespace
}  // namespace velmo::doc::redact
