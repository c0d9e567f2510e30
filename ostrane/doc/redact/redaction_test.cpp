// Redaction in the editor end to end: marks placed and listed through the
// engine, applied, the document saved, and the written file read back with
// poppler, qpdf and PDFium, which know nothing of how it was made.
#include "ostrane/doc/kept_versions.h"
#include "ostrane/doc/redact/redaction_marks.h"
#include "ostrane/doc/redact/redaction_test_support.h"
#include "ostrane/doc/save.h"
#include "velmo/doc/picture_decode.h"
#include "velmo/doc/redact/apply_redactions.h"

namespace ostrane::edit::testing {
namespace {

using pdf::DocId;
using pdf::DocState;
using pdf::PageUid;
using pdf::Reply;
namespace request = pdf::request;

// The document carries the word twice over: in the middle of a text run and in the title of its
// details. The mark takes care of the first, the clean of the second, so the test needs both
// before the saved file can be free of it.
TEST(Redaction, MiddleWordGoesFromTheTextAndFromEveryObjectOfTheSavedFile) {
  LocalEngine e;
  // one_page_pdf numbers the entries of `more` from 6, so the details dictionary is object 6 and
  // the trailer has to name it by that number.
  const fs::path file = write_file(
      "middle-word.pdf",
      one_page_pdf({.content = "BT /F1 14 Tf 72 700 Td (Alpha Secret Omega) Tj ET BT /F1 14 Tf 72 650 Td (Keep this line) Tj ET",
                    .more = {"<< /Title (Secret plans) /Author (Someone) >>"},
                    .trailer_extra = "/Info 6 0 R"}));
  const DocState doc = e.open_ok(file);
  const PageUid uid = doc.pages[0].uid;
  // The rectangle comes from poppler's own layout of the same file, in points from the top left of
  // the crop box, which is the space the edit takes its rectangles in.
  edit_ok(e, doc.id, mark_edit(uid, {word_box(file, "Secret")}));
  EXPECT_EQ(marks_of(e, doc.id).size(), 1u);

  const DocState applied = edit_ok(e, doc.id, kApplyClean);
  ASSERT_TRUE(applied.redaction);
  EXPECT_EQ(applied.redaction->marks, 1u);
  EXPECT_EQ(applied.redaction->traces, 0u);
  // Both lists being empty means the word came out of the text itself, with no page turned into a
  // picture.
  EXPECT_TRUE(applied.redaction->bluntPages.empty());
  EXPECT_TRUE(applied.redaction->rasterPages.empty());
  EXPECT_TRUE(applied.redaction->cleaned);
  // Applying reports only on the open document. The report on the written file stays empty until a
  // save has produced one.
  EXPECT_FALSE(applied.redaction->file);
  EXPECT_EQ(applied.undoLabel, "Apply redactions");
  EXPECT_TRUE(marks_of(e, doc.id).empty());

  // A save without a path writes over the opened file. Once redactions are applied this is
  // refused, so the original isn't lost and the caller has to choose another name.
  auto over_original = e.save(doc.id);
  ASSERT_FALSE(over_original);
  EXPECT_EQ(over_original.error(), doc::kRedactedSaveAs);

  const fs::path out = files_dir() / "middle-word-redacted.pdf";
  auto saved = e.save(doc.id, out);
  ASSERT_TRUE(saved) << saved.error();
  ASSERT_TRUE(saved->redaction && saved->redaction->file);
  const auto& check = *saved->redaction->file;
  EXPECT_EQ(check.traces, 0u);
  // One mark with one rectangle gives one region to look at again in the written file.
  EXPECT_EQ(check.regions, 1u);
  EXPECT_EQ(check.objects, 0u);
  EXPECT_FALSE(check.error) << *check.error;
  EXPECT_FALSE(saved->canUndo);  // nothing can bring the word back

  // Whitespace is dropped before comparing because -layout pads the gap left by the word with
  // spaces, and their number is not what is tested.
  EXPECT_EQ(without_spaces(page_text(out)), "AlphaOmegaKeepthisline");
  // The uncompressed form shows object bodies and streams that the page text would never reveal,
  // such as the title.
  EXPECT_FALSE(holds_secret(qdf_text(out)));
  EXPECT_FALSE(holds_secret(run_command(fmt::format("mutool show '{}' trailer/Info", out.string())).second));
  const PageObjects objects = page_objects(out);
  // PDFium lists the page's text objects one by one. The first reads "Alpha Omega", so the word's
  // neighbours survived, and the second line came through whole.
  EXPECT_EQ(objects.texts, (std::vector<std::string>{"Alpha Omega", "Keep this line"}));
  EXPECT_EQ(objects.annots, 0);

  // Naming the original path outright is refused as well, and the refusal outlasts the successful
  // save to another file.
  auto again = e.save(doc.id, file);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), doc::kRedactedSaveAs);
}

