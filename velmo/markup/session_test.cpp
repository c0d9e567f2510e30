/*
 * Checks what a new session starts with, how copied pages bring their markups into another
 * session, and which differences markup_eq counts. The helper below fills in object ids for the
 * annotation, popup and reply, so the tests can tell whether such a link was cut or ignored.
 */
#include "velmo/markup/session.h"

#include <gtest/gtest.h>

#include <cmath>

#include "velmo/markup/markup_eq.h"

namespace velmo::markup {
namespace {

Markup note(std::uint32_t id, std::uint32_t no, std::uint64_t page, MarkupKind kind = MarkupKind::note) {
  Markup m;
  m.id = id;
  m.no = no;
  m.page = page;
  m.kind = kind;
  m.geom = GeomPoint{{1, 1}};
  m.origin = AnnotOrigin{};
  // Object numbers follow the id: id 2 gives annotation 12 and popup 42, while the reply has
  // object 90 in each markup.
  m.origin->annotObject = ObjectId{10 + id, 0};
  m.origin->popupObject = ObjectId{40 + id, 0};
  m.replies.push_back({"velmo-1-1", "Ann", "2024-03-05T14:07:09+01:00", "ok", ObjectId{90, 0}});
  return m;
}

TEST(DocSession, StartsLoadingWithOneEntryPerPage) {
  const DocSession s = new_doc_session("/a.pdf", std::nullopt, 3);
  EXPECT_EQ(s.page_uids, (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(s.file_page_uids, s.page_uids);
  EXPECT_EQ(s.store.sheet_scales.size(), 3u);
  EXPECT_EQ(s.store.viewports.size(), 3u);
  EXPECT_EQ(s.store.load.kind, LoadState::Kind::loading);
  EXPECT_EQ(s.store.saved, std::optional<std::size_t>(0));
  EXPECT_EQ(s.store.next_id, 1u);
}

TEST(DocSession, CopiedPagesCarryTheirMarkupsAsNew) {
  DocSession source = new_doc_session("/a.pdf", std::nullopt, 3);
  // These uids differ from the positions, so mixing up the two would make the test fail.
  source.page_uids = {7, 8, 9};
  source.store.sheet_scales[2] = Scale{10, "1:10"};
  // Position 2 holds ids 2, 3 and 4, but id 3 is of kind other, which leaves two markups for its
  // bundle.
  source.store.markups = {note(1, 5, 0), note(2, 6, 2), note(3, 7, 2, MarkupKind::other), note(4, 8, 2)};
  EXPECT_FALSE(markups_for_pages(source, 4));

  // Pages 3 and 1, in that order.
  auto third = markups_for_pages(source, 9);
  auto first = markups_for_pages(source, 7);
  ASSERT_TRUE(third && first);
  EXPECT_EQ(third->markups.size(), 2u);  // not the one the app only shows
  const DocSession made = new_pages_session({*third, *first});
  EXPECT_EQ(made.path, "<new pages>");
  EXPECT_EQ(made.store.load.kind, LoadState::Kind::ready);
  ASSERT_EQ(made.store.markups.size(), 3u);
  const Markup& m = made.store.markups[0];
  EXPECT_EQ(m.id, 1u);
  // The source's third page comes first here, so its display number 6 leads although the id
  // restarts at 1.
  EXPECT_EQ(m.no, 6u);
  EXPECT_EQ(m.page, 0u);
  EXPECT_TRUE(m.origin->detached);
  EXPECT_FALSE(m.origin->annotObject);
  EXPECT_FALSE(m.replies[0].object);
  EXPECT_EQ(made.store.markups[2].page, 1u);
  EXPECT_TRUE(scale_eq(made.store.sheet_scales[0], Scale{10, "1:10"}));
}

TEST(MarkupEq, ComparesWhatTheWriterWrites) {
  const Markup a = note(1, 1, 0);
  Markup b = a;
  // Popup and other object ids may differ between equal markups.
  b.origin->popupObject = ObjectId{99, 0};
  b.origin->otherObjects.push_back({5, 0});
  EXPECT_TRUE(markup_eq(a, b));
  // The plus sign turns each lambda into a plain function pointer, giving the list a single
  // element type.
  for (auto change : {+[](Markup& m) { m.modified = "later"; }, +[](Markup& m) { m.replies[0].date = "x"; },
                      +[](Markup& m) { m.no = 2; }, +[](Markup& m) { m.origin->detached = true; },
                      +[](Markup& m) { m.origin.reset(); }, +[](Markup& m) { m.depth = 1; }}) {
    Markup c = a;
    change(c);
    EXPECT_FALSE(markup_eq(a, c));
  }
  Markup zero = a, negative_zero = a;
  zero.geom = GeomPoint{{0, 1}};
  negative_zero.geom = GeomPoint{{-0.0, 1}};
  EXPECT_TRUE(markup_eq(zero, negative_zero));
  Markup nan = a;
  nan.geom = GeomPoint{{std::nan(""), 1}};
  // NaN compares unequal to itself, so such a markup differs even from itself.
  EXPECT_FALSE(markup_eq(nan, nan));
}

}  // namespace
}  // namespace velmo::markup
