// The redaction marks listed in turns of a few pages on the background lane:
// the same list as in one go, a render sent while the listing runs answered
// before it ends, and a list of one version of the document when an edit
// comes between two turns.
#include <gtest/gtest.h>

#include "ostrane/doc/redact/redaction_marks.h"
#include "ostrane/edit/edit_model_test_support.h"

namespace ostrane::pdf {
namespace {

using namespace ostrane::edit::testing;

// Every page but each third carries one Redact annotation named m<page>;
// each fifth also carries a hidden one, which is no mark.
std::string marked_pdf(int pages) {
  std::vector<PageSpec> specs;
  std::vector<std::string> annots;
  const int first_annot = 4 + 2 * pages;
  for (int i = 0; i < pages; ++i) {
    std::string refs;
    if (i % 3 != 2) {
      refs += fmt::format("{} 0 R ", first_annot + static_cast<int>(annots.size()));
      annots.push_back(fmt::format("<< /Type /Annot /Subtype /Redact /Rect [72 {} 200 {}] /NM (m{}) >>", 600 - i, 620 - i, i));
    }
    if (i % 5 == 0) {
      refs += fmt::format("{} 0 R ", first_annot + static_cast<int>(annots.size()));
      annots.push_back("<< /Type /Annot /Subtype /Redact /Rect [10 10 20 20] /F 2 /NM (hidden) >>");
    }
    specs.push_back({"BT /F1 12 Tf 72 700 Td (words) Tj ET", fmt::format("/MediaBox [0 0 612 792] /Annots [{}]", refs)});
  }
  return pdf_with_pages(specs, annots);
}

std::size_t turns_for(std::size_t pages) {
  return (pages + kRedactionMarksPagesPerTurn - 1) / kRedactionMarksPagesPerTurn;
}

std::string one_go_marks(LocalEngine& e, DocId doc) {
  auto marks = doc::redact::read_redaction_marks(e.session(doc));
  EXPECT_TRUE(marks) << marks.error();
  return marks ? doc::redact::redaction_marks_json(*marks).dump() : "";
}

Answer<Json> begin_listing(LocalEngine& e, DocId doc) {
  return serve_alone<Json>(e, [&](Reply<Json> r) { return request::RedactionMarks{doc, std::move(r)}; });
}

std::size_t finish_listing(LocalEngine& e, Answer<Json>& marks) {
  std::size_t turns = 0;
  while (!marks.ready() && e.serve_next_turn()) ++turns;
  return turns;
}

TEST(RedactionMarksTurns, TheListInTurnsIsTheOneGoList) {
  LocalEngine e;
  const DocId doc = e.open_ok(write_file("marks-turns.pdf", marked_pdf(21))).id;
  const std::string expected = one_go_marks(e, doc);
  ASSERT_NE(expected, "[]");
  Answer<Json> marks = begin_listing(e, doc);
  EXPECT_FALSE(marks.ready()) << "21 pages are read in more than one turn";
  EXPECT_EQ(1 + finish_listing(e, marks), turns_for(21));
  ASSERT_TRUE(marks.ready());
  ASSERT_TRUE(*marks.got) << marks.got->error();
  EXPECT_EQ(marks.got->value().dump(), expected);
  EXPECT_EQ(marks.got->value().size(), 14u);
}

// Served through the engine's lanes one request at a time, as its thread
// does, each request on the lane the command side sends it on.
TEST(RedactionMarksTurns, ARenderSentWhileTheMarksAreReadIsAnsweredFirst) {
  LocalEngine e;
  const DocId doc = e.open_ok(write_file("marks-300.pdf", marked_pdf(300))).id;
  auto lanes = velmo::pdf::make_lanes<EngineRequest>();
  auto send = [&](EngineRequest request) {
    auto& lane = lane_of(request) == 1 ? lanes.lane1 : lanes.lane0;
    return !lane.send(std::move(request)).has_value();
  };
  // As the page does when the file is open: the marks, then the first render.
  auto [marks_sender, marks] = answer_slot<Json>();
  ASSERT_TRUE(send(request::RedactionMarks{doc, std::move(marks_sender)}));
  ASSERT_TRUE(serve_next_request(e.engine, lanes.receiver));
  EXPECT_FALSE(marks.ready()) << "the engine read every page's marks before taking the next request";
  auto [render_sender, render] = answer_slot<Bytes>();
  ASSERT_TRUE(send(request::Render{doc, 1, 200, false, std::chrono::steady_clock::now(), std::move(render_sender)}));
  ASSERT_TRUE(serve_next_request(e.engine, lanes.receiver));
  ASSERT_TRUE(render.ready()) << "the render comes next, ahead of the marks' next turn";
  EXPECT_TRUE(*render.got) << render.got->error();
  EXPECT_FALSE(marks.ready());

  std::size_t turns = 1;
  while (!marks.ready() && turns < 2 * turns_for(300)) {
    ASSERT_TRUE(serve_next_request(e.engine, lanes.receiver));
    ++turns;
  }
  ASSERT_TRUE(marks.ready());
  EXPECT_EQ(turns, turns_for(300));
  ASSERT_TRUE(*marks.got) << marks.got->error();
  EXPECT_EQ(marks.got->value().dump(), one_go_marks(e, doc));
}

TEST(RedactionMarksTurns, AnEditBetweenTurnsStartsTheListOverOnTheEditedDocument) {
  LocalEngine e;
  const DocId doc = e.open_ok(write_file("marks-edit.pdf", marked_pdf(12))).id;
  Answer<Json> marks = begin_listing(e, doc);
  ASSERT_FALSE(marks.ready());
  ASSERT_TRUE(e.serve_next_turn());
  // The first page goes after the first turns listed its mark: a listing that
  // went on would keep that mark and give every later page the old number.
  auto deletion = edit::read_edit(*velmo::json::parse_strict(R"({"kind":"delete","uids":[1]})"));
  ASSERT_TRUE(deletion);
  auto edited = serve_alone<DocState>(e, [&](Reply<DocState> r) { return request::Edit{doc, std::move(*deletion), std::move(r)}; });
  ASSERT_TRUE(edited.ready() && *edited.got);
  const std::size_t turns = finish_listing(e, marks);
  ASSERT_TRUE(marks.ready());
  ASSERT_TRUE(*marks.got) << marks.got->error();
  EXPECT_EQ(marks.got->value().dump(), one_go_marks(e, doc));
  EXPECT_EQ(marks.got->value().front().value("id", ""), "m1");
  EXPECT_EQ(marks.got->value().front().value("page", 99), 0);
  EXPECT_EQ(turns, turns_for(11)) << "the listing started over after the edit";
}

TEST(RedactionMarksTurns, ACloseBetweenTurnsAnswersDocumentIsClosed) {
  LocalEngine e;
  const DocId doc = e.open_ok(write_file("marks-close.pdf", marked_pdf(12))).id;
  Answer<Json> marks = begin_listing(e, doc);
  ASSERT_FALSE(marks.ready());
  e.close(doc);
  EXPECT_EQ(finish_listing(e, marks), 1u);
  ASSERT_TRUE(marks.ready());
  ASSERT_FALSE(*marks.got);
  EXPECT_EQ(marks.got->error(), "document is closed");
  EXPECT_TRUE(e.engine.next_turns.empty());
}

}  // namespace
}  // namespace ostrane::pdf
