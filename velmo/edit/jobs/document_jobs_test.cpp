// The document, stamp and field kinds of the page edit command over the real
// engine: each step's history label, undo and redo through the history, the
// refusals that change nothing, and what the saved file holds as qpdf,
// pdftotext and pdfinfo read it.
#include <gtest/gtest.h>

#include <regex>

#include <fmt/format.h>

#include "velmo/doc/stamp_list.h"
#include "velmo/edit/jobs/clean_test_drawing.h"

namespace velmo::edit {
namespace {

using namespace testing;

// A4 portrait; A1 landscape with its boxes away from the origin; a 36 × 24 in
// sheet turned a quarter (so shown upright); a 36 × 24 in sheet as it lies;
// a square sheet.
std::string sheet_set() {
  // The tests address these sheets by uid, 1 to 5 in this order, so a new sheet belongs at the
  // end. The upright test also counts on exactly two being wider than high as shown, the second
  // and the fourth.
  return pdf_with_pages({
      {"BT /F1 24 Tf 72 700 Td (A-001 Cover) Tj ET", "/MediaBox [0 0 595.28 841.89]"},
      {"BT /F1 48 Tf 300 1500 Td (A-101 Plan) Tj ET",
       "/MediaBox [100 200 2483.94 1883.78] /CropBox [150 250 2433.94 1833.78]"},
      {"BT /F1 48 Tf 200 1200 Td (A-201 Sections) Tj ET", "/MediaBox [0 0 2592 1728] /Rotate 90"},
      {"BT /F1 48 Tf 200 1200 Td (A-301 Details) Tj ET", "/MediaBox [0 0 2592 1728]"},
      {"BT /F1 24 Tf 72 500 Td (S-1) Tj ET", "/MediaBox [0 0 1000 1000]"},
  });
}

// A form of five text fields on an A4 page.
std::string five_field_form() {
  // The references rely on objects being numbered from 1 in the order of this list: catalog 1,
  // page tree 2, page 3, contents 4, the fields 5 to 9 and the annotation array 10.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] /DA (/Helv 0 Tf 0 g) >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Contents 4 0 R /Annots 10 0 R >>",
      stream_object("", "1 w 100 300 20 20 re S 100 200 200 40 re S"),
  };
  std::string annots;
  // Each field is 20 points high and 30 below the one before: field 0 spans 700 to 720 and field 4
  // spans 580 to 600.
  for (int i = 0; i < 5; ++i) {
    objects.push_back(fmt::format(
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (old{}) /DA (/Helv 12 Tf 0 g) /Rect [50 {} 250 {}] /P 3 0 R >>", i,
        700 - 30 * i, 720 - 30 * i));
    annots += fmt::format("{} 0 R ", 5 + i);
  }
  // Pushed tenth, which makes it the object that the page's /Annots entry points to.
  objects.push_back("[" + annots + "]");
  return pdf_from_objects(objects);
}

// A drawing on the engine, with the stamps of a page read back.
struct Drawing : EditTestDrawing {
  using EditTestDrawing::EditTestDrawing;