// `pdf` with an incremental update that gives object `number` a new body.
std::string with_update(const std::string& pdf, int number, const std::string& body, int size) {
  // The last startxref is the one in force. The word is nine characters and a line break follows,
  // so the offset begins at mark + 10 and runs to the next line end: "startxref\n512\n" yields
  // "512", which becomes /Prev below.
  const std::size_t mark = pdf.rfind("startxref");
  const std::string previous = pdf.substr(mark + 10, pdf.find_first_of("\r\n", mark + 10) - mark - 10);
  // The old bytes stay as they are at the front, so every offset in the earlier table still holds.
  // The new object is appended behind them, and its position is taken after the added line break.
  std::string out = pdf + "\n";
  const std::size_t at = out.size();
  out += fmt::format("{} 0 obj\n{}\nendobj\n", number, body);
  const std::size_t xref = out.size();
  // Cross-reference entries have a fixed width of 20 bytes, which is why the offset is padded to
  // ten digits and a space stands before the line break. For object 6 the second section header
  // reads "6 1": starting at 6, one entry.
  out += fmt::format("xref\n0 1\n0000000000 65535 f \n{} 1\n{:010} 00000 n \n", number, at);
  // /Size has to be one more than the highest object number, so 7 for a file with objects 1 to 6.
  // The updated object is also named as /Info, so this helper only suits updates of the details
  // dictionary; /Root 1 is the catalog of one_page_pdf.
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R /Info {} 0 R /Prev {} >>\nstartxref\n{}\n%%EOF\n", size, number,
                     previous, xref);
  return out;
}

// The draft title is replaced by the update, yet its bytes still lie in the opened file. The marks
// are applied without the clean, so the earlier revision has to disappear from the saved file even
// then.
TEST(Redaction, EarlierRevisionsOfTheFileDoNotReachTheRedactedOne) {
  LocalEngine e;
  const std::string first = one_page_pdf({.content = "BT /F1 14 Tf 72 700 Td (Alpha Secret Omega) Tj ET",
                                          .more = {"<< /Title (Secret draft) >>"},
                                          .trailer_extra = "/Info 6 0 R"});
  const fs::path file = write_file("revisions.pdf", with_update(first, 6, "<< /Title (Final title) >>", 7));
  // Makes sure the update is well formed and wins. Otherwise the test could pass on a file whose
  // newer revision no reader sees.
  ASSERT_NE(run_command(fmt::format("pdfinfo '{}'", file.string())).second.find("Final title"), std::string::npos);
  const DocState doc = e.open_ok(file);
  edit_ok(e, doc.id, mark_edit(doc.pages[0].uid, {word_box(file, "Secret")}));
  const fs::path out = files_dir() / "revisions-redacted.pdf";
  ASSERT_TRUE(apply_and_save_clean(e, doc.id, kApplyBlack, out));
  // The raw bytes would show an old object that no table points to any more, while the
  // uncompressed form shows what compressed streams hide. Neither search covers the other.
  EXPECT_FALSE(holds_secret(read_file(out)));
  EXPECT_FALSE(holds_secret(qdf_text(out)));
}

