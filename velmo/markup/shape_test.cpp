#include <gtest/gtest.h>

#include <fmt/format.h>

#include "velmo/markup/markup_test_doc.h"

namespace velmo::markup {
namespace {

using testing::TestDoc;
using testing::ordered_json;

std::vector<std::string> path_data_of(const ordered_json& view) {
  std::vector<std::string> out;
  for (const auto& p : view["shape"]["paths"]) out.push_back(p["d"]);
  return out;
}

TEST(Shape, RectanglesAndPathData) {
  TestDoc doc;
  const ordered_json rect = doc.preview(R"({"kind":"rect","page":0,"geom":{"t":"rect","r":[5,5,10,20]}})");
  EXPECT_EQ(path_data_of(rect), std::vector<std::string>{"M5 5L15 5L15 25L5 25Z"});
  EXPECT_EQ(rect["shape"]["paths"][0]["round"], false);

  // Coordinates to two decimals, whole ones bare, never "-0".
  const ordered_json line =
      doc.preview(R"({"kind":"polyline","page":0,"geom":{"t":"poly","pts":[[3.14159,7.999],[2.5,-0.001]]}})");
  EXPECT_EQ(path_data_of(line), std::vector<std::string>{"M3.14 8L2.5 0"});

  // A side of 4 points allows a corner radius of 2, not the least radius 3.
  const ordered_json rounded = doc.preview(
      R"({"kind":"rect","page":0,"geom":{"t":"rect","r":[0,0,4,10]},"style":{"rounded":true}})");
  EXPECT_EQ(path_data_of(rounded)[0].substr(0, 14), "M2 0L2 0C3.1 0");

  // Without stroke or fill the rectangle itself still bounds the markup.
  const ordered_json bare = doc.preview(
      R"({"kind":"rect","page":0,"geom":{"t":"rect","r":[5,5,10,20]},"style":{"width":0}})");
  EXPECT_EQ(testing::text(bare["bbox"]), "[5,5,10,20]");
  // A stroke of 0.8 widens the bounds by half its width and 0.5 on every side.
  const double grown[] = {4.1, 4.1, 11.8, 21.8};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(rect["bbox"][i].get<double>(), grown[i], 1e-9);
}

TEST(Shape, CloudsBulgeOutwardWhicheverWayThePointsWind) {
  TestDoc doc;
  const auto cloud = [&](std::string_view geom) {
    return doc.preview(fmt::format(R"({{"kind":"cloud","page":0,"geom":{}}})", geom));
  };
  const ordered_json clockwise = cloud(R"({"t":"poly","pts":[[0,0],[100,0],[100,100],[0,100]]})");
  const ordered_json counter = cloud(R"({"t":"poly","pts":[[0,0],[0,100],[100,100],[100,0]]})");
  const ordered_json boxed = cloud(R"({"t":"rect","r":[0,0,100,100]})");
  EXPECT_EQ(path_data_of(boxed), path_data_of(clockwise));
  // Bumps of radius 6.25 stand out on every side; inward ones would leave the
  // outline within the stroke's margin of the square.
  for (const ordered_json* c : {&clockwise, &counter}) {
    const auto& b = (*c)["bbox"];
    EXPECT_LT(b[0].get<double>(), -6.0);
    EXPECT_LT(b[1].get<double>(), -6.0);
    EXPECT_GT(b[0].get<double>() + b[2].get<double>(), 106.0);
    EXPECT_GT(b[1].get<double>() + b[3].get<double>(), 106.0);
  }
  EXPECT_EQ(clockwise["bbox"], counter["bbox"]);
  // The first bump of the top edge peaks above it (y down).
  const std::string first_bump = "M0 0C0 -3.45 2.8 -6.25 6.25 -6.25C9.7 -6.25";
  EXPECT_EQ(path_data_of(clockwise)[0].substr(0, first_bump.size()), first_bump);

  // Two points make a plain segment; a zero-length edge leaves no gap.
  EXPECT_EQ(path_data_of(cloud(R"({"t":"poly","pts":[[0,0],[10,0]]})")),
            std::vector<std::string>{"M0 0L10 0"});
  const std::string repeated = path_data_of(cloud(R"({"t":"poly","pts":[[0,0],[100,0],[100,0],[100,100],[0,100]]})"))[0];
  EXPECT_EQ(repeated, path_data_of(clockwise)[0]);
}

TEST(Shape, ArrowHeadsAndTheirInsets) {
  TestDoc doc;
  const auto arrow = [&](std::string_view style) {
    return doc.preview(fmt::format(
        R"({{"kind":"arrow","page":0,"geom":{{"t":"poly","pts":[[0,0],[100,0]]}},"style":{}}})", style));
  };
  // End size L = 4 × 0.8 + 6 = 9.2, half width 0.42 L.
  EXPECT_EQ(path_data_of(arrow("{}")), (std::vector<std::string>{"M0 0L100 0", "M90.8 3.86L100 0L90.8 -3.86"}));

  // A closed arrow is drawn on a line of width 0, filled in the colour; the
  // line stops 0.85 L short of the tip.
  const ordered_json closed = arrow(R"({"width":0,"tail":"closedArrow"})");
  EXPECT_EQ(path_data_of(closed), (std::vector<std::string>{"M0 0L93.2 0", "M92 3.36L100 0L92 -3.36Z"}));
  EXPECT_EQ(testing::text(closed["shape"]["paths"][1]["fill"]), "[229,50,45]");
  EXPECT_EQ(closed["shape"]["paths"][1]["stroke"], nullptr);
  EXPECT_EQ(path_data_of(arrow(R"({"width":0})")), std::vector<std::string>{"M0 0L100 0"});

  // A first segment no longer than 1.5 insets keeps its end at the tip.
  const ordered_json short_line = doc.preview(
      R"({"kind":"line","page":0,"geom":{"t":"poly","pts":[[0,0],[10,0]]},"style":{"head":"closedArrow"}})");
  EXPECT_EQ(path_data_of(short_line)[0], "M0 0L10 0");
}

TEST(Shape, CalloutLeadersMeetTheFacingEdge) {
  TestDoc doc;
  const auto callout = [&](std::string_view box) {
    return path_data_of(doc.preview(fmt::format(R"({{"kind":"callout","page":0,"geom":{}}})", box)));
  };
  // The head sits at the tip; then the box frame.
  EXPECT_EQ(callout(R"({"t":"box","r":[100,100,50,20],"tip":[50,110]})"),
            (std::vector<std::string>{"M50 110L100 110", "M59.2 106.14L50 110L59.2 113.86",
                                      "M100 100L150 100L150 120L100 120Z"}));
  // A knee exactly on the box's diagonal direction attaches top or bottom.
  EXPECT_EQ(callout(R"({"t":"box","r":[100,100,50,20],"tip":[200,140],"knee":[175,130]})")[0],
            "M200 140L175 130L125 120");
}

TEST(Shape, NoteNumbersAndCountLabels) {
  TestDoc doc;
  for (int i = 0; i < 6; ++i) doc.add(R"({"kind":"note","page":0,"geom":{"t":"point","p":[1,1]}})");
  const ordered_json note = doc.preview(R"({"kind":"note","page":0,"geom":{"t":"point","p":[50,50]}})");
  EXPECT_EQ(note["id"], 0);
  EXPECT_EQ(note["no"], 7);
  ASSERT_EQ(note["shape"]["texts"].size(), 1u);
  const ordered_json& label = note["shape"]["texts"][0];
  EXPECT_EQ(label["text"], "07");
  EXPECT_DOUBLE_EQ(label["size"].get<double>(), 0.72 * 7);
  EXPECT_EQ(testing::text(label["color"]), "[24,29,40]");  // dark ink on the light orange pin
  // A white ring of max(width, 1) + 0.75 size, then the coloured disc.
  EXPECT_EQ(path_data_of(note)[0].substr(0, 9), "M56.25 50");
  EXPECT_EQ(path_data_of(note)[1].substr(0, 9), "M55.25 50");
  // Previewing used up no number.
  EXPECT_EQ(doc.add(R"({"kind":"note","page":0,"geom":{"t":"point","p":[1,1]}})")["no"], 7);

  std::string pts = "[";
  for (int i = 0; i < 100; ++i) pts += (i ? "," : "") + fmt::format("[{},5]", i * 10);
  const ordered_json count =
      doc.preview(fmt::format(R"({{"kind":"count","page":0,"geom":{{"t":"poly","pts":{}]}}}})", pts));
  const auto& texts = count["shape"]["texts"];
  ASSERT_EQ(texts.size(), 100u);
  EXPECT_EQ(texts[98]["text"], "99");
  EXPECT_DOUBLE_EQ(texts[98]["size"].get<double>(), 0.55 * 7);
  EXPECT_EQ(texts[99]["text"], "100");
  EXPECT_DOUBLE_EQ(texts[99]["size"].get<double>(), 0.42 * 7);
  EXPECT_EQ(testing::text(texts[0]["color"]), "[255,255,255]");
}

TEST(Shape, LengthLabelsReadLeftToRightAboveTheLine) {
  TestDoc doc;
  for (std::string_view pts : {"[[10,100],[110,100]]", "[[110,100],[10,100]]"}) {
    const ordered_json m = doc.preview(
        fmt::format(R"({{"kind":"length","page":0,"geom":{{"t":"poly","pts":{}}}}})", pts));
    const ordered_json& text = m["shape"]["texts"][0];
    EXPECT_EQ(text["angle"], 0.0) << pts;
    EXPECT_LT(text["y"].get<double>(), 100.0) << pts;
    EXPECT_EQ(text["text"], "35 mm");
  }
  // An area of two points has its outline but no label.
  const ordered_json area =
      doc.preview(R"({"kind":"area","page":0,"geom":{"t":"poly","pts":[[0,0],[10,10]]}})");
  EXPECT_EQ(path_data_of(area), std::vector<std::string>{"M0 0L10 10"});
  EXPECT_EQ(testing::text(area["shape"]["texts"]), "[]");
}

TEST(MarkupPreview, ReshapesAStoredMarkupAndStoresNothing) {
  TestDoc doc;
  doc.add(R"({"kind":"rect","page":0,"geom":{"t":"rect","r":[0,0,10,10]},"style":{"width":3},"comment":"gap"})");
  const std::string before = testing::text(doc.state());
  const ordered_json reshaped =
      doc.preview(R"({"kind":"ellipse","page":0,"geom":{"t":"rect","r":[1,1,20,20]}})", 1);
  EXPECT_EQ(reshaped["id"], 1);
  EXPECT_EQ(reshaped["kind"], "rect");
  EXPECT_EQ(reshaped["comment"], "gap");
  EXPECT_EQ(reshaped["style"]["width"], 3.0);
  EXPECT_EQ(testing::text(reshaped["geom"]), R"({"t":"rect","r":[1,1,20,20]})");
  EXPECT_EQ(testing::text(doc.state()), before);

  EXPECT_EQ(doc.preview(R"({"kind":"rect","page":0,"geom":{"t":"rect","r":[0,0,1,1]}})", 99), nullptr);
  auto draft = deserialize_draft(testing::parse(R"({"kind":"rect","page":0,"geom":{"t":"rect","r":[0,0,1,1]}})"));
  EXPECT_EQ(markup_preview(doc.sessions, doc.prefs, 7, *draft, std::nullopt), "null");

  // A text box grows to the height its text needs at its width.
  const ordered_json box = doc.preview(
      R"({"kind":"text","page":0,"geom":{"t":"box","r":[0,0,100,10]},"text":"one\ntwo\nthree",)"
      R"("style":{"width":1,"fontSize":10}})");
  EXPECT_DOUBLE_EQ(box["geom"]["r"][3].get<double>(), 2 * 4.5 + 36);
}

}  // namespace
}  // namespace velmo::markup
