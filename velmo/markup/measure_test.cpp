/*
 * Exercises measurement from the outside: drafts go into a test document as JSON commands, and the
 * measure is read back from the document's state in units chosen per call. Each test that uses a
 * document makes its own, and those that need round numbers first set the sheet to 10 mm per
 * point. Number formatting is also called directly, for rounding cases that are awkward to reach
 * through geometry.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "velmo/markup/markup_test_doc.h"
#include "velmo/markup/measure.h"

namespace velmo::markup {
namespace {

using testing::TestDoc;
using testing::ordered_json;

// The points are pasted in as raw JSON, so they must already be a valid array. Doubled braces are
// fmt's escape for single ones.
std::string poly_draft(std::string_view kind, std::string_view pts) {
  return fmt::format(R"({{"kind":"{}","page":0,"geom":{{"t":"poly","pts":{}}}}})", kind, pts);
}

// A sheet at 10 mm per point, so 100 points are a metre.
void scale_sheet(TestDoc& doc) {
  doc.ok(R"({"kind":"setScale","pages":[0],"scale":{"mmPerPt":10,"label":"1:10"},"rescale":false})");
}

// Reads the state afresh, so one stored markup can be measured in several units without changing
// it. An id that is not found gives null, just like a markup without a measure.
ordered_json measure_in(TestDoc& doc, std::uint32_t id, Units units) {
  const ordered_json state = doc.state(units);
  for (const auto& m : state["markups"])
    if (m["id"] == id) return m["measure"];
  return nullptr;
}

TEST(Measure, LengthsReadInEveryUnit) {
  struct Case {
    std::string_view pts;
    LengthUnit unit;
    std::string_view text;
  };
  // At this scale 100 points are 1000 mm, or 39.37 inches. 30.48 points are exactly one foot and
  // 1.27 points half an inch, which shows the fraction reduced from 4/8. The bent path has legs of
  // 50 and 40 points, hence 900 mm.
  const Case cases[] = {
      {"[[0,0],[100,0]]", LengthUnit::mm, "1,000 mm"},
      {"[[0,0],[100,0]]", LengthUnit::cm, "100.0 cm"},
      {"[[0,0],[100,0]]", LengthUnit::m, "1.00 m"},
      {"[[0,0],[100,0]]", LengthUnit::in, "39.37\""},
      {"[[0,0],[100,0]]", LengthUnit::ft, "3.28'"},
      {"[[0,0],[100,0]]", LengthUnit::ftIn, "3'-3 3/8\""},
      {"[[0,0],[30.48,0]]", LengthUnit::ftIn, "1'-0\""},
      {"[[0,0],[1.27,0]]", LengthUnit::ftIn, "0'-0 1/2\""},
      {"[[0,0],[30.4546,0]]", LengthUnit::ftIn, "1'-0\""},  // 11.99 inches: never 8/8
      {"[[0,0],[30,40],[30,0]]", LengthUnit::m, "0.90 m"},  // a polylength adds its legs
      {"[[5,5]]", LengthUnit::mm, "0 mm"},
  };
  TestDoc doc;
  scale_sheet(doc);
  for (const Case& c : cases) {
    const ordered_json added = doc.add(poly_draft("path", c.pts));
    const ordered_json m = measure_in(doc, added["id"], {c.unit, AreaUnit::m2});
    EXPECT_EQ(m["text"], c.text) << c.pts;
    EXPECT_EQ(m["quantity"], "length");
  }
}

// No scale is set here, so 72 points must come out as 25.4 mm, one inch. Comparing the whole text
// also pins the field order and the nulls a length carries for perimeter and volume.
TEST(Measure, AnUnscaledSheetMeasuresItsPrintedSize) {
  TestDoc doc;
  const ordered_json added = doc.add(poly_draft("length", "[[0,0],[72,0]]"));
  EXPECT_EQ(testing::text(measure_in(doc, added["id"], {LengthUnit::in, AreaUnit::m2})),
            R"({"value":25.4,"quantity":"length","shown":1,"unit":"in","text":"1.00\"",)"
            R"("perimeter":null,"perimeterText":null,"volume":null,"volumeText":null})");
}

TEST(Measure, AreasPerimetersAndVolumes) {
  TestDoc doc;
  scale_sheet(doc);
  const ordered_json square = doc.add(poly_draft("area", "[[0,0],[100,0],[100,100],[0,100]]"));
  const std::uint32_t id = square["id"];
  struct Case {
    AreaUnit unit;
    std::string_view text;
  };
  // The square's sides are 1000 mm, so every row is 1,000,000 mm² over the unit's divisor: 645.16
  // gives 1,550.0 in² and 92903.04 gives 10.76 ft².
  for (const Case& c : {Case{AreaUnit::mm2, "1,000,000 mm²"}, Case{AreaUnit::cm2, "10,000.0 cm²"},
                        Case{AreaUnit::m2, "1.00 m²"}, Case{AreaUnit::in2, "1,550.0 in²"},
                        Case{AreaUnit::ft2, "10.76 ft²"}}) {
    EXPECT_EQ(measure_in(doc, id, {LengthUnit::mm, c.unit})["text"], c.text);
  }
  for (std::string_view no_volume : {"0", "-5"}) {
    doc.ok(fmt::format(R"({{"kind":"update","ids":[{}],"patch":{{"depth":{}}}}})", id, no_volume));
    EXPECT_EQ(measure_in(doc, id, {})["volume"], nullptr);
  }
  // 100 mm deep makes 100,000,000 mm³, which is 0.10 m³ or 3.53 ft³.
  doc.ok(fmt::format(R"({{"kind":"update","ids":[{}],"patch":{{"depth":100}}}})", id));
  EXPECT_EQ(testing::text(measure_in(doc, id, {LengthUnit::mm, AreaUnit::m2})),
            R"({"value":1e+06,"quantity":"area","shown":1,"unit":"m²","text":"1.00 m²",)"
            R"("perimeter":4000,"perimeterText":"4,000 mm","volume":1e+08,)"
            R"("volumeText":"0.10 m³"})");
  // The area unit alone picks cubic feet or cubic metres; the length unit has no say.
  EXPECT_EQ(measure_in(doc, id, {LengthUnit::ft, AreaUnit::in2})["volumeText"], "3.53 ft³");

  const ordered_json two = doc.add(poly_draft("area", "[[0,0],[30,40]]"));
  const ordered_json m = measure_in(doc, two["id"], {});
  EXPECT_EQ(m["value"], 0.0);
  EXPECT_EQ(m["perimeter"], 1000.0);  // there and back
}

TEST(Measure, CountsAnglesAndRadii) {
  struct Case {
    std::string_view kind, pts, text, unit;
  };
  // Straight arms reach the full 180 degrees. An arm of no length and a missing third point both
  // read as 0. The radius spans 30 by 40 points, so 50 points, or 500 mm.
  const Case cases[] = {
      {"count", "[[1,1],[2,2],[3,3]]", "3", "ea"},
      {"angle", "[[10,0],[0,0],[0,10]]", "90.0°", "°"},
      {"angle", "[[10,0],[0,0],[-10,0]]", "180.0°", "°"},
      {"angle", "[[0,0],[0,0],[0,10]]", "0.0°", "°"},
      {"angle", "[[10,0],[0,0]]", "0.0°", "°"},
      {"radius", "[[0,0],[30,40]]", "R 500 mm", "mm"},
  };
  TestDoc doc;
  scale_sheet(doc);
  for (const Case& c : cases) {
    const ordered_json added = doc.add(poly_draft(c.kind, c.pts));
    const ordered_json m = measure_in(doc, added["id"], {});
    EXPECT_EQ(m["text"], c.text) << c.kind << " " << c.pts;
    EXPECT_EQ(m["unit"], c.unit) << c.kind;
  }
  // Long enough that a thousands comma would show if counts were grouped.
  std::string thousand = "[";
  for (int i = 0; i < 1000; ++i) thousand += (i ? "," : "") + fmt::format("[{},0]", i);
  const ordered_json many = doc.add(poly_draft("count", thousand + "]"));
  EXPECT_EQ(measure_in(doc, many["id"], {})["text"], "1000");

  // Kinds that are not measured, and measurement kinds off a polyline, have none.
  EXPECT_EQ(doc.add(poly_draft("polyline", "[[0,0],[1,1]]"))["measure"], nullptr);
  // The store refuses such a length; its preview still shows it unmeasured.
  const ordered_json off_polyline = doc.preview(R"({"kind":"length","page":0,"geom":{"t":"rect","r":[0,0,1,1]}})");
  EXPECT_EQ(off_polyline["kind"], "length");
  EXPECT_EQ(off_polyline["measure"], nullptr);
}

TEST(Measure, NumbersRoundAndGroupThousands) {
  struct Case {
    double value;
    int decimals;
    std::string_view text;
  };
  // 1234.5 and 0.125 are exact in binary, so they are true ties and go to the even digit. 999.996
  // rounds up to a fourth whole digit, so grouping has to work on the rounded text.
  for (const Case& c : {Case{1234.5, 0, "1,234"}, Case{1234567.891, 0, "1,234,568"},
                        Case{-0.004, 2, "0.00"}, Case{-1234.5, 1, "-1,234.5"},
                        Case{0.125, 2, "0.12"}, Case{999.996, 2, "1,000.00"}, Case{12, 0, "12"},
                        Case{123456, 1, "123,456.0"}}) {
    EXPECT_EQ(format_number(c.value, c.decimals), c.text) << c.value;
  }
}

}  // namespace
}  // namespace velmo::markup