// Each carrier of the word here is a separate structure: note, field value, outline title and
// attached file. Removing the marked text alone would leave them behind, so the test applies the
// marks with the clean.
TEST(Redaction, AnnotationsFieldsOutlineAndAttachmentsGoWithTheClean) {
  LocalEngine e;
  // The note lies over the word, the field under the second mark.
  const std::string note =
      "<< /Type /Annot /Subtype /Text /Rect [115 695 135 715] /Contents (Secret note) /NM (note-1) >>";
  const std::string field =
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Secret value) /DA (/Helv 10 Tf 0 g) /Rect [300 690 400 710] /P 4 0 R >>";
  // Objects from 6 on, in the order of `more`: note 6, field 7, outline 8, its chapter 9, attached
  // stream 10, its file specification 11, the name tree 12. Inserting an entry shifts all later
  // numbers, and the references in the catalog and between the entries must follow.
  const fs::path file = write_file(
      "annotations-clean.pdf",
      one_page_pdf({.content = "BT /F1 14 Tf 72 700 Td (Alpha Secret Omega) Tj ET",
                    .page_extra = "/MediaBox [0 0 595 842] /Annots [6 0 R 7 0 R]",
                    .more = {note, field, "<< /Type /Outlines /First 9 0 R /Last 9 0 R /Count 1 >>",
                             "<< /Title (Secret chapter) /Parent 8 0 R /Dest [4 0 R /Fit] >>",
                             stream_object("/Type /EmbeddedFile", "Secret attachment"),
                             "<< /Type /Filespec /F (a.txt) /UF (a.txt) /EF << /F 10 0 R >> >>",
                             "<< /Names [(a.txt) 11 0 R] >>"},
                    .catalog_extra = "/Outlines 8 0 R /AcroForm << /Fields [7 0 R] >> /Names << /EmbeddedFiles 12 0 R >>"}));
  const DocState doc = e.open_ok(file);
  // The field spans y 690 to 710, which on a page 842 high shows at 132 to 152. The second box
  // covers y 125 to 160 and x 295 to 405, so it holds the whole field. The label is passed with
  // its quotes because mark_edit pastes it into the JSON unchanged.
  edit_ok(e, doc.id, mark_edit(doc.pages[0].uid, {word_box(file, "Secret"), {295, 125, 110, 35}}, "\"[name]\""));
  const fs::path out = files_dir() / "annotations-clean-redacted.pdf";
  ASSERT_TRUE(apply_and_save_clean(e, doc.id, kApplyClean, out));
  // The label, drawn in the larger box, is the page's only new text.
  EXPECT_EQ(without_spaces(page_text(out)), "AlphaOmega[name]");
  // Covers the note, the field's widget and the redaction marks themselves, which are annotations
  // too.
  EXPECT_EQ(page_objects(out).annots, 0);
  EXPECT_FALSE(holds_secret(qdf_text(out)));
  EXPECT_EQ(run_command(fmt::format("pdfdetach -list '{}'", out.string())).second.find("a.txt"), std::string::npos);
  EXPECT_FALSE(holds_secret(run_command(fmt::format("mutool show '{}' outline", out.string())).second));
}

// An 8 × 8 picture of one colour, drawn 200 points square at (100, 500).
std::string picture(bool with_alpha) {
  // The length of 3 has to be given: the literal contains zero bytes, and without it the string
  // would end after the first byte of each pixel.
  std::string pixels;
  for (int i = 0; i < 64; ++i) pixels += std::string("\xff\x00\x00", 3);
  // The mask is referred to as object 7, so a caller asking for alpha has to put soft_mask()
  // directly after this picture in `more`.
  return stream_object(fmt::format("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB "
                                   "/BitsPerComponent 8{}",
                                   with_alpha ? " /SMask 7 0 R" : ""),
                       pixels);
}

std::string soft_mask() {
  // A value of 128 out of 255 makes each pixel about half transparent.
  return stream_object("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8",
                       std::string(64, '\x80'));
}

