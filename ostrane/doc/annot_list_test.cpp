/*
 * Checks the annotation listing on small PDFs built in memory, from the filtering of annotations
 * to the exact JSON text. Most tests build a one-page document, list the page with uid 101 and
 * compare either the records or the parsed JSON. Boxes are expected in displayed coordinates, so
 * on the unturned 842-point page a y value is 842 minus the PDF top edge.
 */
#include "ostrane/doc/annot_list.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "ostrane/text/reading_test_support.h"

namespace ostrane::doc {
namespace {
using namespace ostrane::testing;

// One page whose /Annots array holds the given dictionaries, in order.
velmo::pdfium::Document page_with_annots(const std::vector<std::string>& annots, const std::string& page_extra = "") {
  std::string refs;
  std::vector<std::string> more;
  // The number of the first extra object in a one-page file. The references below count up from
  // it, so `more` must be filled in the same order as `refs`.
  const std::size_t first = velmo::pdf::testing::first_extra_object(1);
  for (std::size_t i = 0; i < annots.size(); ++i) {
    refs += std::to_string(first + i) + " 0 R ";
    more.push_back(annots[i]);
  }
  // `page_extra` lands in the page dictionary itself, which lets a test add an entry such as
  // /Rotate.
  return load_pdf(pdf_with_pages({{"", "/MediaBox [0 0 595 842] /Annots [" + refs + "] " + page_extra}}, "", more));
}

// Relies on ordered_json, which keeps keys in the order they were written; plain nlohmann::json
// would sort them and hide a change of order.
std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, _] : object.items()) keys.push_back(key);
  return keys;
}

// Mixes annotations that must be dropped with ones that must stay, to show that ids keep counting
// over the dropped ones.
TEST(AnnotList, ForeignAnnotationsListWithTheirIndexAndNoOptionalKeys) {
  const auto doc = page_with_annots({
      "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>",
      "<< /Type /Annot /Subtype /Popup /Rect [0 0 10 10] >>",
      "<< /Type /Annot /Subtype /Square /Rect [100 700 200 800] /C [1 0 0] /T (Ann) /Contents (Look) >>",
      "<< /Type /Annot /Subtype /Circle /Rect [0 0 10 10] /F 2 >>",
      "<< /Type /Annot /Subtype /Text /NM (gone) /Rect [0 0 10 10] >>",
      "<< /Type /Annot /Subtype /Polygon /NM (p1) /Rect [10 10 20 20] >>",
      "<< /Type /Annot /Subtype /Line /Rect [10 10 20 20] /C [0 0 1] /CA 0.25 >>",
      "<< /Type /Annot /Subtype /Line /Rect [10 10 20 20] /C [0 0 1] /CA 1.5 >>",
  });
  const auto uids = uids_for(1);
  auto listed = list_page_annots(test_pdfium(), doc.get(), uids, 101, {"gone"});
  ASSERT_TRUE(listed) << listed.error();
  const auto json = nlohmann::ordered_json::parse(annot_list_json(*listed));
  // Four of the eight remain: the link and the pop-up are never listed, the circle has the hidden
  // flag (/F 2), and "gone" is in the set of hidden ids.
  ASSERT_EQ(json.size(), 4u);
  const auto& square = json[0];
  // It has no NM, so its id is its place in /Annots, where the link is 0 and the pop-up 1,
  // although it comes first in the list.
  EXPECT_EQ(square["id"], "#2");
  EXPECT_EQ(square["kind"], "square");
  // The top edge is 842 - 800 = 42, followed by width and height.
  EXPECT_EQ(square["rect"], nlohmann::ordered_json::parse("[100,42,100,100]"));
  EXPECT_EQ(square["color"], nlohmann::ordered_json::parse("[255,0,0,255]"));
  EXPECT_EQ(square["opacity"], 1);
  EXPECT_EQ(square["author"], "Ann");
  EXPECT_EQ(square["contents"], "Look");
  EXPECT_FALSE(square["ours"]);
  EXPECT_TRUE(square["movable"]);
  EXPECT_TRUE(square["resizable"]);
  // None of the optional keys appear, because this annotation has no quads, label, spec, status or
  // replies.
  EXPECT_EQ(keys_of(square), (std::vector<std::string>{"id", "kind", "rect", "color", "opacity", "contents", "author",
                                                       "modified", "ours", "movable", "resizable"}));
  EXPECT_EQ(json[1]["id"], "p1");
  // The polygon has no C entry; PDFium's black must not show up here.
  EXPECT_TRUE(json[1]["color"].is_null());
  EXPECT_EQ(json[1]["opacity"], 1);
  EXPECT_FALSE(json[1]["movable"]);
  EXPECT_EQ(json[2]["id"], "#6");
  EXPECT_EQ(json[2]["opacity"], 0.25);
  EXPECT_EQ(json[3]["opacity"], 1);  // a CA above 1 is taken as 1
  // No page has uid 5, which must give an error and not an empty list.
  EXPECT_FALSE(list_page_annots(test_pdfium(), doc.get(), uids, 5, {}));
}

