/*
 * Sends edits as JSON through a local engine and checks that undo, redo and travel carry a
 * document between its states with the right pages, step labels and dirty flag. The fixture opens
 * documents of plain pages, whose uids here run from 1 in page order. The later tests also take
 * the session itself, to count live snapshots, change pages behind the history's back or run a
 * batch of operations directly. Order matters within a test, since each edit starts from the state
 * the one before it left.
 */
#include <gtest/gtest.h>

#include <climits>

#include "ostrane/doc/doc_operations.h"
#include "ostrane/edit/document_history.h"
#include "ostrane/edit/edit_model_test_support.h"

namespace ostrane::edit {
namespace {

using namespace testing;

struct HistoryEdits : ::testing::Test {
  LocalEngine local;
  pdf::DocId open_pages(std::size_t count, const std::string& name) {
    return local.open_ok(write_file(name, pages_pdf(count))).id;
  }
};

TEST_F(HistoryEdits, UndoRedoAndTravelBringBackPagesExactly) {
  const std::string file = pdf_with_pages({{.extra = "/MediaBox [0 0 595 842]"},
                                           {.extra = "/MediaBox [0 0 2384 1684] /Rotate 90"},
                                           {.extra = "/MediaBox [10 20 2602 1748] /CropBox [10 20 1000 800]"}});
  const pdf::DocId doc = local.open_ok(write_file("history.pdf", file)).id;
  const pdf::DocState opened = *local.state(doc);
  edit_ok(local, doc, R"({"kind":"rotate","uids":[2,3],"quarterTurns":1})");
  edit_ok(local, doc, R"({"kind":"reorder","order":[3,1,2]})");
  edit_ok(local, doc, R"({"kind":"delete","uids":[1]})");
  const pdf::DocState edited = edit_ok(local, doc, R"({"kind":"duplicate","uids":[3]})");
  EXPECT_EQ(edited.steps, (std::vector<std::string>{"Rotate 2 pages", "Move pages", "Delete page", "Duplicate page"}));

  // The smallest 32-bit integer has no positive counterpart, so the distance cannot be found by
  // plain negation. Only four steps exist, and travel stops at the oldest state without an error.
  auto back = edit_ok(local, doc, R"({"kind":"travel","by":-2147483648})");
  EXPECT_FALSE(back.canUndo);
  EXPECT_EQ(uids_of(back), uids_of(opened));
  for (std::size_t i = 0; i < opened.pages.size(); ++i) {
    EXPECT_FLOAT_EQ(back.pages[i].w, opened.pages[i].w) << i;
    EXPECT_FLOAT_EQ(back.pages[i].h, opened.pages[i].h) << i;
  }
  EXPECT_EQ(back.future, (std::vector<std::string>{"Rotate 2 pages", "Move pages", "Delete page", "Duplicate page"}));
  EXPECT_FALSE(back.dirty);

  auto forward = edit_ok(local, doc, R"({"kind":"travel","by":2147483647})");
  EXPECT_EQ(uids_of(forward), uids_of(edited));
  EXPECT_EQ(forward.steps, edited.steps);
  for (std::size_t i = 0; i < edited.pages.size(); ++i) EXPECT_FLOAT_EQ(forward.pages[i].w, edited.pages[i].w) << i;

  // Three steps back from four leaves the first one done, so the next redo is the second step.
  auto partway = edit_ok(local, doc, R"({"kind":"travel","by":-3})");
  EXPECT_EQ(partway.steps, (std::vector<std::string>{"Rotate 2 pages"}));
  EXPECT_EQ(partway.redoLabel, "Move pages");
  EXPECT_EQ(edit_ok(local, doc, R"({"kind":"travel","by":0})").steps, partway.steps);
}

TEST_F(HistoryEdits, SavedPositionDecidesDirty) {
  const pdf::DocId doc = open_pages(3, "dirty.pdf");
  EXPECT_FALSE(local.state(doc)->dirty);
  EXPECT_TRUE(edit_ok(local, doc, R"({"kind":"rotate","uids":[1],"quarterTurns":1})").dirty);
  EXPECT_FALSE(edit_ok(local, doc, R"({"kind":"undo"})").dirty);
  EXPECT_TRUE(edit_ok(local, doc, R"({"kind":"redo"})").dirty);
  // Saving moves the clean position to one step deep, so the undo that follows leads away from it
  // and makes the document dirty.
  ASSERT_TRUE(local.save(doc));
  EXPECT_FALSE(local.state(doc)->dirty);
  EXPECT_TRUE(edit_ok(local, doc, R"({"kind":"undo"})").dirty);
  // This edit brings the undo depth back to one, the depth that was saved, but with another page
  // turned. Comparing depths alone would wrongly call it clean.
  EXPECT_TRUE(edit_ok(local, doc, R"({"kind":"rotate","uids":[2],"quarterTurns":2})").dirty);
  // The saved state lay in the dropped redo list: nothing reaches it now.
  EXPECT_TRUE(edit_ok(local, doc, R"({"kind":"undo"})").dirty);
  EXPECT_TRUE(edit_ok(local, doc, R"({"kind":"undo"})").dirty);
  // Undo and redo at the ends change nothing and are no error.
  EXPECT_FALSE(edit_ok(local, doc, R"({"kind":"undo"})").canUndo);
}

TEST_F(HistoryEdits, ASnapshotThatNoLongerFitsThePageListIsRefused) {
  const pdf::DocId doc = open_pages(3, "snapshot.pdf");
  auto& session = local.session(doc);
  auto index = take_snapshot(session);
  ASSERT_TRUE(index);
  // A page goes by other means than the history.
  ASSERT_TRUE(doc::apply_doc_op(session, pdf::DocOp{pdf::op::RemovePages{{2}}}));
  auto refused = pdf::restore_snapshot(session, *index);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "snapshot does not match the page list");
  // The session's page list and PDFium's document count pages separately, so a refusal has to
  // leave both at two.
  EXPECT_EQ(session.pages.size(), 2u);
  EXPECT_EQ(session.pdf->FPDF_GetPageCount(session.handle()), 2);
  auto missing = pdf::restore_snapshot(session, 999);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "snapshot missing");
}