TEST(Redaction, PixelsUnderABoxAreGoneFromThePictureItself) {
  LocalEngine e;
  // The matrix maps the unit square to x 100 to 300 and y 500 to 700. On a page 842 high that
  // shows as y 142 to 342.
  const fs::path file = write_file("picture.pdf", one_page_pdf({.content = "q 200 0 0 200 100 500 cm /Im1 Do Q",
                                                                .resources_extra = "/XObject << /Im1 6 0 R >>",
                                                                .more = {picture(false)}}));
  const DocState doc = e.open_ok(file);
  // The left half of the picture, as shown: x 100..200, y 142..342.
  edit_ok(e, doc.id, mark_edit(doc.pages[0].uid, {{90, 130, 110, 230}}));
  const DocState applied = edit_ok(e, doc.id, kApplyBlack);
  ASSERT_TRUE(applied.redaction);
  EXPECT_TRUE(applied.redaction->rasterPages.empty());
  const fs::path out = files_dir() / "picture-redacted.pdf";
  ASSERT_TRUE(e.save(doc.id, out));

  const fs::path prefix = files_dir() / "picture-redacted-img";
  // pdfimages writes out the picture as stored, not the page as drawn. A black box merely laid
  // over intact pixels would therefore still come out red here.
  ASSERT_EQ(run_command(fmt::format("pdfimages -png '{}' '{}'", out.string(), prefix.string())).first, 0);
  auto png = velmo::doc::decode_picture_bytes(read_file(prefix.string() + "-000.png"));
  ASSERT_TRUE(png) << png.error();
  // Four bytes per pixel, rows from the top. The thresholds leave room for small colour shifts but
  // still tell red from black and white.
  auto red_at = [&](std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (static_cast<std::size_t>(y) * png->width + x) * 4;
    return png->rgba[at] > 200 && png->rgba[at + 1] < 50;
  };
  // Eight columns over 200 points are 25 points each. The first spans x 100 to 125, inside the
  // mark ending at 200, and the last 275 to 300, well outside. Testing both sides catches a
  // redaction that does nothing as well as one that blackens the whole picture.
  for (std::uint32_t y = 0; y < png->height; ++y) {
    EXPECT_FALSE(red_at(0, y)) << "left column, row " << y;
    EXPECT_TRUE(red_at(png->width - 1, y)) << "right column, row " << y;
  }
}

TEST(Redaction, ATransparentPictureUnderAMarkTurnsThePageIntoAPicture) {
  LocalEngine e;
  const fs::path file = write_file(
      "transparent.pdf",
      one_page_pdf({.content = "q 200 0 0 200 100 500 cm /Im1 Do Q BT /F1 14 Tf 72 400 Td (Secret words) Tj ET",
                    .resources_extra = "/XObject << /Im1 6 0 R >>",
                    .more = {picture(true), soft_mask()}}));
  const DocState doc = e.open_ok(file);
  // The page gets a second mark over text, to show that the fallback to a picture takes the marked
  // word along with it.
  edit_ok(e, doc.id, mark_edit(doc.pages[0].uid, {{90, 130, 110, 230}, word_box(file, "Secret")}));
  const DocState applied = edit_ok(e, doc.id, kApplyBlack);
  ASSERT_TRUE(applied.redaction);
  // Page indexes in the report start at 0, whereas the note meant for the reader counts from 1.
  EXPECT_EQ(applied.redaction->rasterPages, std::vector<std::uint32_t>{0});
  EXPECT_TRUE(applied.redaction->bluntPages.empty());
  ASSERT_FALSE(applied.redaction->notes.empty());
  EXPECT_TRUE(applied.redaction->notes.back().starts_with("Page 1 was turned into a picture")) << applied.redaction->notes.back();

  const fs::path out = files_dir() / "transparent-redacted.pdf";
  ASSERT_TRUE(e.save(doc.id, out));
  const PageObjects objects = page_objects(out);
  // One image and no text or path objects: the black boxes are part of the pixels, not shapes
  // lying above content. The unmarked "words" is no longer text either, which is the price of this
  // fallback.
  EXPECT_EQ(objects.images, 1);
  EXPECT_TRUE(objects.texts.empty());
  EXPECT_TRUE(objects.path_xs.empty());
  EXPECT_EQ(without_spaces(page_text(out)), "");
  EXPECT_FALSE(holds_secret(qdf_text(out)));
}

