// The page edit command over the real engine and real files: the page list
// and history it answers, markups following their sheets through edits and
// undo, refusals that change nothing, and the full save afterwards.
#include "velmo/edit/edit_pages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fmt/format.h>

#include "velmo/edit/jobs/clean_test_drawing.h"
#include "velmo/markup/markup_eq.h"
#include "velmo/markup/markup_test_doc.h"
#include "velmo/markup/parse/parse_markups.h"

namespace velmo::edit {
namespace {

using namespace testing;

// A4 portrait; A1 landscape whose boxes lie away from the origin, with a
// crop box; a 36 × 24 in sheet turned a quarter; then two more A4 pages.
std::string drawing_set(std::size_t pages = 3) {
  // Each entry is a page's content stream followed by its page dictionary entries. The engine
  // numbers these pages with uids 1, 2, 3 and so on, while markups use indexes from 0; the tests
  // below rely on both.
  std::vector<PageSpec> specs{
      {"BT /F1 24 Tf 72 700 Td (A-001 Cover) Tj ET", "/MediaBox [0 0 595.28 841.89]"},
      {"BT /F1 48 Tf 300 1500 Td (A-101 Plan) Tj ET",
       "/MediaBox [100 200 2483.94 1883.78] /CropBox [150 250 2433.94 1833.78]"},
      {"BT /F1 48 Tf 200 1200 Td (A-201 Sections) Tj ET", "/MediaBox [0 0 2592 1728] /Rotate 90"},
      {"BT /F1 24 Tf 72 700 Td (A-301) Tj ET", "/MediaBox [0 0 595.28 841.89]"},
      {"BT /F1 24 Tf 72 700 Td (A-302) Tj ET", "/MediaBox [0 0 595.28 841.89]"},
  };
  // Keeps the first sheets only. More than five would append empty specs, so callers stay within
  // five.
  specs.resize(pages);
  return pdf_with_pages(specs);
}

ordered_json to_json(const markup::MarkupChange& change) {
  // Goes through the JSON text that the command answers with, so the tests check the wire form and
  // not the struct.
  return ordered_json::parse(markup::markup_change_to_json(change));
}

// A drawing on the engine whose steps answer the whole change as JSON, with
// everything a refused edit must leave alone read back.
struct Drawing : EditTestDrawing {
  explicit Drawing(const std::string& name, std::size_t pages = 3) : Drawing(name, drawing_set(pages)) {}

  // A drawing of these bytes; `beside` shares its session map, as two
  // drawings open in one window do.
  Drawing(const std::string& name, const std::string& bytes, const Drawing* beside = nullptr)
      : EditTestDrawing(name, bytes, beside) {
    author = "Ann";
  }

  pdf::SaveDocContext save_context(const pdf::MarkupWriteTask& write, const pdf::MarkupFileSteps& steps) {
    return pdf::SaveDocContext{engine(), sessions, write,        steps, fresh_dir("versions"),
                               units,    true,     std::nullopt, false, std::nullopt};
  }

  ordered_json ok(std::string_view edit_json) { return applied(edit_json); }

  std::string refused(std::string_view edit_json) { return refusal(edit_json); }

  ordered_json travel(std::int32_t by) { return travel_reply(by); }

  std::vector<pdf::PageEntry> engine_pages() {
    // Runs on the engine and copies the page list out. If the call fails, the expectation is
    // recorded and an empty list comes back, so a test goes on with a visible failure instead of a
    // crash.
    auto pages = engine().with_doc<std::vector<pdf::PageEntry>>(
        id, [](pdf::EngineDoc& d) { return pdf::EngineResult<std::vector<pdf::PageEntry>>(d.pages); });
    EXPECT_TRUE(pages);
    return pages.value_or(std::vector<pdf::PageEntry>{});
  }