// The list is written straight to text; it must read as the same records
// the shared writer gives them: escapes, UTF-8, shortest floats, no "-0", null for
// what is not finite, and the optional keys only when they hold something.
TEST(AnnotList, TheWrittenTextIsExact) {
  AnnotInfo plain;
  plain.id = "#0";
  plain.kind = "square";
  // The -0.0f must be written as 0, and 0.1f as 0.1.
  plain.rect = {0.1f, -0.0f, 612, 1234.5f};
  plain.opacity = 0.45f;
  AnnotInfo awkward;
  awkward.id = "qz-1-2";
  awkward.kind = "redact";
  awkward.rect = {1.5f, 2, 3, 4};
  awkward.color = std::array<std::uint8_t, 4>{196, 48, 43, 255};
  // JSON has no NaN, so the expected text holds null for it.
  awkward.opacity = std::numeric_limits<float>::quiet_NaN();
  awkward.contents = "Say \"why\"\\\n\ttab\x01";
  awkward.author = "Zo\xc3\xab \xe6\x97\xa5\xe6\x9c\xac";
  awkward.modified = "D:20240501093000Z";
  awkward.ours = true;
  awkward.quads = {{1, 2, 3, 4}};
  awkward.label = "Label";
  awkward.spec = R"({"kind":"redact","rects":[[1,2,3,4]]})";
  awkward.status = "Resolved";
  awkward.replies = "[]";
  // The expected strings leave the raw literal around the author's name, because \x escapes are
  // not interpreted inside one. The last case also checks the comma between two records.
  const struct {
    std::vector<AnnotInfo> list;
    std::string text;
  } cases[] = {
      {{}, "[]"},
      {{plain},
       R"([{"id":"#0","kind":"square","rect":[0.1,0,612,1234.5],"color":null,"opacity":0.45,"contents":"",)"
       R"("author":"","modified":"","ours":false,"movable":false,"resizable":false}])"},
      {{awkward, plain},
       R"([{"id":"qz-1-2","kind":"redact","rect":[1.5,2,3,4],"color":[196,48,43,255],"opacity":null,)"
       R"("contents":"Say \"why\"\\\n\ttab\u0001","author":")" "Zo\xc3\xab \xe6\x97\xa5\xe6\x9c\xac"
       R"(","modified":"D:20240501093000Z",)"
       R"("ours":true,"movable":false,"resizable":false,"quads":[[1,2,3,4]],"label":"Label",)"
       R"("spec":"{\"kind\":\"redact\",\"rects\":[[1,2,3,4]]}","status":"Resolved","replies":"[]"},)"
       R"({"id":"#0","kind":"square","rect":[0.1,0,612,1234.5],"color":null,"opacity":0.45,"contents":"",)"
       R"("author":"","modified":"","ours":false,"movable":false,"resizable":false}])"},
  };
  for (const auto& c : cases) EXPECT_EQ(annot_list_json(c.list), c.text);
}