TEST(Redaction, PathsCrossingAMarkAreCutAndPathsInsideItAreRemoved) {
  LocalEngine e;
  // A blue band across the mark and a green square wholly inside it.
  const fs::path file = write_file(
      "paths.pdf", one_page_pdf({.content = "0 0 1 rg 100 600 300 50 re f 0 1 0 rg 215 615 10 10 re f"}));
  const DocState doc = e.open_ok(file);
  // As shown: x 200..260, y 180..260 (PDF y 582..662).
  edit_ok(e, doc.id, mark_edit(doc.pages[0].uid, {{200, 180, 60, 80}}));
  ASSERT_TRUE(edit_ok(e, doc.id, kApplyBlack).redaction);
  const fs::path out = files_dir() / "paths-redacted.pdf";
  ASSERT_TRUE(e.save(doc.id, out));

  const PageObjects objects = page_objects(out);
  bool blue_left = false, blue_right = false;
  for (std::size_t i = 0; i < objects.path_xs.size(); ++i) {
    // page_objects adds to path_xs and path_fills together, so one index serves both.
    const auto fill = objects.path_fills[i];
    EXPECT_NE(fill, (std::array<unsigned, 3>{0, 255, 0})) << "the green square stayed";
    // Skips paths of other colours, such as a black box drawn over the mark, whose points rightly
    // lie inside it.
    if (fill != std::array<unsigned, 3>{0, 0, 255}) continue;
    for (float x : objects.path_xs[i]) {
      // Half a point of tolerance on each edge of the mark's 200 to 260.
      EXPECT_TRUE(x <= 200.5f || x >= 259.5f) << "a blue point at x " << x << " lies under the mark";
      // The band ran from x 100 to 400. Seeing a point near both ends proves the outer parts
      // survived; without this, deleting the whole band would pass the loop above unnoticed.
      blue_left |= x < 101;
      blue_right |= x > 399;
    }
  }
  EXPECT_TRUE(blue_left && blue_right);
}

TEST(RedactionMarks, ListingKeepsForeignMarksAndLeavesHiddenAndDeletedOnesOut) {
  LocalEngine e;
  const std::string square = "<< /Type /Annot /Subtype /Square /Rect [10 10 20 20] >>";
  // The square is listed twice in /Annots, so the positions are 0 and 1 for it, 2 for the hidden
  // mark, 3 for the labelled one and 4 for the last. The labelled mark has no /NM and is listed by
  // its position, "#3".
  const fs::path file = write_file(
      "foreign-marks.pdf",
      one_page_pdf({.content = "BT /F1 14 Tf 72 700 Td (Alpha) Tj ET",
                    .page_extra = "/MediaBox [0 0 595 842] /Rotate 90 /Annots [6 0 R 6 0 R 7 0 R 8 0 R 9 0 R]",
                    .more = {square, "<< /Type /Annot /Subtype /Redact /Rect [10 10 20 20] /F 2 /NM (hidden) >>",
                             "<< /Type /Annot /Subtype /Redact /Rect [100 200 150 220] /OverlayText (  Name here ) >>",
                             "<< /Type /Annot /Subtype /Redact /Rect [300 200 150 100] /NM (plain) >>"}}));
  const DocState doc = e.open_ok(file);
  const auto listed = marks_of(e, doc.id);
  // With /Rotate 90 a point (x, y) is shown at (y, x) from the top left. [100 200 150 220] thus
  // becomes x 200, y 100, 20 wide, 50 high. The last mark has its corners in reverse order and is
  // put right first: 150 to 300 by 100 to 200 becomes [100, 150, 100, 150].
  EXPECT_EQ(listed.dump(),
            fmt::format(R"([{{"uid":{0},"page":0,"id":"#3","rect":[200.0,100.0,20.0,50.0],"label":"Name here"}},)"
                        R"({{"uid":{0},"page":0,"id":"plain","rect":[100.0,150.0,100.0,150.0]}}])",
                        doc.pages[0].uid));

  // Without items the edit takes all listed marks at once. The hidden one is not in the count.
  const DocState taken = edit_ok(e, doc.id, R"({"kind":"removeRedactions"})");
  EXPECT_EQ(taken.undoLabel, "Unmark 2");
  EXPECT_TRUE(marks_of(e, doc.id).empty());
  auto none = send_edit(e, doc.id, R"({"kind":"removeRedactions"})");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "there are no redaction marks");
  auto nothing = send_edit(e, doc.id, kApplyBlack);
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error(), "there are no redaction marks");

  // The two refused edits left no step of their own, so a single undo brings both marks back.
  edit_ok(e, doc.id, R"({"kind":"undo"})");
  EXPECT_EQ(marks_of(e, doc.id).size(), 2u);
}

