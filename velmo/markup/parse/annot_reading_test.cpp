/*
 * Checks the annotation reader on small PDF dictionaries written as text. The tests of kinds,
 * geometry, styles, texts and scales go through read, which parses the text in a throwaway
 * document, takes the subtype from it and calls read_annot_style; the parsers for appearance
 * strings, font names and dates are called directly. The cases share no state but the constant
 * page frame, so each can be changed alone. Expected coordinates are in view space, with y running
 * down from the top of the page.
 */
#include "velmo/markup/parse/annot_reading.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

namespace velmo::markup {
namespace {

// Keeps the document that the parsed handles belong to, so it must outlive them.
struct Annot {
  QPDF pdf;
  Annot() { pdf.emptyPDF(); }
  QPDFObjectHandle parse(const std::string& text) { return QPDFObjectHandle::parse(&pdf, text); }
};

// An unrotated page 792 high, so a PDF y of 782 is a view y of 10.
const PageFrame letter{0, 0, 612, 792, 0};

// The defaults suit cases that need no scale. The document is gone when this returns, so the tests
// look only at the Markup.
std::optional<Markup> read(const std::string& dict, const PageFrame& frame = letter,
                           std::span<const Viewport> viewports = {},
                           std::optional<Scale> sheet = std::nullopt) {
  Annot a;
  QPDFObjectHandle annot = a.parse(dict);
  // The dictionary must have a Subtype name, since it is read here without a check.
  const std::string subtype = annot.getKey("/Subtype").getName().substr(1);
  return read_annot_style(annot, subtype, AnnotPage{frame, sheet, viewports});
}

TEST(AnnotReading, KindsFromStandardEntries) {
  struct Case {
    const char* dict;
    MarkupKind kind;
  };
  // Some rows fix an order of precedence: a single LE name does not make an arrow, a PolyLine with
  // the count intent stays a count despite its Measure, and a count is happy with one point. A
  // private kind may be written as a name or as a string.
  const Case cases[] = {
      {"<< /Subtype /Square /Rect [10 10 50 50] >>", MarkupKind::rect},
      {"<< /Subtype /Square /Rect [10 10 50 50] /BE << /S /C >> >>", MarkupKind::cloud},
      {"<< /Subtype /Circle /Rect [10 10 50 50] /BE << /S /C >> >>", MarkupKind::ellipse},
      {"<< /Subtype /Text /Rect [10 10 30 30] >>", MarkupKind::note},
      {"<< /Subtype /FreeText /Rect [10 10 90 50] >>", MarkupKind::text},
      {"<< /Subtype /FreeText /Rect [10 10 90 50] /IT /FreeTextCallout >>", MarkupKind::callout},
      {"<< /Subtype /Line /L [1 2 3 4] >>", MarkupKind::line},
      {"<< /Subtype /Line /L [1 2 3 4] /LE /OpenArrow >>", MarkupKind::line},
      {"<< /Subtype /Line /L [1 2 3 4] /LE [/None /OpenArrow] >>", MarkupKind::arrow},
      {"<< /Subtype /Line /L [1 2 3 4] /IT /LineDimension >>", MarkupKind::length},
      {"<< /Subtype /Line /L [1 2 3 4] /Velmo << /Kind /arrow >> >>", MarkupKind::arrow},
      {"<< /Subtype /Polygon /Vertices [1 2 3 4 5 6] >>", MarkupKind::polygon},
      {"<< /Subtype /Polygon /Vertices [1 2 3 4 5 6] /Measure << >> >>", MarkupKind::area},
      {"<< /Subtype /Polygon /Vertices [1 2 3 4 5 6] /BE << /S /C >> >>", MarkupKind::cloud},
      {"<< /Subtype /Polygon /Vertices [1 2 3 4 5 6] /IT /PolygonCloud >>", MarkupKind::cloud},
      {"<< /Subtype /PolyLine /Vertices [1 2 3 4] >>", MarkupKind::polyline},
      {"<< /Subtype /PolyLine /Vertices [1 2 3 4] /IT /VqCount /Measure << >> >>", MarkupKind::count},
      {"<< /Subtype /PolyLine /Vertices [1 2] /IT /VqCount >>", MarkupKind::count},
      {"<< /Subtype /PolyLine /Vertices [1 2 3 4] /IT /VqAngle >>", MarkupKind::angle},
      {"<< /Subtype /PolyLine /Vertices [1 2 3 4] /IT /VqRadius >>", MarkupKind::radius},
      {"<< /Subtype /PolyLine /Vertices [1 2 3 4] /Measure << >> >>", MarkupKind::path},
      {"<< /Subtype /PolyLine /Vertices [1 2 3 4] /Velmo << /Kind (area) >> >>", MarkupKind::area},
      {"<< /Subtype /Ink /InkList [[1 2 3 4]] >>", MarkupKind::pen},
      {"<< /Subtype /Highlight /QuadPoints [1 2 3 4 5 6 7 8] >>", MarkupKind::highlight},
      {"<< /Subtype /StrikeOut /QuadPoints [1 2 3 4 5 6 7 8] >>", MarkupKind::strike},
      {"<< /Subtype /Underline /QuadPoints [1 2 3 4 5 6 7 8] >>", MarkupKind::underline},
      // The private kind counts only for lines and polygons.
      {"<< /Subtype /Square /Rect [10 10 50 50] /Velmo << /Kind /ellipse >> >>", MarkupKind::rect},
  };
  for (const Case& c : cases) {
    const auto m = read(c.dict);
    // The case stops the test here if there is no markup, as the next line dereferences it.
    ASSERT_TRUE(m) << c.dict;
    EXPECT_EQ(m->kind, c.kind) << c.dict;
  }
}

TEST(AnnotReading, UnreadableGeometryGivesNoMarkup) {
  // The rows cover arrays that are too short, arrays with an item that is no number, a polygon
  // with one point, ink whose strokes give no point, and a subtype the reader does not know.
  for (const char* dict : {
           "<< /Subtype /Square /Rect [1 2 3] >>",
           "<< /Subtype /Text /Rect [1 2 3 /X] >>",
           "<< /Subtype /Line /L [1 2 3] >>",
           "<< /Subtype /Polygon /Vertices [1 2 (x) 4] >>",
           "<< /Subtype /Polygon /Vertices [1 2] >>",
           "<< /Subtype /Ink /InkList [[5] []] >>",
           "<< /Subtype /Ink /InkList 5 >>",
           "<< /Subtype /Highlight /QuadPoints [1 2 3 4 5 6 7] >>",
           "<< /Subtype /Caret /Rect [1 2 3 4] >>",
       })
    EXPECT_FALSE(read(dict)) << dict;
}

TEST(AnnotReading, GeometryInViewSpace) {
  // Swapped corners read as the usual order.
  auto m = read("<< /Subtype /Square /Rect [50 742 10 782] >>");
  // The box spans x 10 to 50 and y 742 to 782, so its top in view space is 792 - 782 = 10.
  const Rect r = std::get<GeomRect>(m->geom).r;
  EXPECT_DOUBLE_EQ(r.x, 10);
  EXPECT_DOUBLE_EQ(r.y, 10);
  EXPECT_DOUBLE_EQ(r.w, 40);
  EXPECT_DOUBLE_EQ(r.h, 40);
  // RD that does not fit is ignored whole; one that fits shrinks the box.
  EXPECT_DOUBLE_EQ(std::get<GeomRect>(read("<< /Subtype /Square /Rect [0 0 10 40] /RD [5 5 5 5] >>")->geom).r.w, 10);
  // The sides lose 5 each: 20 - 5 - 5 = 10 and 40 - 5 - 5 = 30.
  const Rect shrunk = std::get<GeomRect>(read("<< /Subtype /Square /Rect [0 0 20 40] /RD [5 5 5 5] >>")->geom).r;
  EXPECT_DOUBLE_EQ(shrunk.w, 10);
  EXPECT_DOUBLE_EQ(shrunk.h, 30);
  // A quarter turn: PDF (x0 + 10, y0 + 20) is view (20, 10).
  const PageFrame turned{100, 50, 712, 842, 1};
  const Point p = std::get<GeomPoly>(read("<< /Subtype /Line /L [110 70 120 80] >>", turned)->geom).pts[0];
  EXPECT_DOUBLE_EQ(p.x, 20);
  EXPECT_DOUBLE_EQ(p.y, 10);
  // Ink: the lone 5 makes no point, the trailing 3 is dropped.
  const auto ink = std::get<GeomInk>(read("<< /Subtype /Ink /InkList [[10 10 20 20] [5] [1 2 3]] >>")->geom);
  // Three strokes go in and two come out, because one without points is dropped whole.
  ASSERT_EQ(ink.strokes.size(), 2u);
  EXPECT_EQ(ink.strokes[0].size(), 2u);
  EXPECT_EQ(ink.strokes[1].size(), 1u);
  // Twelve numbers are one and a half quads, and only the full one becomes a rectangle.
  EXPECT_EQ(std::get<GeomQuads>(read("<< /Subtype /Highlight /QuadPoints [1 2 3 4 5 6 7 8 9 10 11 12] >>")->geom).rects.size(), 1u);
  // A note's pin, or the centre of its Rect.
  EXPECT_DOUBLE_EQ(std::get<GeomPoint>(read("<< /Subtype /Text /Rect [10 10 30 30] >>")->geom).p.x, 20);
  // The pin replaces the centre and goes through the page frame like other points: 792 - 700 = 92.
  const Point pin = std::get<GeomPoint>(read("<< /Subtype /Text /Rect [10 10 30 30] /Velmo << /Pin [100 700] >> >>")->geom).p;
  EXPECT_DOUBLE_EQ(pin.x, 100);
  EXPECT_DOUBLE_EQ(pin.y, 92);
  // A pin of three numbers is ignored, which leaves the centre, (10 + 30) / 2 = 20.
  EXPECT_DOUBLE_EQ(std::get<GeomPoint>(read("<< /Subtype /Text /Rect [10 10 30 30] /Velmo << /Pin [1 2 3] >> >>")->geom).p.x, 20);
  // Cloudy square: four corners.
  EXPECT_EQ(std::get<GeomPoly>(read("<< /Subtype /Square /Rect [10 10 50 50] /BE << /S /C >> >>")->geom).pts.size(), 4u);
}

TEST(AnnotReading, CalloutLeader) {
  // The intent alone makes the callout, so there is no leader to take a tip from.
  auto none = read("<< /Subtype /FreeText /Rect [10 10 90 50] /IT /FreeTextCallout >>");
  EXPECT_FALSE(std::get<GeomBox>(none->geom).tip);
  // Four numbers are two points: enough for a callout without the intent, but only the tip is set.
  auto four = read("<< /Subtype /FreeText /Rect [10 10 90 50] /CL [1 2 3 4] >>");
  EXPECT_EQ(four->kind, MarkupKind::callout);
  EXPECT_TRUE(std::get<GeomBox>(four->geom).tip);
  EXPECT_FALSE(std::get<GeomBox>(four->geom).knee);
  // With three points the middle one becomes the knee.
  auto six = read("<< /Subtype /FreeText /Rect [10 10 90 50] /CL [1 2 3 4 5 6] >>");
  EXPECT_TRUE(std::get<GeomBox>(six->geom).knee);
}

TEST(AnnotReading, Styles) {
  // Another program's FreeText: fill from C, text colour from DA, no border.
  auto ft = read("<< /Subtype /FreeText /Rect [10 10 90 50] /C [1 1 0] /DA (/Helv 10 Tf 1 0 0 rg) >>");
  EXPECT_EQ(ft->style.fill, (Rgb{255, 255, 0}));
  EXPECT_EQ(ft->style.textColor, (Rgb{255, 0, 0}));
  // The border colour follows the text colour, even though the border has no width.
  EXPECT_EQ(ft->style.color, (Rgb{255, 0, 0}));
  // Neither BS nor Border is given, so the usual default of 1 does not apply.
  EXPECT_EQ(ft->style.width, 0);
  EXPECT_EQ(ft->style.fontSize, 10);
  // Dash pattern of BS with W 0, S /D and no D: long dashes.
  EXPECT_EQ(read("<< /Subtype /Square /Rect [1 1 9 9] /BS << /W 0 /S /D >> >>")->style.line, LineStyle::longDash);
  // At width 1 the limits are 0.6 and 6, and a first dash of 3 lies between them.
  EXPECT_EQ(read("<< /Subtype /Square /Rect [1 1 9 9] /BS << /W 1 /S /D /D [3 2] >> >>")->style.line, LineStyle::dashed);
  // A first dash of 0 is under 0.6, and two entries are too few for dashDot.
  EXPECT_EQ(read("<< /Subtype /Square /Rect [1 1 9 9] /BS << /W 1 /S /D /D [0 2] >> >>")->style.line, LineStyle::dotted);
  // The 0 in third place makes the dot, although the first dash of 4 alone would read as dashed.
  EXPECT_EQ(read("<< /Subtype /Square /Rect [1 1 9 9] /BS << /W 1 /S /D /D [4 2 0 2] >> >>")->style.line, LineStyle::dashDot);
  EXPECT_EQ(read("<< /Subtype /Square /Rect [1 1 9 9] /Border [0 0 3] >>")->style.width, 3);
  // Colours: gray, CMYK, a wrong count.
  EXPECT_EQ(read("<< /Subtype /Square /Rect [1 1 9 9] /C [0.5] >>")->style.color, (Rgb{128, 128, 128}));
  // Full black brings every channel to 0 without any other ink.
  EXPECT_EQ(read("<< /Subtype /Square /Rect [1 1 9 9] /C [0 0 0 1] >>")->style.color, (Rgb{0, 0, 0}));
  // Two components are no colour space the reader knows, so the default line colour stands.
  EXPECT_EQ(read("<< /Subtype /Square /Rect [1 1 9 9] /C [0 1] >>")->style.color, (Rgb{229, 50, 45}));
  // A filled rectangle without the private dictionary: fill opacity follows opacity.
  auto filled = read("<< /Subtype /Square /Rect [1 1 9 9] /IC [0 0 1] /CA 0.4 >>");
  EXPECT_DOUBLE_EQ(filled->style.fillOpacity, 0.4);
  // A private Fill of [] clears the fill.
  EXPECT_FALSE(read("<< /Subtype /Square /Rect [1 1 9 9] /IC [0 0 1] /Velmo << /Fill [] >> >>")->style.fill);
  // Area without fill: 0.18 even with a private FillOpacity.
  EXPECT_DOUBLE_EQ(read("<< /Subtype /Polygon /Vertices [1 2 3 4 5 6] /IT /PolygonDimension /Velmo << /FillOpacity 0.5 >> >>")->style.fillOpacity, 0.18);
  // Highlight: fill is the colour, fill opacity from CA.
  auto hl = read("<< /Subtype /Highlight /QuadPoints [1 2 3 4 5 6 7 8] /C [1 1 0] /CA 0.01 >>");
  EXPECT_EQ(hl->style.fill, (Rgb{255, 255, 0}));
  // CA 0.01 is raised to the lowest fill opacity a highlight may have.
  EXPECT_DOUBLE_EQ(hl->style.fillOpacity, 0.05);
  // CA went to the fill, so the general opacity is not lowered as well.
  EXPECT_DOUBLE_EQ(hl->style.opacity, 1);
  // Line endings: a single name is the head; an array gives head and tail.
  auto single = read("<< /Subtype /Line /L [1 2 3 4] /LE /OpenArrow >>");
  EXPECT_EQ(single->style.head, LineEnd::openArrow);
  auto pair = read("<< /Subtype /Line /L [1 2 3 4] /LE [/None /OpenArrow] >>");
  EXPECT_EQ(pair->style.tail, LineEnd::openArrow);
  // Private overrides.
  auto priv = read(
      "<< /Subtype /Square /Rect [1 1 9 9] /Velmo << /Width -2 /Opacity 3 /Cloud 9 /Line /dotted"
      " /Head /Circle /Font (courier) /Bold true /Round true /Align /right /Size 20 /Depth 0 >> >>");
  // Width, opacity and cloud lie outside their ranges on purpose and come back at the nearest
  // limit.
  EXPECT_EQ(priv->style.width, 0);
  EXPECT_EQ(priv->style.opacity, 1);
  EXPECT_EQ(priv->style.cloud, 4);
  EXPECT_EQ(priv->style.line, LineStyle::dotted);
  EXPECT_EQ(priv->style.head, LineEnd::circle);
  // The font is given as a string and the line style as a name; both forms are read.
  EXPECT_EQ(priv->style.font, FontFamily::courier);
  EXPECT_TRUE(priv->style.bold);
  EXPECT_TRUE(priv->style.rounded);
  EXPECT_EQ(priv->style.align, TextAlign::right);
  EXPECT_EQ(priv->style.fontSize, 20);
  // A depth of 0 means no depth, not a depth of zero.
  EXPECT_FALSE(priv->depth);
}

TEST(AnnotReading, DefaultAppearanceAndFontNames) {
  auto da = parse_default_appearance("/HeBo 0 Tf 0 0 1 rg");
  // A size of 0 is reported as missing, while the colour from the same string is still read.
  EXPECT_FALSE(da.fontSize);
  EXPECT_EQ(da.color, (Rgb{0, 0, 255}));
  const FontChoice hebo = parse_font_name("/HeBo 0 Tf 0 0 1 rg", "");
  EXPECT_EQ(hebo.family, FontFamily::helvetica);
  // Bold comes from the "bo" at the end of the font name, as the word itself is nowhere in the
  // string.
  EXPECT_TRUE(hebo.bold);
  // The family comes from the appearance string and the slant from the style string, so one result
  // draws on both.
  const FontChoice cour = parse_font_name("/Cour 9 Tf", "font: italic 10pt Arial");
  EXPECT_EQ(cour.family, FontFamily::courier);
  EXPECT_TRUE(cour.italic);
  EXPECT_FALSE(cour.bold);
  EXPECT_EQ(parse_default_appearance("/Cour 9 Tf").fontSize, 9);
  EXPECT_EQ(parse_default_appearance("0.5 g /F 8 Tf").color, (Rgb{128, 128, 128}));
  EXPECT_EQ(parse_font_name("/F1 9 Tf", "font-family: serif").family, FontFamily::times);
  // The "serif" inside "sans-serif" must not select Times, so the default family stays.
  EXPECT_EQ(parse_font_name("/F1 9 Tf", "font-family: sans-serif").family, FontFamily::helvetica);
}

TEST(AnnotReading, PdfDates) {
  // Missing fields become the first month or day and midnight. Three digits are too few for a
  // year, a zone of one digit is dropped, digits after the seconds are ignored, and a doubled D:
  // is skipped along with leading blanks.
  const std::pair<const char*, const char*> cases[] = {
      {"D:20240131143000+05'30'", "2024-01-31T14:30:00+05:30"},
      {"D:2024", "2024-01-01T00:00:00"},
      {"D:20240131", "2024-01-31T00:00:00"},
      {"D:202", ""},
      {"2024Z", "2024-01-01T00:00:00Z"},
      {"  D:D:20240131120000-08", "2024-01-31T12:00:00-08:00"},
      {"D:20240131120000+5", "2024-01-31T12:00:00"},
      {"D:2024013112000099", "2024-01-31T12:00:00"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(parse_pdf_date(in), out) << in;
}

TEST(AnnotReading, Texts) {
  auto note = read("<< /Subtype /FreeText /Rect [1 1 9 9] /RC (<p>Hi &amp; <b>there</b></p> ) /Subj (  ) /T (Ann)"
                   " /CreationDate (D:20240101) /Velmo << /Comment (c) /Status (Rejected) /No 7 /Assignee (Bo) >> >>");
  // There is no Contents, so the text comes from RC: tags go, the entity stays as written and the
  // trailing blank is trimmed.
  EXPECT_EQ(note->text, "Hi &amp; there");
  EXPECT_EQ(note->comment, "c");
  // A subject of blanks counts as none, and the kind's own name is used.
  EXPECT_EQ(note->subject, "Text Box");
  EXPECT_EQ(note->author, "Ann");
  EXPECT_EQ(note->created, "2024-01-01T00:00:00");
  // Only CreationDate is given, and it fills both dates.
  EXPECT_EQ(note->modified, "2024-01-01T00:00:00");
  EXPECT_EQ(note->status, "Rejected");
  EXPECT_EQ(note->assignee, "Bo");
  EXPECT_EQ(note->no, 7u);
  // Without NM a name is made up; its time and counter change from run to run, so only the start
  // is compared.
  EXPECT_TRUE(note->nm.starts_with("velmo-"));
  // A measurement without the private dictionary keeps Contents as its comment.
  auto length = read("<< /Subtype /Line /L [1 2 3 4] /IT /LineDimension /Contents (12 m) /NM (a1) >>");
  EXPECT_EQ(length->comment, "12 m");
  EXPECT_EQ(length->text, "");
  EXPECT_EQ(length->nm, "a1");
  EXPECT_EQ(length->status, "Open");
  // Numbers outside the 32-bit range end at its limits instead of wrapping.
  EXPECT_EQ(read("<< /Subtype /Square /Rect [1 1 9 9] /Velmo << /No -4 >> >>")->no, 0u);
  EXPECT_EQ(read("<< /Subtype /Square /Rect [1 1 9 9] /Velmo << /No 99999999999.5 >> >>")->no, 4294967295u);
}

TEST(AnnotReading, MeasurementScales) {
  // Covers the top left 100 by 100 points of the view.
  const Viewport vp{{0, 0, 100, 100}, {2.0, "1:2"}, "left"};
  const std::vector<Viewport> vps{vp};
  // The first point on the viewport's edge takes its scale.
  auto on_edge = read("<< /Subtype /Line /L [100 692 200 600] /IT /LineDimension >>", letter, vps, Scale{5, "1:5"});
  ASSERT_TRUE(on_edge->scale);
  EXPECT_EQ(on_edge->scale->label, "1:2");
  // One point further right misses the viewport, and the sheet scale takes over.
  auto outside = read("<< /Subtype /Line /L [101 692 200 600] /IT /LineDimension >>", letter, vps, Scale{5, "1:5"});
  EXPECT_EQ(outside->scale->label, "1:5");
  // This line starts outside the viewport, so without its own Measure it would get the sheet's
  // 1:5.
  auto own = read("<< /Subtype /Line /L [1 2 3 4] /Measure << /R (1 mm = 50 mm) /X [<< /U (mm) /C 17.6 >>] >> >>",
                  letter, vps, Scale{5, "1:5"});
  EXPECT_EQ(own->scale->label, "1:50");
  // A plain rectangle is no measurement and gets no scale, even though the sheet has one.
  EXPECT_FALSE(read("<< /Subtype /Square /Rect [1 1 9 9] >>", letter, vps, Scale{5, "1:5"})->scale);
  auto depth = read("<< /Subtype /Polygon /Vertices [1 2 3 4 5 6] /IT /PolygonDimension /Velmo << /Depth 250 >> >>");
  EXPECT_EQ(depth->depth, 250);
}

}  // namespace
}  // namespace velmo::markup