// PDFium will not read C while an appearance stream stands; the listing then
// takes the colour the appearance draws with, before and after the page is drawn.
TEST(AnnotList, AColourIsListedWhenTheAnnotationHasAnAppearance) {
  const std::size_t first = velmo::pdf::testing::first_extra_object(1);
  const auto ref = [&](std::size_t n) { return std::to_string(first + n) + " 0 R"; };
  // /Length is taken from the operators' size, so they can be edited without breaking the stream.
  const auto form = [](const std::string& bbox, const std::string& ops) {
    return "<< /Type /XObject /Subtype /Form /BBox [" + bbox + "] /Length " + std::to_string(ops.size()) +
           " >>\nstream\n" + ops + "\nendstream";
  };
  // The extra objects are numbered by position: 0 to 2 are the annotations, 3 and 4 the appearance
  // streams that ref(3) and ref(4) point to. The circle has no appearance at first.
  const auto doc = load_pdf(pdf_with_pages(
      {{"", "/MediaBox [0 0 595 842] /Annots [" + ref(0) + " " + ref(1) + " " + ref(2) + "]"}}, "",
      {"<< /Type /Annot /Subtype /Square /Rect [100 700 200 800] /C [1 0 0] /AP << /N " + ref(3) + " >> >>",
       "<< /Type /Annot /Subtype /Highlight /Rect [100 600 200 620] /C [0 0.5 1]"
       " /QuadPoints [100 620 200 620 100 600 200 600] /AP << /N " + ref(4) + " >> >>",
       "<< /Type /Annot /Subtype /Circle /Rect [300 700 400 800] /C [0 1 0] >>",
       form("100 700 200 800", "1 0 0 RG 2 w 101 701 98 98 re S"),
       form("100 600 200 620", "0 0.5 1 rg 100 600 100 20 re f")}));
  const auto uids = uids_for(1);
  // Lists the page anew at each call. A failed listing returns its error as the only element, so
  // the comparison fails with the message in view.
  const auto colours = [&] {
    std::vector<std::string> out;
    auto listed = list_page_annots(test_pdfium(), doc.get(), uids, 101, {});
    if (!listed) return std::vector<std::string>{listed.error()};
    for (const auto& a : nlohmann::ordered_json::parse(annot_list_json(*listed))) out.push_back(a["color"].dump());
    return out;
  };
  // The highlight's 0.5 gives 127.5, which is cut to 127 and not rounded up. No annotation here
  // has a CA, so each alpha is 255.
  const std::vector<std::string> expected{"[255,0,0,255]", "[0,127,255,255]", "[0,255,0,255]"};
  EXPECT_EQ(colours(), expected);
  {
    // Drawing the page with its annotations gives the circle an appearance of PDFium's own.
    const auto& pdf = test_pdfium();
    auto page = velmo::pdfium::load_page(pdf, doc.get(), 0);
    ASSERT_TRUE(page) << page.error();
    auto bitmap = velmo::pdfium::adopt<velmo::pdfium::Bitmap>(pdf, pdf->FPDFBitmap_Create(60, 84, 1));
    // FPDF_ANNOT is what makes the rendering include annotations; the picture itself is not looked
    // at, so a small bitmap will do.
    pdf->FPDF_RenderPageBitmap(bitmap.get(), page->get(), 0, 0, 60, 84, 0, FPDF_ANNOT);
  }
  // The circle is the one that matters here: its colour now has to survive the appearance it has
  // just been given.
  EXPECT_EQ(colours(), expected);
}

// The colour is C, not what the appearance draws with (a note's icon outline
// is a darker shade of it), and its alpha is CA clamped before it is scaled.
TEST(AnnotList, TheColourIsTheAnnotationsOwnWhateverItsAppearanceDraws) {
  const std::size_t first = velmo::pdf::testing::first_extra_object(1);
  const auto ref = [&](std::size_t n) { return std::to_string(first + n) + " 0 R"; };
  // The stroke is 0.72 times the note's colour: 200, 100, 50 becomes 144, 72, 36. A listing that
  // took the colour from the drawing would show those numbers instead.
  const std::string icon = "0.564706 0.282353 0.141176 RG 1 w 0.5 0.5 19 19 re S";
  const auto doc = load_pdf(pdf_with_pages(
      {{"", "/MediaBox [0 0 595 842] /Annots [" + ref(0) + " " + ref(1) + " " + ref(2) + "]"}}, "",
      {"<< /Type /Annot /Subtype /Text /Rect [100 700 120 720] /C [0.784314 0.392157 0.196079] /AP << /N " +
           ref(3) + " >> >>",
       "<< /Type /Annot /Subtype /Square /Rect [100 600 200 620] /C [0 0 1] /CA 1.5 /AP << /N " + ref(3) + " >> >>",
       "<< /Type /Annot /Subtype /Line /Rect [10 10 20 20] /C [0 0 1] /CA -2 >>",
       "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length " + std::to_string(icon.size()) + " >>\nstream\n" +
           icon + "\nendstream"}));
  auto listed = list_page_annots(test_pdfium(), doc.get(), uids_for(1), 101, {});
  ASSERT_TRUE(listed) << listed.error();
  const auto json = nlohmann::ordered_json::parse(annot_list_json(*listed));
  ASSERT_EQ(json.size(), 3u);
  EXPECT_EQ(json[0]["color"].dump(), "[200,100,50,255]");
  // CA 1.5 counts as 1, giving alpha 255.
  EXPECT_EQ(json[1]["color"].dump(), "[0,0,255,255]");
  EXPECT_EQ(json[1]["opacity"], 1);
  // CA -2 is clamped to 0, so the line is listed as fully transparent but keeps its blue.
  EXPECT_EQ(json[2]["color"].dump(), "[0,0,255,0]");
  EXPECT_EQ(json[2]["opacity"], 0);
}