  // A failed read is reported as a test failure and gives an empty list, so callers that index
  // into the result check its size first where it matters.
  std::vector<doc::StampInfo> stamps(std::uint32_t uid) {
    auto list = engine().with_doc<std::vector<doc::StampInfo>>(
        id, [uid](pdf::EngineDoc& d) { return doc::list_stamps_job(d, uid); });
    EXPECT_TRUE(list) << (list ? "" : list.error());
    return list.value_or(std::vector<doc::StampInfo>{});
  }
};

// The /Rect of the annotation named `nm` in the file, as qpdf's QDF form writes it.
std::vector<double> annot_rect(const std::string& qdf, const std::string& nm) {
  // Searches plain text, which works because the QDF form leaves objects uncompressed. The answer
  // is empty when the name or its rectangle is not found.
  const std::size_t at = qdf.find("/NM (" + nm + ")");
  if (at == std::string::npos) return {};
  // Widens the match to the whole object, since /Rect may stand before or after /NM in it.
  const std::size_t start = qdf.rfind(" obj", at);
  const std::size_t end = qdf.find("endobj", at);
  const std::string object = qdf.substr(start, end - start);
  std::smatch m;
  // The \s parts also match line breaks, so an array written over several lines is still found.
  static const std::regex rect(R"(/Rect \[\s*([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s*\])");
  if (!std::regex_search(object, m, rect)) return {};
  return {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
}

TEST(DocumentKinds, AStampIsPlacedMovedRestyledAndDeletedWithUndoAndReachesTheSavedFile) {
  Drawing d("stamp-kinds", sheet_set());
  // The history labels call this text stamp a date, although its text is APPROVED.
  EXPECT_EQ(d.ok(R"({"kind":"addStamp","uid":2,"spec":{"kind":"text","x":100,"y":200,"text":"APPROVED",)"
                 R"("size":24,"color":[200,0,0]}})"),
            "Add date");
  auto placed = d.stamps(2);
  ASSERT_EQ(placed.size(), 1u);
  // The same id names the stamp in the later edits and is its /NM in the saved file, which is how
  // annot_rect finds it.
  const std::string id = placed[0].id;
  EXPECT_TRUE(id.starts_with("zk-")) << id;
  EXPECT_EQ(placed[0].author, "Ann Reviewer");

  // The A1 sheet's visible box starts at (150, 250): display y runs down
  // from its top edge at 1833.78.
  EXPECT_EQ(d.ok(fmt::format(R"({{"kind":"moveStamp","uid":2,"id":"{}","rect":[400,300,300,100]}})", id)),
            "Move date");
  // A width of 1 is refused, and refused also checks that no step was recorded, so the rectangle
  // from the move above still stands.
  EXPECT_EQ(d.refused(fmt::format(R"({{"kind":"moveStamp","uid":2,"id":"{}","rect":[400,300,1,100]}})", id)),
            "That's too small.");
  EXPECT_EQ(d.ok(fmt::format(R"({{"kind":"stampOpacity","uid":2,"id":"{}","opacity":0.5}})", id)),
            "Change date opacity");
  EXPECT_EQ(d.refused(R"({"kind":"deleteStamp","uid":2,"id":"zk-0-0"})"),
            "That signature or stamp isn't on this page any more.");

  // travel gives the label of the step that would be undone next, so undoing the opacity change
  // shows the move.
  EXPECT_EQ(d.travel(-1), "Move date");
  EXPECT_NEAR(d.stamps(2)[0].opacity, 1, 0.01);
  EXPECT_EQ(d.travel(1), "Change date opacity");
  EXPECT_NEAR(d.stamps(2)[0].opacity, 0.5, 0.01);

  d.save();
  const std::string qdf = d.shell("qpdf --qdf --object-streams=disable", "-");
  const auto rect = annot_rect(qdf, id);
  ASSERT_EQ(rect.size(), 4u) << "the stamp is in the saved file";
  // The move asked for [400,300,300,100]. Left is 150 + 400 = 550 and right 550 + 300 = 850; the
  // top is 1833.78 - 300 = 1533.78 and the bottom 1533.78 - 100 = 1433.78.
  EXPECT_NEAR(rect[0], 550, 0.05);
  EXPECT_NEAR(rect[1], 1433.78, 0.05);
  EXPECT_NEAR(rect[2], 850, 0.05);
  EXPECT_NEAR(rect[3], 1533.78, 0.05);
  EXPECT_NE(qdf.find("/Subtype /Stamp"), std::string::npos);

  // Opening again drops the history and reads the stamp back from the file, so the delete below
  // acts on a saved stamp and not on one placed in this run.
  d.open();
  ASSERT_EQ(d.stamps(2).size(), 1u);
  EXPECT_EQ(d.ok(fmt::format(R"({{"kind":"deleteStamp","uid":2,"id":"{}"}})", id)), "Delete date");
  EXPECT_TRUE(d.stamps(2).empty());
  // The delete is the only step since the file was opened again, so no label is left after undoing
  // it.
  EXPECT_EQ(d.travel(-1), "");
  EXPECT_EQ(d.stamps(2).size(), 1u);
  // The delete is redone so that the save below runs without the stamp.
  EXPECT_EQ(d.travel(1), "Delete date");
  d.save();
  EXPECT_EQ(d.shell("qpdf --qdf --object-streams=disable", "-").find(id), std::string::npos)
      << "a deleted stamp is left out of the saved file";
}

TEST(DocumentKinds, StampsOnEveryPageAreOneStepNamedByTheFirstPlacement) {
  Drawing d("stamp-batch", sheet_set());
  EXPECT_EQ(d.refused(R"({"kind":"addStamps","items":[]})"), "There are no other pages.");
  // Each item pairs a page uid with its own stamp, here pages 1 and 3, and the label speaks of
  // every page although only two are named.
  EXPECT_EQ(d.ok(R"({"kind":"addStamps","items":[[1,{"kind":"text","x":10,"y":20,"text":"A","size":10,)"
                 R"("color":[0,0,0]}],[3,{"kind":"text","x":10,"y":20,"text":"B","size":10,"color":[0,0,0]}]]})"),
            "Add to every page");
  EXPECT_EQ(d.stamps(1).size(), 1u);
  EXPECT_EQ(d.stamps(3).size(), 1u);
  // One undo clears both pages and leaves no label, which shows that the two stamps were a single
  // step.
  EXPECT_EQ(d.travel(-1), "");
  EXPECT_TRUE(d.stamps(1).empty());
  EXPECT_TRUE(d.stamps(3).empty());
}

TEST(DocumentKinds, FilledFieldsShowInTheSavedFileAndFieldsTheAppAddedAreNotFilled) {
  Drawing d("field-kinds", five_field_form());
  // Fields are addressed by page uid and an index from 0, so this fills the field named old0.
  EXPECT_EQ(d.ok(R"({"kind":"setField","uid":1,"index":0,"value":{"kind":"text","value":"Jo Smith"}})"),
            "Fill field");
  EXPECT_EQ(d.ok(R"({"kind":"setFields","items":[)"
                 R"({"uid":1,"index":1,"value":{"kind":"text","value":"Grid C-4"}},)"
                 R"({"uid":1,"index":2,"value":{"kind":"text","value":"Rev 07"}}]})"),
            "Fill 2 fields");
  // The form has indexes 0 to 4, so 9 matches nothing.
  EXPECT_EQ(d.refused(R"({"kind":"setField","uid":1,"index":9,"value":{"kind":"checked","value":true}})"),
            "field not found");
  // Undo and redo cancel out, so all three values are in place for the save at the end.
  EXPECT_EQ(d.travel(-1), "Fill field");
  EXPECT_EQ(d.travel(1), "Fill 2 fields");

  EXPECT_EQ(d.refused(R"({"kind":"addFields","fields":[]})"), "No blank lines or boxes were found.");
  EXPECT_EQ(d.ok(R"({"kind":"addFields","fields":[{"uid":1,"rect":[101,522,198,38],"check":false,)"
                 R"("multiline":true}]})"),
            "Make form fillable");
  // Index 5 is the field just added, after the form's own 0 to 4. It exists, but filling it is
  // refused because the form did not bring it.
  EXPECT_EQ(d.refused(R"({"kind":"setFields","items":[{"uid":1,"index":5,"value":{"kind":"text","value":"x"}}]})"),
            "There are no matching empty fields of the form's own to fill.");

  d.save();
  // pdftotext reads the text drawn on the page, so this checks that the values are visible and not
  // merely stored in the fields.
  const std::string text = d.shell("pdftotext -layout", "-");
  EXPECT_NE(text.find("Jo Smith"), std::string::npos) << text;
  EXPECT_NE(text.find("Grid C-4"), std::string::npos) << text;
  EXPECT_NE(text.find("Rev 07"), std::string::npos) << text;
  EXPECT_NE(d.shell("qpdf --qdf --object-streams=disable", "-").find("/T (qz_field_6)"), std::string::npos);
}

TEST(DocumentKinds, ProtectionIsChosenOnceAndTheNextSaveEncrypts) {
  Drawing d("security-kinds", sheet_set());
  // On a freshly opened plain file the pending plan is keep, so asking for keep is a repeat, and
  // remove has no password to take away.
  EXPECT_EQ(d.refused(R"({"kind":"setSecurity","plan":{"kind":"keep"}})"),
            "That is already how this file will be saved.");
  EXPECT_EQ(d.refused(R"({"kind":"setSecurity","plan":{"kind":"remove"}})"), "This PDF has no password to remove.");
  const std::string protect = R"({"kind":"setSecurity","plan":{"kind":"set","value":{"userPassword":"site",)"
                              R"("ownerPassword":"office","allowPrint":true,"allowCopy":false,"allowEdit":false,)"
                              R"("allowComments":true,"allowForms":true}}})";
  EXPECT_EQ(d.ok(protect), "Protect with password");
  EXPECT_EQ(d.refused(protect), "That is already how this file will be saved.");
  std::string changed = protect;
  // The 17 characters replaced are exactly "allowCopy":false with its quotes: 11 for the quoted
  // name, 1 for the colon and 5 for the value.
  changed.replace(changed.find(R"("allowCopy":false)"), 17, R"("allowCopy":true)");
  EXPECT_EQ(d.ok(changed), "Protect with password");
  // Both steps carry the same label, so these two lines cannot tell the plans apart. The check on
  // copying after the save does that.
  EXPECT_EQ(d.travel(-1), "Protect with password");
  EXPECT_EQ(d.travel(1), "Protect with password");

  d.save();
  // Opened with the user password, so a zero status also shows that this password was written.
  const auto [status, shown] = run_output("qpdf --password=site --show-encryption '" + d.path.string() + "' 2>&1");
  EXPECT_EQ(status, 0) << shown;
  EXPECT_EQ(shown.find("File is not encrypted"), std::string::npos) << shown;
  EXPECT_NE(shown.find("extract for any purpose: allowed"), std::string::npos) << shown;
  // qpdf answers this question with its exit status alone, and 0 means encrypted.
  EXPECT_EQ(run_output("qpdf --is-encrypted '" + d.path.string() + "'").first, 0);
}

TEST(DocumentKinds, CompressionChoicesRefuseRepeatsAndLinearizeTheSave) {
  Drawing d("optimize-kinds", sheet_set());
  struct Case {
    std::string optimize;
    std::string answer;  // the undo label, or the refusal
    bool done;
  };
  // The order matters, as each case starts from the setting the one before left: off, false, false
  // again, true, off, true. Four of the six are recorded as steps.
  const std::vector<Case> cases = {
      {"null", "This file isn't being compressed.", false},
      {R"({"linearize":false})", "Compress when saving", true},
      {R"({"linearize":false})", "This file is already compressed when it is saved.", false},
      {R"({"linearize":true})", "Compress when saving", true},
      {"null", "Stop compressing", true},
      {R"({"linearize":true})", "Compress when saving", true},
  };
  for (const Case& c : cases) {
    const std::string edit = R"({"kind":"setOptimize","optimize":)" + c.optimize + "}";
    EXPECT_EQ(c.done ? d.ok(edit) : d.refused(edit), c.answer) << c.optimize;
  }
  // The last two steps have different labels, so the undo shows that stopping was a step of its
  // own. The redo brings linearize back to true for the check on the saved file.
  EXPECT_EQ(d.travel(-1), "Stop compressing");
  EXPECT_EQ(d.travel(1), "Compress when saving");
  d.save();
  const auto [status, check] = run_output("qpdf --check-linearization '" + d.path.string() + "' 2>&1");
  EXPECT_EQ(status, 0) << check;
  EXPECT_NE(check.find("no linearization errors"), std::string::npos) << check;
}

TEST(DocumentKinds, UprightTurnsTheLandscapeSheetsOnlyAndTheSaveKeepsTheTurn) {
  Drawing d("upright-kinds", sheet_set());
  // These are the second and fourth sheets. The third is 2592 by 1728 in the file but shown as
  // 1728 by 2592, so it is not counted.
  EXPECT_EQ(d.ok(R"({"kind":"upright"})"), "Turn 2 landscape pages upright");
  // Less than or equal, because the square sheet has equal sides and is left alone.
  for (const pdf::PageEntry& page : d.pages()) EXPECT_LE(page.w, page.h) << page.uid;
  EXPECT_EQ(d.refused(R"({"kind":"upright"})"), "There are no landscape pages: every page is already upright.");
  EXPECT_EQ(d.travel(-1), "");
  // Index 1 is the A1 sheet, which is 2283.94 by 1583.78 again once the turn is undone.
  EXPECT_GT(d.pages()[1].w, d.pages()[1].h);
  EXPECT_EQ(d.travel(1), "Turn 2 landscape pages upright");
  d.save();
  // Rotation is read from the saved file. The 90 on page 3 was there from the start, while pages 2
  // and 4 got theirs from the edit.
  const std::string info = d.shell("pdfinfo -f 1 -l 5");
  EXPECT_NE(info.find("Page    1 rot:   0"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    2 rot:   90"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    3 rot:   90"), std::string::npos) << info;  // upright already: untouched
  EXPECT_NE(info.find("Page    4 rot:   90"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    5 rot:   0"), std::string::npos) << info;  // square is not landscape
}

TEST(DocumentKinds, AnAttachmentIsAddedAndRemovedAsStepsAndReachesTheSavedFile) {
  Drawing d("attach-kinds", sheet_set());
  const fs::path notes = d.path.parent_path() / "site notes.txt";
  spit(notes, "Level 2 slab poured 14 Dec.\n");
  // The edit takes a full path, but the label shows only the file name, and the detach below uses
  // that same name.
  EXPECT_EQ(d.ok(fmt::format(R"({{"kind":"attach","path":"{}"}})", notes.string())), "Attach site notes.txt");
  d.save();
  EXPECT_NE(d.shell("qpdf --list-attachments").find("site notes.txt"), std::string::npos);

  // After opening again the attachment comes from the file, so the detach has to remove something
  // already saved.
  d.open();
  EXPECT_EQ(d.ok(R"({"kind":"detach","name":"site notes.txt"})"), "Remove site notes.txt");
  EXPECT_EQ(d.travel(-1), "");
  // The removal is redone before the save, otherwise the list would still show the file.
  EXPECT_EQ(d.travel(1), "Remove site notes.txt");
  d.save();
  EXPECT_EQ(d.shell("qpdf --list-attachments").find("site notes.txt"), std::string::npos);
}

TEST(DocumentKinds, RecognisedTextIsOneStepPerRequestAndShowsInTheSavedFile) {
  Drawing d("ocr-kinds", sheet_set());
  const std::string word = R"({"text":"FOUNDATION","rect":[100,100,300,40]})";
  // No sheet has uid 99, so the request is refused before any text is added.
  EXPECT_EQ(d.refused(R"({"kind":"addOcrText","pages":[{"uid":99,"words":[)" + word + "]}]}"),
            "A page was deleted while its text was being read. Try again.");
  EXPECT_EQ(d.ok(R"({"kind":"addOcrText","pages":[{"uid":1,"words":[)" + word + "]}]}"), "Recognise text");
  // Two pages in one request make one step, and the label counts the pages.
  EXPECT_EQ(d.ok(R"({"kind":"addOcrText","pages":[{"uid":4,"words":[)" + word + R"(]},{"uid":5,"words":[)" + word +
                 "]}]}"),
            "Recognise text on 2 pages");
  EXPECT_EQ(d.travel(-1), "Recognise text");
  EXPECT_EQ(d.travel(1), "Recognise text on 2 pages");
  d.save();
  for (int page : {1, 4, 5}) {
    const std::string text = d.shell(fmt::format("pdftotext -f {} -l {}", page, page), "-");
    EXPECT_NE(text.find("FOUNDATION"), std::string::npos) << page << ": " << text;
  }
  // Page 2 was in neither request, so the word must not turn up there.
  EXPECT_EQ(d.shell("pdftotext -f 2 -l 2", "-").find("FOUNDATION"), std::string::npos);
}

}  // namespace
}  // namespace velmo::edit

namespace velmo::edit {
namespace {

TEST(DocumentKinds, ScannedLinesBecomeRealTextWhereTheyWereScanned) {
  Drawing d("scan-kinds", sheet_set());
  // Both fragments are reused with different uids, so the refusals and the accepted scans differ
  // only in the page or in the list of lines.
  const std::string lines =
      R"("lines":[{"text":"GRID LINE B","rect":[100,200,180,20]},{"text":"SEE DETAIL 4","rect":[101,226,190,20]}])";
  const std::string colours = R"("area":[90,190,220,70],"paper":[250,250,245],"ink":[20,20,90])";
  EXPECT_EQ(d.refused(R"({"kind":"scanText","scan":{"uid":99,)" + lines + "," + colours + "}}"),
            "That sheet was deleted while its text was being read. Try again.");
  // The page exists here, but a scan without lines has nothing to write and is refused with its
  // own text.
  EXPECT_EQ(d.refused(R"({"kind":"scanText","scan":{"uid":1,"lines":[],)" + colours + "}}"),
            "No text was found in that box.");
  // The A4 sheet, and the 36 x 24 in sheet shown turned.
  EXPECT_EQ(d.ok(R"({"kind":"scanText","scan":{"uid":1,)" + lines + "," + colours + "}}"), "Make scanned text editable");
  // Page 3 is shown with a quarter turn, so this covers placing text on a rotated sheet.
  EXPECT_EQ(d.ok(R"({"kind":"scanText","scan":{"uid":3,)" + lines + "," + colours + "}}"), "Make scanned text editable");
  d.save();
  for (int page : {1, 3}) {
    const std::string text = d.shell(fmt::format("pdftotext -layout -f {} -l {}", page, page), "-");
    EXPECT_NE(text.find("GRID LINE B"), std::string::npos) << page << ": " << text;
    EXPECT_NE(text.find("SEE DETAIL 4"), std::string::npos) << page << ": " << text;
  }
  // Where poppler finds the first line on the A4 sheet: its left edge, and its
  // baseline near the bottom of the scanned box.
  const std::string html = d.shell("pdftotext -bbox -f 1 -l 1", "-");
  const auto at = html.find(">GRID<");
  ASSERT_NE(at, std::string::npos) << html;
  // Goes back from the found text to the start of its own tag, so the coordinates read next belong
  // to this word and not to a neighbour.
  const auto word = html.rfind("<word", at);
  // The 6 skips past xMin=" to the first digit; yMax=" has the same length.
  const double x_min = std::stod(html.substr(html.find("xMin=\"", word) + 6));
  const double y_max = std::stod(html.substr(html.find("yMax=\"", word) + 6));
  EXPECT_NEAR(x_min, 100, 1.5);
  // This y runs down from the top of the page, like the scanned rectangle: 200 + 20 = 220. The
  // wider tolerance leaves room for the font's descent below the baseline.
  EXPECT_NEAR(y_max, 220, 6);
  // Each scan was its own step with the same label, so the first undo still shows it and the
  // second leaves none.
  EXPECT_EQ(d.travel(-1), "Make scanned text editable");
  EXPECT_EQ(d.travel(-1), "");
}

}  // namespace
}  // namespace velmo::edit