TEST(RedactionMarks, NewMarksCarryTheirTrimmedLabelAndBlankItemsAreRefused) {
  LocalEngine e;
  const fs::path file = write_file("new-marks.pdf", one_page_pdf({.content = "BT /F1 14 Tf 72 700 Td (Alpha) Tj ET"}));
  const DocState doc = e.open_ok(file);
  const PageUid uid = doc.pages[0].uid;
  // An item with a page but no rectangles is an error rather than an edit that changes nothing.
  auto empty = send_edit(e, doc.id, fmt::format(R"({{"kind":"addRedactions","items":[{{"uid":{},"rects":[]}}]}})", uid));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "nothing to mark");

  const DocState marked = edit_ok(e, doc.id, mark_edit(uid, {{70, 130, 50, 20}}, R"("  [name]  ")"));
  EXPECT_EQ(marked.undoLabel, "Mark for redaction");
  // A label of nothing but spaces is trimmed to empty and then left out, so the listing has no
  // "label" key at all.
  edit_ok(e, doc.id, mark_edit(uid, {{200, 130, 50, 20}}, R"("   ")"));
  const auto listed = marks_of(e, doc.id);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["label"], "[name]");
  EXPECT_FALSE(listed[1].contains("label"));
  EXPECT_EQ(listed[0]["rect"].dump(), "[69.0,129.0,52.0,22.0]");  // the drawn rectangles, grown by a point

  // A mark deleted through the annotation edits is no longer listed.
  const std::string id = listed[1]["id"];
  // The id from the listing also works for the annotation edits, since a mark is itself an
  // annotation on the page.
  edit_ok(e, doc.id, fmt::format(R"({{"kind":"deleteAnnot","uid":{},"id":"{}"}})", uid, id));
  EXPECT_EQ(marks_of(e, doc.id).size(), 1u);
}

TEST(Redaction, MarksOutsideThePageAndOverlappingMarksRedactCleanly) {
  LocalEngine e;
  const fs::path file = write_file(
      "overlap.pdf",
      one_page_pdf({.content = "BT /F1 14 Tf 72 700 Td (Alpha Secret Omega) Tj ET",
                    .page_extra = "/MediaBox [0 0 2384 1684] /CropBox [100 100 2300 1600]"}));
  const DocState doc = e.open_ok(file);
  const auto box = word_box(file, "Secret");
  const PageUid uid = doc.pages[0].uid;
  // The second box is the first moved 3 points right, so the two overlap over the same glyphs. The
  // third starts at 3000, beyond the crop box of 2200 by 1500 points. Neither may upset the
  // redaction or the check of the saved file.
  edit_ok(e, doc.id, mark_edit(uid, {box, {box[0] + 3, box[1], box[2], box[3]}, {3000, 3000, 40, 40}}));
  const fs::path out = files_dir() / "overlap-redacted.pdf";
  ASSERT_TRUE(apply_and_save_clean(e, doc.id, kApplyBlack, out));
  // "Alpha" stands left of the crop box: unmarked, it stays.
  EXPECT_EQ(without_spaces(page_text(out)), "AlphaOmega");
  EXPECT_FALSE(holds_secret(qdf_text(out)));
}

