/*
 * Makes annotations through JSON edits on a local engine and checks them from several sides: the
 * entries PDFium reads back, the session's lookups, the undo steps, and the pixels that Poppler
 * and MuPDF draw from a saved copy. The fixture opens one document of four sheets that differ in
 * size, origin and rotation; uid 1 is the plain A4 page, where a displayed y becomes 842 - y in
 * page space. Its add sends an edit and last fetches the newest annotation of a page, so last has
 * to be called before another add on that page.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "ostrane/annots/create_annot.h"
#include "ostrane/annots/drawn_page_test_support.h"
#include "ostrane/doc/annot_operations.h"
#include "ostrane/edit/edit_model_test_support.h"
#include "ostrane/session/annot_spec.h"
#include "velmo/base/file_io.h"
#include "velmo/doc/pdfium_routines.h"

namespace ostrane::annots {
namespace {

using namespace ostrane::edit::testing;
using namespace ostrane::annots::testing;
namespace pdfium = velmo::pdfium;

// A PNG of one colour.
std::string red_png_base64() {
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < 16; ++i) rgba.insert(rgba.end(), {220, 20, 20, 255});
  auto png = velmo::pdf::encode_picture(rgba, 4, 4, "png");
  return base64_of(std::string(png->begin(), png->end()));
}

using Colour3 = std::array<int, 3>;
using Test = std::function<bool(Colour3)>;
// The limits are loose because renderers smooth edges; the pen colour (220, 20, 20) passes with
// room to spare.
bool red(Colour3 c) { return c[0] > 150 && c[1] < 110 && c[2] < 110; }
// A thin red line blended with white.
bool reddish(Colour3 c) { return c[0] > 150 && c[0] - c[1] > 50 && c[0] - c[2] > 50; }
// Green is left free so that both the note's (40, 85, 249) and the shapes' (0, 0, 230) pass.
bool blue(Colour3 c) { return c[2] > 150 && c[0] < 110; }
bool green(Colour3 c) { return c[1] > 100 && c[0] < 90 && c[2] < 90; }
bool yellow(Colour3 c) { return c[0] > 200 && c[1] > 200 && c[2] < 90; }
bool dark(Colour3 c) { return c[0] < 90 && c[1] < 90 && c[2] < 90; }
bool white(Colour3 c) { return c[0] > 240 && c[1] > 240 && c[2] > 240; }

// Whether some pixel of the displayed box [x, y, w, h] passes the test.
bool any_in(const Drawn& d, std::array<int, 4> box, const Test& test) {
  // The box is cut to the drawing, so no pixel outside it is asked for; a box wholly outside gives
  // false.
  for (int y = std::max(box[1], 0); y < std::min(box[1] + box[3], d.h); ++y)
    for (int x = std::max(box[0], 0); x < std::min(box[0] + box[2], d.w); ++x)
      if (test(d.at(x, y))) return true;
  return false;
}
bool all_in(const Drawn& d, std::array<int, 4> box, const Test& test) {
  // True when no pixel fails the test, and so also for a box without any pixel on the page.
  return !any_in(d, box, [&](Colour3 c) { return !test(c); });
}

// One description of each kind, where each is drawn, and how it looks there.
struct KindCase {
  std::string name;
  std::string spec;
  std::array<int, 4> where;  // displayed points
  Test looks;
};

// The same displayed coordinates serve all sheets: they stay within 595 by 595, which both the
// upright and the turned A4 page can show. Each region covers a telling part of its kind, such as
// x 48 to 53 for an outline's left side at x = 50, or the 12 by 14 points around the arrow's tip
// at (150, 250). The filled and the outlined rectangle share one place; the outline has no fill,
// so the green stays visible.
std::vector<KindCase> every_kind() {
  return {
      {"highlight", R"({"kind":"markup","style":"highlight","rects":[[50,50,120,20]],"color":[255,255,0],"opacity":1})",
       {80, 55, 40, 10}, yellow},
      // Poppler draws notes unturned about their corner, so anywhere near their square.
      {"note", R"({"kind":"note","x":200,"y":50,"color":[40,85,249],"contents":"Look"})", {185, 35, 50, 50}, blue},
      {"ink", R"({"kind":"ink","strokes":[[[300,50],[400,70]]],"color":[220,20,20],"width":4,"opacity":1})",
       {345, 56, 10, 8}, red},
      {"filled rectangle",
       R"({"kind":"shape","ellipse":false,"rect":[50,100,100,60],"color":[0,0,230],"fill":[0,160,0],"width":3,)"
       R"("opacity":1})",
       {90, 120, 20, 20}, green},
      {"rectangle outline", R"({"kind":"shape","ellipse":false,"rect":[50,100,100,60],"color":[0,0,230],"width":3,)"
                            R"("opacity":1})",
       {48, 120, 5, 20}, blue},
      {"dotted rectangle",
       R"({"kind":"shape","ellipse":false,"rect":[200,100,100,60],"color":[0,0,230],"fill":[0,160,0],"width":3,)"
       R"("opacity":1,"dash":"dotted"})",
       {200, 99, 100, 5}, blue},
      {"rounded rectangle",
       R"({"kind":"shape","ellipse":false,"rect":[320,100,100,60],"color":[220,20,20],"width":3,"opacity":1,)"
       R"("rounded":true})",
       {360, 98, 20, 6}, red},
      {"ellipse", R"({"kind":"shape","ellipse":true,"rect":[440,100,100,60],"color":[220,20,20],"width":3,)"
                  R"("opacity":1})",
       {485, 98, 10, 6}, red},
      {"dashed arrow", R"({"kind":"line","from":[50,250],"to":[150,250],"arrow":true,"color":[220,20,20],"width":2,)"
                       R"("opacity":1,"dash":"dashed","both":true})",
       {140, 243, 12, 14}, red},
      {"picture", R"({"kind":"image","rect":[200,200,60,40],"png":")" + red_png_base64() +
                      R"(","label":"Signature"})",
       {215, 210, 30, 20}, red},
      {"text box", R"({"kind":"text","x":300,"y":200,"text":"Hello\nthere","size":20,"color":[0,0,0]})",
       {300, 200, 60, 48}, dark},
      {"callout", R"({"kind":"callout","x":400,"y":200,"text":"Tip","size":14,"color":[0,0,230],"tip":[520,300]})",
       {505, 285, 16, 16}, blue},
      {"redaction mark", R"({"kind":"redact","rects":[[50,300,100,30]],"label":"Gone"})", {50, 297, 100, 6}, reddish},
  };
}

// Pages as drawings come: A4 upright, A4 turned a quarter with its box off
// the origin, an A1 sheet with a crop box turned three quarters, and a 36 × 24
// inch sheet turned half.
const std::vector<PageSpec> kSheets = {
    {"", "/MediaBox [0 0 595 842]"},
    {"", "/MediaBox [100 200 695 1042] /Rotate 90"},
    {"", "/MediaBox [0 0 1684 2384] /CropBox [40 60 1644 2324] /Rotate 270"},
    {"", "/MediaBox [-30 20 2562 1748] /Rotate 180"},
};

struct Annotations : ::testing::Test {
  // Declared before doc, whose initialiser opens the file through it; members are built in this
  // order.
  LocalEngine local;
  pdf::DocId doc = local.open_ok(write_file("sheets.pdf", pdf_with_pages(kSheets))).id;
  pdf::DocSession& session() { return local.session(doc); }

  // Gives the undo label of the new step, or an empty string and a recorded test failure when the
  // edit is refused. Doubled braces in the format come out as single ones in the JSON.
  std::string add(pdf::PageUid uid, const std::string& spec) {
    auto state = send_edit(local, doc, fmt::format(R"({{"kind":"addAnnot","uid":{},"spec":{}}})", uid, spec));
    EXPECT_TRUE(state) << spec << ": " << (state ? "" : state.error());
    return state ? state->undoLabel.value_or("") : "";
  }
  doc::FoundAnnot last(pdf::PageUid uid) {
    auto page = doc::load_page_by_uid(session(), uid);
    // The count includes hidden annotations, and new ones are appended, so index count - 1 is the
    // newest. The page needs at least one.
    const int count = session().pdf->FPDFPage_GetAnnotCount(page->get());
    auto found = doc::find_annot(session(), uid, fmt::format("#{}", count - 1));
    EXPECT_TRUE(found);
    return std::move(*found);
  }
  std::string text(FPDF_ANNOTATION annot, const char* key) {
    return doc::annot_text_value(session().pdf, annot, key);
  }
  fs::path saved(const std::string& name) {
    const fs::path copy = files_dir() / name;
    auto state = local.save(doc, copy, true, false);
    EXPECT_TRUE(state) << (state ? "" : state.error());
    return copy;
  }
};

TEST_F(Annotations, EveryKindIsDrawnWhereItWasPlacedOnEverySheet) {
  const auto kinds = every_kind();
  for (pdf::PageUid uid = 1; uid <= kSheets.size(); ++uid)
    for (const KindCase& k : kinds) add(uid, k.spec);
  const fs::path file = saved("every-kind.pdf");
  // Two independent renderers, so an appearance that only one of them draws as meant is noticed.
  for (Tool tool : {Tool::poppler, Tool::mupdf}) {
    for (int page = 1; page <= static_cast<int>(kSheets.size()); ++page) {
      const Drawn drawn = draw_with(tool, file, page);
      // A drawing as many pixels wide as the page is points wide has one pixel per point, so the
      // displayed points of each case can be used as pixel positions.
      EXPECT_EQ(drawn.w, static_cast<int>(std::lround(session().pages[page - 1].w))) << page;
      for (const KindCase& k : kinds)
        EXPECT_TRUE(any_in(drawn, k.where, k.looks))
            << k.name << " on page " << page << " by " << (tool == Tool::poppler ? "poppler" : "MuPDF");
      // The dotted rectangle is not filled; the picture does not spill out.
      EXPECT_TRUE(all_in(drawn, {220, 115, 60, 30}, white)) << page;
      EXPECT_TRUE(all_in(drawn, {200, 245, 60, 10}, white)) << page;
    }
  }
}

TEST_F(Annotations, WhatEachKindWrites) {
  const auto& pdf = session().pdf;
  EXPECT_EQ(add(1, R"({"kind":"markup","style":"strikeout","rects":[[10,10,50,10],[10,30,80,10],[10,50,20,10]],)"
                   R"("color":[255,0,0],"opacity":0.5})"),
            "Strikeout");
  {
    auto markup = last(1);
    FPDF_ANNOTATION a = markup.annot.get();
    EXPECT_EQ(pdf->FPDFAnnot_GetSubtype(a), FPDF_ANNOT_STRIKEOUT);
    ASSERT_EQ(pdf->FPDFAnnot_CountAttachmentPoints(a), 3u);
    FS_QUADPOINTSF second{};
    pdf->FPDFAnnot_GetAttachmentPoints(a, 1, &second);
    EXPECT_FLOAT_EQ(second.x2, 90);       // upper right of the second rect
    EXPECT_FLOAT_EQ(second.y1, 842 - 30);  // its top
    FS_RECTF rect{};
    // The rectangle is the union of the three rects: x from 10 to 10 + 80, y from 842 - 10 = 832
    // down to 842 - 60 = 782.
    pdf->FPDFAnnot_GetRect(a, &rect);
    EXPECT_FLOAT_EQ(rect.left, 10);
    EXPECT_FLOAT_EQ(rect.right, 90);
    EXPECT_FLOAT_EQ(rect.top, 832);
    EXPECT_FLOAT_EQ(rect.bottom, 782);
    float ca = 0;
    ASSERT_TRUE(pdf->FPDFAnnot_GetNumberValue(a, "CA", &ca));
    EXPECT_NEAR(ca * 255, 128, 0.01);  // 127.5 rounds up
    // The description gave no text, so the key is missing rather than empty.
    EXPECT_FALSE(pdf->FPDFAnnot_HasKey(a, "Contents"));
    EXPECT_EQ(pdf->FPDFAnnot_GetFlags(a), 4);
    EXPECT_TRUE(text(a, "NM").starts_with("qz-"));
    EXPECT_TRUE(text(a, "M").starts_with("D:20"));
    EXPECT_EQ(text(a, "T"), annot_author());
    // The stored text is written anew from the parsed description, so the text that was not given
    // appears as null.
    EXPECT_EQ(text(a, kSpecKey),
              R"({"kind":"markup","style":"strikeout","rects":[[10,10,50,10],[10,30,80,10],[10,50,20,10]],)"
              R"("color":[255,0,0],"opacity":0.5,"text":null})");
  }
  EXPECT_EQ(add(1, R"({"kind":"shape","ellipse":false,"rect":[10,10,50,50],"color":[0,0,255],"fill":[0,255,0],)"
                   R"("width":2,"opacity":1,"dash":"dotted"})"),
            "Add rectangle");
  {
    auto dotted = last(1);
    // A dotted outline turns the shape into ink, and its fill is dropped, so IC stays absent. Subj
    // then tells what the ink shows.
    EXPECT_EQ(pdf->FPDFAnnot_GetSubtype(dotted.annot.get()), FPDF_ANNOT_INK);
    EXPECT_EQ(text(dotted.annot.get(), "Subj"), "Rectangle");
    EXPECT_FALSE(pdf->FPDFAnnot_HasKey(dotted.annot.get(), "IC"));
    EXPECT_GT(pdf->FPDFAnnot_GetInkListCount(dotted.annot.get()), 10u);
  }
  add(1, R"({"kind":"shape","ellipse":false,"rect":[10,10,50,50],"color":[0,0,255],"fill":[0,255,0],"width":2,)"
         R"("opacity":1})");
  // The same shape without the dash is a square, with its fill as interior colour.
  EXPECT_EQ(pdf->FPDFAnnot_GetSubtype(last(1).annot.get()), FPDF_ANNOT_SQUARE);
  EXPECT_TRUE(pdf->FPDFAnnot_HasKey(last(1).annot.get(), "IC"));
  EXPECT_EQ(add(1, R"({"kind":"shape","ellipse":true,"rect":[10,10,50,50],"color":[0,0,255],"width":2,)"
                   R"("opacity":1,"rounded":true})"),
            "Add ellipse");
  // Rounded corners make no difference to an ellipse, so it stays a circle instead of becoming
  // ink.
  EXPECT_EQ(pdf->FPDFAnnot_GetSubtype(last(1).annot.get()), FPDF_ANNOT_CIRCLE);
  EXPECT_EQ(add(1, R"({"kind":"line","from":[10,10],"to":[100,10],"arrow":false,"both":true,"color":[0,0,0],)"
                   R"("width":1,"opacity":1})"),
            "Add line");
  EXPECT_EQ(text(last(1).annot.get(), "Subj"), "Line");
  // Asking for both ends has no effect without an arrow, so the shaft is the one stroke; the next
  // line, with an arrow, has three: the shaft and a head at either end.
  EXPECT_EQ(pdf->FPDFAnnot_GetInkListCount(last(1).annot.get()), 1u);
  EXPECT_EQ(add(1, R"({"kind":"line","from":[10,10],"to":[100,10],"arrow":true,"both":true,"color":[0,0,0],)"
                   R"("width":1,"opacity":1})"),
            "Add arrow");
  EXPECT_EQ(text(last(1).annot.get(), "Subj"), "Arrow");
  EXPECT_EQ(pdf->FPDFAnnot_GetInkListCount(last(1).annot.get()), 3u);
  EXPECT_EQ(add(1, R"({"kind":"ink","strokes":[[[1,1],[2,2]],[],[[5,5]]],"color":[0,0,0],"width":2,"opacity":1})"),
            "Draw");
  EXPECT_EQ(pdf->FPDFAnnot_GetInkListCount(last(1).annot.get()), 2u);  // the empty stroke is skipped
  // A label of blanks alone counts as no label, hence no Contents below.
  EXPECT_EQ(add(1, R"({"kind":"redact","rects":[[10,10,20,20]],"label":"   "})"), "Mark for redaction");
  {
    auto mark = last(1);
    EXPECT_EQ(pdf->FPDFAnnot_GetSubtype(mark.annot.get()), FPDF_ANNOT_HIGHLIGHT);
    EXPECT_FALSE(pdf->FPDFAnnot_HasKey(mark.annot.get(), "Contents"));
    unsigned r = 0, g = 0, b = 0, a = 0;
    // PDFium gives no colour for an annotation that has an appearance stream, so the appearance is
    // dropped first.
    pdf->FPDFAnnot_SetAP(mark.annot.get(), FPDF_ANNOT_APPEARANCEMODE_NORMAL, nullptr);
    pdf->FPDFAnnot_GetColor(mark.annot.get(), FPDFANNOT_COLORTYPE_Color, &r, &g, &b, &a);
    EXPECT_EQ((std::array<unsigned, 3>{r, g, b}), (std::array<unsigned, 3>{196, 48, 43}));
    EXPECT_EQ(stored_annot_spec(pdf, mark.annot.get()), "");
  }
  EXPECT_EQ(add(1, R"({"kind":"text","x":100,"y":100,"text":"one\n\nthree","size":10,"color":[0,0,0]})"),
            "Add text");
  {
    auto box = last(1);
    // The middle line is empty and makes no text object, but it still takes up its height.
    ASSERT_EQ(pdf->FPDFAnnot_GetObjectCount(box.annot.get()), 2);
    float l = 0, b = 0, r = 0, t = 0;
    // Index 1 is therefore the third line. With 1.2 sizes per line its baseline lies 9.3 + 24 =
    // 33.3 below the top at size 10; the bounds follow the letters and not the baseline, which the
    // tolerance of 3 allows for.
    pdf->FPDFPageObj_GetBounds(pdf->FPDFAnnot_GetObject(box.annot.get(), 1), &l, &b, &r, &t);
    // The third line's baseline stands 0.93 + 2.4 sizes below the top.
    EXPECT_NEAR(b, 842 - 100 - 33.3, 3);
    EXPECT_EQ(text(box.annot.get(), "Contents"), "one\n\nthree");
  }
}

TEST_F(Annotations, NotesAndPicturesOnATurnedPage) {
  const auto& pdf = session().pdf;
  // Page 2 is shown turned a quarter: its displayed 20-point square at (30, 40).
  EXPECT_EQ(add(2, R"({"kind":"note","x":30,"y":40,"color":[255,220,0],"contents":""})"), "Add note");
  {
    auto note = last(2);
    FS_RECTF rect{};
    pdf->FPDFAnnot_GetRect(note.annot.get(), &rect);
    // The rectangle is read in page space and converted back, because on this turned page its left
    // and bottom are not the displayed left and bottom.
    const auto shown = velmo::doc::display_rect(note.page.view, rect.left, rect.bottom, rect.right, rect.top);
    EXPECT_NEAR(shown[0], 30, 1e-3);
    EXPECT_NEAR(shown[1], 40, 1e-3);
    EXPECT_NEAR(shown[2], 20, 1e-3);
    EXPECT_NEAR(shown[3], 20, 1e-3);
    // A note has the key even when its text is empty, unlike markup without a text.
    EXPECT_TRUE(pdf->FPDFAnnot_HasKey(note.annot.get(), "Contents"));
  }
  const std::string png = red_png_base64();
  struct Picture {
    const char* label;
    const char* opacity;
    bool signature;
    unsigned alpha;
  };
  // The lower-case label still gives the undo text "Add signature" but is not remembered as a
  // signature. Opacity 0.999 makes 254.7, which rounds to 255 and counts as opaque; 0.4 makes 102.
  for (const Picture p : {Picture{"Signature", "1", true, 255}, Picture{"signature", "0.999", false, 255},
                          Picture{"Initials", "0.4", true, 102}}) {
    EXPECT_EQ(add(2, fmt::format(R"({{"kind":"image","rect":[10,10,50,20],"png":"{}","label":"{}","opacity":{}}})",
                                 png, p.label, p.opacity)),
              fmt::format("Add {}", p.label[0] == 'S' ? "signature" : p.label[0] == 's' ? "signature" : "initials"));
    auto picture = last(2);
    const std::string id = text(picture.annot.get(), "NM");
    // The stored text is the same for all three cases, so the picture's data has to be found
    // through the lookup by id.
    EXPECT_EQ(text(picture.annot.get(), kSpecKey), kImageSpecText);
    EXPECT_EQ(session().lookups.placed_pictures.at(id), png);
    EXPECT_EQ(session().lookups.signature_pictures.contains(id), p.signature) << p.label;
    // Lets go of the annotation and its page before the document is saved.
    picture = {};
    // Saved, a translucent picture's appearance carries its alpha in a graphics state.
    const fs::path copy = saved(fmt::format("picture-{}.pdf", p.label));
    // The qdf form is uncompressed, so the graphics state can be found by a plain text search. The
    // alpha may be written with or without a zero before the point, and both are looked for.
    auto [status, qdf] = run_command(fmt::format("qpdf --qdf --object-streams=disable '{}' -", copy.string()));
    const bool translucent = qdf.find("/ca .4") != std::string::npos || qdf.find("/ca 0.4") != std::string::npos;
    EXPECT_EQ(translucent, p.alpha == 102) << p.label;
  }
}

TEST(AnnotAlpha, OpacityBecomesAlphaAndAuthorComesFromTheEnvironment) {
  EXPECT_EQ(opacity_alpha(1.2f), 255);
  EXPECT_EQ(opacity_alpha(-0.5f), 0);
  EXPECT_EQ(opacity_alpha(0.5f), 128);
  EXPECT_EQ(opacity_alpha(std::nanf("")), 0);
  using Env = std::map<std::string, std::string>;
  auto from = [](Env env) {
    return [env](const char* name) -> std::optional<std::string> {
      auto found = env.find(name);
      return found == env.end() ? std::nullopt : std::optional(found->second);
    };
  };
  EXPECT_EQ(annot_author(from({{"USERNAME", "ann"}, {"USER", "bob"}})), "ann");
  // A variable that is set but empty still counts; only a missing or badly encoded one is passed
  // over for the next.
  EXPECT_EQ(annot_author(from({{"USER", ""}})), "");
  EXPECT_EQ(annot_author(from({{"USERNAME", "\xff"}, {"USER", "bob"}})), "bob");
  EXPECT_EQ(annot_author(from({})), "Ostrane");
}

TEST_F(Annotations, UndoHidesAndRedoShowsTheSameAnnotation) {
  add(1, R"({"kind":"note","x":30,"y":40,"color":[255,220,0],"contents":"x"})");
  const std::string id = text(last(1).annot.get(), "NM");
  edit_ok(local, doc, R"({"kind":"undo"})");
  // Undo leaves the annotation on the page and lists its id here.
  EXPECT_TRUE(session().lookups.deleted_annots.contains(id));
  auto state = edit_ok(local, doc, R"({"kind":"redo"})");
  EXPECT_EQ(state.undoLabel, "Add note");
  EXPECT_FALSE(session().lookups.deleted_annots.contains(id));
  // The unchanged name shows that redo brought back the old annotation rather than making a new
  // one.
  EXPECT_EQ(text(last(1).annot.get(), "NM"), id);
}

TEST_F(Annotations, BadInputChangesNothingAndTheNextEditWorks) {
  // Hidden annotations are counted too, so 0 after a refusal shows that the new annotation was
  // removed and not just hidden.
  const auto count = [&] {
    auto page = doc::load_page_by_uid(session(), 1);
    return session().pdf->FPDFPage_GetAnnotCount(page->get());
  };
  struct Bad {
    std::string spec;
    std::string message;  // the start of it
  };
  // The text "@@@" fails as base64 and so gets another message than bytes that are no usable
  // picture. The third case claims 60000 by 60000 pixels, 3.6 billion, and is refused as
  // unreadable.
  const std::vector<Bad> cases{
      {R"({"kind":"image","rect":[0,0,9,9],"png":"","label":"Image"})", "could not read image: "},
      {R"({"kind":"image","rect":[0,0,9,9],"png":"@@@","label":"Image"})", "bad image data"},
      {R"({"kind":"image","rect":[0,0,9,9],"png":")" + base64_of(png_claiming(60000, 60000)) + R"(","label":"Image"})",
       "could not read image: "},
      {R"({"kind":"redact","rects":[]})", "nothing to mark"},
  };
  for (const Bad& bad : cases) {
    auto refused = send_edit(local, doc, fmt::format(R"({{"kind":"addAnnot","uid":1,"spec":{}}})", bad.spec));
    ASSERT_FALSE(refused) << bad.spec;
    EXPECT_TRUE(refused.error().starts_with(bad.message)) << refused.error();
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(local.state(doc)->steps.empty());
  }
  // One bad page among several: the pages before it are taken back too.
  auto refused = send_edit(local, doc,
                           R"({"kind":"addAnnots","items":[[1,{"kind":"redact","rects":[[1,1,5,5]]}],)"
                           R"([9,{"kind":"redact","rects":[[1,1,5,5]]}]]})");
  // The document has four pages, so uid 9 is not found, and the whole edit fails although the mark
  // for page 1 is good.
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "page not found");
  EXPECT_TRUE(local.state(doc)->steps.empty());
  // Descriptions of unknown kinds or wrong types never reach the document.
  for (const char* text : {R"({"kind":"addAnnot","uid":1,"spec":{"kind":"stamp"}})",
                           R"({"kind":"addAnnot","uid":1,"spec":{"kind":"note","x":"1","y":1,"color":[0,0,0],)"
                           R"("contents":""}})",
                           R"({"kind":"addAnnots","items":[[1,{"kind":"redact","rects":[[1,1,5]]}]]})"}) {
    // The text is valid JSON, so the refusal comes from reading it as an edit: an unknown kind, a
    // string where a number belongs, a rect of three numbers.
    auto edit = edit::read_edit(*velmo::json::parse_strict(text));
    EXPECT_FALSE(edit) << text;
  }
  add(1, R"({"kind":"redact","rects":[[1,1,5,5]]})");
  // One step in all, since the refused edits left none behind.
  EXPECT_EQ(local.state(doc)->steps.size(), 1u);
}

TEST_F(Annotations, AddingToEveryPageIsOneStep) {
  auto state = edit_ok(local, doc,
                       R"({"kind":"addAnnots","items":[[1,{"kind":"redact","rects":[[1,1,5,5]]}],)"
                       R"([3,{"kind":"redact","rects":[[1,1,5,5]]}]]})");
  EXPECT_EQ(state.undoLabel, "Add to every page");
  // Each annotation gets its own id, though both come from one edit.
  EXPECT_NE(text(last(1).annot.get(), "NM"), text(last(3).annot.get(), "NM"));
  edit_ok(local, doc, R"({"kind":"undo"})");
  EXPECT_EQ(session().lookups.deleted_annots.size(), 2u);
}

TEST_F(Annotations, ManyOnOnePageInOneStepAreMadeUndoneAndRedoneTogether) {
  const auto count = [&](pdf::PageUid uid) {
    auto page = doc::load_page_by_uid(session(), uid);
    return session().pdf->FPDFPage_GetAnnotCount(page->get());
  };
  const auto hidden = [&](pdf::PageUid uid) {
    auto page = doc::load_page_by_uid(session(), uid);
    int n = 0;
    for (int i = 0; i < session().pdf->FPDFPage_GetAnnotCount(page->get()); ++i) {
      auto annot = velmo::pdfium::adopt<velmo::pdfium::Annotation>(
          session().pdf, session().pdf->FPDFPage_GetAnnot(page->get(), i));
      n += (session().pdf->FPDFAnnot_GetFlags(annot.get()) & doc::kHiddenFlag) != 0;
    }
    return n;
  };
  const std::string square = R"({"kind":"shape","ellipse":false,"rect":[40,40,20,20],"color":[200,0,0],"width":2,"opacity":1})";
  // Annotations taken back stay on the page, so the plain count would go on including them.
  const auto shown = [&](pdf::PageUid uid) { return count(uid) - hidden(uid); };
  // A bad one in the middle of a page's run: those before it are taken back,
  // hidden as undo hides them, and gone from the saved file.
  auto refused = send_edit(local, doc,
                           fmt::format(R"({{"kind":"addAnnots","items":[[1,{0}],[1,{0}],)"
                                       R"([1,{{"kind":"image","rect":[0,0,9,9],"png":"@@@","label":"Image"}}],[1,{0}]]}})",
                                       square));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "bad image data");
  EXPECT_EQ(shown(1), 0);
  EXPECT_TRUE(local.state(doc)->steps.empty());
  // The ones taken back stay listed as deleted, so later numbers are compared with this one and
  // not with 0.
  const std::size_t taken_back = session().lookups.deleted_annots.size();

  // Page 1 comes back after page 3, so its run is broken and taken up again: four on page 1 and
  // one on page 3, five in one step.
  edit_ok(local, doc, fmt::format(R"({{"kind":"addAnnots","items":[[1,{0}],[1,{0}],[1,{0}],[3,{0}],[1,{0}]]}})", square));
  EXPECT_EQ(shown(1), 4);
  EXPECT_EQ(shown(3), 1);
  std::set<std::string> names;
  // New annotations come after the hidden ones of the refused edit, so the last four are those of
  // this step.
  for (int i = count(1) - 4; i < count(1); ++i)
    names.insert(text(doc::find_annot(session(), 1, fmt::format("#{}", i))->annot.get(), "NM"));
  EXPECT_EQ(names.size(), 4u);  // each its own name
  edit_ok(local, doc, R"({"kind":"undo"})");
  EXPECT_EQ(shown(1), 0);
  EXPECT_EQ(shown(3), 0);
  EXPECT_EQ(session().lookups.deleted_annots.size(), taken_back + 5);
  edit_ok(local, doc, R"({"kind":"redo"})");
  EXPECT_EQ(shown(1), 4);
  EXPECT_EQ(shown(3), 1);
  EXPECT_EQ(session().lookups.deleted_annots.size(), taken_back);
  // The saved file holds only what is shown: the taken-back ones are left out.
  auto bytes = velmo::shell::read_whole_file(saved("many-on-one-page.pdf"));
  ASSERT_TRUE(bytes);
  auto reread = velmo::pdfium::load_document(session().pdf, *bytes);
  ASSERT_TRUE(reread);
  auto first = velmo::pdfium::load_page(session().pdf, reread->get(), 0);
  ASSERT_TRUE(first);
  // No flag is looked at here, so a hidden annotation left in the file would raise the count above
  // four.
  EXPECT_EQ(session().pdf->FPDFPage_GetAnnotCount(first->get()), 4);
}

}  // namespace
}  // namespace ostrane::annots
