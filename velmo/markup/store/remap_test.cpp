/*
 * Checks that geometry mapped between page frames lands where the turned sheet shows it, and that
 * a page edit carries markups, viewports, scales and history along with the pages. The remap tests
 * build a session with three_pages, describe the edit as a PageRemap, run remap_markups and
 * compare both the answered change and the store. Several go on through travel_markup_history,
 * which takes the recorded steps back or forward one call at a time. Uids start at 1 and page
 * indexes at 0, so in the fixture index n holds uid n + 1 until an edit reorders the pages.
 */
#include "velmo/markup/store/remap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "velmo/markup/apply_cmd.h"
#include "velmo/markup/markup_eq.h"
#include "velmo/markup/store/reframe.h"

namespace velmo::markup {
namespace {

// A4 portrait, A1 landscape with its box away from the origin, and a
// 36 × 24 in sheet shown a quarter turn.
const PageBox a4{0, 0, 595.28, 841.89, 0};
// Because the corner is at (100, 200), x1 and y1 differ from the width and height here, so a
// mapping that confuses them shows up.
const PageBox a1{100, 200, 100 + 2383.94, 200 + 1683.78, 0};
const PageBox arch_e{0, 0, 2592, 1728, 1};

// The page argument is an index, not a uid. The origin, the reply and the review fields are filled
// so that tests can see whether a copy or a review reset clears them; markup 2, for example, gets
// annotation object 22 and reply object 92.
Markup markup_on(std::uint32_t id, std::uint64_t page, Geom geom, MarkupKind kind = MarkupKind::rect) {
  Markup m;
  m.id = id;
  m.no = id;
  m.page = page;
  m.kind = kind;
  m.geom = std::move(geom);
  m.nm = "velmo-1-" + std::to_string(id);
  m.status = "Accepted";
  m.comment = "check";
  m.assignee = "Jo";
  m.origin = AnnotOrigin{};
  m.origin->annotObject = ObjectId{20 + id, 0};
  m.replies.push_back({"reply-" + std::to_string(id), "Ann", "2026-01-01T00:00:00Z", "ok", ObjectId{90 + id, 0}});
  return m;
}

// Three pages (uids 1, 2, 3) with one rectangle on each, read and ready.
DocSession three_pages() {
  // The new session numbers its pages 1, 2, 3 itself, and the edits below name pages by these
  // uids.
  DocSession s = new_doc_session("/drawings/set.pdf", std::nullopt, 3);
  s.store.load.kind = LoadState::Kind::ready;
  s.store.page_boxes = {a4, a1, arch_e};
  // Scales and viewports are kept by page index, so these belong to uid 2 only as long as that
  // page stays second; an edit has to move them with it.
  s.store.sheet_scales[1] = Scale{0.1, "1:100"};
  s.store.viewports[1] = {Viewport{{10, 20, 300, 200}, Scale{0.05, "1:50"}, "Detail A"}};
  s.store.markups = {markup_on(1, 0, GeomRect{{50, 60, 100, 40}}), markup_on(2, 1, GeomRect{{300, 400, 80, 20}}),
                     markup_on(3, 2, GeomPoly{{{10, 10}, {200, 30}}}, MarkupKind::polyline)};
  // Ids and numbers 1 to 3 are taken, so the first markup an edit creates must get 4.
  s.store.next_id = 4;
  s.store.next_no = 4;
  return s;
}

// Leaves copies, reframed and cleanup empty, which makes a plain reorder or removal; tests that
// need more set those fields on the result.
PageRemap page_edit(std::string label, std::vector<std::uint32_t> uids, std::vector<PageBox> frames = {}) {
  PageRemap r;
  r.label = std::move(label);
  r.uids = std::move(uids);
  r.frames = std::move(frames);
  return r;
}

const Units units{};

// Throws std::bad_variant_access for a markup of another geometry, so it fits only those drawn
// with GeomRect.
Rect rect_of(const Markup& m) { return std::get<GeomRect>(m.geom).r; }

void expect_rect_near(const Rect& got, const Rect& want) {
  EXPECT_NEAR(got.x, want.x, 1e-9);
  EXPECT_NEAR(got.y, want.y, 1e-9);
  EXPECT_NEAR(got.w, want.w, 1e-9);
  EXPECT_NEAR(got.h, want.h, 1e-9);
}

// The turned sheet is 792 wide, and the old distance from the top becomes the distance from the
// right edge: (100, 50) goes to (792 − 50, 100) = (742, 100).
TEST(Reframe, AQuarterTurnMovesAPointAsTheSheetTurns) {
  const PageBox letter{0, 0, 612, 792, 0};
  PageBox turned = letter;
  turned.rotation = 1;
  const Point p = reframe_point({100, 50}, letter, turned);
  EXPECT_DOUBLE_EQ(p.x, 792 - 50);
  EXPECT_DOUBLE_EQ(p.y, 100);
}

// Mapping there and back through arithmetic could change the last bits of such values, so equal
// frames must skip the calculation altogether. The bytes are compared because a tolerance would
// hide that.
TEST(Reframe, EqualFramesLeaveGeometryBitForBit) {
  Geom g = GeomBox{{0.1 + 0.2, 1.0 / 3.0, 7e-17, 12.5}, Point{1e-300, 3.3}, std::nullopt};
  const Geom copy = g;
  const PageBox odd{0.1, 0.7, 611.3, 791.9, 3};
  reframe_geom(g, odd, odd);
  const auto& a = std::get<GeomBox>(g);
  const auto& b = std::get<GeomBox>(copy);
  EXPECT_EQ(std::memcmp(&a.r, &b.r, sizeof(Rect)), 0);
  EXPECT_EQ(std::memcmp(&*a.tip, &*b.tip, sizeof(Point)), 0);
}

// Runs all 16 pairs of rotations on three boxes. A mapped rectangle must be normalised again,
// since a turn can swap which corner comes first and would otherwise give a negative width or
// height.
TEST(Reframe, EveryTurnOfEveryBoxComesBackAndKeepsAPositiveSize) {
  const Rect r{40, 70, 120, 30};
  for (const PageBox& box : {a4, a1, arch_e}) {
    for (int from = 0; from < 4; ++from) {
      for (int to = 0; to < 4; ++to) {
        PageBox a = box, b = box;
        a.rotation = from;
        b.rotation = to;
        const Rect there = reframe_rect(r, a, b);
        EXPECT_GT(there.w, 0);
        EXPECT_GT(there.h, 0);
        // A quarter turn swaps the rectangle's width and height.
        EXPECT_NEAR((from - to) % 2 == 0 ? there.w : there.h, 120, 1e-9);
        expect_rect_near(reframe_rect(there, b, a), r);
      }
    }
  }
}

TEST(Reframe, EachGeometryKindMapsAllItsPoints) {
  PageBox turned = a4;
  turned.rotation = 2;  // half a turn: (x, y) is shown at (w − x, h − y)
  // The box starts at 0, 0, so its far corner is also its size and can stand in for w and h in the
  // expected values.
  const double w = a4.x1, h = a4.y1;
  Geom ink = GeomInk{{{{1, 2}, {3, 4}}, {{5, 6}}}};
  reframe_geom(ink, a4, turned);
  const auto& strokes = std::get<GeomInk>(ink).strokes;
  EXPECT_NEAR(strokes[0][1].x, w - 3, 1e-9);
  EXPECT_NEAR(strokes[1][0].y, h - 6, 1e-9);
  Geom box = GeomBox{{10, 10, 20, 20}, Point{5, 5}, Point{7, 8}};
  reframe_geom(box, a4, turned);
  const auto& b = std::get<GeomBox>(box);
  // The corner that was far, (30, 30), becomes the near one after half a turn, hence w − 30 and h
  // − 30 rather than w − 10 and h − 10.
  expect_rect_near(b.r, {w - 30, h - 30, 20, 20});
  EXPECT_NEAR(b.knee->x, w - 7, 1e-9);
  EXPECT_NEAR(b.tip->y, h - 5, 1e-9);
  Geom quads = GeomQuads{{{0, 0, 10, 5}, {0, 10, 10, 5}}};
  reframe_geom(quads, a4, turned);
  expect_rect_near(std::get<GeomQuads>(quads).rects[1], {w - 10, h - 15, 10, 5});
  Geom point = GeomPoint{{3, 4}};
  reframe_geom(point, a4, turned);
  EXPECT_NEAR(std::get<GeomPoint>(point).p.x, w - 3, 1e-9);
}

// Only uid 2 is named in reframed, so its markup and viewport are mapped from the old box to the
// new one, while the frames given for the other two pages must be ignored.
TEST(RemapMarkups, RotatingAPageReframesItsMarkupsAndViewportsOnly) {
  DocSession s = three_pages();
  PageBox turned = a1;
  turned.rotation = 1;
  PageRemap r = page_edit("Rotate page", {1, 2, 3}, {default_page_frame, turned, default_page_frame});
  r.reframed = {2};
  const MarkupChange change = remap_markups(s, r, units);
  ASSERT_EQ(change.changed.size(), 1u);
  const Markup* moved = s.store.find(2);
  expect_rect_near(rect_of(*moved), reframe_rect({300, 400, 80, 20}, a1, turned));
  EXPECT_EQ(s.store.page_boxes[1], turned);
  EXPECT_EQ(s.store.page_boxes[0], a4);  // the reply's default frame is not taken for unchanged pages
  expect_rect_near(s.store.viewports[1][0].r, reframe_rect({10, 20, 300, 200}, a1, turned));
  ASSERT_TRUE(change.viewports);
  EXPECT_EQ(s.store.history.back().content, 2);
  EXPECT_EQ(s.store.history.back().label, "Rotate page");
  EXPECT_EQ(change.meta.undoLabel, "Rotate page");
}

// Reversing three pages takes markup 1 from index 0 to 2 and markup 3 from 2 to 0. No frames are
// given, so the boxes and the scale have to come from the store and follow their uids.
TEST(RemapMarkups, MovingPagesChangesOnlyThePageIndexOfMovedMarkups) {
  DocSession s = three_pages();
  const Markup before = *s.store.find(2);
  const MarkupChange change = remap_markups(s, page_edit("Move pages", {3, 2, 1}), units);
  // The middle page kept its place: its markup gives no change.
  ASSERT_EQ(change.changed.size(), 2u);
  EXPECT_EQ(s.store.find(1)->page, 2u);
  EXPECT_EQ(s.store.find(3)->page, 0u);
  EXPECT_TRUE(markup_eq(*s.store.find(2), before));
  EXPECT_EQ(rect_of(*s.store.find(1)).x, 50);  // frames unchanged, geometry untouched
  EXPECT_EQ(s.page_uids, (std::vector<std::uint32_t>{3, 2, 1}));
  EXPECT_EQ(s.store.page_boxes, (std::vector<PageBox>{arch_e, a1, a4}));
  EXPECT_EQ(s.store.sheet_scales[1]->label, "1:100");
}

std::vector<std::uint32_t> ids_of(const std::vector<MarkupView>& views) {
  std::vector<std::uint32_t> out;
  for (const MarkupView& v : views) out.push_back(v.markup.id);
  return out;
}

// A markup that merely changes index is recorded as a small move, not as full copies from before
// and after. The cases check that this short record is still enough to rebuild the whole markups
// both ways.
TEST(RemapMarkups, AStepKeepsOnlyThePageIndexesOfMovedMarkupsAndTravelGivesThemBackWhole) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> uids;          // the pages after the edit
    std::vector<std::uint32_t> changed;       // ids the edit answers as changed, in order
    std::vector<std::uint32_t> undo_changed;  // and its undo
    std::size_t moves = 0;                    // markups the step keeps as page moves
  };
  const Case cases[] = {
      {"reverse", {3, 2, 1}, {1, 3}, {1, 3}, 2},
      {"rotate by one", {2, 3, 1}, {1, 2, 3}, {1, 2, 3}, 3},
      // The removed page's markup is an edit of its own; the order of the
      // answer stays the order of ids.
      {"delete the middle", {1, 3}, {3}, {2, 3}, 1},
      {"delete the first", {2, 3}, {2, 3}, {1, 2, 3}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocSession s = three_pages();
    const std::vector<Markup> start = s.store.markups;
    const MarkupChange change = remap_markups(s, page_edit(c.name, c.uids), units);
    EXPECT_EQ(ids_of(change.changed), c.changed);
    ASSERT_EQ(s.store.steps.size(), 1u);
    EXPECT_EQ(s.store.steps[0].moves.size(), c.moves);
    // An edit holding both sides would mean that a moved markup was stored whole; here edits may
    // only stand for markups that were removed.
    for (const MarkupEdit& edit : s.store.steps[0].edits) EXPECT_FALSE(edit.before && edit.after) << edit.id;
    const std::vector<Markup> edited = s.store.markups;
    // Markup n was drawn on the page of uid n.
    for (const Markup& m : s.store.markups) EXPECT_EQ(s.page_uids.at(m.page), m.id) << "markup " << m.id;

    // After deleting the middle page, undo answers {2, 3}: markup 2 returns from its edit and
    // markup 3 moves from index 1 back to 2, merged in id order.
    const MarkupChange undone = travel_markup_history(s, Direction::backwards, units);
    EXPECT_EQ(ids_of(undone.changed), c.undo_changed);
    ASSERT_EQ(s.store.markups.size(), start.size());
    for (std::size_t i = 0; i < start.size(); ++i) EXPECT_TRUE(markup_eq(s.store.markups[i], start[i])) << i;

    const MarkupChange redone = travel_markup_history(s, Direction::forwards, units);
    EXPECT_EQ(ids_of(redone.changed), c.changed);
    ASSERT_EQ(s.store.markups.size(), edited.size());
    for (std::size_t i = 0; i < edited.size(); ++i) EXPECT_TRUE(markup_eq(s.store.markups[i], edited[i])) << i;
  }
}

// Steps hold their page state through pointers, so one step's end and the next step's start can be
// the same object. That sharing is valid only while nothing changes the state in between.
TEST(RemapMarkups, PageEditsInARowKeepTheStateBetweenThemOnce) {
  DocSession s = three_pages();
  remap_markups(s, page_edit("Move pages", {3, 2, 1}), units);
  remap_markups(s, page_edit("Move pages", {2, 3, 1}), units);
  ASSERT_EQ(s.store.steps.size(), 2u);
  // Compares the pointers, not the contents: equal but separate states would fail.
  EXPECT_EQ(s.store.steps[1].frames->first.get(), s.store.steps[0].frames->second.get());

  // A change between two page edits makes the later one keep a state of its
  // own, and undo comes back to it.
  s.store.sheet_scales[0] = Scale{0.2, "1:200"};
  remap_markups(s, page_edit("Move pages", {1, 2, 3}), units);
  ASSERT_EQ(s.store.steps.size(), 3u);
  EXPECT_NE(s.store.steps[2].frames->first.get(), s.store.steps[1].frames->second.get());
  // The order before this edit was {2, 3, 1}, so the scale set at index 0 belongs to uid 2 and
  // must now be found at index 1.
  EXPECT_EQ(s.store.sheet_scales[1]->label, "1:200");

  travel_markup_history(s, Direction::backwards, units);
  EXPECT_EQ(s.page_uids, (std::vector<std::uint32_t>{2, 3, 1}));
  // Had the step reused the older shared state, undo would bring back 1:100 here and lose the
  // change made between the edits.
  EXPECT_EQ(s.store.sheet_scales[0]->label, "1:200");
  travel_markup_history(s, Direction::backwards, units);
  travel_markup_history(s, Direction::backwards, units);
  EXPECT_EQ(s.page_uids, (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(s.store.page_boxes, (std::vector<PageBox>{a4, a1, arch_e}));
  // Two more undos go past the changed scale to the fixture's own state, which the first step has
  // kept.
  EXPECT_EQ(s.store.sheet_scales[1]->label, "1:100");
  EXPECT_EQ(s.store.find(1)->page, 0u);
  EXPECT_EQ(s.store.find(3)->page, 2u);
}

// Deleting a page puts its markups, scale and frame into the stash under the page's uid. Undo
// empties that entry again and redo fills it, so a page's content is either in the store or in the
// stash.
TEST(RemapMarkups, DeletingKeepsMarkupsAsideAndUndoBringsThemBackWithTheirIds) {
  DocSession s = three_pages();
  const std::vector<Markup> all = s.store.markups;
  const MarkupChange change = remap_markups(s, page_edit("Delete page", {1, 3}), units);
  EXPECT_EQ(change.removed, (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(s.store.markups.size(), 2u);
  EXPECT_EQ(s.store.find(3)->page, 1u);
  ASSERT_TRUE(s.store.stash.contains(2));
  EXPECT_EQ(s.store.stash.at(2).markups.size(), 1u);
  EXPECT_EQ(s.store.stash.at(2).scale->label, "1:100");
  // The frame is kept with the markups because their coordinates mean nothing without it if the
  // page returns with another box or rotation.
  EXPECT_EQ(s.store.stash.at(2).frame(), a1);

  const MarkupChange undone = travel_markup_history(s, Direction::backwards, units);
  ASSERT_EQ(s.store.markups.size(), 3u);
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_TRUE(markup_eq(s.store.markups[i], all[i])) << i;
  EXPECT_EQ(s.page_uids, (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_TRUE(s.store.stash.empty());
  EXPECT_EQ(s.store.viewports[1].size(), 1u);
  EXPECT_EQ(undone.changed.size(), 2u);  // page 3's markup moves back, page 2's returns

  travel_markup_history(s, Direction::forwards, units);
  EXPECT_EQ(s.store.markups.size(), 2u);
  EXPECT_TRUE(s.store.stash.contains(2));
}

TEST(RemapMarkups, APageComingBackOutOfTheStashBringsItsMarkups) {
  // The engine's undo of a deletion reinserts the page: as a fresh page edit
  // (not through this store's undo) it must still find what the page carried.
  DocSession s = three_pages();
  remap_markups(s, page_edit("Delete page", {1, 3}), units);
  // The edit names no copies, so uid 2 can get its markup and viewport only from the stash entry
  // that the deletion left.
  const MarkupChange back = remap_markups(s, page_edit("Paste page", {1, 2, 3}), units);
  EXPECT_TRUE(back.created.empty());  // they keep their ids
  ASSERT_TRUE(s.store.find(2));
  EXPECT_EQ(s.store.find(2)->page, 1u);
  EXPECT_EQ(s.store.find(3)->page, 2u);
  EXPECT_EQ(s.store.viewports[1][0].name, "Detail A");
  EXPECT_FALSE(s.store.stash.contains(2));
}

// The copies arrive with id 0 and get the next free ids, while the sources keep theirs. The tie to
// the PDF annotation has to go, or two markups would claim the same object.
TEST(RemapMarkups, DuplicatesGetTheirOwnIdsNumbersAndNames) {
  DocSession s = three_pages();
  auto copies = page_markups_map(s, std::vector<std::uint32_t>{1, 3, 99});
  ASSERT_EQ(copies.size(), 2u);  // uid 99 is no page
  EXPECT_EQ(copies.at(1).markups[0].id, 0u);
  EXPECT_EQ(copies.at(3).frame(), arch_e);

  // Frames are matched to uids by position: uid 4 is second and takes a4, uid 5 is last and takes
  // arch_e.
  PageRemap r = page_edit("Duplicate 2 pages", {1, 4, 2, 3, 5}, {default_page_frame, a4, default_page_frame,
                                                                 default_page_frame, arch_e});
  r.copies = {{4, copies.at(1)}, {5, copies.at(3)}};
  const MarkupChange change = remap_markups(s, r, units);
  EXPECT_EQ(change.created, (std::vector<std::uint32_t>{4, 5}));
  ASSERT_EQ(s.store.markups.size(), 5u);
  const Markup& copy = *s.store.find(4);
  const Markup& source = *s.store.find(1);
  EXPECT_EQ(copy.page, 1u);
  EXPECT_EQ(copy.no, 4u);
  EXPECT_NE(copy.nm, source.nm);
  EXPECT_TRUE(std::regex_match(copy.nm, std::regex(R"(velmo-\d+-\d+)")));
  // The reply's text is kept, but the object numbers of both the markup and its reply are dropped,
  // since they name annotations of the source.
  EXPECT_FALSE(copy.origin);
  EXPECT_FALSE(copy.replies[0].object);
  EXPECT_EQ(copy.replies[0].text, "ok");
  EXPECT_EQ(rect_of(copy).x, 50);
  EXPECT_EQ(source.page, 0u);
  EXPECT_TRUE(source.origin->annotObject);
  EXPECT_EQ(s.store.find(5)->page, 4u);
  EXPECT_EQ(s.store.find(3)->page, 3u);
  EXPECT_EQ(s.store.next_id, 6u);
  EXPECT_TRUE(s.store.incoming.empty());

  // Undo takes the copies away; redo brings the same copies back.
  travel_markup_history(s, Direction::backwards, units);
  EXPECT_EQ(s.store.markups.size(), 3u);
  travel_markup_history(s, Direction::forwards, units);
  EXPECT_EQ(s.store.find(4)->nm, copy.nm);
}

// Uids and ids count separately in the two sessions, so the carried markup 3 must become id 2
// here, the target's next free one, and the target's own markup moves down to index 1.
TEST(RemapMarkups, PastedPagesFromAnotherDrawingArriveOnTheirNewFrame) {
  DocSession from = three_pages();
  DocSession into = new_doc_session("/drawings/other.pdf", std::nullopt, 1);
  into.store.load.kind = LoadState::Kind::ready;
  into.store.page_boxes = {a4};
  into.store.markups = {markup_on(1, 0, GeomRect{{5, 5, 5, 5}})};
  into.store.next_id = 2;
  into.store.next_no = 2;

  auto carried = page_markups_map(from, std::vector<std::uint32_t>{3});
  // The pasted sheet comes in unturned: its markups follow onto the new frame.
  PageBox unturned = arch_e;
  unturned.rotation = 0;
  PageRemap r = page_edit("Paste page", {7, 1}, {unturned, default_page_frame});
  r.copies = {{7, carried.at(3)}};
  // Naming the new page as reframed makes its markups go from the frame they carry, arch_e, to the
  // unturned one given in frames.
  r.reframed = {7};
  const MarkupChange change = remap_markups(into, r, units);
  EXPECT_EQ(change.created, (std::vector<std::uint32_t>{2}));
  const Markup& pasted = *into.store.find(2);
  EXPECT_EQ(pasted.page, 0u);
  const auto& pts = std::get<GeomPoly>(pasted.geom).pts;
  const Point want = reframe_point({200, 30}, arch_e, unturned);
  EXPECT_NEAR(pts[1].x, want.x, 1e-9);
  EXPECT_NEAR(pts[1].y, want.y, 1e-9);
  EXPECT_EQ(into.store.find(1)->page, 1u);
  EXPECT_EQ(from.store.markups.size(), 3u);  // the source drawing keeps its own
}

// A cleanup leaves the pages alone and either removes markups by kind, by id or all of them. Its
// second field asks for the review data to be reset as well.
TEST(RemapMarkups, ClearingMarkupsAndResettingReview) {
  DocSession s = three_pages();
  s.store.markups[1].kind = MarkupKind::other;
  PageRemap others = page_edit("Remove hidden information", {1, 2, 3});
  others.cleanup = MarkupCleanup{MarkupCleanup::RemoveOther{}, true};
  const MarkupChange change = remap_markups(s, others, units);
  EXPECT_EQ(change.removed, (std::vector<std::uint32_t>{2}));
  ASSERT_EQ(s.store.markups.size(), 2u);
  for (const Markup& m : s.store.markups) {
    EXPECT_EQ(m.status, "Open");
    EXPECT_TRUE(m.comment.empty() && m.assignee.empty() && m.replies.empty());
  }
  EXPECT_TRUE(s.store.review_removed);
  travel_markup_history(s, Direction::backwards, units);
  EXPECT_EQ(s.store.markups.size(), 3u);
  EXPECT_EQ(s.store.markups[0].status, "Accepted");
  // The flag belongs to the step like the markups do, so undo must take it back too.
  EXPECT_FALSE(s.store.review_removed);

  DocSession t = three_pages();
  PageRemap all = page_edit("Flatten", {1, 2, 3});
  all.cleanup = MarkupCleanup{MarkupCleanup::RemoveAll{}, false};
  EXPECT_EQ(remap_markups(t, all, units).removed.size(), 3u);
  EXPECT_TRUE(t.store.markups.empty());

  DocSession u = three_pages();
  PageRemap ids = page_edit("Apply redactions", {1, 2, 3});
  ids.cleanup = MarkupCleanup{MarkupCleanup::RemoveIds{{3, 1}}, false};
  // The ids were asked for as 3, 1, yet the answer lists them in store order.
  EXPECT_EQ(remap_markups(u, ids, units).removed, (std::vector<std::uint32_t>{1, 3}));
  EXPECT_EQ(u.store.markups[0].comment, "check");  // no review reset asked
}

// Index 7 has no page among three, so the markup counts as lying on uid 0. No page after the edit
// has that uid, and the markup goes the way of those on a deleted page.
TEST(RemapMarkups, AMarkupOnAPageOutOfRangeIsDropped) {
  DocSession s = three_pages();
  s.store.markups.push_back(markup_on(9, 7, GeomRect{{1, 1, 1, 1}}));
  const MarkupChange change = remap_markups(s, page_edit("Move pages", {2, 1, 3}), units);
  EXPECT_FALSE(s.store.find(9));
  EXPECT_NE(std::ranges::find(change.removed, 9u), change.removed.end());
}

}  // namespace
}  // namespace velmo::markup
