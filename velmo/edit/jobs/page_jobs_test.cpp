/*
 * Runs the page jobs on small PDFs built for the purpose and checks the reply: its label, the page
 * order by uid, frames, copied markups and the error text. Jobs go through run_job and history
 * steps through travel, while saved_pages reads boxes back from a saved file where the reply alone
 * would not prove the result. A freshly opened document numbers its pages from uid 1 and new pages
 * take the next numbers, which the expected uid lists rely on. Steps inside a test mostly share
 * one document, so a later expectation depends on the edits before it and the order of the calls
 * matters.
 */
#include "velmo/doc/doc_test_support.h"
#include "velmo/doc/pages.h"
#include "velmo/edit/jobs/blank_margin_jobs.h"
#include "velmo/edit/jobs/history_jobs.h"
#include "velmo/edit/jobs/job_frame.h"
#include "velmo/edit/jobs/new_page_jobs.h"
#include "velmo/edit/jobs/page_structure_jobs.h"
#include "velmo/pdf/picture_codec.h"

namespace velmo::edit {
namespace {
using namespace velmo::doc::testing;
namespace op = pdf::op;

// A job as the engine runs it: the document looked up, the markup load done.
template <class Job>
EngineResult<EditReply> run_job(DocId doc, Job job) {
  // The closure owns the job, but the jobs written below often capture locals of their test by
  // reference. That works because the result is handed back by this call, while those locals are
  // still alive.
  return on_doc<EditReply>(doc, [job = std::move(job)](EngineDoc& d) mutable -> EditResult {
    // Set in the same visit to the document as the job itself, so the job finds the markups
    // already marked as read.
    mark_markups_read(d);
    return job(DocLookup(&d));
  });
}

// Keeps the document order, so comparing the result checks the position of the pages as well as
// which ones are there.
std::vector<std::uint32_t> uids_of(const std::vector<pdf::PageEntry>& pages) {
  std::vector<std::uint32_t> out;
  for (const auto& p : pages) out.push_back(p.uid);
  return out;
}

// An unexpected success becomes the word "succeeded", so the comparison fails with a readable
// message and error() is read only when there is no value.
std::string error_of(const EditResult& result) { return result ? "succeeded" : result.error(); }

// Goes straight to the history without marking the markups as read, unlike run_job.
EngineResult<TravelAnswer> travel(DocId doc, TravelDirection direction) {
  return on_doc<TravelAnswer>(doc, [direction](EngineDoc& d) { return travel_doc_history(d, direction); });
}

// Four bytes per pixel, all zero except the fourth, which gives an opaque black picture. The width
// is widened to size_t before the multiplication so that the byte count is not computed in 32
// bits.
std::string png_of(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> pixels(std::size_t{w} * h * 4, 0);
  for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  auto png = pdf::encode_picture(pixels, w, h, "png");
  EXPECT_TRUE(png) << (png ? "" : png.error());
  return std::string(png->begin(), png->end());
}

// The four sheets used here come back in several tests: uid 1 is an upright A4 page, uid 2 an A1
// page turned a quarter, uid 3 a 36 x 24 in page turned half way with its own crop box, and uid 4
// a further page.
TEST(PageJobs, RotateRecordsItsLabelReframesItsPagesAndReadsNewFramesOnly) {
  DocId doc = open_bytes("rotate-job.pdf", mixed_sheets_pdf());
  auto one = run_job(doc, [](DocLookup d) { return rotate_job(d, {1}, 1); });
  ASSERT_TRUE(one) << one.error();
  EXPECT_EQ(one->label, "Rotate page");
  EXPECT_EQ(one->kind, kPagesChanged);
  EXPECT_EQ(one->reframed, (std::set<std::uint32_t>{1}));
  // Frames are listed for all four pages, although just one of them was reframed.
  ASSERT_EQ(one->frames.size(), 4u);
  EXPECT_EQ(one->frames[0].rotation, 1);
  // The frame is in unturned page space: after a quarter turn x1 is still the 595 pt width, not
  // the 842 pt height.
  EXPECT_EQ(one->frames[0].x1, 595);
  // Unchanged pages report the default frame, their page entry their real size.
  EXPECT_EQ(one->frames[2].x1, 612);
  EXPECT_EQ(one->frames[2].rotation, 0);
  // The width of the crop box, 2600 - 150, not the 2592 pt of the media box.
  EXPECT_EQ(one->pages[2].w, 2450);
  EXPECT_TRUE(one->dirty);

  // A negative count turns the other way. Page 3 starts at two quarter turns, so it ends at 2 - 1
  // = 1.
  auto three = run_job(doc, [](DocLookup d) { return rotate_job(d, {2, 3, 4}, -1); });
  ASSERT_TRUE(three) << three.error();
  EXPECT_EQ(three->label, "Rotate 3 pages");
  EXPECT_EQ(three->reframed, (std::set<std::uint32_t>{2, 3, 4}));
  // The 36 x 24 in sheet: its visible box is the crop box, away from the origin.
  EXPECT_EQ(three->frames[2].x0, 150);
  EXPECT_EQ(three->frames[2].y0, 250);
  EXPECT_EQ(three->frames[2].rotation, 1);
}

// The refusals come first and leave the four pages in place, so the final deletion still starts
// from the full document.
TEST(PageJobs, DeleteRefusesAnEmptySelectionAndDeletingEveryPage) {
  DocId doc = open_bytes("delete-job.pdf", mixed_sheets_pdf());
  // Before the markups are read, the selection is still checked first.
  auto empty = on_doc<EditReply>(doc, [](EngineDoc& d) { return delete_job(DocLookup(&d), {}); });
  EXPECT_EQ(error_of(empty), kSelectPagesFirst);
  EXPECT_EQ(error_of(run_job(doc, [](DocLookup d) { return delete_job(d, {1, 2, 3, 4}); })), kKeepOnePage);
  // Called without the engine: a lookup that already failed has its error passed on unchanged as
  // the job's own.
  auto closed = delete_job(DocLookup(std::unexpected(std::string("document is closed"))), {1});
  EXPECT_EQ(error_of(closed), "document is closed");
  // The uids are given out of order on purpose; the pages that remain keep their document order.
  auto two = run_job(doc, [](DocLookup d) { return delete_job(d, {4, 2}); });
  ASSERT_TRUE(two) << two.error();
  EXPECT_EQ(two->label, "Delete 2 pages");
  EXPECT_EQ(uids_of(two->pages), (std::vector<std::uint32_t>{1, 3}));
}

// The saved position is a length of the undo list. It starts at 0 for a file just opened, which is
// why undoing the single move makes the document clean again.
TEST(PageJobs, UndoAndRedoTravelTheHistoryAndKeepTheSavedPosition) {
  DocId doc = open_bytes("travel.pdf", mixed_sheets_pdf());
  auto moved = run_job(doc, [](DocLookup d) { return reorder_job(d, {4, 3, 2, 1}); });
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved->label, "Move pages");
  EXPECT_TRUE(moved->dirty);
  auto undone = travel(doc, TravelDirection::undo);
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ(uids_of(undone->pages), (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_FALSE(undone->dirty);  // back at the state of the file
  auto redone = travel(doc, TravelDirection::redo);
  ASSERT_TRUE(redone) << redone.error();
  EXPECT_EQ(uids_of(redone->pages), (std::vector<std::uint32_t>{4, 3, 2, 1}));
  EXPECT_TRUE(redone->dirty);
  auto nothing = travel(doc, TravelDirection::redo);
  EXPECT_EQ(nothing ? std::string("redone") : nothing.error(), "nothing to redo");

  // Saved after a second step (as the save pipeline records it), two undos,
  // then a new step: the saved state was among the dropped steps.
  ASSERT_TRUE(run_job(doc, [](DocLookup d) { return rotate_job(d, {1}, 1); }));
  ASSERT_TRUE(on_doc<bool>(doc, [](EngineDoc& d) -> EngineResult<bool> {
    // The undo list holds the move and the rotation here, so the saved position becomes 2.
    d.history.saved = d.history.undo.size();
    return true;
  }));
  ASSERT_TRUE(travel(doc, TravelDirection::undo));
  ASSERT_TRUE(travel(doc, TravelDirection::undo));
  // After two undos the lists hold 0 and 2 steps. This new step drops both redo steps, and with
  // them the only way back to position 2.
  auto step = run_job(doc, [](DocLookup d) { return rotate_job(d, {2}, 1); });
  ASSERT_TRUE(step) << step.error();
  EXPECT_TRUE(step->dirty);
  auto back = travel(doc, TravelDirection::undo);
  ASSERT_TRUE(back) << back.error();
  // The order matches the file as first opened, but the save recorded above was of the moved and
  // rotated pages, so this state still counts as unsaved.
  EXPECT_EQ(uids_of(back->pages), (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_TRUE(back->dirty);  // the saved state can no longer be reached
  struct Lists {
    std::size_t undo = 0, redo = 0;
    std::optional<std::size_t> saved;
  };
  auto lists = on_doc<Lists>(doc, [](EngineDoc& d) -> EngineResult<Lists> {
    return Lists{d.history.undo.size(), d.history.redo.size(), d.history.saved};
  });
  ASSERT_TRUE(lists);
  EXPECT_EQ(lists->undo, 0u);
  EXPECT_EQ(lists->redo, 1u);
  // The position is cleared rather than left at 2; otherwise two new steps would bring the undo
  // list to that length and look saved.
  EXPECT_FALSE(lists->saved.has_value());
}

// Covers the path from the engine down, where pages come back as keyed records rather than
// PageEntry values, and where a closed document is reported by the lookup.
TEST(PageJobs, TheMarkupHistoryDrivesUndoAndRedoThroughTheEngine) {
  DocId doc = open_bytes("content-history.pdf", mixed_sheets_pdf());
  ASSERT_TRUE(run_job(doc, [](DocLookup d) { return delete_job(d, {2}); }));
  auto undone = content_history(engine(), doc, markup::Direction::backwards);
  ASSERT_TRUE(undone) << undone.error();
  ASSERT_EQ(undone->pages.size(), 4u);
  EXPECT_EQ(undone->pages[1]["uid"], 2);
  // The restored page has its old label again, not just its uid and place.
  EXPECT_EQ(undone->pages[1]["label"], "ii");
  EXPECT_FALSE(undone->content_dirty);
  // Without this call the undone deletion could be redone; the next call shows that it no longer
  // can.
  ASSERT_TRUE(clear_doc_redo_job(engine(), doc));
  auto redo = content_history(engine(), doc, markup::Direction::forwards);
  EXPECT_EQ(redo ? std::string("redone") : redo.error(), "nothing to redo");
  close_doc(engine(), doc);
  auto closed = content_history(engine(), doc, markup::Direction::backwards);
  EXPECT_EQ(closed ? std::string("travelled") : closed.error(), "document is closed");
}

// Two steps and one undo leave one entry in each history list, so a failure that pushed a step or
// cleared the redo list would change a count.
TEST(PageJobs, AFailedOperationLeavesTheDocumentAndBothHistoryListsAsTheyWere) {
  DocId doc = open_bytes("failing.pdf", mixed_sheets_pdf());
  ASSERT_TRUE(run_job(doc, [](DocLookup d) { return rotate_job(d, {1}, 1); }));
  ASSERT_TRUE(run_job(doc, [](DocLookup d) { return rotate_job(d, {2}, 1); }));
  ASSERT_TRUE(travel(doc, TravelDirection::undo));
  struct Outcome {
    std::string history_error, snapshot_error;
    std::size_t undo = 0, redo = 0;
    std::vector<SavedPage> before, between, after;
  };
  auto outcome = on_doc<Outcome>(doc, [](EngineDoc& d) -> EngineResult<Outcome> {
    Outcome o;
    o.before = saved_pages(d, "failing-before.pdf");
    // A reorder that fails part-way through a batch, once with history and once with a snapshot.
    std::vector<DocOp> members;
    // This member succeeds before the next one fails on uid 99, so there is a real change to take
    // back.
    members.push_back(DocOp{op::Rotate{{3}, 1}});
    members.push_back(DocOp{op::Reorder{{1, 2, 3, 99}}});
    // The members are copied here because the snapshot run below needs the same batch; that second
    // run may move them.
    auto with_history = apply_op_with_history(d, "Broken", DocOp{op::Batch{members}});
    o.history_error = with_history ? "applied" : with_history.error();
    // Read between the two runs, so a turn left behind can be traced to the path that left it.
    o.between = saved_pages(d, "failing-between.pdf");
    auto with_snapshot = apply_op_with_snapshot(d, "Broken", DocOp{op::Batch{std::move(members)}});
    o.snapshot_error = with_snapshot ? "applied" : with_snapshot.error();
    o.undo = d.history.undo.size();
    o.redo = d.history.redo.size();
    o.after = saved_pages(d, "failing-after.pdf");
    return o;
  });
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->history_error, "page not found");
  EXPECT_EQ(outcome->snapshot_error, "page not found");
  EXPECT_EQ(outcome->undo, 1u);
  EXPECT_EQ(outcome->redo, 1u);
  EXPECT_EQ(outcome->between, outcome->before) << "the history path takes the turn back too";
  EXPECT_EQ(outcome->after, outcome->before);
}

TEST(PageJobs, CropMeasuresMarginsOnTheShownEdgesAndStoresTheBoxInPageSpace) {
  DocId doc = open_bytes("crop-job.pdf", mixed_sheets_pdf());
  // The order is left, top, right, bottom, as the expected boxes below bear out. Four different
  // values make any swapped side show up on the turned pages.
  const Margins margins{10, 20, 30, 40};
  // One unknown uid refuses the request, even though page 1 exists.
  EXPECT_EQ(error_of(run_job(doc, [](DocLookup d) { return crop_job(d, {1, 9}, {0, 0, 0, 0}); })), "page not found");
  // 595 - 300 - 277.1 leaves 17.9 pt across the A4 page: the whole request is refused.
  EXPECT_EQ(error_of(run_job(doc, [](DocLookup d) { return crop_job(d, {2, 1}, {300, 0, 277.1f, 0}); })), kCropTooTight);
  auto cropped = run_job(doc, [&](DocLookup d) { return crop_job(d, {2, 3}, margins); });
  ASSERT_TRUE(cropped) << cropped.error();
  EXPECT_EQ(cropped->label, "Crop 2 pages");
  EXPECT_EQ(cropped->reframed, (std::set<std::uint32_t>{2, 3}));
  auto saved = on_doc<std::vector<SavedPage>>(doc, [](EngineDoc& d) -> EngineResult<std::vector<SavedPage>> {
    return saved_pages(d, "crop-job-saved.pdf");
  });
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->size(), 4u);
  // A1 turned a quarter: shown top is the page's left edge, shown left its bottom edge.
  EXPECT_EQ((*saved)[1].crop, (std::array<double, 4>{20, 10, 2384 - 40, 1684 - 30}));
  // 36 x 24 in turned half way: shown top is the crop box's bottom, shown left its right.
  EXPECT_EQ((*saved)[2].crop, (std::array<double, 4>{150 + 30, 250 + 20, 2600 - 10, 1900 - 40}));
  // The crop leaves the media box alone, so the full sheet is still in the file.
  EXPECT_EQ((*saved)[2].media, (std::array<double, 4>{100, 200, 2692, 1928}));
  // Page 1 was named in both refused requests and still has its full box, so neither was applied
  // in part.
  EXPECT_EQ((*saved)[0].crop, (std::array<double, 4>{0, 0, 595, 842}));
}

// A range gives a zero-based start page, a style, a prefix and the first number. It runs to the
// end of the document when no later range follows.
TEST(PageJobs, LabelRangesNumberEveryPageAndChangeContentOnly) {
  std::vector<PageSpec> five(5, PageSpec{"0 g 10 10 50 50 re f", "/MediaBox [0 0 595 842]"});
  DocId doc = open_bytes("labels-job.pdf", pdf_with_pages(five));
  auto labelled = run_job(doc, [](DocLookup d) { return set_labels_job(d, {{2, "r", "", 1}}); });
  ASSERT_TRUE(labelled) << labelled.error();
  EXPECT_EQ(labelled->label, "Number pages");
  EXPECT_EQ(labelled->kind, kContentOnly);
  std::vector<std::optional<std::string>> labels;
  for (const auto& p : labelled->pages) labels.push_back(p.label);
  // The range starts at index 2, so the two pages before it have no label at all and counting
  // begins at "i" on the third.
  EXPECT_EQ(labels, (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt, "i", "ii", "iii"}));
  // Two ranges start on the same page and the later one wins: the fifth page is the fifth letter
  // after the prefix, "S-E".
  auto same_start = run_job(doc, [](DocLookup d) { return set_labels_job(d, {{0, "D", "", 1}, {0, "A", "S-", 1}}); });
  ASSERT_TRUE(same_start) << same_start.error();
  EXPECT_EQ(same_start->pages[4].label, "S-E");
}

TEST(PageJobs, DuplicatesLandRightAfterTheirPagesWithCopiesOfTheirMarkups) {
  // Both request orders must give the same result: copies are made in document order, so page 2
  // gets copy 5 and page 4 gets copy 6 either way.
  for (auto request : std::vector<std::vector<std::uint32_t>>{{2, 4}, {4, 2}}) {
    DocId doc = open_bytes("duplicate.pdf", mixed_sheets_pdf());
    MarkupsByUid markups;
    // Only page 2 has an entry in the map, so the reply carries one copied markup set, under the
    // new uid 5.
    markups[2].scale = markup::Scale{25.4, "1:1"};
    auto dup = run_job(doc, [&](DocLookup d) { return duplicate_job(d, request, markups); });
    ASSERT_TRUE(dup) << dup.error();
    EXPECT_EQ(dup->label, "Duplicate 2 pages");
    EXPECT_EQ(uids_of(dup->pages), (std::vector<std::uint32_t>{1, 2, 5, 3, 4, 6}));
    EXPECT_EQ(dup->pages[2].w, dup->pages[1].w);
    EXPECT_EQ(dup->pages[2].label, dup->pages[1].label);
    ASSERT_EQ(dup->copies.size(), 1u);
    EXPECT_EQ(dup->copies[0].first, 5u);
    EXPECT_EQ(dup->copies[0].second.scale->label, "1:1");
    auto undone = travel(doc, TravelDirection::undo);
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ(uids_of(undone->pages), (std::vector<std::uint32_t>{1, 2, 3, 4}));
    close_doc(engine(), doc);
  }
}

// At position 0 the new page takes the size of the page that was first; at the end it takes that
// of the last page.
TEST(PageJobs, BlankPagesTakeTheNeighbourSizeOrTheAskedSize) {
  std::vector<PageSpec> pages{{"0 g 10 10 50 50 re f", "/MediaBox [0 0 842 595]"},
                              {"0 g 10 10 50 50 re f", "/MediaBox [0 0 2384 1684]"}};
  DocId doc = open_bytes("blank-insert.pdf", pdf_with_pages(pages));
  auto first = run_job(doc, [](DocLookup d) { return insert_blank_job(d, 0, std::nullopt); });
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->label, "Insert blank page");
  EXPECT_EQ(first->pages[0].w, 842);
  EXPECT_EQ(first->pages[0].h, 595);
  EXPECT_EQ(first->pages[0].uid, 3u);
  auto sized = run_job(doc, [](DocLookup d) { return insert_blank_job(d, 1, Size{200, 300}); });
  ASSERT_TRUE(sized) << sized.error();
  EXPECT_EQ(sized->pages[1].w, 200);
  EXPECT_EQ(sized->pages[1].h, 300);
  // A position past the end is pulled back to the end: 99 in a document of four pages appends uid
  // 5.
  auto last = run_job(doc, [](DocLookup d) { return insert_blank_job(d, 99, std::nullopt); });
  ASSERT_TRUE(last) << last.error();
  EXPECT_EQ(uids_of(last->pages), (std::vector<std::uint32_t>{3, 4, 1, 2, 5}));
  EXPECT_EQ(last->pages[4].w, 2384);
}

// At 96 dpi a pixel is 0.75 pt, so 4000 x 3000 px is 3000 x 2250 pt. Fitting 842 x 595 scales by
// the smaller ratio, 595 / 2250, which gives 793.333 x 595. The 400 x 300 picture already fits and
// is not enlarged, and the one-pixel picture is raised from 0.75 to 1 pt.
TEST(PageJobs, PicturesBecomePagesAtNinetySixDpiShrunkToFitAnA4Sheet) {
  struct Case {
    std::uint32_t w, h;
    float page_w, page_h;
  };
  DocId doc = open_bytes("pictures.pdf", mixed_sheets_pdf());
  for (const auto& c : std::vector<Case>{{4000, 3000, 793.333f, 595}, {3000, 4000, 595, 793.333f},
                                         {400, 300, 300, 225}, {1, 1, 1, 1}}) {
    SCOPED_TRACE(fmt::format("{}x{}", c.w, c.h));
    // Each picture goes in at position 0 and pushes the earlier ones back, so after four rounds
    // the 4000 x 3000 one is the fourth page.
    auto added = run_job(doc, [png = png_of(c.w, c.h)](DocLookup d) { return insert_image_job(d, png, 0); });
    ASSERT_TRUE(added) << added.error();
    EXPECT_EQ(added->label, "Paste picture");
    EXPECT_NEAR(added->pages[0].w, c.page_w, 0.01);
    EXPECT_NEAR(added->pages[0].h, c.page_h, 0.01);
  }
  // The first picture page holds the 4000 x 3000 picture itself.
  auto listed = on_doc<std::string>(doc, [](EngineDoc& d) -> EngineResult<std::string> {
    auto bytes = pdfium::save_document(d.pdf, d.handle());
    auto file = write_file("pictures-saved.pdf", bytes.value_or(""));
    // Needs the pdfimages tool. Its page numbers start at 1, and the listing shows the stored
    // pixel size, which proves that only the page was shrunk and not the picture.
    return run_command("pdfimages -list -f 4 -l 4 " + quoted(file)).output;
  });
  ASSERT_TRUE(listed);
  EXPECT_NE(listed->find(" 4000  3000 "), std::string::npos) << *listed;
  auto bad = run_job(doc, [](DocLookup d) { return insert_image_job(d, "not a picture", 0); });
  // Tests for the prefix alone, since the rest of the message comes from the decoder.
  EXPECT_EQ(error_of(bad).rfind("could not read image: ", 0), 0u) << error_of(bad);
}

// Needs the qpdf tool. The arguments are a user password, an owner password and the key length;
// the user password is what stops the file from opening without one. The name keeps the files of
// different tests apart.
std::string encrypted_copy(const std::string& bytes, const std::string& name) {
  auto plain = write_file(name + "-plain.pdf", bytes);
  auto locked = test_dir() / (name + ".pdf");
  auto run = run_command("qpdf --encrypt secret owner 256 -- " + quoted(plain) + " " + quoted(locked));
  EXPECT_EQ(run.status, 0) << run.output;
  std::ifstream in(locked, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// New uids follow the order of the files: the three sheets take 5 to 7 and the picture takes 8,
// all placed after the first page.
TEST(PageJobs, InsertedFilesComeInOrderAndAProtectedOneChangesNothing) {
  DocId doc = open_bytes("insert-files.pdf", mixed_sheets_pdf());
  std::vector<PageSpec> three(3, PageSpec{"0 g 10 10 50 50 re f", "/MediaBox [0 0 420 297]"});
  const std::string other = pdf_with_pages(three);
  InsertedFile sheets{"/plans/A-101.pdf", other, true, {}};
  // One entry per page of the file, matched by index, so the scale set on entry 1 must arrive on
  // the second inserted page, uid 6.
  sheets.markups.pages.resize(3);
  sheets.markups.pages[1].scale = markup::Scale{1, "1:50"};
  InsertedFile picture{"/plans/photo.png", png_of(40, 30), false, {}};
  auto two = run_job(doc, [&](DocLookup d) { return insert_files_job(d, {sheets, picture}, 1); });
  ASSERT_TRUE(two) << two.error();
  EXPECT_EQ(two->label, "Insert 2 files");
  EXPECT_EQ(uids_of(two->pages), (std::vector<std::uint32_t>{1, 5, 6, 7, 8, 2, 3, 4}));
  EXPECT_EQ(two->pages[1].w, 420);
  EXPECT_EQ(two->pages[4].w, 30);  // 40 px at 96 dpi
  // The reply has a copy for each of the three sheet entries, including the two without content;
  // the picture adds none.
  ASSERT_EQ(two->copies.size(), 3u);
  EXPECT_EQ(two->copies[1].first, 6u);
  EXPECT_EQ(two->copies[1].second.scale->label, "1:50");

  auto one = run_job(doc, [&](DocLookup d) { return insert_files_job(d, {sheets}, 0); });
  ASSERT_TRUE(one) << one.error();
  // A single file is named in the label by its last path part instead of being counted.
  EXPECT_EQ(one->label, "Insert A-101.pdf");

  InsertedFile locked{"/plans/locked.pdf", encrypted_copy(other, "locked"), true, {}};
  struct Before {
    std::vector<std::uint32_t> uids;
    std::size_t undo = 0;
  };
  auto before = on_doc<Before>(doc, [](EngineDoc& d) -> EngineResult<Before> {
    return Before{uids_of(d.pages), d.history.undo.size()};
  });
  // The readable file comes first, so the job fails after it has something to insert. Neither
  // those pages nor a history step may remain.
  auto refused = run_job(doc, [&](DocLookup d) { return insert_files_job(d, {sheets, locked}, 0); });
  EXPECT_EQ(error_of(refused), "/plans/locked.pdf is password protected. Open it first, then copy its pages across.");
  auto after = on_doc<Before>(doc, [](EngineDoc& d) -> EngineResult<Before> {
    return Before{uids_of(d.pages), d.history.undo.size()};
  });
  EXPECT_EQ(after->uids, before->uids);
  EXPECT_EQ(after->undo, before->undo);
  EXPECT_EQ(error_of(run_job(doc, [](DocLookup d) { return insert_files_job(d, {}, 0); })), "Those files have no pages.");
}

// The new pages go in together where page 3 stood, ahead of page 4, although page 5 was replaced
// too. One undo brings back both old pages and removes the new ones.
TEST(PageJobs, ReplacingPagesPutsTheNewOnesWhereTheFirstReplacedPageStoodAndUndoes) {
  std::vector<PageSpec> six(6, PageSpec{"0 g 10 10 50 50 re f", "/MediaBox [0 0 595 842]"});
  DocId doc = open_bytes("replace.pdf", pdf_with_pages(six));
  std::vector<PageSpec> two(2, PageSpec{"0 g 10 10 50 50 re f", "/MediaBox [0 0 842 595]"});
  auto replaced = run_job(doc, [&](DocLookup d) { return replace_pages_job(d, pdf_with_pages(two), {}, {3, 5}); });
  ASSERT_TRUE(replaced) << replaced.error();
  EXPECT_EQ(replaced->label, "Replace 2 pages");
  EXPECT_EQ(uids_of(replaced->pages), (std::vector<std::uint32_t>{1, 2, 7, 8, 4, 6}));
  auto undone = travel(doc, TravelDirection::undo);
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ(uids_of(undone->pages), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(error_of(run_job(doc, [&](DocLookup d) { return replace_pages_job(d, pdf_with_pages(two), {}, {40}); })),
            "pages not found");
  // This job is given bytes without a path, so the message says "That PDF" where the insert job
  // names the file.
  const std::string locked = encrypted_copy(pdf_with_pages(two), "replace-locked");
  EXPECT_EQ(error_of(run_job(doc, [&](DocLookup d) { return replace_pages_job(d, locked, {}, {1}); })),
            "That PDF is password protected. Open it first, then copy its pages across.");
}

// The paste has two halves, run on two documents: the source exports its pages and labels, then
// the target imports them under its own uids.
TEST(PageJobs, PagesPastedFromAnotherDocumentKeepTheirLabelsAndMarkupsWithNewUids) {
  DocId source = open_bytes("paste-source.pdf", mixed_sheets_pdf());
  std::vector<PageSpec> two(2, PageSpec{"0 g 10 10 50 50 re f", "/MediaBox [0 0 595 842]"});
  DocId target = open_bytes("paste-target.pdf", pdf_with_pages(two));
  auto exported = on_doc<ExportedPages>(source, [](EngineDoc& d) {
    // Done by hand because run_job is tied to jobs that return an EditReply.
    mark_markups_read(d);
    return export_pages_for_paste_job(DocLookup(&d), {3, 1, 4});
  });
  ASSERT_TRUE(exported) << exported.error();
  // The labels follow the order of the request, 3, 1, 4, and not the order of the document.
  EXPECT_EQ(exported->labels, (std::vector<std::optional<std::string>>{"A-1", "i", "A-2"}));
  MarkupsByUid markups;
  markups[1].scale = markup::Scale{2, "1:2"};
  // The uid list must match the exported one position by position, since it links markups to
  // pages: source page 1 is second in the list, so its scale lands on the second new page, uid 4.
  // Position 50 again means the end.
  auto pasted = run_job(target, [&](DocLookup d) { return paste_from_doc_job(d, *exported, {3, 1, 4}, markups, 50); });
  ASSERT_TRUE(pasted) << pasted.error();
  EXPECT_EQ(pasted->label, "Paste 3 pages");
  EXPECT_EQ(uids_of(pasted->pages), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(pasted->pages[2].label, "A-1");
  EXPECT_EQ(pasted->pages[2].w, 2450);
  ASSERT_EQ(pasted->copies.size(), 1u);
  EXPECT_EQ(pasted->copies[0].first, 4u);

  // A uid may be repeated in a paste, and each mention makes its own copy.
  auto twice = run_job(target, [](DocLookup d) { return paste_pages_job(d, {1, 1}, 0, {}); });
  ASSERT_TRUE(twice) << twice.error();
  EXPECT_EQ(twice->label, "Paste 2 pages");
  EXPECT_EQ(uids_of(twice->pages), (std::vector<std::uint32_t>{6, 7, 1, 2, 3, 4, 5}));
  EXPECT_EQ(error_of(run_job(target, [](DocLookup d) { return paste_pages_job(d, {99}, 0, {}); })), "page not found");
}

// Pages of 200 x 200 pt: the blank test draws them at one pixel per point,
// 40,000 pixels, of which 120 are 0.3 %.
TEST(PageJobs, BlankPagesAreJudgedByTextAndInkAndMarkedPagesStay) {
  const std::string box = "/MediaBox [0 0 200 200]";
  std::vector<PageSpec> pages{
      {"0 g 20 20 100 100 re f", box},                        // 1 drawing
      {"", box},                                              // 2 empty
      {"0.8 g 0 0 200 200 re f", box},                        // 3 light grey only (grey 204)
      {"BT 3 Tr /F1 12 Tf 50 50 Td (OCR) Tj ET", box},        // 4 invisible text
      {"0 g 10 10 12 10 re f", box},                          // 5 ink on exactly 120 pixels
      {"0 g 10 10 7 17 re f", box},                           // 6 ink on 119 pixels
      {"", box},                                              // 7 empty but marked up
  };
  DocId doc = open_bytes("blank-pages.pdf", pdf_with_pages(pages));
  // The list names marked pages to keep. Pages 2, 3 and 6 go: empty, grey too light to count as
  // ink, and 119 inked pixels. Page 5 stays because 120 pixels reach the limit, and page 4 because
  // its invisible text still counts as text.
  auto deleted = run_job(doc, [](DocLookup d) { return delete_blank_job(d, {7}); });
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_EQ(deleted->label, "Delete 3 blank pages");
  EXPECT_EQ(uids_of(deleted->pages), (std::vector<std::uint32_t>{1, 4, 5, 7}));
  EXPECT_EQ(error_of(run_job(doc, [](DocLookup d) { return delete_blank_job(d, {7}); })), kNoBlankPages);
  // With no page listed as marked, page 7 is as blank as the others were and is deleted.
  auto one = run_job(doc, [](DocLookup d) { return delete_blank_job(d, {}); });
  ASSERT_TRUE(one) << one.error();
  EXPECT_EQ(one->label, "Delete 1 blank page");

  // Deleting the only page would leave an empty document, so the job refuses with its own message.
  DocId empty = open_bytes("all-blank.pdf", pdf_with_pages({{"", box}}));
  EXPECT_EQ(error_of(run_job(empty, [](DocLookup d) { return delete_blank_job(d, {}); })), kEveryPageBlank);
}

// Unlike the crop with fixed margins, which refuses the whole request when one page is too tight,
// this job skips pages it cannot crop and fails only when none is left or a uid is unknown.
TEST(PageJobs, CropToContentKeepsThePadAroundWhatIsDrawn) {
  std::vector<PageSpec> pages{
      {"0 g 100 50 200 100 re f", "/MediaBox [0 0 600 400]"},               // 1 content 100..300 x 50..150
      {"0.93 g 0 0 600 400 re f 0.93 g 10 10 20 20 re f", "/MediaBox [0 0 600 400]"},  // 2 near white only
      {"0 g 0 0 600 400 re f", "/MediaBox [0 0 600 400]"},                  // 3 content to every edge
      {"0 g 300 200 2 2 re f", "/MediaBox [0 0 600 400]"},                  // 4 a speck: crop too small
  };
  DocId doc = open_bytes("content-crop.pdf", pdf_with_pages(pages));
  auto cropped = run_job(doc, [](DocLookup d) { return crop_to_content_job(d, {1, 2, 3, 4}, 5); });
  ASSERT_TRUE(cropped) << cropped.error();
  EXPECT_EQ(cropped->label, "Remove white margins");
  // Page 2 has no content darker than near white, page 3 has no margin to remove, and page 4 would
  // shrink to 2 + 5 + 5 = 12 pt a side, so just page 1 changes.
  EXPECT_EQ(cropped->reframed, (std::set<std::uint32_t>{1}));
  auto saved = on_doc<std::vector<SavedPage>>(doc, [](EngineDoc& d) -> EngineResult<std::vector<SavedPage>> {
    return saved_pages(d, "content-crop-saved.pdf");
  });
  ASSERT_TRUE(saved);
  // The content box 100..300 x 50..150 grown by the 5 pt pad on all sides.
  EXPECT_EQ((*saved)[0].crop, (std::array<double, 4>{95, 45, 305, 155}));
  EXPECT_EQ((*saved)[1].crop, (std::array<double, 4>{0, 0, 600, 400}));
  EXPECT_EQ((*saved)[3].crop, (std::array<double, 4>{0, 0, 600, 400}));
  EXPECT_EQ(error_of(run_job(doc, [](DocLookup d) { return crop_to_content_job(d, {2, 3}, 0); })), kNoWhiteMargins);
  EXPECT_EQ(error_of(run_job(doc, [](DocLookup d) { return crop_to_content_job(d, {9}, 0); })), "page not found");
}

}  // namespace
}  // namespace velmo::edit
