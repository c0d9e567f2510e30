// Removing hidden information through edit_pages on the real engine: each
// choice removes its own kind of content and nothing else, as qpdf, PDFium
// and poppler read the saved file; refusals change nothing; undo and redo
// go through the document history.
#include <gtest/gtest.h>

#include <regex>

#include "velmo/edit/jobs/clean_test_drawing.h"

namespace velmo::edit {
namespace {

using namespace testing;

// One A4 page whose crop box leaves out a 100-point strip on the left, carrying
// something of every kind the removal knows. Object numbers are fixed so
// that the objects can refer to each other.
std::string hidden_info_pdf() {
  // Object n of the finished file is o[n - 1], so `at` takes the number that the references use:
  // at(4) fills what "4 0 R" points to.
  std::vector<std::string> o(26);
  auto at = [&](int number) -> std::string& { return o[number - 1]; };
  // The named destination `keepdest` shares the /Names dictionary with the scripts and the
  // embedded files. The Scripts case looks for it afterwards, which catches a removal that drops
  // the whole dictionary instead of the one entry.
  at(1) = "<< /Type /Catalog /Pages 2 0 R /Outlines 20 0 R /PageMode /UseOutlines /OpenAction 12 0 R "
          "/Names << /JavaScript 13 0 R /EmbeddedFiles 15 0 R /Dests << /Names [(keepdest) [4 0 R /Fit]] >> >> "
          "/Metadata 18 0 R /PieceInfo << /Velmo << /Private (PIECEDATA) >> >> "
          "/AcroForm << /Fields [9 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >> >>";
  at(2) = "<< /Type /Pages /Kids [4 0 R] /Count 1 >>";
  at(3) = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  // The crop box also cuts 20 points off the other three sides: 595.28 - 20 = 575.28 and 841.89 -
  // 20 = 821.89.
  at(4) = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /CropBox [100 20 575.28 821.89] "
          "/Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R "
          "/Annots [6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R] /PieceInfo << /Velmo << /Private (PAGEPIECE) >> >> >>";
  // Three texts tell the two page-content choices apart. HIDDENOCR uses render mode 3, which
  // paints nothing, but lies inside the crop box; q and Q keep that mode from reaching the next
  // text. OUTSIDETEXT is painted normally but starts at x = 5 and ends near x = 89 in 12-point
  // Helvetica, left of the crop edge at 100.
  at(5) = stream_object("", "BT /F1 24 Tf 150 760 Td (Visible words) Tj ET "
                            "q BT 3 Tr /F1 12 Tf 150 650 Td (HIDDENOCR) Tj ET Q "
                            "BT /F1 12 Tf 5 400 Td (OUTSIDETEXT) Tj ET");
  at(6) = "<< /Type /Annot /Subtype /Text /Rect [200 500 220 520] /F 4 /Contents (SECRETNOTE) /NM (note-1) >>";
  // The action of this link is object 22: a web address followed through /Next by the launch
  // action 14. Removing scripts has to cut the second and keep the first.
  at(7) = "<< /Type /Annot /Subtype /Link /Rect [72 690 200 720] /Border [0 0 0] /A 22 0 R >>";
  at(8) = "<< /Type /Annot /Subtype /Link /Rect [72 600 200 620] /Border [0 0 0] "
          "/A << /S /JavaScript /JS (var LINKSCRIPT = 1;) >> >>";
  // The value is held twice, in /V and in the drawn appearance, object 19. The field's script
  // hangs from /AA, apart from the value, so it can go while FIELDVALUE stays.
  at(9) = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (FIELDVALUE) /F 4 /DA (/Helv 12 Tf 0 g) "
          "/Rect [300 700 500 730] /P 4 0 R /AP << /N 19 0 R >> /AA << /K 21 0 R >> >>";
  at(10) = "<< /Type /Annot /Subtype /Link /Rect [72 560 200 580] /Border [0 0 0] /A 14 0 R >>";
  // This file hangs from an annotation and is not listed in the /EmbeddedFiles name tree, so the
  // Attachments case expects its bytes to stay.
  at(11) = "<< /Type /Annot /Subtype /FileAttachment /Rect [400 400 420 420] /F 4 /Contents (ANNOTFILENOTE) "
           "/FS << /Type /Filespec /F (annot.txt) /EF << /F 16 0 R >> >> >>";
  at(12) = "<< /S /JavaScript /JS (var OPENSCRIPT = 1;) >>";
  at(13) = "<< /Names [(doc) 23 0 R] >>";
  at(14) = "<< /S /Launch /F (calc.exe) >>";
  at(15) = "<< /Names [(payload.txt) 17 0 R] >>";
  at(16) = stream_object("/Type /EmbeddedFile", "ANNOTFILEBYTES");
  // The file name stands here twice and once more as the key in object 15; the Attachments case
  // passes only when all three are gone.
  at(17) = "<< /Type /Filespec /F (payload.txt) /UF (payload.txt) /EF << /F 24 0 R >> >>";
  at(18) = stream_object("/Type /Metadata /Subtype /XML", "<x:xmpmeta xmlns:x='adobe:ns:meta/'>XMPSECRET</x:xmpmeta>");
  at(19) = stream_object("/Type /XObject /Subtype /Form /BBox [0 0 200 30] /Resources << /Font << /Helv 3 0 R >> >>",
                         "/Tx BMC BT /Helv 12 Tf 2 10 Td (FIELDVALUE) Tj ET EMC");
  at(20) = "<< /Type /Outlines /First 25 0 R /Last 25 0 R /Count 1 >>";
  at(21) = "<< /S /JavaScript /JS (var FIELDSCRIPT = 1;) >>";
  at(22) = "<< /S /URI /URI (https://example.com/plan) /Next 14 0 R >>";
  at(23) = "<< /S /JavaScript /JS (var NAMESCRIPT = 1;) >>";
  at(24) = stream_object("/Type /EmbeddedFile", "EMBEDDEDPAYLOAD");
  at(25) = "<< /Title (BOOKMARKTITLE) /Parent 20 0 R /Dest [4 0 R /Fit] >>";
  at(26) = "<< /Title (SECRETTITLE) /Producer (SomeMaker) >>";
  return pdf_from_objects(o, "/Info 26 0 R ");
}

// One row of the table below: an option to switch on and the strings whose presence in the saved
// file decides the result.
struct Choice {
  std::string name;
  std::string options;                // the members of `opts` set to true
  std::vector<std::string> gone;      // no trace left in the saved file
  std::vector<std::string> kept;      // still there
};

class SanitizeChoice : public ::testing::TestWithParam<Choice> {};

// The check is a plain text search in what `qdf` returns, before the job and after saving.
// Searching `before` for each `gone` string comes first, since a string the fixture never held
// would pass the later check without proving anything.
TEST_P(SanitizeChoice, RemovesItsOwnKindAndLeavesTheRest) {
  const Choice& c = GetParam();
  CleanDrawing d("sanitize-choice", hidden_info_pdf());
  const std::string before = d.qdf();
  for (const std::string& text : c.gone) ASSERT_NE(before.find(text), std::string::npos) << "fixture lacks " << text;

  // The option is spliced into the request, so the Metadata row sends
  // {"kind":"sanitize","opts":{"metadata":true}}.
  EXPECT_EQ(d.ok(R"({"kind":"sanitize","opts":{)" + c.options + "}}"), "Remove hidden information");
  d.save();
  const std::string after = d.qdf();
  // Output that is not a PDF would contain none of the `gone` strings and so pass for a perfect
  // removal. The test stops here instead and prints the start of what came back.
  ASSERT_NE(after.find("%PDF"), std::string::npos) << after.substr(0, 300);
  for (const std::string& text : c.gone) EXPECT_EQ(after.find(text), std::string::npos) << c.options << ": " << text;
  for (const std::string& text : c.kept) EXPECT_NE(after.find(text), std::string::npos) << c.options << ": " << text;
  // The visible drawing stays in every case.
  EXPECT_NE(d.shell("pdftotext -layout", "-").find("Visible words"), std::string::npos);
}

// The `kept` lists mostly name content of the other kinds, so a choice that reaches too far fails.
// Comments must leave links and form fields although they are annotations too, and OutsideCrop and
// InvisibleText must each leave the other's text. The lambda turns `name` into the test's suffix,
// so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryChoice, SanitizeChoice,
    ::testing::Values(
        Choice{"Metadata", R"("metadata":true)",
               {"SECRETTITLE", "SomeMaker", "XMPSECRET", "PIECEDATA", "PAGEPIECE"},
               {"SECRETNOTE", "EMBEDDEDPAYLOAD", "OPENSCRIPT", "BOOKMARKTITLE", "HIDDENOCR", "FIELDVALUE"}},
        Choice{"Comments", R"("comments":true)",
               {"SECRETNOTE", "ANNOTFILENOTE"},
               {"https://example.com/plan", "LINKSCRIPT", "FIELDVALUE", "EMBEDDEDPAYLOAD", "SECRETTITLE"}},
        Choice{"Attachments", R"("attachments":true)",
               {"EMBEDDEDPAYLOAD", "payload.txt"},
               {"ANNOTFILEBYTES", "SECRETNOTE", "SECRETTITLE", "OPENSCRIPT"}},
        Choice{"Scripts", R"("scripts":true)",
               {"OPENSCRIPT", "NAMESCRIPT", "LINKSCRIPT", "FIELDSCRIPT", "calc.exe", "/Launch", "/JavaScript",
                "/OpenAction"},
               {"https://example.com/plan", "keepdest", "FIELDVALUE", "EMBEDDEDPAYLOAD", "SECRETNOTE"}},
        Choice{"Bookmarks", R"("bookmarks":true)",
               {"BOOKMARKTITLE", "/UseOutlines"},
               {"SECRETTITLE", "OPENSCRIPT", "SECRETNOTE"}},
        Choice{"OutsideCrop", R"("outsideCrop":true)", {"OUTSIDETEXT"}, {"Visible words", "HIDDENOCR", "SECRETNOTE"}},
        Choice{"InvisibleText", R"("invisibleText":true)", {"HIDDENOCR"}, {"Visible words", "OUTSIDETEXT", "SECRETNOTE"}}),
    [](const ::testing::TestParamInfo<Choice>& info) { return info.param.name; });

// Objects 7, 8 and 10 are the three links. Two of them have nothing but a script or launch action,
// and the annotation must outlive it.
TEST(Sanitize, ScriptsKeepEveryLinkAndItsWebAddressButNotTheScriptsBehindThem) {
  CleanDrawing d("sanitize-links", hidden_info_pdf());
  d.ok(R"({"kind":"sanitize","opts":{"scripts":true}})");
  d.save();
  const auto kinds = annot_subtypes(d.path);
  // There is one set of subtypes per page; the assertion guards the reads of kinds[0] that follow.
  ASSERT_EQ(kinds.size(), 1u);
  EXPECT_EQ(kinds[0].count(kLink), 3u);
  EXPECT_EQ(kinds[0].count(kWidget), 1u);
  EXPECT_EQ(kinds[0].count(kText), 1u);
}

TEST(Sanitize, FormFieldsBecomePageContentWithTheirValuesAndLinksStay) {
  CleanDrawing d("sanitize-forms", hidden_info_pdf());
  d.ok(R"({"kind":"sanitize","opts":{"forms":true}})");
  d.save();
  // The note is one of the drawing's own markups: it stays in the markups
  // list and is written again on save; the rest is page content now.
  const auto kinds = annot_subtypes(d.path);
  ASSERT_EQ(kinds.size(), 1u);
  // Comparing whole multisets also proves what is absent: neither the widget nor the file
  // attachment may still be an annotation.
  EXPECT_EQ(kinds[0], (std::multiset<int>{kText, kLink, kLink, kLink}));
  EXPECT_NE(d.shell("pdftotext -layout", "-").find("FIELDVALUE"), std::string::npos);
}

TEST(Sanitize, OutsideTheCropTheMediaBoxBecomesTheCropBox) {
  CleanDrawing d("sanitize-crop", hidden_info_pdf());
  d.ok(R"({"kind":"sanitize","opts":{"outsideCrop":true}})");
  d.save();
  const std::string boxes = d.shell("pdfinfo -box");
  // These are the four crop box numbers from the fixture. The pattern allows any run of spaces
  // because pdfinfo pads its columns.
  EXPECT_TRUE(std::regex_search(boxes, std::regex(R"(MediaBox:\s+100\.00\s+20\.00\s+575\.28\s+821\.89)"))) << boxes;
}

TEST(Sanitize, NothingChosenIsRefusedAndAProtectedFileIsNotTouched) {
  CleanDrawing plain("sanitize-refusals", hidden_info_pdf());
  EXPECT_EQ(plain.refused(R"({"kind":"sanitize","opts":{}})"), "Choose what to remove.");

  const fs::path locked = plain.path.parent_path() / "locked.pdf";
  // The locked copy is made from the plain drawing's file; the exit code is asserted because the
  // next step reads that copy.
  ASSERT_EQ(run_command("qpdf --encrypt '' owner 256 -- '" + plain.path.string() + "' '" + locked.string() + "'"), 0);
  CleanDrawing d("sanitize-locked", slurp(locked));
  // Two options are switched on here, so the refusal cannot be the one for an empty choice.
  EXPECT_EQ(d.refused(R"({"kind":"sanitize","opts":{"metadata":true,"comments":true}})"),
            "This PDF is password protected, so Velmo can't clean it. Remove the password (Protect with a password), "
            "save, open it again, then remove hidden information.");
}

TEST(Sanitize, UndoBringsEverythingBackAndRedoRemovesItAgain) {
  CleanDrawing d("sanitize-undo", hidden_info_pdf());
  const std::size_t markups = d.markup_count();
  ASSERT_GT(markups, 0u);  // the note and the attachment are read as markups
  // Two kinds go in one request, and a single step back must restore both.
  d.ok(R"({"kind":"sanitize","opts":{"comments":true,"metadata":true}})");
  EXPECT_EQ(d.markup_count(), 0u);

  EXPECT_EQ(d.travel(-1), "");
  EXPECT_EQ(d.markup_count(), markups);
  // Saving again checks the file as well as the markups list, since metadata does not show in the
  // markup count.
  d.save();
  std::string saved = d.qdf();
  EXPECT_NE(saved.find("SECRETNOTE"), std::string::npos);
  EXPECT_NE(saved.find("SECRETTITLE"), std::string::npos);

  EXPECT_EQ(d.travel(+1), "Remove hidden information");
  EXPECT_EQ(d.markup_count(), 0u);
  d.save();
  saved = d.qdf();
  EXPECT_EQ(saved.find("SECRETNOTE"), std::string::npos);
  EXPECT_EQ(saved.find("SECRETTITLE"), std::string::npos);
}

}  // namespace
}  // namespace velmo::edit