  // Everything a refused edit must leave alone.
  struct State {
    std::vector<markup::Markup> markups;
    std::vector<std::uint32_t> uids;
    std::vector<std::string> labels;
    bool dirty = false;
    std::vector<pdf::PageEntry> pages;
    // Sizes of the engine's own undo and redo lists, which are separate from the session's history
    // and must stay in step with it.
    std::size_t doc_undo = 0, doc_redo = 0;
  };
  State state() {
    State s;
    {
      // The session is copied under its lock, and the block ends before the engine is asked, so
      // the lock is not held during that wait.
      std::lock_guard lock(sessions.lock);
      s.markups = session().store.markups;
      s.uids = session().page_uids;
      for (const auto& l : session().store.history) s.labels.push_back(l.label);
      s.dirty = markup::doc_meta(session()).dirty;
    }
    s.pages = engine_pages();
    // Only the lengths are taken. That is enough to notice a step added or dropped by an edit that
    // was refused.
    auto sizes = engine().with_doc<std::pair<std::size_t, std::size_t>>(id, [](pdf::EngineDoc& d) {
      return pdf::EngineResult<std::pair<std::size_t, std::size_t>>(
          std::pair{d.history.undo.size(), d.history.redo.size()});
    });
    EXPECT_TRUE(sizes);
    if (sizes) std::tie(s.doc_undo, s.doc_redo) = *sizes;
    return s;
  }
};

void expect_same_state(const Drawing::State& a, const Drawing::State& b) {
  // Leaves this helper when the counts differ, which keeps the loop from reading past the end of
  // b. It does not end the test that called it.
  ASSERT_EQ(a.markups.size(), b.markups.size());
  for (std::size_t i = 0; i < a.markups.size(); ++i) EXPECT_TRUE(markup::markup_eq(a.markups[i], b.markups[i]));
  EXPECT_EQ(a.uids, b.uids);
  EXPECT_EQ(a.labels, b.labels);
  EXPECT_EQ(a.dirty, b.dirty);
  EXPECT_EQ(a.pages, b.pages);
  EXPECT_EQ(a.doc_undo, b.doc_undo);
  EXPECT_EQ(a.doc_redo, b.doc_redo);
}

// Takes the page list of an answer and gives its uids in page order, the shortest way to state
// where each sheet went.
std::vector<std::uint32_t> uids_of(const ordered_json& pages) {
  std::vector<std::uint32_t> out;
  for (const auto& p : pages) out.push_back(p["uid"].get<std::uint32_t>());
  return out;
}

// Reads the four numbers as x, y, width and height, as on_sheet expects them.
markup::Rect rect_of(const ordered_json& m) {
  const auto& r = m["geom"]["r"];
  return {r[0].get<double>(), r[1].get<double>(), r[2].get<double>(), r[3].get<double>()};
}

// Where a markup rectangle lies on the sheet itself, in PDF user space.
std::array<double, 4> on_sheet(const markup::Rect& r, const markup::PageBox& frame) {
  // Two opposite corners are converted and then sorted, because a turned frame can swap which one
  // is lower. The result is low x, low y, high x, high y, so places can be compared between frames
  // with different rotations.
  const markup::Point a = markup::view_to_pdf(frame, {r.x, r.y});
  const markup::Point b = markup::view_to_pdf(frame, {r.x + r.w, r.y + r.h});
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

void expect_near(const std::array<double, 4>& a, const std::array<double, 4>& b, double tolerance = 0.01) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << i;
}

TEST(EditPages, RotateAndReorderMoveMarkupsWithTheirSheetsAndUndoBringsAllBack) {
  Drawing d("rotate-reorder");
  // The second sheet is used because its boxes do not start at the origin and it has a crop box: a
  // remap that ignored either would move the markup.
  const ordered_json added = d.add_rect(1, {300, 400, 200, 100});
  const markup::PageBox a1_frame = d.session().store.page_boxes[1];
  // The frame is the crop box, not the media box, with no turn yet.
  EXPECT_EQ(a1_frame, (markup::PageBox{150, 250, 2433.94, 1833.78, 0}));
  // The yardstick for the rotation: the markup's own numbers may change with the view, but its
  // place in PDF user space may not.
  const auto sheet_spot = on_sheet(rect_of(added), a1_frame);
  const Drawing::State start = d.state();

  const ordered_json rotated = d.ok(R"({"kind":"rotate","uids":[2],"quarterTurns":1})");
  EXPECT_EQ(rotated["meta"]["undoLabel"], "Rotate page");
  EXPECT_EQ(rotated["meta"]["dirty"], true);
  ASSERT_EQ(rotated["changed"].size(), 1u);
  // The shown A1 sheet is now upright: width and height swap.
  EXPECT_NEAR(rotated["pages"][1]["w"].get<double>(), 1583.78, 0.01);
  // The crop box is 2433.94 - 150 = 2283.94 wide and 1833.78 - 250 = 1583.78 high, so after a
  // quarter turn the width reads 1583.78 and the height 2283.94.
  EXPECT_NEAR(rotated["pages"][1]["h"].get<double>(), 2283.94, 0.01);
  const markup::PageBox turned = d.session().store.page_boxes[1];
  EXPECT_EQ(turned.rotation, 1);
  // The markup stays on the same spot of the sheet.
  expect_near(on_sheet(rect_of(rotated["changed"][0]), turned), sheet_spot);

  // The list holds uids in their new order. Sheet 2 goes from index 1 to index 2, and its markup
  // has to follow.
  const ordered_json moved = d.ok(R"({"kind":"reorder","order":[3,1,2]})");
  EXPECT_EQ(uids_of(moved["pages"]), (std::vector<std::uint32_t>{3, 1, 2}));
  // Markup steps and page steps share one history, in the order they were made.
  EXPECT_EQ(moved["meta"]["history"], (ordered_json{"Add Rectangle", "Rotate page", "Move pages"}));
  ASSERT_EQ(moved["changed"].size(), 1u);
  EXPECT_EQ(moved["changed"][0]["page"], 2);
  EXPECT_EQ(d.session().page_uids, (std::vector<std::uint32_t>{3, 1, 2}));

  // Two steps back give two answers. The first undoes the move and the second the rotation, so the
  // second shows the original order, and the rotation is the next thing to redo. The rectangle's
  // own step stays.
  const ordered_json undone = d.travel(-2);
  ASSERT_EQ(undone.size(), 2u);
  EXPECT_EQ(uids_of(undone[1]["pages"]), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(undone[1]["meta"]["redoLabel"], "Rotate page");
  const Drawing::State back = d.state();
  ASSERT_EQ(back.markups.size(), 1u);
  // Compared with the state before the rotation: undo must restore the markup itself and not just
  // a rectangle that looks right on the sheet.
  EXPECT_TRUE(markup::markup_eq(back.markups[0], start.markups[0]));
  EXPECT_EQ(back.uids, start.uids);
  for (std::size_t i = 0; i < back.pages.size(); ++i) {
    EXPECT_EQ(back.pages[i].uid, start.pages[i].uid);
    EXPECT_FLOAT_EQ(back.pages[i].w, start.pages[i].w);
    EXPECT_FLOAT_EQ(back.pages[i].h, start.pages[i].h);
  }
  EXPECT_EQ(d.session().store.page_boxes[1], a1_frame);

  // Redo goes forward through the same steps.
  const ordered_json redone = d.travel(2);
  // Again one answer per step: the rotation first, then the move, after which the order is 3, 1, 2
  // once more.
  EXPECT_EQ(uids_of(redone[1]["pages"]), (std::vector<std::uint32_t>{3, 1, 2}));
  EXPECT_EQ(d.session().store.markups[0].page, 2u);
}

// One markup sits on a sheet that stays and one on the sheet that goes, so the test also shows
// that the deletion takes nothing from other pages.
TEST(EditPages, DeletingASheetTakesItsMarkupsAndUndoReturnsThemWithTheirIds) {
  Drawing d("delete-undo");
  const ordered_json kept = d.add_rect(0, {72, 72, 100, 50});
  const ordered_json gone = d.add_rect(2, {100, 100, 300, 200});
  const ordered_json deleted = d.ok(R"({"kind":"delete","uids":[3]})");
  // Only the markup on the deleted sheet is reported as removed.
  EXPECT_EQ(deleted["removed"], (ordered_json{gone["id"]}));
  EXPECT_EQ(deleted["meta"]["undoLabel"], "Delete page");
  EXPECT_EQ(deleted["pages"].size(), 2u);
  const ordered_json undone = d.travel(-1);
  EXPECT_EQ(undone[0]["pages"].size(), 3u);
  ASSERT_EQ(undone[0]["changed"].size(), 1u);
  // The markup returns under its old id, not as a new one, so whatever refers to it by id still
  // finds it.
  EXPECT_EQ(undone[0]["changed"][0]["id"], gone["id"]);
  EXPECT_EQ(undone[0]["changed"][0]["page"], 2);
  EXPECT_EQ(d.session().store.markups.size(), 2u);
}

TEST(EditPages, RefusedEditsChangeNothingAndTheNextEditWorks) {
  Drawing d("refusals");
  d.add_rect(0, {72, 72, 100, 50});
  d.ok(R"({"kind":"rotate","uids":[1],"quarterTurns":2})");
  d.travel(-1);  // a redo step that a refusal must keep
  const Drawing::State before = d.state();
  // Makes sure there is a redo step to lose. Without it, the comparisons below could not show that
  // a refusal keeps the redo list.
  ASSERT_EQ(before.doc_redo, 1u);

  struct Case {
    const char* edit;
    const char* message;  // none: any text of the operation
  };
  // Several values sit just beyond a limit: an opacity of 0.09 against 10%, 35.9 dpi against 36,
  // and margins that take 590 of the 595.28 points of an A4 width and leave 5.28. Others name a
  // page that does not exist, list a page twice or leave one out.
  const std::vector<Case> cases{
      {R"({"kind":"delete","uids":[]})", "Select pages first."},
      {R"({"kind":"delete","uids":[1,2,3]})", "A PDF needs at least one page."},
      {R"({"kind":"crop","uids":[1,2],"margins":[300,0,290,0]})", "that crop leaves almost nothing of a page"},
      {R"({"kind":"crop","uids":[77],"margins":[1,1,1,1]})", "page not found"},
      {R"({"kind":"rotate","uids":[77],"quarterTurns":1})", nullptr},
      {R"({"kind":"reorder","order":[1,1,2]})", nullptr},
      {R"({"kind":"reorder","order":[1,2]})", nullptr},
      {R"({"kind":"insertImageData","data":"data:image/png;base64,@@@","at":0})", "That picture couldn't be read."},
      {R"({"kind":"stampOpacity","uid":1,"id":"s-1","opacity":0.09})", "Opacity runs from 10% to 100%."},
      {R"({"kind":"shrinkImages","shrink":{"dpi":35.9,"quality":80}})",
       "Choose a resolution between 36 and 1200 dpi."},
      {R"({"kind":"setSecurity","plan":{"kind":"set","value":{"userPassword":"","ownerPassword":"",)"
       R"("allowPrint":true,"allowCopy":true,"allowEdit":true,"allowComments":true,"allowForms":true}}})",
       "Choose an open password, a permissions password, or both."},
      {R"({"kind":"addRedactions","items":[{"uid":1,"rects":[[1,1,0,5]],"label":null}]})",
       "There is nothing to mark."},
      {R"({"kind":"sanitize","opts":{}})", "Choose what to remove."},
      {R"({"kind":"pastePages","from":999,"uids":[1],"at":0})", "document is closed"},
  };
  for (const Case& c : cases) {
    // Some refusals come from checks before the engine is asked and others from the job itself;
    // both must give an error and no change.
    const std::string message = d.refused(c.edit);
    if (c.message) EXPECT_EQ(message, c.message) << c.edit;
    else EXPECT_FALSE(message.empty()) << c.edit;
    // Compared after each case against the same starting state, so a change that slips through is
    // reported at the edit that caused it.
    expect_same_state(d.state(), before);
  }
  const std::string missing = (d.path.parent_path() / "missing.pdf").string();
  // The path is known only at run time, so these cases are built here. Doubled braces are how fmt
  // writes a single brace.
  EXPECT_EQ(d.refused(fmt::format(R"({{"kind":"insertFiles","paths":["{}"],"at":0}})", missing)),
            "could not read " + missing + ": No such file or directory");
  EXPECT_EQ(d.refused(fmt::format(R"({{"kind":"replacePages","uids":[1],"path":"{}"}})", missing)),
            "could not read " + missing + ": No such file or directory");
  expect_same_state(d.state(), before);

  // A turn of -1 goes the other way. The edit succeeds after all the refusals, and as a new step
  // it clears the redo that they had to keep.
  const ordered_json next = d.ok(R"({"kind":"rotate","uids":[1,2,3],"quarterTurns":-1})");
  EXPECT_EQ(next["meta"]["undoLabel"], "Rotate 3 pages");
  EXPECT_EQ(next["meta"]["canRedo"], false);
}

TEST(EditPages, RemovingRedactionMarksFromADrawingWithoutAnyChangesNothing) {
  Drawing d("no-marks");
  const Drawing::State before = d.state();
  // No check runs before this kind's job, so the refusal comes from the engine and has to leave
  // the document as it was there too.
  EXPECT_EQ(d.refused(R"({"kind":"removeRedactions"})"), "There are no redaction marks.");
  expect_same_state(d.state(), before);
}

TEST(EditPages, AttachmentSizeIsJudgedBeforeAnythingElse) {
  Drawing d("attach-size");
  const fs::path exact = d.path.parent_path() / "exact.bin";
  const fs::path over = d.path.parent_path() / "over.bin";
  spit(exact, "");
  // Grows the empty file to 256 × 1024 × 1024 = 268435456 bytes without the test writing them. The
  // other file gets one byte more, so the two lie on either side of the limit.
  ASSERT_EQ(::truncate(exact.c_str(), 268'435'456), 0);
  spit(over, "");
  ASSERT_EQ(::truncate(over.c_str(), 268'435'457), 0);
  EXPECT_EQ(d.refused(fmt::format(R"({{"kind":"attach","path":"{}"}})", over.string())),
            "That file is over 256 MB: too big to attach.");
  // Exactly 256 MiB passes the size check and is attached.
  auto attached = d.edit(fmt::format(R"({{"kind":"attach","path":"{}"}})", exact.string()));
  ASSERT_TRUE(attached) << attached.error();
  EXPECT_EQ(to_json(*attached)["meta"]["undoLabel"], "Attach exact.bin");
  const std::string missing = (d.path.parent_path() / "none.bin").string();
  // Nothing can be said about the size of a file that is not there, so the message is that of the
  // failed stat, with its own opening words.
  EXPECT_EQ(d.refused(fmt::format(R"({{"kind":"attach","path":"{}"}})", missing)),
            "Velmo could not read " + missing + ": No such file or directory");
  // Removed at once, since each has a length of a quarter of a gibibyte.
  fs::remove(exact);
  fs::remove(over);
}

TEST(EditPages, TheWriteGuardRefusesBeforeAnyWork) {
  Drawing d("guard");
  // Called without the helpers because they use the drawing's own id; this id is not in the
  // session map.
  EXPECT_EQ(edit_pages(d.context(), d.id + 1000, kind::Rotate{{1}, 1}).error(), "document is closed");
  // The load state is set by hand, which reaches the guard's refusals without having to catch a
  // real load halfway or to damage a file.
  d.session().store.load = {markup::LoadState::Kind::loading, {}};
  EXPECT_EQ(d.refused(R"({"kind":"rotate","uids":[1],"quarterTurns":1})"),
            "Still reading this drawing's markups. Try again in a moment.");
  d.session().store.load = {markup::LoadState::Kind::failed, "the page tree is damaged"};
  EXPECT_EQ(d.refused(R"({"kind":"rotate","uids":[1],"quarterTurns":1})"),
            "Velmo can't change this file: the page tree is damaged");
  d.session().store.load = {markup::LoadState::Kind::ready, {}};
  // A signed file is blocked only when the edit would make its markups be written again, so the
  // same rotation is tried first without and then with a markup.
  d.session().write_block = markup::WriteBlock{"This PDF is signed.", std::nullopt};
  // Without markups there is nothing to write again.
  d.ok(R"({"kind":"rotate","uids":[1],"quarterTurns":1})");
  d.add_rect(0, {1, 1, 10, 10});
  EXPECT_EQ(d.refused(R"({"kind":"rotate","uids":[1],"quarterTurns":1})"),
            "This PDF is signed. Changing its pages, fields or signatures would mean writing its markups again, so "
            "Velmo leaves it as it is.");
  // One quarter turn makes the width 841.89, the old height. Had one of the refused rotations gone
  // through as well, the width would be back at 595.28.
  EXPECT_EQ(d.engine_pages()[0].w, 841.89f);  // rotated once only
}

TEST(EditPages, LabelsAreAContentStepThatLeavesMarkupsAlone) {
  Drawing d("labels", 5);
  d.add_rect(3, {10, 10, 40, 40});
  const std::vector<markup::Markup> markups = d.session().store.markups;
  // The start is a page index counted from 0, so 2 means the third page. Style r gives small roman
  // numerals, and first says which number they begin with.
  const ordered_json labelled = d.ok(R"({"kind":"setLabels","ranges":[{"start":2,"style":"r","prefix":"","first":1}]})");
  std::vector<ordered_json> labels;
  for (const auto& p : labelled["pages"]) labels.push_back(p["label"]);
  // Pages before the first range have no label at all, which the answer gives as null and not as
  // their plain number.
  EXPECT_EQ(labels, (std::vector<ordered_json>{nullptr, nullptr, "i", "ii", "iii"}));
  EXPECT_TRUE(labelled["changed"].empty());
  EXPECT_TRUE(labelled["removed"].empty());
  EXPECT_TRUE(labelled["created"].empty());
  EXPECT_FALSE(labelled.contains("viewports"));
  EXPECT_EQ(labelled["meta"]["undoLabel"], "Number pages");
  // Marks the step as one of the document's own history, recorded through push_content_label and
  // not through a remap.
  EXPECT_EQ(d.session().store.history.back().content, 1);
  EXPECT_TRUE(markup::markup_eq(d.session().store.markups[0], markups[0]));
  // Undo has to reach the engine, because the labels are not part of the session's markups; the
  // third page is without a label again.
  const ordered_json undone = d.travel(-1);
  EXPECT_EQ(undone[0]["pages"][2]["label"], nullptr);
}

TEST(EditPages, DuplicatesFollowTheirPagesWithMarkupsOfTheirOwn) {
  Drawing d("duplicate", 4);
  const ordered_json second = d.add_rect(1, {300, 400, 200, 100});
  const ordered_json fourth = d.add_rect(3, {50, 60, 70, 80});
  // The two sheets are not next to each other, so the second copy's place depends on the first
  // having been inserted already.
  const ordered_json dup = d.ok(R"({"kind":"duplicate","uids":[2,4]})");
  // Each copy follows its original and takes the next new uid: 5 after sheet 2, and 6 after sheet
  // 4.
  EXPECT_EQ(uids_of(dup["pages"]), (std::vector<std::uint32_t>{1, 2, 5, 3, 4, 6}));
  EXPECT_EQ(dup["meta"]["undoLabel"], "Duplicate 2 pages");
  ASSERT_EQ(dup["created"].size(), 2u);
  ASSERT_EQ(dup["changed"].size(), 3u);  // the fourth sheet's markup moved down one, and the two copies
  const markup::MarkupStore& store = d.session().store;
  ASSERT_EQ(store.markups.size(), 4u);
  const markup::Markup& copy_of_second = *store.find(dup["created"][0].get<std::uint32_t>());
  const markup::Markup& copy_of_fourth = *store.find(dup["created"][1].get<std::uint32_t>());
  // Index 2 is the page with uid 5 and index 5 the one with uid 6 in the order above.
  EXPECT_EQ(copy_of_second.page, 2u);
  EXPECT_EQ(copy_of_fourth.page, 5u);
  // A copy needs a name and a number of its own, or the two markups could not be told apart later.
  // Its place on the sheet stays the same.
  EXPECT_NE(copy_of_second.nm, second["nm"].get<std::string>());
  EXPECT_NE(copy_of_second.no, second["no"].get<std::uint32_t>());
  EXPECT_EQ(std::get<markup::GeomRect>(copy_of_second.geom).r.x, 300);
  const markup::Markup& source = *store.find(second["id"].get<std::uint32_t>());
  EXPECT_EQ(source.page, 1u);
  EXPECT_EQ(source.nm, second["nm"].get<std::string>());
  // The copy of sheet 2 pushed sheet 4 from index 3 to index 4, and the original markup went with
  // it.
  EXPECT_EQ(store.find(fourth["id"].get<std::uint32_t>())->page, 4u);

  const ordered_json undone = d.travel(-1);
  EXPECT_EQ(uids_of(undone[0]["pages"]), (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(d.session().store.markups.size(), 2u);
  d.travel(1);
  EXPECT_EQ(d.session().store.find(copy_of_second.id)->nm, copy_of_second.nm);
}

TEST(EditPages, PastingFromAnotherDrawingBringsCopiesOfItsMarkups) {
  Drawing from("paste-from");
  // Shares the first drawing's session map, because the paste looks up source and target in the
  // same one.
  Drawing into("paste-into", drawing_set(1), &from);
  const ordered_json drawn = from.add_rect(2, {100, 150, 60, 40});
  const ordered_json own = into.add_rect(0, {10, 10, 10, 10});
  // Kept to show at the end that pasting only reads the source: its pages, markups and history
  // must be the same afterwards.
  const Drawing::State source_before = from.state();

  // Takes the third sheet, which is turned a quarter, and puts it first, so both the frame and the
  // shift of the existing page are tested.
  const ordered_json pasted = into.ok(fmt::format(R"({{"kind":"pastePages","from":{},"uids":[3],"at":0}})", from.id));
  EXPECT_EQ(pasted["pages"].size(), 2u);
  EXPECT_EQ(pasted["meta"]["undoLabel"], "Paste page");
  ASSERT_EQ(pasted["created"].size(), 1u);
  const markup::Markup& copy = *into.session().store.find(pasted["created"][0].get<std::uint32_t>());
  EXPECT_EQ(copy.page, 0u);
  EXPECT_NE(copy.nm, drawn["nm"].get<std::string>());
  // The pasted sheet keeps its frame: the copy sits on the same spot of it.
  const markup::PageBox source_frame = from.session().store.page_boxes[2];
  // The two frames belong to different documents, so the rectangles are compared in user space and
  // not by their view numbers.
  expect_near(on_sheet(std::get<markup::GeomRect>(copy.geom).r, into.session().store.page_boxes[0]),
              on_sheet({100, 150, 60, 40}, source_frame));
  // The target's own page moved from index 0 to index 1, and its markup along with it.
  EXPECT_EQ(into.session().store.find(own["id"].get<std::uint32_t>())->page, 1u);
  expect_same_state(from.state(), source_before);

  // The drawing copied from must still be open.
  pdf::close_doc(engine(), from.id);
  {
    std::lock_guard lock(from.sessions.lock);
    // Takes the session out of the shared map as well, since that is where the paste looks for its
    // source.
    from.sessions.docs.erase(from.id);
  }
  // The guard on the source answers before its markups are looked up, so the text is the same as
  // for a closed target.
  EXPECT_EQ(into.refused(fmt::format(R"({{"kind":"pastePages","from":{},"uids":[3],"at":0}})", from.id)),
            "document is closed");
  from.id = 0;
}

TEST(EditPages, InsertedFilesBringTheirMarkupsOnceAndBadFilesAreRefused) {
  // A drawing with a markup, saved: its pages are what gets inserted.
  Drawing source("insert-source", 1);
  const ordered_json drawn = source.add_rect(0, {72, 100, 144, 50});
  const pdf::MarkupWriteTask write = pdf::markup_write_task();
  const pdf::MarkupFileSteps steps = pdf::markup_file_steps();
  // Saving writes the markup into the file, which is where the insertion below reads it from.
  ASSERT_TRUE(pdf::save_doc(source.save_context(write, steps), source.id, std::nullopt, false));

  Drawing d("insert-into", 2);
  const Drawing::State before = d.state();
  const fs::path damaged = d.path.parent_path() / "damaged.pdf";
  // Has a PDF header and nothing usable after it, so the file can be read from disk and the
  // refusal has to come from its contents.
  spit(damaged, "%PDF-1.7\nthis is not a PDF at all\n");
  EXPECT_FALSE(d.refused(fmt::format(R"({{"kind":"insertFiles","paths":["{}"],"at":1}})", damaged.string())).empty());
  expect_same_state(d.state(), before);

  const ordered_json inserted =
      d.ok(fmt::format(R"({{"kind":"insertFiles","paths":["{}"],"at":1}})", source.path.string()));
  EXPECT_EQ(inserted["pages"].size(), 3u);
  EXPECT_EQ(inserted["meta"]["undoLabel"], "Insert insert-source.pdf");
  // The markup counts as created in this drawing, with a name of its own, although it was read
  // from a file.
  ASSERT_EQ(inserted["created"].size(), 1u);
  const markup::Markup& copy = *d.session().store.find(inserted["created"][0].get<std::uint32_t>());
  EXPECT_EQ(copy.page, 1u);
  EXPECT_EQ(copy.kind, markup::MarkupKind::rect);
  EXPECT_NE(copy.nm, drawn["nm"].get<std::string>());
  expect_near(on_sheet(std::get<markup::GeomRect>(copy.geom).r, d.session().store.page_boxes[1]),
              on_sheet({72, 100, 144, 50}, source.session().store.page_boxes[0]));

  // Saved and read again, the inserted page holds the markup once, not also
  // the annotation it was read from.
  ASSERT_TRUE(pdf::save_doc(d.save_context(write, steps), d.id, std::nullopt, false));
  // Reads the saved file into a new session. A count of 2 here would mean that the inserted page
  // had kept its annotation next to the markup made from it.
  d.open();
  EXPECT_EQ(d.session().store.markups.size(), 1u);
  EXPECT_EQ(d.session().store.markups[0].page, 1u);
}

TEST(EditPages, AMarkupStepAfterUndoingAPageEditDropsTheEnginesRedoToo) {
  Drawing d("redo-dropped");
  d.ok(R"({"kind":"rotate","uids":[1],"quarterTurns":1})");
  d.travel(-1);
  EXPECT_EQ(d.state().doc_redo, 1u);
  // A new markup step makes the undone rotation unreachable. The session drops its own future, and
  // the engine must drop its redo in the same move, or the next redo would act on a step the
  // shared history no longer has.
  d.add_rect(0, {5, 5, 5, 5});
  EXPECT_EQ(d.state().doc_redo, 0u);
  EXPECT_TRUE(d.session().store.future.empty());
}

TEST(EditPages, BlankPagesWithMarkupsAreKept) {
  // One page with text and two without any content; the last of these then gets a markup.
  const std::string bytes = pdf_with_pages({{"BT /F1 24 Tf 72 700 Td (A-001) Tj ET", "/MediaBox [0 0 595.28 841.89]"},
                                            {"", "/MediaBox [0 0 595.28 841.89]"},
                                            {"", "/MediaBox [0 0 595.28 841.89]"}});
  Drawing d("blank-pages", bytes);
  d.add_rect(2, {100, 100, 50, 50});
  const ordered_json deleted = d.ok(R"({"kind":"deleteBlank"})");
  // Only uid 2 goes. Uid 3 is just as blank to the engine and stays because its markup put it in
  // the set of marked pages; it moves from index 2 to index 1.
  EXPECT_EQ(uids_of(deleted["pages"]), (std::vector<std::uint32_t>{1, 3}));
  EXPECT_EQ(deleted["meta"]["undoLabel"], "Delete 1 blank page");
  ASSERT_EQ(deleted["changed"].size(), 1u);
  EXPECT_EQ(deleted["changed"][0]["page"], 1);
}

TEST(EditPages, AProtectedFileToInsertIsRefusedAndChangesNothing) {
  Drawing d("insert-protected", 2);
  const fs::path plain = d.path.parent_path() / "plain.pdf";
  const fs::path locked = d.path.parent_path() / "locked.pdf";
  spit(plain, drawing_set(1));
  // Needs the qpdf tool on the machine; a result other than 0 ends the test here, before the
  // insertion is tried.
  ASSERT_EQ(run_command(fmt::format("qpdf --encrypt secret owner 256 -- '{}' '{}'", plain.string(), locked.string())),
            0);
  const Drawing::State before = d.state();
  const std::string message =
      d.refused(fmt::format(R"({{"kind":"insertFiles","paths":["{}"],"at":0}})", locked.string()));
  EXPECT_EQ(message, locked.string() + " is password protected. Open it first, then copy its pages across.");
  expect_same_state(d.state(), before);
  // A refusal must not leave the engine in a state that hinders the next edit: the blank page goes
  // in and makes three.
  EXPECT_EQ(d.ok(R"({"kind":"insertBlank","at":0,"size":[595.28,841.89]})")["pages"].size(), 3u);
}

TEST(EditPages, AReplacedSheetTakesTheNewFilesMarkupsAndUndoGivesTheOldOnesBack) {
  Drawing source("replace-source", 1);
  const ordered_json brought = source.add_rect(0, {200, 200, 80, 40});
  const pdf::MarkupWriteTask write = pdf::markup_write_task();
  const pdf::MarkupFileSteps steps = pdf::markup_file_steps();
  ASSERT_TRUE(pdf::save_doc(source.save_context(write, steps), source.id, std::nullopt, false));

  Drawing d("replace-into", 3);
  const ordered_json old = d.add_rect(1, {300, 400, 200, 100});
  const ordered_json replaced =
      d.ok(fmt::format(R"({{"kind":"replacePages","uids":[2],"path":"{}"}})", source.path.string()));
  EXPECT_EQ(replaced["meta"]["undoLabel"], "Replace page");
  ASSERT_EQ(replaced["pages"].size(), 3u);
  // The new sheet is a page of its own with a new uid, so the old markup cannot follow it and is
  // reported as removed.
  EXPECT_NE(replaced["pages"][1]["uid"], 2);
  EXPECT_EQ(replaced["removed"], (ordered_json{old["id"]}));
  ASSERT_EQ(replaced["created"].size(), 1u);
  const markup::Markup& copy = *d.session().store.find(replaced["created"][0].get<std::uint32_t>());
  EXPECT_EQ(copy.page, 1u);
  EXPECT_NE(copy.nm, brought["nm"].get<std::string>());

  d.travel(-1);
  ASSERT_EQ(d.session().store.markups.size(), 1u);
  // Undo brings back the old page under uid 2 and with it the old markup under its old id; the one
  // from the file is gone.
  EXPECT_EQ(d.session().store.markups[0].id, old["id"].get<std::uint32_t>());
  EXPECT_EQ(d.session().page_uids, (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST(EditPages, SavingAfterAPageEditWritesTheWholeFileThatReopensTheSame) {
  Drawing d("save-after-edit", 5);
  d.add_rect(1, {300, 400, 200, 100});
  d.ok(R"({"kind":"rotate","uids":[2],"quarterTurns":1})");
  d.ok(R"({"kind":"reorder","order":[3,1,2,4,5]})");
  d.ok(R"({"kind":"setLabels","ranges":[{"start":2,"style":"r","prefix":"","first":1}]})");
  // A copy, not a reference, because opening the file again below replaces the session it comes
  // from.
  const markup::Markup drawn = d.session().store.markups[0];
  // After the move, sheet 2 lies at index 2. Its frame and the place on the sheet are noted before
  // the save, to be compared with what the file gives back.
  const markup::PageBox frame = d.session().store.page_boxes[2];
  const auto spot = on_sheet(std::get<markup::GeomRect>(drawn.geom).r, frame);

  const pdf::MarkupWriteTask write_markups = pdf::markup_write_task();
  const pdf::MarkupFileSteps steps = pdf::markup_file_steps();
  const pdf::SaveDocContext save = d.save_context(write_markups, steps);
  const std::string original = slurp(d.path);
  auto saved = pdf::save_doc(save, d.id, std::nullopt, false);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_TRUE(saved->written);
  const std::string written = slurp(d.path);
  // A whole new file, not the old bytes with an update after them.
  EXPECT_NE(written.substr(0, std::min(written.size(), original.size())), original);

  // A second PDF library reads the result, so that the file is not judged only by the code that
  // wrote it.
  const auto [status, check] = run_output("qpdf --check '" + d.path.string() + "' 2>&1");
  EXPECT_EQ(status, 0) << check;
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;

  const auto [info_status, boxes] = run_output("pdfinfo -f 1 -l 5 -box '" + d.path.string() + "' 2>&1");
  EXPECT_EQ(info_status, 0) << boxes;
  // Page 1 is now the 36 × 24 in sheet: 36 × 72 = 2592 by 24 × 72 = 1728 points, with the turn it
  // always had.
  EXPECT_NE(boxes.find("Page    1 size:  2592 x 1728 pts"), std::string::npos) << boxes;
  EXPECT_NE(boxes.find("Page    1 rot:   90"), std::string::npos) << boxes;
  // The A1 sheet's turn is stored as a rotation on the page, and the crop box keeps its original
  // numbers.
  EXPECT_NE(boxes.find("Page    3 rot:   90"), std::string::npos) << boxes;
  EXPECT_NE(boxes.find("Page    3 CropBox:     150.00   250.00  2433.94  1833.78"), std::string::npos) << boxes;

  d.open();
  std::vector<std::optional<std::string>> labels;
  for (const pdf::PageEntry& p : d.engine_pages()) labels.push_back(p.label);
  // A label tree must start at the first page: the pages without a label are
  // written with their plain numbers.
  EXPECT_EQ(labels, (std::vector<std::optional<std::string>>{"1", "2", "i", "ii", "iii"}));
  ASSERT_EQ(d.session().store.markups.size(), 1u);
  const markup::Markup& read_back = d.session().store.markups[0];
  EXPECT_EQ(read_back.page, 2u);
  // The name survives the save and the new session, so the markup read back is known to be the
  // same one.
  EXPECT_EQ(read_back.nm, drawn.nm);
  // The frame read back from the file matches the engine's to its float precision.
  const markup::PageBox reread = d.session().store.page_boxes[2];
  // Boxes are compared within a thousandth of a point rather than exactly, since the numbers pass
  // through text and floats on the way.
  expect_near({reread.x0, reread.y0, reread.x1, reread.y1}, {frame.x0, frame.y0, frame.x1, frame.y1}, 1e-3);
  EXPECT_EQ(reread.rotation, frame.rotation);
  expect_near(on_sheet(std::get<markup::GeomRect>(read_back.geom).r, d.session().store.page_boxes[2]), spot);
}

}  // namespace
}  // namespace velmo::edit
