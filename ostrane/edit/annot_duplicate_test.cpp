/*
 * Sends JSON edits to a local engine and checks where duplicated, moved, recoloured and replaced
 * annotations end up, which requests are refused and what undo brings back. Every test starts from
 * a freshly written file whose page is turned and has its box off the origin, so mixing up page
 * space and view space shows in the numbers. A new annotation is taken to be the last one on the
 * page, so its id has to be read straight after the edit that made it.
 */
#include <gtest/gtest.h>

#include "ostrane/annots/drawn_page_test_support.h"
#include "ostrane/doc/annot_operations.h"
#include "ostrane/edit/annot_duplicate.h"
#include "ostrane/edit/edit_model_test_support.h"
#include "velmo/doc/pdfium_routines.h"

namespace ostrane::edit {
namespace {

using namespace testing;

// A4 turned a quarter with its box off the origin, and a square another
// program made.
std::string sheet_pdf() {
  // Object 6 is the square passed as the second argument; the five before it are the catalog,
  // tree, font, page and content. The box measures 695 - 100 = 595 by 1042 - 200 = 842, so the
  // turned page is shown 842 wide and 595 high.
  return pdf_with_pages({{.content = "", .extra = "/MediaBox [100 200 695 1042] /Rotate 90 /Annots [6 0 R]"}},
                        {"<< /Type /Annot /Subtype /Square /Rect [150 250 200 300] /C [1 0 0] /NM (theirs) >>"});
}

// Members are initialised in the order they stand, and `doc` needs both the engine and the written
// file, so that order must stay. session() looks `doc` up on each call, which lets a test close
// the file, open it again and just store the new id.
struct AnnotCopies : ::testing::Test {
  LocalEngine local;
  fs::path file = write_file("copies.pdf", sheet_pdf());
  pdf::DocId doc = local.open_ok(file).id;
  pdf::DocSession& session() { return local.session(doc); }