// Glyph names no reader can turn into characters: the marked glyphs must go
// from the content all the same.
TEST(Redaction, AMarkOverAFontWithoutUnicodeStillTakesItsGlyphsOut) {
  LocalEngine e;
  const std::string font =
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding /Differences [65 /g1 /g2 /g3 "
      "/g4 /g5 /g6 /g7 /g8] >> >>";
  // `fonts` replaces the default list, so F1 has to be named again beside F2 for the second line
  // of text.
  const fs::path file = write_file(
      "no-unicode.pdf",
      one_page_pdf({.content = "BT /F2 20 Tf 72 600 Td (ABQXYZGH) Tj ET BT /F1 14 Tf 72 700 Td (Alpha Omega) Tj ET",
                    .fonts = "/F1 3 0 R /F2 6 0 R",
                    .more = {font}}));
  const DocState doc = e.open_ok(file);
  // The whole glyph line as shown (PDF y 595..620), and nothing of the other line.
  edit_ok(e, doc.id, mark_edit(doc.pages[0].uid, {{60, 222, 300, 26}}));
  const fs::path out = files_dir() / "no-unicode-redacted.pdf";
  ASSERT_TRUE(apply_and_save_clean(e, doc.id, kApplyBlack, out));
  const std::string objects = qdf_text(out);
  // The codes are searched for in the uncompressed content, because page text only shows what a
  // reader could map to characters.
  EXPECT_EQ(objects.find("QXYZ"), std::string::npos);
  EXPECT_EQ(without_spaces(page_text(out)), "AlphaOmega");
}

// The details title holds no marked word and is expected to survive even though the clean was
// asked for. The last note of the report tells the user about this case.
TEST(Redaction, EncryptedFileIsRedactedKeepsItsDetailsAndSaysSo) {
  LocalEngine e;
  const fs::path plain = write_file(
      "to-encrypt.pdf", one_page_pdf({.content = "BT /F1 14 Tf 72 700 Td (Alpha Secret Omega) Tj ET",
                                      .more = {"<< /Title (Report) >>"},
                                      .trailer_extra = "/Info 6 0 R"}));
  const fs::path file = files_dir() / "encrypted.pdf";
  ASSERT_EQ(run_command(fmt::format("qpdf --encrypt user owner 256 -- '{}' '{}'", plain.string(), file.string())).first, 0);
  const DocState doc = e.open_ok(file, "user");
  // Poppler needs the password as well to find the word in the encrypted file.
  edit_ok(e, doc.id, mark_edit(doc.pages[0].uid, {word_box(file, "Secret", "user")}));
  const DocState applied = edit_ok(e, doc.id, kApplyClean);
  ASSERT_TRUE(applied.redaction);
  EXPECT_TRUE(applied.redaction->cleaned);
  ASSERT_FALSE(applied.redaction->notes.empty());
  EXPECT_EQ(applied.redaction->notes.back(), velmo::doc::redact::kEncryptedCleanNote);

  const fs::path out = files_dir() / "encrypted-redacted.pdf";
  auto saved = e.save(doc.id, out);
  ASSERT_TRUE(saved) << saved.error();
  ASSERT_TRUE(saved->redaction->file);
  EXPECT_EQ(saved->redaction->file->traces, 0u);
  EXPECT_EQ(without_spaces(page_text(out, "user")), "AlphaOmega");
  EXPECT_FALSE(holds_secret(qdf_text(out, "user")));
  EXPECT_NE(run_command(fmt::format("pdfinfo -upw user '{}'", out.string())).second.find("Report"), std::string::npos);
}

// Reading the protected file back relies on the user password "user" set here.
constexpr std::string_view kProtect =
    R"({"kind":"setSecurity","plan":{"value":{"userPassword":"user","ownerPassword":"owner","allowPrint":true,)"
    R"("allowCopy":true,"allowEdit":true,"allowComments":true,"allowForms":true},"kind":"set"}})";

// A protected file is read back with its password, objects included, and
// its history goes as any other's.
TEST(RedactionCheck, TracesInTheSavedFileAreReportedAndNothingCanBeUndone) {
  // Each round has its own engine and file names, so no session state or file carries over from
  // the plain round.
  for (const bool protect : {false, true}) {
    SCOPED_TRACE(protect ? "protected" : "plain");
    LocalEngine e;
    const std::string name = protect ? "traces-protected" : "traces";
    const fs::path file = write_file(name + ".pdf",
                                     one_page_pdf({.content = "BT /F1 14 Tf 72 700 Td (Alpha Secret Omega) Tj ET"}));
    const DocState doc = e.open_ok(file);
    edit_ok(e, doc.id, mark_edit(doc.pages[0].uid, {word_box(file, "Secret")}));
    ASSERT_TRUE(edit_ok(e, doc.id, kApplyBlack).redaction);
    // Protection is set after the redaction and before the save, so the file being checked is
    // already encrypted.
    if (protect) edit_ok(e, doc.id, kProtect);
    // As if "Omega" had been marked too and had survived.
    auto& pending = *e.session(doc.id).save.redaction_check;
    // "Omega" was never marked and so stays in the saved file, which gives the check something to
    // find. `pending` refers into the session's record, which the save clears, so it must not be
    // used after that.
    pending.strings.push_back({"Omega", 0});
    pending.marked_texts.push_back("Omega");

    const fs::path out = files_dir() / (name + "-redacted.pdf");
    auto saved = e.save(doc.id, out);
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_TRUE(saved->redaction->file);
    // Traces are a finding, not a failure: the save succeeds, the check reports no error, and the
    // count tells the caller what was left.
    EXPECT_FALSE(saved->redaction->file->error) << *saved->redaction->file->error;
    EXPECT_EQ(saved->redaction->file->traces, 2u);  // once in the page text, once in the content stream
    EXPECT_EQ(saved->redaction->file->objects, 1u);
    // Undo would bring the removed word back into the next save.
    EXPECT_FALSE(saved->canUndo);
    EXPECT_FALSE(e.session(doc.id).save.redaction_check);
    EXPECT_EQ(without_spaces(page_text(out, protect ? "user" : "")), "AlphaOmega");

    // The check ran once; the next save clears its record.
    auto again = e.save(doc.id, files_dir() / (name + "-redacted-2.pdf"));
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->redaction->file);
  }
}

