// Headers, footers and watermarks, and the document details, through the page
// edit command on the real engine: history labels, undo and redo through the
// history, refusals that change nothing, and the saved file as poppler and
// qpdf read it.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <regex>

#include "velmo/edit/jobs/clean_test_drawing.h"
#include "velmo/markup/write/update_test_support.h"

namespace velmo::edit {
namespace {

using namespace testing;
using markup::testing::quoted;
using markup::testing::run_command;

// A drawing on the engine whose refusals also keep every page, with its
// text read back as poppler reads it.
struct MarkedDrawing : EditTestDrawing {
  MarkedDrawing(const std::string& name, const std::string& bytes) : EditTestDrawing(name, bytes) {
    // A base class member cannot be named in this constructor's initializer list, so it is
    // assigned here.
    versions = "marks-versions";
  }

  // Hides the base version, and reaches it through its qualified name because a plain call would
  // recurse. It adds a check that the number of pages is the same after the refusal.
  std::string refused(std::string_view edit_json) {
    const auto before = pages();
    std::string why = EditTestDrawing::refused(edit_json);
    EXPECT_EQ(pages().size(), before.size());
    return why;
  }

  // The open document's text as poppler reads its saved bytes.
  std::string text_now(const std::string& name) {
    // Saves the document as the engine holds it now, so unsaved steps are seen too. The copy lands
    // beside the drawing's file, so the name given must differ from that file's.
    auto bytes = engine().with_doc<std::string>(
        id, [](pdf::EngineDoc& d) -> pdf::EngineResult<std::string> { return pdfium::save_document(d.pdf, d.handle()); });
    EXPECT_TRUE(bytes);
    const fs::path copy = path.parent_path() / name;
    // EXPECT_TRUE does not stop the test, so a failed save writes an empty file here instead of
    // reading a missing value.
    spit(copy, bytes.value_or(""));
    return run_command("pdftotext -q -layout " + quoted(copy) + " -").output;
  }
};

// Six pages that can be told apart by their text, Sheet 1 to Sheet 6. The fifth is larger and
// turned a quarter, so marks are also tried on a rotated page.
std::string six_sheets() {
  std::vector<PageSpec> pages;
  for (int i = 1; i <= 6; ++i)
    pages.push_back({fmt::format("BT /F1 24 Tf 72 700 Td (Sheet {}) Tj ET", i),
                     i == 5 ? "/MediaBox [0 0 2384 1684] /Rotate 90" : "/MediaBox [0 0 595 842]"});
  return pdf_with_pages(pages);
}

// The given members are spliced in after the shared ones, so they must be JSON members without a
// comma at either end. The closing braces end the marks and then the edit.
std::string marks_edit(const std::string& members) {
  return R"({"kind":"addMarks","marks":{"size":9,"color":[24,29,40],"margin":28,"start":1,)"
         R"("batesPrefix":"ABC","batesStart":1,"batesDigits":6,"date":"16/12/2026",)" +
         members + "}}";
}

// The search resumes one character after each hit, so overlapping hits count: "aa" is found twice
// in "aaa".
std::size_t count_of(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

TEST(MarksKinds, AFooterOnPagesFourToSixIsOneStepThatUndoAndRedoTakeOffAndPutBack) {
  MarkedDrawing d("marks-footer", six_sheets());
  // Page numbers count within the chosen pages, not the document: sheet 4 reads "Page 1 of 3" and
  // carries the first Bates number, ABC000001.
  const std::string footer = marks_edit(R"("uids":[4,5,6],"footer":{"left":"{bates}","center":"Page {page} of {pages}","right":""})");
  const auto before = d.pages();
  EXPECT_EQ(d.ok(footer), "Add header and footer");
  const auto marked = d.pages();
  // Index 3 is the page with uid 4, the first one chosen; a newer revision is the sign of a
  // redraw.
  for (std::size_t i = 0; i < 6; ++i)
    EXPECT_EQ(marked[i].rev > before[i].rev, i >= 3) << "only the chosen pages are redrawn, page " << i + 1;
  std::string text = d.text_now("after.txt");
  for (int n = 1; n <= 3; ++n) {
    EXPECT_NE(text.find(fmt::format("Page {} of 3", n)), std::string::npos) << text;
    EXPECT_NE(text.find(fmt::format("ABC00000{}", n)), std::string::npos) << text;
  }
  // The sheets' own text has no "Page ", so exactly three hits mean sheets 1 to 3 got no footer.
  EXPECT_EQ(count_of(text, "Page "), 3u);

  // The label is empty once the only step is undone, and is the footer's again after the redo.
  EXPECT_EQ(d.travel(-1), "");
  text = d.text_now("undone.txt");
  EXPECT_EQ(text.find("Page 1 of 3"), std::string::npos) << text;
  EXPECT_NE(text.find("Sheet 4"), std::string::npos) << "the sheets themselves stay";
  EXPECT_EQ(d.travel(1), "Add header and footer");
  EXPECT_EQ(count_of(d.text_now("redone.txt"), "Page "), 3u);

  // The empty uids list stands for the whole document here, which the count after saving confirms.
  EXPECT_EQ(d.ok(marks_edit(R"("uids":[],"watermark":{"text":"DRAFT","size":64,"color":[196,48,43],)"
                            R"("opacity":0.2,"rotation":0,"behind":false,"font":"helvetica-bold",)"
                            R"("position":"center","tile":true,"image":null})")),
            "Add watermark");
  EXPECT_EQ(d.ok(marks_edit(R"("uids":[1],"background":[255,248,231])")), "Add page background");
  d.save();
  const std::string saved = run_command("pdftotext -q -layout " + quoted(d.path) + " -").output;
  // Still three: the watermark and the background added later left the footers in place.
  EXPECT_EQ(count_of(saved, "Page "), 3u) << saved;
  // One watermark on each of the six sheets would give exactly six hits, so more than six shows
  // the tiling.
  EXPECT_GT(count_of(saved, "DRAFT"), 6u) << "the watermark repeats on every page";
}

TEST(MarksKinds, RefusalsLeaveTheDocumentAsItWas) {
  MarkedDrawing d("marks-refused", six_sheets());
  // No header, footer, watermark or background is given, so there is no mark to draw.
  EXPECT_EQ(d.refused(marks_edit(R"("uids":[])")), "There is nothing to add.");
  // Page 2 exists, but the unknown uid 99 refuses the whole edit.
  EXPECT_EQ(d.refused(marks_edit(R"("uids":[2,99],"footer":{"left":"","center":"{page}","right":""})")),
            "page not found");
  EXPECT_EQ(d.refused(marks_edit(R"("uids":[],"footer":{"left":"","center":"Лист {page}","right":""})")),
            "Headers, footers and watermarks use the standard PDF fonts, which only cover Latin text. Take out the "
            "other characters and try again.");
  // Zero is the boundary value: the size has to be above it.
  EXPECT_EQ(d.refused(marks_edit(R"("uids":[],"watermark":{"text":"DRAFT","size":0,"color":[0,0,0],)"
                                 R"("opacity":0.2,"rotation":0,"behind":false,"tile":true})")),
            "Choose a watermark size above 0 points.");
  // Read once after all the refusals, so anything drawn by one of them would show up here.
  const std::string text = d.text_now("refused.txt");
  EXPECT_EQ(text.find("Лист"), std::string::npos);
  EXPECT_EQ(text.find("DRAFT"), std::string::npos);
}

// Both values begin with "Old", so a single search later finds either one if it survives.
constexpr const char* kPacket =
    R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">)"
    R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="")"
    R"( xmlns:dc="http://purl.org/dc/elements/1.1/">)"
    R"(<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Old title</rdf:li></rdf:Alt></dc:title>)"
    R"(<dc:creator><rdf:Seq><rdf:li>Old author</rdf:li></rdf:Seq></dc:creator>)"
    R"(</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>)";

TEST(MarksKinds, ChangedDetailsAreOneStepAndTheSavedFileShowsThemInItsInfoAndXmp) {
  // The metadata stream is the first extra object after those of a one-page file, which is the
  // number the catalog entry has to point to.
  MarkedDrawing d("details-kind",
                  pdf_with_pages({{"BT /F1 24 Tf 72 700 Td (A-001) Tj ET", "/MediaBox [0 0 595 842]"}},
                                 fmt::format("/Metadata {} 0 R", first_extra_object(1)),
                                 {stream_object("/Type /Metadata /Subtype /XML", kPacket)}));
  const std::string edit =
      R"({"kind":"setInfo","info":{"title":"Level 3 plan","author":"Ann Reviewer","subject":"","keywords":"slab"}})";
  EXPECT_EQ(d.ok(edit), "Change document details");
  // Undoing and redoing before the save makes the file show the redone step, not just the first
  // application.
  EXPECT_EQ(d.travel(-1), "");
  EXPECT_EQ(d.travel(1), "Change document details");
  d.save();
  // The leading newline lets the patterns below anchor a field to the start of its line, even the
  // first one.
  const std::string info = "\n" + run_command("pdfinfo " + quoted(d.path)).output;
  EXPECT_TRUE(std::regex_search(info, std::regex("\nTitle: +Level 3 plan\n"))) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex("\nAuthor: +Ann Reviewer\n"))) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex("\nKeywords: +slab\n"))) << info;
  EXPECT_FALSE(std::regex_search(info, std::regex("\nSubject:"))) << "an empty subject is left out";
  const std::string xmp = run_command("pdfinfo -meta " + quoted(d.path)).output;
  EXPECT_NE(xmp.find(R"(<rdf:li xml:lang="x-default">Level 3 plan</rdf:li>)"), std::string::npos) << xmp;
  EXPECT_NE(xmp.find("<rdf:li>Ann Reviewer</rdf:li>"), std::string::npos) << xmp;
  EXPECT_EQ(xmp.find("Old"), std::string::npos) << xmp;
  // qpdf exits with 0 only when it finds neither errors nor warnings.
  EXPECT_EQ(run_command("qpdf --check " + quoted(d.path)).status, 0);
}

}  // namespace
}  // namespace velmo::edit