  int count() {
    auto page = doc::load_page_by_uid(session(), 1);
    return session().pdf->FPDFPage_GetAnnotCount(page->get());
  }
  std::string last_id() { return nm(count() - 1); }
  // Goes by index, so it can read the `NM` of an annotation whose id is not known yet. The index
  // must exist, because the result is used unchecked.
  std::string nm(int index) {
    auto found = doc::find_annot(session(), 1, fmt::format("#{}", index));
    return doc::annot_text_value(session().pdf, found->annot.get(), "NM");
  }
  // The annotation's rectangle as displayed.
  std::array<float, 4> shown(const std::string& id) {
    // The result is x, y, width and height in the view, so entries 0 and 1 are the position and 2
    // and 3 the size.
    auto found = doc::find_annot(session(), 1, id);
    EXPECT_TRUE(found) << id;
    FS_RECTF r{};
    session().pdf->FPDFAnnot_GetRect(found->annot.get(), &r);
    return velmo::doc::display_rect(found->page.view, r.left, r.bottom, r.right, r.top);
  }
  std::string add(const std::string& spec) {
    edit_ok(local, doc, fmt::format(R"({{"kind":"addAnnot","uid":1,"spec":{}}})", spec));
    return last_id();
  }
  std::string duplicate(const std::string& id) {
    auto state = edit_ok(local, doc, fmt::format(R"({{"kind":"duplicateAnnot","uid":1,"id":"{}"}})", id));
    EXPECT_EQ(state.undoLabel, "Duplicate");
    return last_id();
  }
};

TEST_F(AnnotCopies, EachCopyStandsTwelvePointsOnFromItsOriginalForEveryKind) {
  const std::vector<std::string> specs{
      R"({"kind":"note","x":30,"y":40,"color":[255,220,0],"contents":"x"})",
      R"({"kind":"ink","strokes":[[[100,100],[150,120]]],"color":[0,0,0],"width":3,"opacity":1})",
      R"({"kind":"shape","ellipse":false,"rect":[200,200,50,30],"color":[0,0,0],"width":2,"opacity":1})",
      R"({"kind":"shape","ellipse":false,"rect":[200,300,50,30],"color":[0,0,0],"width":2,"opacity":1,)"
      R"("dash":"dashed"})",
      R"({"kind":"line","from":[300,100],"to":[400,150],"arrow":true,"color":[0,0,0],"width":2,"opacity":1})",
      R"({"kind":"text","x":300,"y":300,"text":"Copy me","size":12,"color":[0,0,0]})",
      R"({"kind":"callout","x":400,"y":400,"text":"Here","size":12,"color":[0,0,0],"tip":[500,480]})",
      R"({"kind":"redact","rects":[[50,400,60,20]]})",
      R"({"kind":"markup","style":"underline","rects":[[50,450,60,10]],"color":[0,0,255],"opacity":1})",
  };
  // The second copy is made from the first, which shows that a copy carries a usable description
  // of its own; it ends up 12 + 12 = 24 points from the original.
  for (const std::string& spec : specs) {
    const std::string original = add(spec);
    const std::string first = duplicate(original);
    const std::string second = duplicate(first);
    const auto a = shown(original), b = shown(first), c = shown(second);
    // Compared as displayed: on this turned page a step to the right in the view runs along the
    // page's own y axis.
    for (int i = 0; i < 2; ++i) {
      EXPECT_NEAR(b[i] - a[i], 12, 0.6) << spec;
      EXPECT_NEAR(c[i] - b[i], 12, 0.6) << spec;
      EXPECT_NEAR(b[i + 2], a[i + 2], 0.6) << spec;  // the same size
    }
  }
}

TEST_F(AnnotCopies, AMovedCommentIsCopiedFromWhereItNowIs) {
  const std::string id = add(R"({"kind":"ink","strokes":[[[100,100],[150,120]]],"color":[0,0,0],"width":3,)"
                             R"("opacity":1})");
  const auto before = shown(id);
  edit_ok(local, doc,
          fmt::format(R"({{"kind":"updateAnnot","uid":1,"id":"{}","rect":[{},{},{},{}]}})", id, before[0] + 200,
                      before[1] + 50, before[2], before[3]));
  // The ink was moved by 200 and 50 first, so its copy belongs at 200 + 12 = 212 and 50 + 12 = 62
  // from the old place. Copying the points as first drawn would give 12 and 12.
  const auto copy = shown(duplicate(id));
  EXPECT_NEAR(copy[0], before[0] + 212, 0.6);
  EXPECT_NEAR(copy[1], before[1] + 62, 0.6);
}

TEST_F(AnnotCopies, WhatCannotBeDuplicated) {
  auto theirs = send_edit(local, doc, R"({"kind":"duplicateAnnot","uid":1,"id":"theirs"})");
  ASSERT_FALSE(theirs);
  EXPECT_EQ(theirs.error(), kCannotDuplicate);
  // The page holds a single annotation, so index 9 is refused as not found, while the foreign
  // square is found but has no description to copy.
  auto missing = send_edit(local, doc, R"({"kind":"duplicateAnnot","uid":1,"id":"#9"})");
  EXPECT_EQ(missing.error(), "annotation #9 not found");

  // A picture copies in the session it was placed in, not after the file is opened again.
  const std::string encoded = base64_of(png_file(2, 2));
  const std::string picture =
      add(fmt::format(R"({{"kind":"image","rect":[40,40,30,20],"png":"{}","label":"Tick","opacity":0.5}})", encoded));
  const std::string copy = duplicate(picture);
  EXPECT_NEAR(shown(copy)[0], shown(picture)[0] + 12, 0.01);
  // The copy has its own entry under its own id, with the same base64 text as the original
  // picture.
  EXPECT_EQ(session().lookups.placed_pictures.at(copy), encoded);
  EXPECT_TRUE(local.save(doc, std::nullopt, false, false));
  local.close(doc);
  doc = local.open_ok(file).id;
  // The picture's old id is still used after reopening; the refusal says that it cannot be
  // duplicated, not that it was not found.
  auto later = send_edit(local, doc, fmt::format(R"({{"kind":"duplicateAnnot","uid":1,"id":"{}"}})", picture));
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error(), kCannotDuplicate);
  // A refused edit must leave no step in the history of the newly opened document.
  EXPECT_TRUE(local.state(doc)->steps.empty());
}

TEST_F(AnnotCopies, ReplacingHidesTheOldAnnotationInOneStep) {
  const std::string old = add(R"({"kind":"text","x":300,"y":300,"text":"Before","size":12,"color":[0,0,0]})");
  auto state = edit_ok(local, doc,
                       fmt::format(R"({{"kind":"replaceAnnot","uid":1,"id":"{}","spec":)"
                                   R"({{"kind":"text","x":300,"y":300,"text":"After","size":12,"color":[0,0,0]}}}})",
                                   old));
  EXPECT_EQ(state.undoLabel, "Edit text");
  // The old annotation is recorded as deleted rather than taken off the page, which is what lets
  // undo show it again.
  EXPECT_TRUE(session().lookups.deleted_annots.contains(old));
  auto fresh = doc::find_annot(session(), 1, last_id());
  EXPECT_EQ(doc::annot_text_value(session().pdf, fresh->annot.get(), "Contents"), "After");
  // Lets go of the annotation and its page before the undo changes that same page.
  fresh = {};
  edit_ok(local, doc, R"({"kind":"undo"})");
  EXPECT_FALSE(session().lookups.deleted_annots.contains(old));
  // Undoing an addition also works by marking: the set swaps the old id for the new one, so its
  // size stays 1.
  EXPECT_EQ(session().lookups.deleted_annots.size(), 1u);  // the replacement
  auto gone = send_edit(local, doc, R"({"kind":"replaceAnnot","uid":1,"id":"#7","spec":{"kind":"redact","rects":[]}})");
  EXPECT_EQ(gone.error(), "annotation #7 not found");
}

// Poppler draws notes unturned on a turned page: MuPDF shows where they are.
bool bluish_at(const annots::testing::Drawn& drawn, int x, int y) {
  // The new colour (40, 85, 249) passes both limits. White paper and the old yellow (255, 220, 0)
  // fail on red alone.
  const auto [r, g, b] = drawn.at(x, y);
  return b > 150 && r < 110;
}

TEST_F(AnnotCopies, AMovedOrRecolouredNoteIsDrawnAgainWhereItIsInItsColour) {
  const std::string id = add(R"({"kind":"note","x":100,"y":100,"color":[255,220,0],"contents":"x"})");
  edit_ok(local, doc, fmt::format(R"({{"kind":"updateAnnot","uid":1,"id":"{}","color":[40,85,249,255]}})", id));
  edit_ok(local, doc, fmt::format(R"({{"kind":"updateAnnot","uid":1,"id":"{}","rect":[300,200,20,20]}})", id));
  const fs::path copy = files_dir() / "moved-note.pdf";
  ASSERT_TRUE(local.save(doc, copy, true, false));
  // The written icon is drawn at the new rectangle in the new colour.
  FS_RECTF rect{};
  {
    // Read in page space, because the written content stream is compared with it below. The block
    // releases the annotation and page before the later edits.
    auto note = doc::find_annot(session(), 1, id);
    session().pdf->FPDFAnnot_GetRect(note->annot.get(), &rect);
  }
  // QDF mode writes streams uncompressed, so drawing operators can be searched for as plain text.
  auto [status, qdf] = run_command(fmt::format("qpdf --qdf --object-streams=disable '{}' -", copy.string()));
  // The matrix only shifts to the rectangle's lower left corner; it neither scales nor turns the
  // icon.
  EXPECT_NE(qdf.find(fmt::format("q 1.0000 0 0 1.0000 {:.3f} {:.3f} cm", rect.left, rect.bottom)), std::string::npos);
  // Colour parts are written as fractions of 255: 40 / 255 = 0.157, 85 / 255 = 0.333 and 249 / 255
  // = 0.976.
  EXPECT_NE(qdf.find("0.157 0.333 0.976 rg"), std::string::npos);
  const auto drawn = annots::testing::draw_with(annots::testing::Tool::mupdf, copy, 1);
  // The sampled points lie 8 right of and 7 below the note's corner, at (300, 200) after the move
  // and (100, 100) before it.
  EXPECT_TRUE(bluish_at(drawn, 308, 207));    // the icon in its new colour at its new place
  EXPECT_FALSE(bluish_at(drawn, 108, 107));   // and nothing left where it was
  // Undo of the colour gives the icon its old colour back.
  edit_ok(local, doc, R"({"kind":"undo"})");
  // Undo takes the latest step first, so the move goes back before the colour and two undos are
  // needed to reach the yellow icon at its first place.
  edit_ok(local, doc, R"({"kind":"undo"})");
  ASSERT_TRUE(local.save(doc, copy, true, false));
  EXPECT_NE(run_command(fmt::format("qpdf --qdf --object-streams=disable '{}' -", copy.string())).second.find(
                "1.000 0.863 0.000 rg"),
            std::string::npos);
  const auto undone = annots::testing::draw_with(annots::testing::Tool::mupdf, copy, 1);
  const auto [r, g, b] = undone.at(108, 107);
  EXPECT_GT(r, 200);  // yellow again
  EXPECT_LT(b, 100);
}

}  // namespace
}  // namespace ostrane::edit