TEST_F(HistoryEdits, AFlattenStepUndoesAndRedoesThroughSnapshotsThatGoWhenUnreachable) {
  const pdf::DocId doc = open_pages(2, "flatten-history.pdf");
  edit_ok(local, doc, R"({"kind":"flatten"})");
  auto& session = local.session(doc);
  // A released slot still counts in the list's size, so the live ones are found by looking at what
  // each slot holds.
  auto live = [&] {
    std::size_t n = 0;
    for (std::size_t i = 0; i < session.snapshots.size(); ++i)
      n += !std::holds_alternative<velmo::pdf::SnapshotList::Released>(session.snapshots.slot(i));
    return n;
  };
  // The state before flattening, kept for undo.
  EXPECT_EQ(live(), 1u);
  auto undone = edit_ok(local, doc, R"({"kind":"undo"})");
  EXPECT_EQ(undone.redoLabel, "Flatten");
  EXPECT_EQ(live(), 1u);  // the flattened state, for redo
  EXPECT_EQ(edit_ok(local, doc, R"({"kind":"redo"})").undoLabel, "Flatten");
  edit_ok(local, doc, R"({"kind":"undo"})");
  edit_ok(local, doc, R"({"kind":"rotate","uids":[1],"quarterTurns":1})");
  // The rotation drops the redo list, and with it the last step that could reach the flattened
  // state.
  EXPECT_EQ(live(), 0u);
}

TEST_F(HistoryEdits, ABatchThatFailsPartWayIsTakenBackWhole) {
  const pdf::DocId doc = open_pages(3, "batch.pdf");
  auto& session = local.session(doc);
  pdf::op::Batch batch;
  batch.ops.push_back(pdf::DocOp{pdf::op::Rotate{{1}, 1}});
  batch.ops.push_back(pdf::DocOp{pdf::op::RemovePages{{3}}});
  // No page has uid 42, so this fails after the rotation and the removal before it have already
  // run.
  batch.ops.push_back(pdf::DocOp{pdf::op::Rotate{{42}, 1}});
  auto failed = pdf::apply_op_with_history(session, "Mixed", pdf::DocOp{std::move(batch)});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "page not found");
  EXPECT_TRUE(session.history.undo.empty());
  ASSERT_EQ(session.pages.size(), 3u);
  // The removed page returns under its old uid, so later edits can still name it.
  EXPECT_EQ(session.pages[2].uid, 3u);
  auto page = velmo::pdfium::load_page(session.pdf, session.handle(), 0);
  EXPECT_EQ(session.pdf->FPDFPage_GetRotation(page->get()), 0);
  // The next edit works.
  EXPECT_EQ(edit_ok(local, doc, R"({"kind":"delete","uids":[2]})").pages.size(), 2u);
}

}  // namespace
}  // namespace ostrane::edit