TEST(RedactionCheck, AFailedSaveLeavesTheRedactedFlagUntilASaveSucceeds) {
  LocalEngine e;
  const fs::path file = write_file("flag.pdf", one_page_pdf({.content = "BT /F1 14 Tf 72 700 Td (Alpha) Tj ET"}));
  const DocState doc = e.open_ok(file);
  // Set by hand, without marks or a pending check, so that only the handling of the flag is
  // tested.
  e.session(doc.id).redacted = true;
  // The file is written, but cannot take the place of a folder.
  const fs::path folder = files_dir() / "flag-folder.pdf";
  // The inner folder keeps the target from being empty, so it can't simply be deleted to make room
  // for the file.
  fs::create_directories(folder / "inside");
  auto failed = e.save(doc.id, folder);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("could not replace")) << failed.error();
  EXPECT_TRUE(e.state(doc.id)->redacted);
  // The third argument saves a copy. The open document itself stays unsaved, so its flag has to
  // stay as well.
  auto copy = e.save(doc.id, files_dir() / "flag-copy.pdf", true);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->redacted);
  auto saved = e.save(doc.id, files_dir() / "flag-saved.pdf");
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->redacted);
}

// After a redacted save the page offers to remove the earlier versions, which
// still hold the content: a removal that fails must say so, never count.
TEST(RedactionCheck, ForgettingVersionsThatCannotBeRemovedIsAFailure) {
  LocalEngine e;
  const fs::path file = write_file("forget-fails.pdf", one_page_pdf({.content = "BT /F1 14 Tf 72 700 Td (Alpha) Tj ET"}));
  const DocState doc = e.open_ok(file);
  // Saving in place leaves the previous state as a kept version, which is the file the rest of the
  // test works on.
  ASSERT_TRUE(e.save(doc.id));
  const fs::path kept = doc::versions_key(file, versions_dir());
  fs::path version;
  for (const auto& entry : fs::directory_iterator(kept))
    if (entry.path().extension() == ".pdf") version = entry.path();
  ASSERT_FALSE(version.empty());
  // An immutable file can't be deleted even by root. Setting the attribute takes privileges and a
  // file system that knows it, hence the skip where it fails.
  if (run_command(fmt::format("chattr +i '{}' 2>/dev/null", version.string())).first != 0)
    GTEST_SKIP() << "no immutable files here";
  auto forget = [&] {
    return e.call<std::uint64_t>([&](Reply<std::uint64_t> r) { return request::ForgetVersions{file, std::move(r)}; });
  };
  auto failed = forget();
  // Lifted before the assertions: ASSERT_FALSE returns at once when it fails, and would leave
  // behind a file that later cleanup can't delete.
  run_command(fmt::format("chattr -i '{}'", version.string()));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Ostrane couldn't remove the earlier versions")) << failed.error();
  // With the attribute gone the same request succeeds and counts one version, so the failed
  // attempt neither removed it nor lost track of it.
  EXPECT_EQ(forget().value(), 1u);
}

}  // namespace
}  // namespace ostrane::edit::testing
