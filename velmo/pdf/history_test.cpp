/*
 * Checks snapshots and the page view transform against a real PDFium document. Each test opens a
 * small file of its own, runs one job on the engine thread through on_doc, and carries what it saw
 * back in a plain value that the test thread then compares. The page's rotation serves as the
 * visible change, since it is easy to set and to read back.
 */
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/engine_test_support.h"
#include "velmo/pdf/history.h"

namespace velmo::pdf {
namespace {
using namespace testing;

// Runs `job` on the document on the engine thread and gives back its value.
template <class T, class Job>
T on_doc(DocId doc, Job job) {
  // A job that ends in an error fails the test here, and the caller goes on with a default value.
  auto result = engine().with_doc<T>(doc, [job = std::move(job)](EngineDoc& d) -> EngineResult<T> { return job(d); });
  EXPECT_TRUE(result) << (result ? "" : result.error());
  return result.value_or(T{});
}

int rotation(EngineDoc& d) {
  auto page = pdfium::load_page(d.pdf, d.handle(), 0);
  return page ? d.pdf->FPDFPage_GetRotation(page->get()) : -1;
}

// Sets the rotation outright and adds nothing to the one before: 3 and then 1 leaves 1.
void rotate(EngineDoc& d, int quarter_turns) {
  auto page = pdfium::load_page(d.pdf, d.handle(), 0);
  d.pdf->FPDFPage_SetRotation(page->get(), quarter_turns);
}

DocId fresh_doc(const char* name) {
  // Two pages, so that the order in which revisions are handed out can be seen.
  return static_cast<DocId>(open_ok(write_file(name, pdf_with_pages({{"0 g 10 10 100 50 re f"}, {""}}))));
}

TEST(History, RestoringASnapshotBringsTheDocumentBackAndGivesItsInverse) {
  DocId doc = fresh_doc("history.pdf");
  // The starting values differ from the expected ones, so a job that stops early cannot pass by
  // chance.
  struct Outcome {
    int after_restore = -1, after_undo_of_restore = -1;
    std::uint32_t rev0 = 0, rev1 = 0;
    float w = 0;
  };
  auto outcome = on_doc<Outcome>(doc, [](EngineDoc& d) -> EngineResult<Outcome> {
    auto before = take_snapshot(d);
    if (!before) return std::unexpected(before.error());
    rotate(d, 1);
    auto inverse = restore_snapshot(d, *before);
    if (!inverse) return std::unexpected(inverse.error());
    Outcome o;
    o.after_restore = rotation(d);
    // Read before the second restore, which refreshes both pages again and moves them on to 3 and
    // 4.
    o.rev0 = d.pages[0].rev;
    o.rev1 = d.pages[1].rev;
    o.w = d.pages[0].w;
    if (auto back = restore_snapshot(d, *inverse); !back) return std::unexpected(back.error());
    o.after_undo_of_restore = rotation(d);
    return o;
  });
  EXPECT_EQ(outcome.after_restore, 0);
  EXPECT_EQ(outcome.after_undo_of_restore, 1);
  EXPECT_EQ(outcome.rev0, 1u);  // every page refreshed, in page order
  EXPECT_EQ(outcome.rev1, 2u);
  EXPECT_EQ(outcome.w, 612);
  // The page list the front end sees follows: rendering still works afterwards.
  EXPECT_TRUE(render(engine(), doc, 0, {1, 0, 0, 10, 10}, RenderKind::Main));
}

TEST(History, SpilledSnapshotComesBackAndAGoneOneLeavesTheDocumentAlone) {
  DocId doc = fresh_doc("spill.pdf");
  struct Outcome {
    bool spilled = false;
    int restored_rotation = -1;
    std::string gone_error;
    int rotation_after_failure = -1;
    bool file_removed_on_release = false;
  };
  auto outcome = on_doc<Outcome>(doc, [](EngineDoc& d) -> EngineResult<Outcome> {
    // Every copy of this small file goes to disk with a one-byte limit.
    d.snapshots = SnapshotList(undo_dir(), 1);
    Outcome o;
    auto first = take_snapshot(d);
    if (!first) return std::unexpected(first.error());
    o.spilled = std::holds_alternative<SnapshotList::Spilled>(d.snapshots.slot(*first));
    rotate(d, 2);
    auto inverse = restore_snapshot(d, *first);
    if (!inverse) return std::unexpected(inverse.error());
    o.restored_rotation = rotation(d);

    rotate(d, 3);
    auto second = take_snapshot(d);
    // The second copy holds rotation 3 while the document now has 1, so a restore that wrongly
    // went through would show.
    rotate(d, 1);
    // Takes the file away behind the list's back; the slot still names it.
    std::filesystem::remove(std::get<SnapshotList::Spilled>(d.snapshots.slot(*second)).file);
    auto failed = restore_snapshot(d, *second);
    o.gone_error = failed ? "restored" : failed.error();
    o.rotation_after_failure = rotation(d);

    // The path is copied out now, because the release below gives up the slot.
    fs::path kept = std::get<SnapshotList::Spilled>(d.snapshots.slot(*first)).file;
    // This entry refers to the inverse alone, so nothing reaches the first copy any more and
    // history_page_refs has to delete its file.
    d.history.push({"Rotate", DocOp{op::Batch{}}, DocOp{op::RestoreSnapshot{*inverse}}});
    history_page_refs(d);
    o.file_removed_on_release = !fs::exists(kept);
    return o;
  });
  EXPECT_TRUE(outcome.spilled);
  EXPECT_EQ(outcome.restored_rotation, 0);
  EXPECT_EQ(outcome.gone_error, "the undo copy is gone: No such file or directory");
  EXPECT_EQ(outcome.rotation_after_failure, 1);
  EXPECT_TRUE(outcome.file_removed_on_release);
}

TEST(History, MissingSnapshotsAndPageViewTransform) {
  DocId doc = fresh_doc("transform.pdf");
  auto missing = on_doc<std::string>(doc, [](EngineDoc& d) -> EngineResult<std::string> {
    auto restored = restore_snapshot(d, 99);
    return restored ? "restored" : restored.error();
  });
  EXPECT_EQ(missing, "snapshot missing");
  auto transform = on_doc<PageViewTransform>(doc, [](EngineDoc& d) -> EngineResult<PageViewTransform> {
    auto page = pdfium::load_page(d.pdf, d.handle(), 0);
    if (!page) return std::unexpected(page.error());
    return page_view_transform(d, page->get());
  });
  // Page space starts at the bottom left and grows upward, the display at the top left and
  // downward: the page's origin shows 792 points down, and y runs backwards.
  EXPECT_EQ(transform.origin, (std::array<float, 2>{0, 792}));
  EXPECT_EQ(transform.x_axis, (std::array<float, 2>{1, 0}));
  EXPECT_EQ(transform.y_axis, (std::array<float, 2>{0, -1}));
}

}  // namespace
}  // namespace velmo::pdf