// A Redact annotation lists a box per quadrilateral, as a redaction mark
// made from a highlight does.
TEST(AnnotList, ARedactAnnotationListsABoxPerQuadrilateral) {
  // The sixteen numbers form two quadrilaterals, 100 to 200 and 210 to 300 across. The gap between
  // them tells two boxes apart from the single 200-point-wide Rect.
  const auto doc = page_with_annots({
      "<< /Type /Annot /Subtype /Redact /Rect [100 100 300 130] /QuadPoints [100 130 200 130 100 100 200 100 "
      "210 130 300 130 210 100 300 100] >>",
  });
  auto listed = list_page_annots(test_pdfium(), doc.get(), uids_for(1), 101, {});
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].kind, "redact");
  ASSERT_EQ((*listed)[0].quads.size(), 2u);
  // The top is 842 - 130 = 712, and the height is 130 - 100 = 30.
  EXPECT_EQ((*listed)[0].quads[0], (text::ViewBox{100, 712, 100, 30}));
  EXPECT_EQ((*listed)[0].quads[1], (text::ViewBox{210, 712, 90, 30}));
}

TEST(AnnotList, RedactionMarksCarryTheirAreasAndLabel) {
  // Three cases: a highlight whose spec makes it a mark, a Redact annotation without
  // quadrilaterals, and a highlight whose spec has another kind.
  const auto doc = page_with_annots({
      "<< /Type /Annot /Subtype /Highlight /NM (m1) /Rect [100 100 300 130] /QuadPoints [100 130 200 130 100 100 200 "
      "100 210 130 300 130 210 100 300 100] /OstraneSpec (" R"({"kind":"redact","rects":[],"label":"  Secret "})" ") >>",
      "<< /Type /Annot /Subtype /Redact /Rect [50 50 80 60] /OverlayText (Gone) /QzStatus (done) >>",
      "<< /Type /Annot /Subtype /Highlight /Rect [0 0 10 10] /OstraneSpec (" R"({"kind":"markup"})" ") >>",
  });
  const auto uids = uids_for(1);
  auto listed = list_page_annots(test_pdfium(), doc.get(), uids, 101, {});
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 3u);
  const AnnotInfo& highlight = (*listed)[0];
  EXPECT_EQ(highlight.kind, "redact");
  // The spaces around the label in the spec are trimmed.
  EXPECT_EQ(highlight.label, "Secret");
  ASSERT_EQ(highlight.quads.size(), 2u);
  EXPECT_EQ(highlight.quads[1], (text::ViewBox{210, 712, 90, 30}));
  EXPECT_TRUE(highlight.ours);
  EXPECT_FALSE(highlight.movable);
  const AnnotInfo& redact = (*listed)[1];
  EXPECT_EQ(redact.id, "#1");
  // This annotation has no spec, so its label comes from /OverlayText.
  EXPECT_EQ(redact.label, "Gone");
  ASSERT_EQ(redact.quads.size(), 1u);
  // Without QuadPoints the mark's only area is its own rectangle.
  EXPECT_EQ(redact.quads[0], redact.rect);
  EXPECT_EQ(redact.status, "done");
  // Having a spec is not enough: with the kind "markup" it stays a highlight and gets no quads.
  EXPECT_EQ((*listed)[2].kind, "highlight");
  EXPECT_TRUE((*listed)[2].quads.empty());
  const auto json = nlohmann::ordered_json::parse(annot_list_json(*listed));
  // Status and replies are empty for this mark, so spec is the last key written.
  EXPECT_EQ(keys_of(json[0]).back(), "spec");
  EXPECT_FALSE(json[2].contains("label"));
}

TEST(AnnotList, RectanglesFollowThePageAsDisplayed) {
  // An A4 page turned a quarter: displayed 842 wide and 595 tall.
  for (const auto& [rotate, expected] : std::vector<std::pair<int, text::ViewBox>>{
           {0, {100, 742, 50, 20}}, {90, {80, 100, 20, 50}}, {180, {445, 80, 50, 20}}, {270, {742, 445, 20, 50}}}) {
    const auto doc = page_with_annots({"<< /Type /Annot /Subtype /Ink /Rect [100 80 150 100] >>"},
                                      "/Rotate " + std::to_string(rotate));
    const auto uids = uids_for(1);
    auto listed = list_page_annots(test_pdfium(), doc.get(), uids, 101, {});
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    const auto r = (*listed)[0].rect;
    // The 50 × 20 box swaps its sides at 90 and 270. At 180 its left edge is 595 - 150 = 445; at
    // 270 it is 842 - 100 = 742 and its top 595 - 150 = 445. The tolerance allows for float
    // rounding.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(r[i], expected[i], 0.1) << "rotation " << rotate << " value " << i;
  }
}

}  // namespace
}  // namespace ostrane::doc
