/*
 * Runs operations through `apply_doc_op` on a real session and checks both the changed pages and
 * the inverse that comes back. Most tests then apply that inverse to the same session, so a later
 * step depends on the state the earlier ones left. Pages are followed by uid rather than by
 * position: a freshly opened file numbers them from 1 in page order, and a uid stays with its page
 * through removal, reordering and return.
 */
#include "ostrane/doc/doc_operations.h"

#include <gtest/gtest.h>

#include "ostrane/pdf/engine/engine_test_support.h"
#include "ostrane/session/page_helpers.h"

namespace ostrane::doc {
namespace {

using namespace pdf::testing;
namespace op = pdf::op;
using pdf::DocOp;

struct DocOperations : ::testing::Test {
  LocalEngine local;
  pdf::DocSession& open(std::size_t pages, const std::string& name) {
    return local.session(local.open_ok(write_file(name, pages_pdf(pages))).id);
  }
};

std::vector<PageUid> uids(const pdf::DocSession& session) {
  std::vector<PageUid> out;
  for (const auto& page : session.pages) out.push_back(page.uid);
  return out;
}

// Four quarter turns bring the page back to rotation 0, so the angle alone cannot show that
// anything happened. The raised `rev` is what tells that the page changed.
TEST_F(DocOperations, RotatingAFullTurnStillRendersThePagesAgain) {
  auto& session = open(2, "turn4.pdf");
  auto inverse = apply_doc_op(session, DocOp{op::Rotate{{1, 2}, 4}});
  ASSERT_TRUE(inverse);
  // The inverse is the negated count as given, not reduced modulo 4, which would make it 0.
  EXPECT_EQ(std::get<op::Rotate>(inverse->kind).quarter_turns, -4);
  EXPECT_GT(session.pages[0].rev, 0u);
  EXPECT_GT(session.pages[1].rev, session.pages[0].rev);
  auto page = velmo::pdfium::load_page(session.pdf, session.handle(), 0);
  EXPECT_EQ(session.pdf->FPDFPage_GetRotation(page->get()), 0);
}

TEST_F(DocOperations, RemovedPagesComeBackWhereTheyWereFromTheGraveyard) {
  auto& session = open(5, "remove.pdf");
  auto inverse = apply_doc_op(session, DocOp{op::RemovePages{{5, 2}}});
  ASSERT_TRUE(inverse);
  const auto& restore = std::get<op::RestorePages>(inverse->kind);
  ASSERT_EQ(restore.items.size(), 2u);
  // The places come back sorted by position although the request named 5 before 2. Both are
  // positions in the full document: putting 2 at 1 into {1, 3, 4} and then 5 at 4 gives 1 to 5
  // again, so the lower place has to go in first.
  EXPECT_EQ(restore.items[0], (op::PagePlace{2, 1}));
  EXPECT_EQ(restore.items[1], (op::PagePlace{5, 4}));
  EXPECT_EQ(uids(session), (std::vector<PageUid>{1, 3, 4}));
  auto again = apply_doc_op(session, *inverse);
  ASSERT_TRUE(again);
  EXPECT_EQ(uids(session), (std::vector<PageUid>{1, 2, 3, 4, 5}));
  EXPECT_EQ(std::get<op::RemovePages>(again->kind).uids, (std::vector<PageUid>{2, 5}));
  EXPECT_EQ(session.pdf->FPDF_GetPageCount(session.handle()), 5);
  // A position past the end appends; a page never taken out is not there.
  ASSERT_TRUE(apply_doc_op(session, DocOp{op::RemovePages{{1}}}));
  ASSERT_TRUE(apply_doc_op(session, DocOp{op::RestorePages{{{1, 99}}}}));
  EXPECT_EQ(uids(session), (std::vector<PageUid>{2, 3, 4, 5, 1}));
  auto never = apply_doc_op(session, DocOp{op::RestorePages{{{77, 0}}}});
  ASSERT_FALSE(never);
  EXPECT_EQ(never.error(), "page is not in the graveyard");
}

TEST_F(DocOperations, CropPairsUidsWithBoxesAndItsInverseGivesThePreviousBoxes) {
  auto& session = open(3, "cropbox.pdf");
  // Three uids but two boxes: the third page has no box and keeps its width of 612. The first box
  // gives 300 - 10 = 290.
  auto inverse = apply_doc_op(session, DocOp{op::Crop{{1, 2, 3}, {{10, 10, 300, 400}, {0, 0, 100, 100}}}});
  ASSERT_TRUE(inverse);
  const auto& back = std::get<op::Crop>(inverse->kind);
  EXPECT_EQ(back.uids.size(), 3u);
  ASSERT_EQ(back.boxes.size(), 2u);
  EXPECT_EQ(back.boxes[0], (Box{0, 0, 612, 792}));
  EXPECT_FLOAT_EQ(session.pages[0].w, 290);
  EXPECT_FLOAT_EQ(session.pages[2].w, 612);
  ASSERT_TRUE(apply_doc_op(session, *inverse));
  EXPECT_FLOAT_EQ(session.pages[0].w, 612);
}

TEST_F(DocOperations, ABatchStopsAtItsFirstFailureAndUndoesLastFirst) {
  auto& session = open(3, "batch-op.pdf");
  auto failed = apply_doc_op(session, DocOp{op::Batch{{DocOp{op::Reorder{{3, 2, 1}}}, DocOp{op::Rotate{{9}, 1}},
                                                      DocOp{op::Rotate{{1}, 1}}}}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "page not found");
  EXPECT_EQ(uids(session), (std::vector<PageUid>{3, 2, 1}));  // the first stays applied
  auto done = apply_doc_op(session, DocOp{op::Batch{{DocOp{op::Reorder{{1, 2, 3}}}, DocOp{op::RemovePages{{2}}}}}});
  ASSERT_TRUE(done);
  const auto& inverses = std::get<op::Batch>(done->kind).ops;
  ASSERT_EQ(inverses.size(), 2u);
  // Page 2 must be back before the old order is set, because a reorder has to list every page
  // exactly once.
  EXPECT_TRUE(std::holds_alternative<op::RestorePages>(inverses[0].kind));
  EXPECT_TRUE(std::holds_alternative<op::Reorder>(inverses[1].kind));
  ASSERT_TRUE(apply_doc_op(session, *done));
  EXPECT_EQ(uids(session), (std::vector<PageUid>{3, 2, 1}));
}

TEST_F(DocOperations, AttachmentsGoAndComeBackWithTheirBytes) {
  auto& session = open(1, "attach.pdf");
  auto missing = apply_doc_op(session, DocOp{op::Detach{"notes.txt"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "attachment not found");
  ASSERT_TRUE(apply_doc_op(session, DocOp{op::Attach{"notes.txt", std::string("line one\nline two\n")}}));
  auto removed = apply_doc_op(session, DocOp{op::Detach{"notes.txt"}});
  ASSERT_TRUE(removed);
  // The inverse of a detach carries the content itself, as the document no longer holds it.
  EXPECT_EQ(std::get<op::Attach>(removed->kind).bytes, "line one\nline two\n");
  EXPECT_EQ(session.pdf->FPDFDoc_GetAttachmentCount(session.handle()), 0);
}

TEST(PageHelpers, DatesAreWrittenTheWayPdfWantsThem) {
  EXPECT_EQ(pdf_date(1709647629), "D:20240305140709Z");
  // A time before 1970 is held at the epoch.
  EXPECT_EQ(pdf_date(-5), "D:19700101000000Z");
}

}  // namespace
}  // namespace ostrane::doc
