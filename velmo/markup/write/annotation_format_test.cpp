/*
 * Builds annotation dictionaries from sample markups and compares single entries with the exact
 * PDF syntax they serialise to. Tests of markup annotations go through build, which calls
 * markup_annotation with a fixed write time and page and keeps the WriterContext, so a test can
 * also look at the objects the call created. The reply, review-state and viewport tests call their
 * functions directly. The last two tests cover the drawing side: first the content stream and its
 * resource lists, then the objects markup_appearance adds to a context. Text is compared
 * literally, so number formatting, spacing and key order inside a compared value matter.
 */
#include "velmo/markup/write/annotation_format.h"

#include <gtest/gtest.h>

#include "velmo/markup/write/appearance.h"
#include "velmo/markup/write/update_test_support.h"

namespace velmo::markup {
namespace {

using namespace testing;

// Unturned and 792 points high, so a view y, which runs down, becomes 792 - y in user space: view
// (20, 110) is written as 20 682.
const PageFrame letter{0, 0, 612, 792, 0};
const Units units{LengthUnit::mm, AreaUnit::m2};

struct Built {
  WriterContext context{nullptr};
  PdfDict dict;
  // A missing key reads as "(absent)", which lets a table expect absence in the same column as a
  // value.
  std::string text(std::string_view key) const {
    const PdfObject* v = dict.find(key);
    return v ? pdf_syntax(*v) : "(absent)";
  }
};

Built build(const Markup& m, std::optional<PdfDict> existing = std::nullopt, bool redraw = true,
            const PageFrame& frame = letter) {
  Built b;
  // A fixed time makes M predictable: the +02:00 offset has to come out as +02'00' after
  // D:20240502100000.
  b.context.writeTime = "2024-05-02T10:00:00+02:00";
  b.dict = markup_annotation(b.context, m, frame, {5, 0}, std::move(existing), redraw, units);
  return b;
}

Markup rect_markup() { return sample(1, MarkupKind::rect, GeomRect{{100, 100, 50, 40}}); }

TEST(AnnotationFormat, OpacityFillsAndHighlights) {
  struct Case {
    std::string name;
    Markup markup;
    std::string_view key;
    std::string_view value;
  };
  Markup opaque = rect_markup();
  Markup nearly = rect_markup();
  // Close enough to 1 that no CA is expected, while 0.5 below must be written.
  nearly.style.opacity = 0.9985;
  Markup half = rect_markup();
  half.style.opacity = 0.5;
  Markup box = sample(2, MarkupKind::text, GeomBox{{100, 100, 80, 30}, std::nullopt, std::nullopt});
  Markup filled_box = box;
  filled_box.style.fill = Rgb{255, 255, 0};
  Markup highlight = sample(3, MarkupKind::highlight, GeomQuads{{{100, 100, 50, 12}}});
  // The highlight row expects CA even at 1, where the opaque rectangle leaves it out.
  highlight.style.fillOpacity = 1;
  Markup area = sample(4, MarkupKind::area, GeomPoly{{{10, 10}, {60, 10}, {60, 60}}});
  Markup cloud_high = sample(5, MarkupKind::cloud, GeomPoly{{{10, 10}, {60, 10}, {60, 60}}});
  // Intensities beyond both ends: 3.7 is expected to come out as I 2, and -1 as I 0.
  cloud_high.style.cloud = 3.7;
  Markup cloud_low = cloud_high;
  cloud_low.style.cloud = -1;
  const Case cases[] = {
      {"opaque", opaque, "CA", "(absent)"},
      {"0.9985", nearly, "CA", "(absent)"},
      {"half", half, "CA", "0.5"},
      {"box without fill", box, "C", "(absent)"},
      {"box with fill", filled_box, "C", "[1 1 0]"},
      {"highlight", highlight, "CA", "1"},
      {"highlight colour", highlight, "C", "[0.784 0.078 0.078]"},
      {"area without fill", area, "IC", "[0.784 0.078 0.078]"},
      {"cloud 3.7", cloud_high, "BE", "<</S /C/I 2>>"},
      {"cloud -1", cloud_low, "BE", "<</S /C/I 0>>"},
      {"rect border", opaque, "BS", "<</Type /Border/W 2/S /S>>"},
      {"private border of a box", box, "Velmo", ""},
  };
  for (const Case& c : cases) {
    const Built b = build(c.markup);
    // The private dictionary is searched for one entry and not compared whole, so its other keys
    // may change without failing here. The row's value column is unused.
    if (c.key == "Velmo")
      EXPECT_NE(b.text("Velmo").find("/Border [0.784 0.078 0.078]"), std::string::npos) << b.text("Velmo");
    else
      EXPECT_EQ(b.text(c.key), c.value) << c.name;
  }
}

TEST(AnnotationFormat, TextBoxEntries) {
  Markup m = sample(2, MarkupKind::text, GeomBox{{100, 100, 80, 30}, std::nullopt, std::nullopt});
  m.style.textColor = {255, 0, 0};
  m.style.bold = true;
  const Built b = build(m);
  // The same red appears twice in different forms: as components from 0 to 1 in DA and as hex
  // digits in DS.
  EXPECT_EQ(b.text("DA"), "(/Helv 12 Tf 1 0 0 rg)");
  EXPECT_EQ(b.text("DS"), "(font: bold 12pt Helvetica,sans-serif; text-align:left; color:#FF0000)");
  EXPECT_EQ(b.text("Q"), "0");
  EXPECT_EQ(b.text("IT"), "/FreeText");
  // The serialised text holds a backslash and an n, not a raw line break.
  EXPECT_EQ(b.text("Contents"), "(Check\\nthis)");
  // 128 / 255 is 0.5019607843137255: DA keeps the full precision, while the C arrays in the table
  // above are rounded to three decimals.
  m.style.textColor = {128, 0, 0};
  m.style.fontSize = 10.5;
  m.style.font = FontFamily::times;
  EXPECT_EQ(build(m).text("DA"), "(/TiRo 10.5 Tf 0.5019607843137255 0 0 rg)");
}

TEST(AnnotationFormat, MeasurementContentsAndScales) {
  Markup length = sample(1, MarkupKind::length, GeomPoly{{{0, 0}, {72, 0}}});
  // A point is 25.4 / 72 mm on paper, so at 1:50 the 72-point line stands for 25.4 * 50 = 1270 mm.
  // The label's trailing space must not stop R from being written as a ratio.
  length.scale = Scale{25.4 / 72 * 50, "1:50 "};
  // A comment of nothing but spaces counts as none: Contents falls back to the measured value and
  // no private Comment is written. Real text goes to both places.
  length.comment = "   ";
  Built b = build(length);
  EXPECT_EQ(b.text("Contents"), "(1,270 mm)");
  EXPECT_EQ(b.text("Velmo").find("/Comment"), std::string::npos);
  EXPECT_NE(b.text("Measure").find("/R (1 mm = 50 mm)"), std::string::npos) << b.text("Measure");
  length.comment = "Too short";
  b = build(length);
  EXPECT_EQ(b.text("Contents"), "(Too short)");
  EXPECT_NE(b.text("Velmo").find("/Comment (Too short)"), std::string::npos);

  struct LabelCase {
    std::string label;
    std::string_view r;
  };
  // The factor is 1 in each case, so R follows the label alone: 1:100 gives 100 mm, and a label
  // that is no ratio, even an empty one, passes through unchanged.
  for (const LabelCase& c : {LabelCase{"1:fifty", "(1:fifty)"}, LabelCase{"", "()"}, LabelCase{"1:100", "(1 mm = 100 mm)"}})
    EXPECT_EQ(pdf_syntax(*measure_dict(Scale{1, c.label}, LengthUnit::mm).find("R")), c.r) << c.label;
  // With 10 mm to the point, X converts to feet: 10 / 304.8 = 0.0328084. D then splits feet into
  // 12 inches, and A counts in square feet.
  const PdfDict feet = measure_dict(Scale{10, "1:100"}, LengthUnit::ftIn);
  EXPECT_EQ(pdf_syntax(*feet.find("D")),
            "[<</Type /NumberFormat/U (ft)/C 1/D 1>> <</Type /NumberFormat/U (in)/C 12/D 8>>]");
  EXPECT_EQ(pdf_syntax(*feet.find("X")), "[<</Type /NumberFormat/U (ft)/C 0.0328084/D 100>>]");
  EXPECT_EQ(pdf_syntax(*feet.find("A")), "[<</Type /NumberFormat/U (sq ft)/C 1/D 100>>]");
}

TEST(AnnotationFormat, NotesCalloutsAndForeignAnnotations) {
  const PageFrame turned{0, 0, 612, 792, 1};
  // On a quarter-turned page the axes swap, so view (30, 40) is stored as 40 30 in user space.
  Markup note = sample(1, MarkupKind::note, GeomPoint{{30, 40}});
  EXPECT_NE(build(note, std::nullopt, true, turned).text("Velmo").find("/Pin [40 30]"), std::string::npos);

  // Tip left of the box centre and more sideways than up: the left edge, centre height.
  Markup callout = sample(2, MarkupKind::callout, GeomBox{{100, 100, 80, 40}, Point{20, 110}, std::nullopt});
  // The box centre is (140, 120), so the tip lies 120 to the left and 10 above. The line ends at
  // view (100, 120), written as 100 672.
  EXPECT_EQ(build(callout).text("CL"), "[20 682 100 672]");
  EXPECT_EQ(build(callout).text("LE"), "/None");
  // On the box's diagonal: the top edge.
  callout.geom = GeomBox{{100, 100, 80, 40}, Point{100, 80}, std::nullopt};
  // The tip is 40 left of and 40 above the centre; the line meets the top edge at view (140, 100),
  // written as 140 692.
  EXPECT_EQ(build(callout).text("CL"), "[100 712 140 692]");

  PdfDict foreign;
  foreign.set("Subtype", pdf_name("Stamp"));
  foreign.set("AP", PdfDict{});
  foreign.set("Zz", 1);
  Markup other = sample(3, MarkupKind::other, GeomRect{{1, 1, 2, 2}});
  other.comment = "Seen";
  // Even with redraw on, a foreign annotation keeps its subtype and appearance, gets no private
  // dictionary and adds no objects. Its comment still reaches Contents.
  const Built b = build(other, foreign, true);
  EXPECT_EQ(b.text("Subtype"), "/Stamp");
  EXPECT_EQ(b.text("AP"), "<<>>");
  EXPECT_EQ(b.text("Zz"), "1");
  EXPECT_EQ(b.text("Velmo"), "(absent)");
  EXPECT_EQ(b.text("Contents"), "(Seen)");
  EXPECT_TRUE(b.context.objects.empty());
}

TEST(AnnotationFormat, ExistingKeysSurviveAndOldDrawingKeysGo) {
  PdfDict existing;
  existing.set("CreationDate", PdfString{"D:2001"});
  // Zero is a present value: it must come back as 0 and not be taken for a missing F.
  existing.set("F", 0);
  existing.set("Popup", PdfRef{{9, 0}});
  // The keys from here to Border describe the old look and would contradict the new appearance, so
  // a redraw has to drop them.
  existing.set("DA", PdfString{"old"});
  existing.set("RC", PdfString{"old"});
  existing.set("AS", pdf_name("Off"));
  existing.set("Border", PdfArray{0, 0, 1});
  Built b = build(rect_markup(), existing, true);
  EXPECT_EQ(b.text("CreationDate"), "(D:2001)");
  EXPECT_EQ(b.text("F"), "0");
  EXPECT_EQ(b.text("Popup"), "9 0 R");
  for (std::string_view gone : {"DA", "RC", "AS", "Border"}) EXPECT_EQ(b.text(gone), "(absent)") << gone;
  // Keys are in place: the old ones first, the new ones after.
  EXPECT_EQ(b.dict.entries[0].first, "CreationDate");
  EXPECT_EQ(b.text("M"), "(D:20240502100000+02'00')");

  // Without redraw, the appearance and geometry stay.
  existing.set("AP", PdfDict{});
  existing.set("Rect", PdfArray{1, 2, 3, 4});
  b = build(rect_markup(), existing, false);
  EXPECT_EQ(b.text("Rect"), "[1 2 3 4]");
  EXPECT_EQ(b.text("AP"), "<<>>");
  EXPECT_TRUE(b.context.objects.empty());
}

TEST(AnnotationFormat, RepliesAndReviewStates) {
  WriterContext context{nullptr};
  // The point (10, 700) is the upper left corner of a 20-point square, hence Rect [10 680 30 700].
  // The one date fills both M and CreationDate.
  const PdfDict reply = reply_annotation(context, {3, 0}, {5, 0}, 10, 700, "QA", "2024-05-01T09:30:00Z", "r-1");
  EXPECT_EQ(pdf_syntax(reply),
            "<</Type /Annot/Subtype /Text/IRT 3 0 R/P 5 0 R/Rect [10 680 30 700]/T (QA)/M (D:20240501093000Z)"
            "/CreationDate (D:20240501093000Z)/NM (r-1)/Name /Comment/AP <</N 1 0 R>>>>");
  // A second reply in the same context must reuse the first one's appearance, so the object count
  // stays at 1.
  reply_annotation(context, {3, 0}, {5, 0}, 10, 700, "QA", "", "r-2");
  ASSERT_EQ(context.objects.size(), 1u);  // one shared empty appearance
  EXPECT_EQ(pdf_syntax(context.objects[0].second),
            "<</Type /XObject/Subtype /Form/BBox [0 0 1 1]/Length 0>>\nstream\n\nendstream");
  EXPECT_EQ(review_state("Open"), "None");
  EXPECT_EQ(review_state(""), "None");
  EXPECT_EQ(review_state("Resolved"), "Completed");
  EXPECT_EQ(review_state("Rejected"), "Rejected");
}

TEST(AnnotationFormat, SheetScaleViewportCoversThePage) {
  // The page has an offset origin and a quarter turn; the BBox still has to be the page's own
  // corners in user space, not turned.
  const PageFrame turned{10, 20, 610, 820, 1};
  const PdfDict vp = sheet_scale_viewport(turned, Scale{1, "1:1"}, LengthUnit::mm);
  EXPECT_EQ(pdf_syntax(*vp.find("BBox")), "[10 20 610 820]");
  EXPECT_EQ(pdf_syntax(*vp.find("Name")), "(Velmo sheet scale)");
}

TEST(AppearanceContent, PathsAndTextRuns) {
  const PageFrame frame{0, 0, 612, 792, 0};
  AppearanceResources res;
  Shape segment;
  segment.paths.push_back({{{PathOp::Kind::move, {Point{100, 92}}}, {PathOp::Kind::line, {Point{200, 142}}}},
                           Rgb{255, 0, 0}, 1.5});
  EXPECT_EQ(appearance_content(segment, frame, res), "q\n1 0 0 RG\n1.5 w\n0 J 0 j\n100 700 m\n200 650 l\nS\nQ\n");
  // Full opacity without multiply needs no graphics state.
  EXPECT_TRUE(res.states.empty());

  Shape shapes;
  ShapePath dotted{{{PathOp::Kind::move, {Point{0, 0}}}}, Rgb{0, 0, 0}, 0};
  // A zero-length dash must switch to round caps, though round is not set. The width of 0 makes
  // the path end in n, with no stroke painted.
  dotted.dash = std::vector<double>{0, 2};
  shapes.paths.push_back(dotted);
  // Both coordinates round to 100 at three decimals: 100.0004 directly, and 792 - 691.99951 =
  // 100.00049.
  ShapePath marker{{{PathOp::Kind::move, {Point{100.0004, 691.99951}}}, {PathOp::Kind::close}}, std::nullopt, 0,
                   Rgb{255, 255, 0}, 1, 0.4, true};
  shapes.paths.push_back(marker);
  // The same path again must reuse GS0 and not add a state.
  shapes.paths.push_back(marker);
  // With neither stroke nor fill, the path still has to be closed off by n inside its own q and Q.
  shapes.paths.push_back(ShapePath{});
  shapes.texts.push_back({10, 20, 12, "a(b)", Rgb{0, 0, 0}, 0, FontFamily::helvetica, false, false, 0.5});
  shapes.texts.push_back({10, 20, 12, "x", Rgb{0, 0, 0}, 0, FontFamily::helvetica, true, false, 1});
  // This run returns to the regular font, so it must find F0 again and leave two fonts in the
  // list.
  shapes.texts.push_back({10, 20, 12, "y", Rgb{0, 0, 0}, 0, FontFamily::helvetica, false, false, 1});
  AppearanceResources r2;
  const std::string content = appearance_content(shapes, frame, r2);
  EXPECT_NE(content.find("0 w\n1 J 1 j\n[0 2] 0 d\n0 792 m\nn\n"), std::string::npos) << content;
  EXPECT_NE(content.find("q\n/GS0 gs\n1 1 0 rg\n100 100 m\nh\nf\nQ\nq\n/GS0 gs\n"), std::string::npos) << content;
  EXPECT_NE(content.find("q\nn\nQ\n"), std::string::npos);
  EXPECT_NE(content.find("q\n/GS1 gs\nBT\n/F0 12 Tf\n0 0 0 rg\n1 0 0 1 10 772 Tm\n(a\\(b\\)) Tj\nET\nQ\n"),
            std::string::npos) << content;
  EXPECT_NE(content.find("/F1 12 Tf"), std::string::npos);
  EXPECT_EQ(r2.fonts, (std::vector<std::string>{"Helvetica", "Helvetica-Bold"}));
  ASSERT_EQ(r2.states.size(), 2u);
  EXPECT_EQ(r2.states[0], (AppearanceResources::State{1, 0.4, true}));
  // Text is painted with the fill colour, so its 0.5 sits in the fill alpha.
  EXPECT_EQ(r2.states[1], (AppearanceResources::State{1, 0.5, false}));

  // A quarter turn: the baseline runs up the page.
  Shape label;
  label.texts.push_back({10, 20, 12, "L", Rgb{0, 0, 0}, 0});
  AppearanceResources r3;
  EXPECT_NE(appearance_content(label, {0, 0, 612, 792, 1}, r3).find("0 1 -1 0 20 10 Tm"), std::string::npos);
}

// Each call makes its own form, but the font is looked up in the context and made once. It is
// created while the form's resources are gathered, so it comes first in the object list and the
// form refers to it as 1 0 R.
TEST(AppearanceContent, OneFontObjectPerUpdate) {
  WriterContext context{nullptr};
  Shape a;
  a.texts.push_back({10, 20, 12, "a", Rgb{0, 0, 0}});
  markup_appearance(context, a, {0, 0, 10, 10}, letter);
  markup_appearance(context, a, {0, 0, 10, 10}, letter);
  int fonts = 0;
  for (const auto& [id, object] : context.objects)
    if (pdf_syntax(object).starts_with("<</Type /Font")) ++fonts;
  EXPECT_EQ(fonts, 1);
  EXPECT_EQ(pdf_syntax(context.objects[0].second),
            "<</Type /Font/Subtype /Type1/BaseFont /Helvetica/Encoding /WinAnsiEncoding>>");
  EXPECT_TRUE(pdf_syntax(context.objects[1].second)
                  .starts_with("<</Type /XObject/Subtype /Form/FormType 1/BBox [0 0 10 10]/Resources <</Font <</F0 1 0 R>>>>/Length "));
}

}  // namespace
}  // namespace velmo::markup
