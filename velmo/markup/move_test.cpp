// Moving many markups in one command: each moved markup must come back as
// exactly what moving it alone gives and what drawing it afresh from its
// moved geometry gives, and undo and redo must put back the very records.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "velmo/markup/markup_test_doc.h"
#include "velmo/markup/work_split.h"

namespace velmo::markup {
namespace {

using testing::TestDoc;
using testing::ordered_json;

// One draft of every geometry the page draws, measurements with their
// measures, spread over an A1 sheet. Offsets and sizes with fractions, so
// the shapes' numbers are not all whole.
const std::vector<std::string_view> kDrafts = {
    R"({"kind":"line","page":1,"geom":{"t":"poly","pts":[[100.5,200.25],[900.75,260.5]]},"style":{"head":"openArrow","tail":"closedArrow"}})",
    R"({"kind":"arrow","page":1,"geom":{"t":"poly","pts":[[1500,300],[1320.3,410.7]]}})",
    R"({"kind":"polyline","page":1,"geom":{"t":"poly","pts":[[50,50],[70.1,90.2],[130.3,80.4],[160.5,140.6]]},"style":{"line":"dashed"}})",
    R"({"kind":"polygon","page":1,"geom":{"t":"poly","pts":[[300,300],[420.5,310],[400,420.25]]}})",
    R"({"kind":"rect","page":1,"geom":{"t":"rect","r":[610.4,720.6,180.3,95.7]},"style":{"fill":[255,0,0]}})",
    R"({"kind":"rect","page":1,"geom":{"t":"rect","r":[10,10,40,30]},"style":{"rounded":true}})",
    R"({"kind":"ellipse","page":1,"geom":{"t":"rect","r":[1000.1,1200.2,240.3,120.4]}})",
    R"({"kind":"cloud","page":1,"geom":{"t":"poly","pts":[[1800,1800],[2000.5,1800],[2000.5,1950.25],[1800,1950.25]]}})",
    R"({"kind":"pen","page":1,"geom":{"t":"ink","strokes":[[[5,5],[6.5,7.25],[9,11]],[[20,20],[21.1,23.3]]]}})",
    R"({"kind":"highlight","page":1,"geom":{"t":"quads","rects":[[400,500,120.5,14],[400,516,80.25,14]]}})",
    R"({"kind":"text","page":1,"geom":{"t":"box","r":[700.3,900.6,150,40]},"text":"Check this opening against the door schedule"})",
    R"({"kind":"callout","page":1,"geom":{"t":"box","r":[1200.5,400.5,110,30],"tip":[1100.25,520.75],"knee":[1150,460]},"text":"Fire rating missing"})",
    R"({"kind":"note","page":1,"geom":{"t":"point","p":[1600.4,1500.6]},"comment":"Ask the architect"})",
    R"({"kind":"length","page":1,"geom":{"t":"poly","pts":[[120.2,1400.4],[980.6,1433.8]]}})",
    R"({"kind":"path","page":1,"geom":{"t":"poly","pts":[[200,1000],[260.5,1080.5],[390,1075]]}})",
    R"({"kind":"area","page":1,"geom":{"t":"poly","pts":[[1300,1300],[1490.5,1300],[1490.5,1420.25],[1300,1420.25]]}})",
    R"({"kind":"count","page":1,"geom":{"t":"poly","pts":[[50,2000],[80.5,2010.5],[110,2000]]}})",
    R"({"kind":"angle","page":1,"geom":{"t":"poly","pts":[[600,1800],[700.5,1700.25],[820,1810]]}})",
    R"({"kind":"radius","page":1,"geom":{"t":"poly","pts":[[1000,2000],[1060.5,2040.25]]}})",
};

// Copies of the table, so that the selection runs to a few hundred markups.
constexpr std::size_t kCopies = 12;
const std::size_t kMarkups = kDrafts.size() * kCopies;

std::string_view draft_of(std::size_t i) { return kDrafts[i % kDrafts.size()]; }

std::string ids_where(auto wanted, std::size_t markups = kMarkups) {
  std::string ids;
  for (std::size_t i = 0; i < markups; ++i)
    if (wanted(i)) ids += (ids.empty() ? "" : ",") + std::to_string(i + 1);
  return ids;
}

std::string all_ids(std::size_t markups = kMarkups) {
  return ids_where([](std::size_t) { return true; }, markups);
}

// Page 1 of three becomes an A1 sheet turned a quarter (shown 2384 wide),
// its box off the origin, drawn at 1:50, holding the copies of the table.
void draw_on_turned_a1_sheet(TestDoc& doc, std::size_t markups = kMarkups) {
  doc.session().store.page_boxes[1] = PageBox{18, 36, 18 + 1684, 36 + 2384, 1};
  doc.ok(R"({"kind":"setScale","pages":[1],"scale":{"mmPerPt":17.638888888888889,"label":"1:50"},"rescale":false})");
  std::string drafts;
  for (std::size_t i = 0; i < markups; ++i) drafts += (drafts.empty() ? "" : ",") + std::string(draft_of(i));
  doc.ok(R"({"kind":"add","drafts":[)" + drafts + "]}");
  // A depth makes the areas volumes as well.
  const std::string areas =
      ids_where([](std::size_t i) { return draft_of(i).find(R"("kind":"area")") != std::string_view::npos; }, markups);
  doc.ok(R"({"kind":"update","ids":[)" + areas + R"(],"patch":{"depth":2400}})");
}

std::string move_cmd(std::string_view ids, double dx, double dy) {
  return fmt::format(R"({{"kind":"move","ids":[{}],"dx":{},"dy":{}}})", ids, dx, dy);
}

// The markup as text without the moment of the change, which two moves made
// apart in time may not share.
std::string without_modified(ordered_json m) {
  m.erase("modified");
  return testing::text(m);
}

// Sheet offsets of a drag at several zooms, and a move that goes nowhere.
const std::vector<std::pair<double, double>> kMoves = {{12.5, -7.25}, {0.1, 0.2}, {-333.3333, 1e-3}, {0, 0}};

TEST(MoveMany, EachMarkupComesBackAsMovingItAloneGives) {
  for (auto [dx, dy] : kMoves) {
    TestDoc doc;
    draw_on_turned_a1_sheet(doc);
    const ordered_json together = doc.ok(move_cmd(all_ids(), dx, dy));
    ASSERT_EQ(together["changed"].size(), kMarkups);
    EXPECT_EQ(together["meta"]["undoLabel"], "Move");
    doc.ok(R"({"kind":"undo"})");

    for (std::size_t i = 0; i < kMarkups; ++i) {
      const ordered_json alone = doc.ok(move_cmd(std::to_string(i + 1), dx, dy));
      ASSERT_EQ(alone["changed"].size(), 1u);
      EXPECT_EQ(without_modified(together["changed"][i]), without_modified(alone["changed"][0]))
          << draft_of(i) << " moved by " << dx << ", " << dy;
      doc.ok(R"({"kind":"undo"})");
    }
  }
}

TEST(MoveMany, MovedMarkupsAreWhatTheirMovedGeometryDraws) {
  for (auto [dx, dy] : kMoves) {
    TestDoc doc;
    draw_on_turned_a1_sheet(doc);
    const ordered_json before = doc.state()["markups"];
    ASSERT_EQ(before.size(), kMarkups);
    const ordered_json moved = doc.ok(move_cmd(all_ids(), dx, dy));
    // The markups state draws every stored markup from its record.
    const ordered_json drawn = doc.state()["markups"];
    ASSERT_EQ(drawn.size(), kMarkups);
    for (std::size_t i = 0; i < kMarkups; ++i) {
      EXPECT_EQ(testing::text(moved["changed"][i]), testing::text(drawn[i])) << draft_of(i);
      // Only the geometry, the drawing and the moment changed. Measured
      // again from shifted points, a measure may differ in its last bits,
      // but not as the user reads it.
      ordered_json was = before[i], now = moved["changed"][i];
      if (!was["measure"].is_null())
        for (const char* shown : {"text", "perimeterText", "volumeText"})
          EXPECT_EQ(was["measure"][shown], now["measure"][shown]) << draft_of(i);
      for (const char* derived : {"geom", "shape", "bbox", "measure", "modified"}) {
        was.erase(derived);
        now.erase(derived);
      }
      EXPECT_EQ(testing::text(was), testing::text(now)) << draft_of(i);
    }
  }
}

// Every point of the moved geometry is the old point shifted, except the
// tip of a callout's leader.
TEST(MoveMany, GeometryShiftsByTheOffset) {
  TestDoc doc;
  draw_on_turned_a1_sheet(doc);
  const ordered_json before = doc.state()["markups"];
  const double dx = 12.5, dy = -7.25;
  const ordered_json moved = doc.ok(move_cmd(all_ids(), dx, dy));
  ASSERT_EQ(before.size(), kMarkups);
  ASSERT_EQ(moved["changed"].size(), kMarkups);
  const auto shifted = [&](const ordered_json& p) { return ordered_json::array({p[0].get<double>() + dx, p[1].get<double>() + dy}); };
  const auto shifted_rect = [&](const ordered_json& r) {
    return ordered_json::array({r[0].get<double>() + dx, r[1].get<double>() + dy, r[2], r[3]});
  };
  for (std::size_t i = 0; i < kMarkups; ++i) {
    ordered_json want = before[i]["geom"];
    const std::string t = want["t"];
    if (t == "poly")
      for (auto& p : want["pts"]) p = shifted(p);
    if (t == "ink")
      for (auto& stroke : want["strokes"])
        for (auto& p : stroke) p = shifted(p);
    if (t == "quads")
      for (auto& r : want["rects"]) r = shifted_rect(r);
    if (t == "rect" || t == "box") want["r"] = shifted_rect(want["r"]);
    if (t == "point") want["p"] = shifted(want["p"]);
    if (t == "box" && !want["tip"].is_null() && before[i]["kind"] != "callout") want["tip"] = shifted(want["tip"]);
    if (t == "box" && !want["knee"].is_null()) want["knee"] = shifted(want["knee"]);
    EXPECT_EQ(testing::text(moved["changed"][i]["geom"]), testing::text(want)) << draft_of(i);
  }
}

TEST(MoveMany, UndoAndRedoPutBackTheVeryRecords) {
  TestDoc doc;
  draw_on_turned_a1_sheet(doc);
  const ordered_json before = doc.state()["markups"];
  const ordered_json moved = doc.ok(move_cmd(all_ids(), 40.25, 20.5));
  const ordered_json after = doc.state()["markups"];
  ASSERT_EQ(before.size(), kMarkups);

  const ordered_json undone = doc.ok(R"({"kind":"undo"})");
  EXPECT_EQ(testing::text(undone["changed"]), testing::text(before));
  EXPECT_EQ(testing::text(doc.state()["markups"]), testing::text(before));
  EXPECT_EQ(undone["meta"]["redoLabel"], "Move");

  const ordered_json redone = doc.ok(R"({"kind":"redo"})");
  EXPECT_EQ(testing::text(redone["changed"]), testing::text(moved["changed"]));
  EXPECT_EQ(testing::text(doc.state()["markups"]), testing::text(after));
  EXPECT_EQ(redone["meta"]["undoLabel"], "Move");

  // Twice round the history changes nothing more.
  doc.travel(-1);
  EXPECT_EQ(testing::text(doc.travel(1)[0]["changed"]), testing::text(moved["changed"]));
}

// Ids as the page may send them: repeated, missing and of markups the app
// only shows. Found editable ones move, each time it is named; the rest are
// skipped.
TEST(MoveMany, RepeatedMissingAndShownOnlyIds) {
  TestDoc doc;
  draw_on_turned_a1_sheet(doc);
  doc.session().store.markups[2].editable = false;  // id 3
  const ordered_json before = doc.state()["markups"];
  ASSERT_EQ(before.size(), kMarkups);
  const ordered_json moved = doc.ok(move_cmd("5,3,99999,5,1", 1, 2));
  ASSERT_EQ(moved["changed"].size(), 3u);
  EXPECT_EQ(moved["changed"][0]["id"], 5);
  EXPECT_EQ(moved["changed"][1]["id"], 5);
  EXPECT_EQ(moved["changed"][2]["id"], 1);
  EXPECT_EQ(testing::text(moved["changed"][0]), testing::text(moved["changed"][1]));
  const ordered_json state = doc.state()["markups"];
  EXPECT_EQ(testing::text(state[2]), testing::text(before[2]));
  EXPECT_EQ(testing::text(state[4]), testing::text(moved["changed"][0]));

  // Undo puts back the markup as it was before the command, once per id named.
  const ordered_json undone = doc.ok(R"({"kind":"undo"})");
  EXPECT_EQ(testing::text(doc.state()["markups"]), testing::text(before));
  ASSERT_EQ(undone["changed"].size(), 3u);
  EXPECT_EQ(testing::text(undone["changed"][0]), testing::text(before[4]));
  EXPECT_EQ(testing::text(undone["changed"][2]), testing::text(before[0]));
}

// A select-all of a busy sheet: far more markups than one thread's part.
constexpr std::size_t kBusySheet = 5000;

struct ThreadsCase {
  std::size_t move_threads;     // for the move itself
  std::size_t history_threads;  // for taking it back and doing it again
  Units units;
  double dx, dy;
};

// The reply a move made on many threads is the very text one thread writes,
// and the history, travelled with the other count, answers with that text
// again and puts back exactly the stored markups.
TEST(MoveMany, ThreadedMoveAnswersWhatOneThreadAnswers) {
  const std::vector<ThreadsCase> cases = {
      {8, 1, {}, 12.5, -7.25},
      {1, 3, {LengthUnit::ftIn, AreaUnit::ft2}, -333.3333, 1e-3},
      {5, 1, {LengthUnit::m, AreaUnit::cm2}, 0.1, 0.2},
      {0, 1, {LengthUnit::in, AreaUnit::in2}, 0, 0},  // as many as the machine has
  };
  for (const ThreadsCase& c : cases) {
    SCOPED_TRACE(fmt::format("moved on {} threads by {}, {}; history on {}", c.move_threads, c.dx, c.dy,
                             c.history_threads));
    TestDoc doc;
    doc.prefs.units = c.units;
    draw_on_turned_a1_sheet(doc, kBusySheet);
    // The stored markups as the page reads them, written with the count in
    // force: the state's text from its markups up to its scales.
    const auto state_text = [&] {
      const std::string state = markups_state(doc.sessions, c.units, TestDoc::id).value_or("");
      const std::size_t from = state.find(R"("markups":)"), to = state.find(R"(,"scales":)");
      return from < to && to != std::string::npos ? state.substr(from, to - from) : std::string();
    };
    const std::string before = state_text();
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(doc.state(c.units)["markups"].size(), kBusySheet);
    // One side is one thread; the other is split (unless it is left to a one-core machine).
    ASSERT_EQ(std::min(part_count(kBusySheet, c.move_threads), part_count(kBusySheet, c.history_threads)), 1u);
    if (c.move_threads + c.history_threads > 1)
      ASSERT_GT(std::max(part_count(kBusySheet, c.move_threads), part_count(kBusySheet, c.history_threads)), 1u);

    doc.session().work_threads = c.move_threads;
    const auto moved = doc.run(move_cmd(all_ids(kBusySheet), c.dx, c.dy));
    ASSERT_TRUE(moved.has_value());
    const ordered_json moved_json = testing::read_reply(*moved);
    ASSERT_EQ(moved_json["changed"].size(), kBusySheet);
    const std::string after = state_text();
    const auto undone_first = doc.run(R"({"kind":"undo"})");
    ASSERT_TRUE(undone_first.has_value());
    EXPECT_TRUE(state_text() == before);

    doc.session().work_threads = c.history_threads;
    const auto redone = doc.run(R"({"kind":"redo"})");
    ASSERT_TRUE(redone.has_value());
    // Same history position, same records: byte for byte the move's reply.
    EXPECT_TRUE(*redone == *moved) << "the replies differ first at byte "
                                   << std::mismatch(redone->begin(), redone->end(), moved->begin(), moved->end()).first -
                                          redone->begin();
    EXPECT_TRUE(state_text() == after);
    const auto undone_again = doc.run(R"({"kind":"undo"})");
    ASSERT_TRUE(undone_again.has_value());
    EXPECT_TRUE(*undone_again == *undone_first);
    EXPECT_TRUE(state_text() == before);
  }
}

}  // namespace
}  // namespace velmo::markup
