/*
 * Checks annotation edits from the JSON request to the open document: how ids are resolved, how
 * steps are labelled, how a moved rectangle reaches page space and what flattening leaves behind.
 * The tests read the annotations back through PDFium, and most also undo the edit to see the
 * earlier state return. Deletion is expected to hide an annotation and list its name in the
 * session, so a deleted one still counts as being on the page.
 */
#include <gtest/gtest.h>

#include "ostrane/doc/annot_operations.h"
#include "ostrane/edit/edit_model_test_support.h"

namespace ostrane::edit {
namespace {

using namespace testing;

// A page with three squares without names, a link and a highlight.
std::string annotated_pdf() {
  const std::size_t first = 6;  // after the catalog, tree, font and one page with its content
  std::vector<std::string> annots = {
      "<< /Type /Annot /Subtype /Square /Rect [10 10 60 60] /C [1 0 0] >>",
      "<< /Type /Annot /Subtype /Square /Rect [100 100 150 150] /C [0 1 0] >>",
      "<< /Type /Annot /Subtype /Square /Rect [200 200 250 260] /C [0 0 1] /F 4 >>",
      "<< /Type /Annot /Subtype /Link /Rect [300 300 400 320] /A << /S /URI /URI (https://example.com/) >> >>",
      "<< /Type /Annot /Subtype /Highlight /Rect [72 700 200 720] /QuadPoints [72 720 200 720 72 700 200 700] "
      "/C [1 1 0] >>"};
  std::string refs;
  // Gives "6 0 R 7 0 R 8 0 R 9 0 R 10 0 R ". That order also fixes the index ids: the squares are
  // #0 to #2, the link #3 and the highlight #4.
  for (std::size_t i = 0; i < annots.size(); ++i) refs += fmt::format("{} 0 R ", first + i);
  return pdf_with_pages({{.content = "BT /F1 12 Tf 72 705 Td (Highlighted words) Tj ET",
                          .extra = fmt::format("/MediaBox [0 0 595 842] /Annots [{}]", refs)}},
                        annots);
}

struct AnnotEdits : ::testing::Test {
  LocalEngine local;
  pdf::DocId doc = local.open_ok(write_file("annots.pdf", annotated_pdf())).id;
  pdf::DocSession& session() { return local.session(doc); }
  int annot_count() {
    auto page = velmo::pdfium::load_page(session().pdf, session().handle(), 0);
    return session().pdf->FPDFPage_GetAnnotCount(page->get());
  }
};

TEST_F(AnnotEdits, AnIndexIdNamesTheAnnotationAndGivesItAName) {
  auto state = edit_ok(local, doc, R"({"kind":"deleteAnnot","uid":1,"id":"#2"})");
  EXPECT_EQ(state.undoLabel, "Delete comment");
  ASSERT_EQ(session().lookups.deleted_annots.size(), 1u);
  // The request named only "#2", so the recorded name must be one generated while the id was
  // resolved.
  const std::string name = *session().lookups.deleted_annots.begin();
  EXPECT_TRUE(name.starts_with("qz-")) << name;
  auto found = doc::find_annot(session(), 1, name);
  ASSERT_TRUE(found) << found.error();
  FS_RECTF rect{};
  session().pdf->FPDFAnnot_GetRect(found->annot.get(), &rect);
  EXPECT_FLOAT_EQ(rect.left, 200);  // the third annotation
  // Hiding adds its bit and keeps the 4 the square came with, so undo can return to exactly 4.
  EXPECT_EQ(session().pdf->FPDFAnnot_GetFlags(found->annot.get()), 4 | doc::kHiddenFlag);
  // Releases the annotation and its page before the undo edits them.
  found = {};
  edit_ok(local, doc, R"({"kind":"undo"})");
  EXPECT_TRUE(session().lookups.deleted_annots.empty());
  // Still found by the generated name: undo shows the square again but does not take the name
  // away.
  auto shown = doc::find_annot(session(), 1, name);
  ASSERT_TRUE(shown);
  EXPECT_EQ(session().pdf->FPDFAnnot_GetFlags(shown->annot.get()), 4);
}

TEST_F(AnnotEdits, IdsThatNameNothing) {
  struct Case {
    const char* id;
    const char* message;
  };
  // "#x" holds no number, so it is looked up as a name and fails with the same message as an index
  // past the end.
  for (const Case c : {Case{"#7", "annotation #7 not found"}, Case{"#x", "annotation #x not found"},
                       Case{"qz-1-1", "annotation qz-1-1 not found"}}) {
    auto refused = send_edit(local, doc, fmt::format(R"({{"kind":"deleteAnnot","uid":1,"id":"{}"}})", c.id));
    ASSERT_FALSE(refused) << c.id;
    EXPECT_EQ(refused.error(), c.message);
  }
  auto no_page = send_edit(local, doc, R"({"kind":"deleteAnnot","uid":9,"id":"#0"})");
  EXPECT_EQ(no_page.error(), "page not found");
  // None of the refused edits may leave a step that undo would then offer.
  EXPECT_TRUE(local.state(doc)->steps.empty());
  // A sign is accepted, so "#-1" is read as an index, though one that no annotation has.
  // 2147483648 is one more than a 32-bit signed integer holds, so it is no index at all, and
  // neither is a bare "#".
  EXPECT_EQ(doc::annot_index_of("#-1"), -1);
  EXPECT_EQ(doc::annot_index_of("#+2"), 2);
  EXPECT_EQ(doc::annot_index_of("#2147483648"), std::nullopt);
  EXPECT_EQ(doc::annot_index_of("#"), std::nullopt);
}

TEST_F(AnnotEdits, UpdatesAreLabelledByWhatTheyChange) {
  struct Case {
    const char* fields;
    const char* label;
  };
  // The first and third cases set two fields at once to fix which one names the step. All cases
  // update the same square in turn, so each label read is that of the newest step.
  for (const Case c : {Case{R"("rect":[0,0,10,10],"color":[1,2,3,255])", "Move"},
                       Case{R"("color":[1,2,3,128])", "Change colour"},
                       Case{R"("replies":"[]","status":"Resolved")", "Reply"},
                       Case{R"("status":"Resolved")", "Mark resolved"}, Case{R"("status":"resolved")", "Reopen"},
                       Case{R"("contents":"new text")", "Edit comment"}}) {
    auto state = edit_ok(local, doc, fmt::format(R"({{"kind":"updateAnnot","uid":1,"id":"#0",{}}})", c.fields));
    EXPECT_EQ(state.undoLabel, c.label) << c.fields;
  }
}

TEST_F(AnnotEdits, MovingTakesTheViewRectangleIntoPageSpaceAndUndoPutsItBack) {
  // Shown 842 high, the view's y = 842 - 60 - 50 is the page's bottom 60... of a 50-high square.
  auto state = edit_ok(local, doc, R"({"kind":"updateAnnot","uid":1,"id":"#0","rect":[30,732,50,50]})");
  EXPECT_EQ(state.undoLabel, "Move");
  auto moved = doc::find_annot(session(), 1, "#0");
  FS_RECTF rect{};
  session().pdf->FPDFAnnot_GetRect(moved->annot.get(), &rect);
  // The view rectangle runs from y 732 to 782, so its top edge lands at 842 - 732 = 110 and its
  // bottom at 842 - 782 = 60. x needs no change, as the box starts at 0 and is not turned.
  EXPECT_FLOAT_EQ(rect.left, 30);
  EXPECT_FLOAT_EQ(rect.bottom, 60);
  EXPECT_FLOAT_EQ(rect.right, 80);
  EXPECT_FLOAT_EQ(rect.top, 110);
  // A move also stamps the modification date; the prefix fits any year from 2000 to 2099.
  EXPECT_TRUE(doc::annot_text_value(session().pdf, moved->annot.get(), "M").starts_with("D:20"));
  moved = {};
  edit_ok(local, doc, R"({"kind":"undo"})");
  auto back = doc::find_annot(session(), 1, "#0");
  session().pdf->FPDFAnnot_GetRect(back->annot.get(), &rect);
  EXPECT_FLOAT_EQ(rect.left, 10);
  EXPECT_FLOAT_EQ(rect.top, 60);
}

TEST_F(AnnotEdits, FlatteningKeepsOnlyTheLinksAndTheLinkStillLeadsOut) {
  // One square is deleted first, so flattening also meets a hidden annotation.
  edit_ok(local, doc, R"({"kind":"deleteAnnot","uid":1,"id":"#1"})");
  auto state = edit_ok(local, doc, R"({"kind":"flatten"})");
  EXPECT_EQ(state.undoLabel, "Flatten");
  ASSERT_EQ(annot_count(), 1);
  // The link was #3; with the others gone from the page it is now #0. Index ids hold only until
  // the page's annotations change.
  auto link = doc::find_annot(session(), 1, "#0");
  ASSERT_TRUE(link);
  EXPECT_EQ(session().pdf->FPDFAnnot_GetSubtype(link->annot.get()), FPDF_ANNOT_LINK);
  link = {};
  // Written out, the page's text is still there and the link's action with it.
  auto copy = files_dir() / "flat-copy.pdf";
  ASSERT_TRUE(local.save(doc, copy, true));
  // The JSON lists the file's objects in readable form, so annotation types and the link's address
  // can be searched for as text.
  auto [status, json] = run_command(fmt::format("qpdf --json=1 --json-key=objects {}", copy.string()));
  EXPECT_NE(json.find("https://example.com/"), std::string::npos);
  EXPECT_EQ(json.find("/Highlight"), std::string::npos);
  EXPECT_EQ(json.find("/Square"), std::string::npos);
  edit_ok(local, doc, R"({"kind":"undo"})");
  // Five and not four: only the flattening is undone, and the square deleted before it is back on
  // the page, still hidden.
  EXPECT_EQ(annot_count(), 5);
}

}  // namespace
}  // namespace ostrane::edit
