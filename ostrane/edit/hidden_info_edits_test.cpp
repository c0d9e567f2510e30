/*
 * Checks what removing hidden information takes out of a PDF, judged by the saved file as
 * command-line tools read it. One generated document carries a marker for each kind of hidden
 * content; probes turn a file into named yes or no answers, and comparing two sets of answers
 * tells what an edit changed. An edit alters only the open document, so each check saves a copy
 * first, and undo is checked by another save. The tests need qpdf, pdftotext, pdfinfo and mutool
 * on the machine.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "ostrane/edit/edit_model_test_support.h"

namespace ostrane::edit {
namespace {

using namespace testing;

// Every kind of hidden information once, each with a marker of its own: an A4
// page whose crop box does not start at the origin, and a rotated 36 x 24 in
// sheet with a crop box too.
std::string document_with_hidden_info() {
  // Text first, so that it is not drawn in the colours of the drawings.
  const std::string page_one =
      "0 g BT /F1 12 Tf 100 400 Td (VisibleWords) Tj ET\n"
      "BT 3 Tr /F1 12 Tf 100 380 Td (HiddenOcrWords) Tj ET\n"
      "BT 0 Tr /F1 12 Tf 560 400 Td (FarAwayWords) Tj ET\n"
      "0 0 1 rg 100 100 200 100 re f\n"
      "0 1 0 rg 500 700 100 100 re f\n"    // partly beyond the crop box's right edge
      "0.5 0 0.5 rg 10 10 30 30 re f";      // wholly left of and below the crop box
  // The sheet is 2592 x 1728 points, and its crop box ends at 2492 and 1628, so the square at
  // 2500, 1650 lies outside it while the words and the rectangle lie inside. Both pages draw what
  // is wholly outside in the colour 0.5 0 0.5; the probe searches for that colour, so it turns
  // only when both squares are gone.
  const std::string page_two =
      "0 g BT /F1 24 Tf 300 800 Td (SheetTwoWords) Tj ET\n"
      "0 0 1 rg 200 200 400 300 re f\n"
      "0.5 0 0.5 rg 2500 1650 50 50 re f";  // wholly right of and above the crop box
  // Objects are numbered by their place in this list, from 1 to 28, and refer to one another by
  // number. Add new ones at the end: the test with a later revision also names objects 1, 4 and 8
  // and the size 29 by hand.
  const std::vector<std::string> objects = {
      // 1: the catalog
      "<< /Type /Catalog /Pages 2 0 R /Metadata 10 0 R /PieceInfo << /App << /Private (PieceMarker) >> >> "
      "/OpenAction 11 0 R /AA << /WC 12 0 R >> "
      "/Names << /JavaScript << /Names [(s) 12 0 R] >> /EmbeddedFiles << /Names [(notes.txt) 13 0 R] >> >> "
      "/Outlines 15 0 R /PageMode /UseOutlines "
      "/AcroForm 28 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
      // 3, 4: the A4 page
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /CropBox [50 60 545 782] "
      "/Resources << /Font << /F1 7 0 R >> >> /Contents 4 0 R "
      "/Annots [17 0 R 18 0 R 19 0 R 23 0 R 20 0 R 24 0 R 27 0 R] "
      "/Thumb 9 0 R /PieceInfo << /App << /Private (PagePiece) >> >> /Metadata 25 0 R >>",
      stream_object("", page_one),
      // 5, 6: the sheet
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2592 1728] /CropBox [100 100 2492 1628] /Rotate 90 "
      "/Resources << /Font << /F1 7 0 R >> >> /Contents 6 0 R >>",
      stream_object("", page_two),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      // 8: the information dictionary
      "<< /Title (SecretTitle) /Author (SecretAuthor) /Producer (SecretProducer) >>",
      stream_object("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "A"),
      stream_object("/Type /Metadata /Subtype /XML", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">XmpMarker</x:xmpmeta>"),
      // 11, 12: scripts
      "<< /S /JavaScript /JS (OpenScript;) >>",
      "<< /S /JavaScript /JS (NamesScript;) >>",
      // 13, 14: an attached file
      "<< /Type /Filespec /F (notes.txt) /UF (notes.txt) /EF << /F 14 0 R >> >>",
      stream_object("/Type /EmbeddedFile", "AttachedBody"),
      // 15, 16: a bookmark
      "<< /Type /Outlines /First 16 0 R /Last 16 0 R /Count 1 >>",
      "<< /Title (OutlineTitle) /Parent 15 0 R /Dest [3 0 R /Fit] >>",
      // 17 to 20: two links, a sticky note, a filled text field
      "<< /Type /Annot /Subtype /Link /Rect [100 600 200 620] /Border [0 0 0] "
      "/A << /S /URI /URI (https://example.com/kept) >> >>",
      "<< /Type /Annot /Subtype /Link /Rect [100 640 200 660] /Border [0 0 0] /A 21 0 R >>",
      "<< /Type /Annot /Subtype /Text /Rect [300 600 320 620] /Contents (StickyNote) /Popup 23 0 R /F 4 /NM (note-1) >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (answer) /V (FieldAnswer) /Rect [100 200 300 230] /F 4 /P 3 0 R "
      "/DA (/Helv 12 Tf 0 g) /AP << /N 26 0 R >> >>",
      "<< /S /Launch /F (calc.exe) >>",
      stream_object("", "<xdp:xdp>XfaMarker</xdp:xdp>"),
      // 23, 24: the note's popup and a highlight
      "<< /Type /Annot /Subtype /Popup /Rect [320 500 480 600] /Parent 19 0 R >>",
      "<< /Type /Annot /Subtype /Highlight /Rect [100 395 200 415] /QuadPoints [100 415 200 415 100 395 200 395] "
      "/C [1 1 0] /F 4 /NM (hl-1) /Contents (HighlightNote) >>",
      stream_object("/Type /Metadata /Subtype /XML", "PageXmpMarker"),
      stream_object("/Type /XObject /Subtype /Form /BBox [0 0 200 30] /Resources << /Font << /Helv 7 0 R >> >>",
                    "/Tx BMC BT /Helv 12 Tf 2 10 Td (FieldAnswer) Tj ET EMC"),
      // 27: stands for a picture the user placed since opening (its name is registered by the test)
      "<< /Type /Annot /Subtype /Stamp /Rect [400 100 450 150] /NM (pic-1) /F 4 >>",
      // 28: the form
      "<< /Fields [20 0 R] /XFA 22 0 R /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 7 0 R >> >> >>",
  };
  // The information dictionary is reached from the trailer and not from the catalog, so it is
  // passed apart from the objects.
  return pdf_from_objects(objects, "/Info 8 0 R");
}

// A saved file as independent tools read it: qpdf's expanded form of what
// the file reaches, poppler's text, details and boxes, and qpdf's attachments.
struct ReadBack {
  // Streams stand here uncompressed, which lets a plain search find markers inside page content.
  std::string qdf;
  std::string text;
  std::string info;
  std::string attachments;
};

// The quotes keep a path with spaces whole for the shell; the path itself must hold no single
// quote. Only the output is kept and not the exit status, so a tool that cannot run shows up as
// markers not found. The page range makes pdfinfo print the boxes of both pages with their page
// numbers, the form that the media box probe expects.
ReadBack read_back(const fs::path& file) {
  const std::string quoted = "'" + file.string() + "'";
  return ReadBack{run_command("qpdf --qdf --object-streams=disable " + quoted + " -").second,
                  run_command("pdftotext " + quoted + " -").second,
                  run_command("pdfinfo -box -f 1 -l 2 " + quoted).second,
                  run_command("qpdf --list-attachments " + quoted).second};
}

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// Whether the PDF name `key` stands in `text` as a whole name ("/A", not "/Annot").
bool has_key(const std::string& text, const std::string& key) {
  // A hit followed by a letter or digit is the start of a longer name, and the search goes on one
  // character further. In "/Annots 5 0 R /A 6 0 R" the first hit is rejected for its "n" and the
  // second counts for its space; a hit at the very end of the text counts too.
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    const std::size_t end = at + key.size();
    // The cast is needed because `isalnum` is undefined for negative values, which bytes above 127
    // have where char is signed.
    if (end == text.size() || !std::isalnum(static_cast<unsigned char>(text[end]))) return true;
  }
  return false;
}

// What each choice may remove, told apart by its marker.
const std::map<std::string, std::function<bool(const ReadBack&)>>& probes() {
  // Most answers say that something is still present. Where two places are joined by "or", the
  // answer turns only when both are clear: an attachment must lose its body and its listed name.
  // The visible text joins its two pages by "and", so losing the words of either one shows. The
  // media box probe runs the other way, false at first and true once the pages are cut down.
  static const std::map<std::string, std::function<bool(const ReadBack&)>> table = {
      {"info", [](const ReadBack& r) { return has(r.info, "SecretTitle") || has(r.qdf, "SecretAuthor"); }},
      {"xmp", [](const ReadBack& r) { return has(r.qdf, "XmpMarker"); }},
      {"catalog piece", [](const ReadBack& r) { return has(r.qdf, "PieceMarker"); }},
      {"page piece", [](const ReadBack& r) { return has(r.qdf, "PagePiece"); }},
      {"thumb", [](const ReadBack& r) { return has(r.qdf, "/Thumb"); }},
      {"page xmp", [](const ReadBack& r) { return has(r.qdf, "PageXmpMarker"); }},
      {"note", [](const ReadBack& r) { return has(r.qdf, "StickyNote"); }},
      {"popup", [](const ReadBack& r) { return has(r.qdf, "/Subtype /Popup"); }},
      {"highlight", [](const ReadBack& r) { return has(r.qdf, "/Subtype /Highlight"); }},
      {"placed picture", [](const ReadBack& r) { return has(r.qdf, "(pic-1)"); }},
      {"attachment", [](const ReadBack& r) { return has(r.qdf, "AttachedBody") || has(r.attachments, "notes.txt"); }},
      {"open action", [](const ReadBack& r) { return has(r.qdf, "/OpenAction") || has(r.qdf, "OpenScript"); }},
      {"names script", [](const ReadBack& r) { return has(r.qdf, "NamesScript"); }},
      {"automatic action", [](const ReadBack& r) { return has(r.qdf, "/AA"); }},
      {"launch", [](const ReadBack& r) { return has(r.qdf, "/Launch") || has(r.qdf, "calc.exe"); }},
      {"uri link", [](const ReadBack& r) { return has(r.qdf, "https://example.com/kept"); }},
      {"two links", [](const ReadBack& r) {
         // Counts the links instead of looking for one, so that a lost link and a doubled one both
         // change the answer.
         std::size_t n = 0;
         for (auto at = r.qdf.find("/Subtype /Link"); at != std::string::npos; at = r.qdf.find("/Subtype /Link", at + 1))
           ++n;
         return n == 2;
       }},
      {"xfa", [](const ReadBack& r) { return has(r.qdf, "/XFA") || has(r.qdf, "XfaMarker"); }},
      {"outline", [](const ReadBack& r) { return has(r.qdf, "OutlineTitle") || has(r.qdf, "/Outlines"); }},
      {"page mode", [](const ReadBack& r) { return has(r.qdf, "/UseOutlines"); }},
      {"widget", [](const ReadBack& r) { return has(r.qdf, "/Subtype /Widget"); }},
      {"answer on the page", [](const ReadBack& r) { return has(r.text, "FieldAnswer"); }},
      {"visible text", [](const ReadBack& r) { return has(r.text, "VisibleWords") && has(r.text, "SheetTwoWords"); }},
      {"invisible text", [](const ReadBack& r) { return has(r.text, "HiddenOcrWords"); }},
      {"text beyond the crop", [](const ReadBack& r) { return has(r.qdf, "FarAwayWords"); }},
      // PDFium writes the colour of content it rewrote as ".5 0 .5".
      {"drawing beyond the crop",
       [](const ReadBack& r) { return has(r.qdf, "0.5 0 0.5 rg") || has(r.qdf, ".5 0 .5 rg"); }},
      {"drawing across the crop", [](const ReadBack& r) { return has(r.qdf, "0 1 0 rg"); }},
      {"media box is the crop box", [](const ReadBack& r) {
         // The numbers are the two crop boxes, [50 60 545 782] and [100 100 2492 1628], in
         // pdfinfo's own column layout; the spaces are part of the match.
         return has(r.info, "Page    1 MediaBox:     50.00    60.00   545.00   782.00") &&
                has(r.info, "Page    2 MediaBox:    100.00   100.00  2492.00  1628.00");
       }},
  };
  return table;
}

// Asks every probe about one file, so any two results have the same names as keys.
std::map<std::string, bool> probed(const ReadBack& r) {
  std::map<std::string, bool> out;
  for (const auto& [name, probe] : probes()) out[name] = probe(r);
  return out;
}

// Names the probes whose answers differ, in either direction: a marker that vanished counts, and
// so does the media box answer that becomes true. `at` throws on an unknown name, so both maps
// must come from `probed`.
std::set<std::string> changed(const std::map<std::string, bool>& before, const std::map<std::string, bool>& after) {
  std::set<std::string> out;
  for (const auto& [name, present] : before)
    if (after.at(name) != present) out.insert(name);
  return out;
}

// Writes all eight choices, those not chosen as false, because the reader refuses an `opts` object
// that lacks one. With only "forms" chosen, `forms` is true and the other seven are false. A name
// in `chosen` that is not among the eight has no effect on the text.
std::string sanitize_edit(const std::set<std::string>& chosen) {
  std::string opts;
  for (const char* key : {"metadata", "comments", "attachments", "scripts", "bookmarks", "forms", "outsideCrop",
                          "invisibleText"})
    opts += fmt::format("{}\"{}\":{}", opts.empty() ? "" : ",", key, chosen.contains(key) ? "true" : "false");
  return R"({"kind":"sanitize","opts":{)" + opts + "}}";
}

struct ChoiceCase {
  // Names as in the list of `sanitize_edit`; empty for no choice at all.
  std::set<std::string> chosen;
  std::set<std::string> removed;  // probes whose answer the choice turns round
};

// Each case opens the file anew, so no removal carries over to the next one. The comparison is
// with an exact set: a marker that stays when it should go fails the case, and so does one that
// goes when it should stay.
TEST(HiddenInfoEdits, EachChoiceRemovesExactlyItsKindInTheSavedFileAndUndoBringsItBack) {
  // Five probes stand in no row, so no single choice may turn them: both link probes, the visible
  // text, the answer on the page and the drawing across the crop. The "scripts" row thus demands
  // that the launch action goes while its link stays.
  const ChoiceCase cases[] = {
      {{"metadata"}, {"info", "xmp", "catalog piece", "page piece", "thumb", "page xmp"}},
      {{"comments"}, {"note", "popup", "highlight"}},
      {{"attachments"}, {"attachment"}},
      {{"scripts"}, {"open action", "names script", "automatic action", "launch", "xfa"}},
      {{"bookmarks"}, {"outline", "page mode"}},
      // Flattening draws the field, its answer kept, and every printed comment into the page; links stay.
      {{"forms"}, {"widget", "note", "popup", "highlight", "placed picture"}},
      {{"outsideCrop"}, {"text beyond the crop", "drawing beyond the crop", "media box is the crop box"}},
      {{"invisibleText"}, {"invisible text"}},
      {{}, {}},
  };
  const fs::path original = write_file("hidden.pdf", document_with_hidden_info());
  // The answers for the file on disk are the measure for all cases, after the edit as well as
  // after undo.
  const auto before = probed(read_back(original));
  // Every probe finds its marker in the untouched file (the media box probe excepted).
  for (const auto& [name, present] : before) EXPECT_EQ(present, name != "media box is the crop box") << name;

  LocalEngine local;
  for (const auto& c : cases) {
    const std::string edit = sanitize_edit(c.chosen);
    SCOPED_TRACE(edit);
    const pdf::DocId doc = local.open_ok(original).id;
    // Enters the stamp's name among the placed pictures before the edit runs. The "comments" row
    // expects this stamp to survive where the note and the highlight go; only flattening with
    // "forms" takes it out as an annotation.
    local.session(doc).lookups.placed_pictures["pic-1"] = "";
    // A copy taken before the edit, so the page revisions as opened are still there to compare
    // with.
    const pdf::DocState opened = *local.state(doc);

    const pdf::DocState cleaned = edit_ok(local, doc, edit);
    // However much a choice removes, it is one step in the history, which is why a single undo
    // further down must bring everything back.
    EXPECT_EQ(cleaned.steps, std::vector<std::string>{"Remove hidden information"});
    EXPECT_TRUE(cleaned.redacted);
    // Must hold before the loop below, which walks both page lists by the same index. Each page
    // needs a new `rev` even in the row that chooses nothing.
    ASSERT_EQ(uids_of(cleaned), uids_of(opened));
    for (std::size_t i = 0; i < opened.pages.size(); ++i) EXPECT_NE(cleaned.pages[i].rev, opened.pages[i].rev);

    const fs::path copy = files_dir() / "hidden-cleaned.pdf";
    ASSERT_TRUE(local.save(doc, copy, true, false));
    EXPECT_EQ(changed(before, probed(read_back(copy))), c.removed);

    edit_ok(local, doc, R"({"kind":"undo"})");
    const fs::path undone = files_dir() / "hidden-undone.pdf";
    ASSERT_TRUE(local.save(doc, undone, true, false));
    EXPECT_EQ(changed(before, probed(read_back(undone))), std::set<std::string>{});
    local.close(doc);
  }
}

// Appends a second revision to the file by hand, then removes everything at once. The saved copy
// must hold a single revision with the newer words, and of the first page's seven annotations only
// the two links.
TEST(HiddenInfoEdits, AllChoicesTogetherLeaveLinksThatOpenWebPagesAndOneRevision) {
  // The file as sent: the original and a later revision that replaced the
  // first page's content; the earlier content must not survive a save.
  std::string bytes = document_with_hidden_info();
  // The ten characters of "startxref" and its line end are skipped, which leaves the position at
  // the first digit of the offset.
  const std::size_t old_xref = bytes.rfind("startxref\n") + 10;
  const std::string old_offset = bytes.substr(old_xref, bytes.find('\n', old_xref) - old_xref);
  const std::string update_content = "BT /F1 12 Tf 100 300 Td (NewerWords) Tj ET";
  // Taken before the append, so that it is the byte offset at which the new object 4 begins;
  // `xref_at` is taken in the same way for the new table.
  const std::size_t object_at = bytes.size();
  bytes += fmt::format("4 0 obj\n<< /Length {} >>\nstream\n{}\nendstream\nendobj\n", update_content.size(),
                       update_content);
  const std::size_t xref_at = bytes.size();
  // The table has one entry, for object 4, and `/Prev` leads to the older table for all others. An
  // entry must be exactly 20 bytes long, so the offset is padded to ten digits and the space
  // before the line end has to stay. The size is 29 because object 0 counts along with the 28 in
  // the file.
  bytes += fmt::format("xref\n4 1\n{:010} 00000 n \ntrailer\n<< /Size 29 /Root 1 0 R /Info 8 0 R /Prev {} >>\n"
                       "startxref\n{}\n%%EOF\n",
                       object_at, old_offset, xref_at);
  const fs::path original = write_file("hidden-revised.pdf", bytes);
  // Proves that the appended revision is well formed and in force before the edit is tried on it.
  ASSERT_TRUE(has(run_command("pdftotext '" + original.string() + "' -").second, "NewerWords"));

  LocalEngine local;
  const pdf::DocId doc = local.open_ok(original).id;
  edit_ok(local, doc,
          sanitize_edit({"metadata", "comments", "attachments", "scripts", "bookmarks", "forms", "outsideCrop",
                         "invisibleText"}));
  const fs::path copy = files_dir() / "hidden-all.pdf";
  ASSERT_TRUE(local.save(doc, copy, true, false));

  const std::string saved = read_file(copy);
  // Each appended revision ends with a marker of its own, so a count of one means that the copy
  // was written whole instead of added to the old bytes.
  std::size_t ends = 0;
  for (auto at = saved.find("%%EOF"); at != std::string::npos; at = saved.find("%%EOF", at + 1)) ++ends;
  EXPECT_EQ(ends, 1u);
  const ReadBack r = read_back(copy);
  EXPECT_FALSE(has(saved, "VisibleWords"));  // the earlier revision's content, written as it was
  EXPECT_TRUE(has(r.text, "NewerWords"));
  // mutool's reading of the first page's annotations (counted from 1): only
  // the two links, the web link with its action and the other without one.
  const std::string first = run_command("mutool show '" + copy.string() + "' pages/1/Annots/1").second;
  const std::string second = run_command("mutool show '" + copy.string() + "' pages/1/Annots/2").second;
  const std::string third = run_command("mutool show '" + copy.string() + "' pages/1/Annots/3").second;
  EXPECT_TRUE(has(first, "/Link") && has(second, "/Link")) << first << second;
  EXPECT_TRUE(has(first, "https://example.com/kept")) << first;
  EXPECT_FALSE(has(first + second, "/Launch"));
  // The two answers add up as numbers from 0 to 2, and 1 means that just one link kept an action.
  // The web address found in the first link tells which one it is.
  EXPECT_EQ(has_key(first, "/A") + has_key(second, "/A"), 1) << first << second;
  // Asks for an annotation past the two links; output without a subtype shows that there is no
  // third.
  EXPECT_FALSE(has(third, "/Subtype")) << third;
  EXPECT_FALSE(has(r.info, "SecretTitle"));
  EXPECT_FALSE(has(r.info, "SecretProducer"));
  local.close(doc);
}

// Saves the same open document before and after an edit that chooses nothing and compares the two
// copies. The untouched source would be no fair measure, since saving may itself write the objects
// differently.
TEST(HiddenInfoEdits, WithNoChoiceOnlyThePageRevisionsChange) {
  const fs::path original = write_file("hidden-none.pdf", document_with_hidden_info());
  LocalEngine local;
  const pdf::DocId doc = local.open_ok(original).id;
  const fs::path plain = files_dir() / "hidden-plain.pdf";
  ASSERT_TRUE(local.save(doc, plain, true, false));
  edit_ok(local, doc, sanitize_edit({}));
  const fs::path cleaned = files_dir() / "hidden-none-cleaned.pdf";
  ASSERT_TRUE(local.save(doc, cleaned, true, false));
  // Both files rewritten by qpdf, which numbers the objects in the order it
  // reaches them and writes every stream uncompressed: equal when the objects are.
  auto objects = [](const fs::path& file) {
    std::string out = run_command("qpdf --static-id --object-streams=disable --compress-streams=n "
                                  "--decode-level=generalized '" + file.string() + "' -")
                          .second;
    // Cuts the file identifier out, from "/ID [" up to and including its closing bracket, because
    // two saves may differ in it while their objects are equal. The last hit is taken, as the
    // trailer stands at the end.
    const auto id = out.rfind("/ID [");
    if (id != std::string::npos) out.erase(id, out.find(']', id) + 1 - id);
    return out;
  };
  EXPECT_EQ(objects(cleaned), objects(plain));
  local.close(doc);
}

// The document is opened with its password, so the refusal comes from the protection itself and
// not from a lack of access.
TEST(HiddenInfoEdits, AProtectedDocumentIsRefusedWhateverTheChoicesAndNothingChanges) {
  const fs::path plain = write_file("hidden-plain-source.pdf", document_with_hidden_info());
  const fs::path locked = files_dir() / "hidden-locked.pdf";
  // qpdf takes the user password, the owner password and the key length in this order. A failure
  // here ends the test, as there would be no locked file to open.
  ASSERT_EQ(run_command(fmt::format("qpdf --encrypt open4u open4u 256 -- '{}' '{}'", plain.string(), locked.string()))
                .first,
            0);
  LocalEngine local;
  const pdf::DocId doc = local.open_ok(locked, "open4u").id;
  const pdf::DocState opened = *local.state(doc);
  // The empty set is among the choices: even an edit that would remove nothing must be refused.
  for (const auto& chosen : std::vector<std::set<std::string>>{{}, {"comments"}, {"metadata", "scripts", "forms"}}) {
    auto refused = send_edit(local, doc, sanitize_edit(chosen));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "This PDF is password protected. Remove the password (Tools \u203a Protect), remove hidden information, "
              "then protect it again.");
  }
  // A refused edit leaves no trace: no step in the history, no mark as redacted, and pages equal
  // to those at opening.
  const pdf::DocState after = *local.state(doc);
  EXPECT_TRUE(after.steps.empty());
  EXPECT_EQ(after.pages, opened.pages);
  EXPECT_FALSE(after.redacted);
  local.close(doc);
}

// The removal must outlive a failed save, so that the user can save again elsewhere without
// repeating it.
TEST(HiddenInfoEdits, AFailedSaveLeavesTheFileAsItWasAndTheRemovalPending) {
  const fs::path original = write_file("hidden-unsaved.pdf", document_with_hidden_info());
  const auto before = probed(read_back(original));
  LocalEngine local;
  const pdf::DocId doc = local.open_ok(original).id;
  edit_ok(local, doc, sanitize_edit({"metadata", "comments", "scripts"}));
  // Linux lets no one create folders under /proc, so this save fails even when the tests run as
  // root, where a write-protected folder would not stop it.
  auto failed = local.save(doc, fs::path("/proc/no-such-folder/hidden.pdf"), false, false);
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().empty());
  // Reads the source from disk again: neither the edit nor the failed save may have written to it.
  EXPECT_EQ(probed(read_back(original)), before);
  const pdf::DocState state = *local.state(doc);
  EXPECT_TRUE(state.dirty);
  EXPECT_EQ(state.steps, std::vector<std::string>{"Remove hidden information"});
  local.close(doc);
}

}  // namespace
}  // namespace ostrane::edit
