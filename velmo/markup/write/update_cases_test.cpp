// The writer's decisions on files as other programs and earlier saves left
// them: review states and replies, inline annotation dictionaries, detached
// markups, sheet-scale viewports and page labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>

#include <fmt/format.h>

#include "velmo/markup/write/update_test_support.h"

namespace velmo::markup {
namespace {

using namespace testing;

// Lists the "number generation" pairs of the objects that an update writes, in file order. The
// pattern wants the header on a line of its own, so references such as "5 0 R" do not count.
std::vector<std::string> object_headers(const std::string& update) {
  std::vector<std::string> out;
  static const std::regex header("(^|\n)(\\d+ \\d+) obj\n");
  for (auto it = std::sregex_iterator(update.begin(), update.end(), header); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[2]);
  return out;
}

// The same form as the entries of object_headers, so the two can be compared as text.
std::string id_text(ObjectId id) { return fmt::format("{} {}", id.num, id.gen); }

// Writes the markups and opens the result again.
OpenedFile saved(const OpenedFile& file, std::span<const Markup> markups, std::string* update_bytes = nullptr,
                 std::span<const std::optional<Scale>> scales = {}) {
  // The result has two layers: an error when the update failed, and an empty optional when there
  // was nothing to write. Here both count as a failure, since each caller expects a change.
  auto update = file.update(markups, scales);
  EXPECT_TRUE(update && *update) << (update ? "nothing written" : update.error());
  // The failure is already recorded. Returning the unchanged file lets the caller go on without
  // reading an empty result.
  if (!update || !*update) return file;
  if (update_bytes) *update_bytes = (*update)->bytes;
  return OpenedFile::read(file.with(**update));
}

// Follows one markup through three saves, each starting from the file the last one produced: with
// a reply, then resolved, then open again.
TEST(UpdateCases, ReviewStatesAndRepliesAreReplyAnnotations) {
  const OpenedFile blank = OpenedFile::read(sheets_pdf());
  std::vector<Markup> one{sample(1, MarkupKind::rect, GeomRect{{40, 40, 100, 60}})};
  one[0].replies.push_back(Reply{"reply-1", "Bo", "2024-05-02T08:00:00+02:00", "Agreed", std::nullopt});
  std::string update;
  const OpenedFile first = saved(blank, one, &update);
  EXPECT_NE(update.find("/IRT "), std::string::npos);
  EXPECT_NE(update.find("/Contents (Agreed)/F 28"), std::string::npos) << update;
  ASSERT_EQ(first.parsed.markups.size(), 1u);
  ASSERT_EQ(first.parsed.markups[0].replies.size(), 1u);
  EXPECT_EQ(first.parsed.markups[0].replies[0].text, "Agreed");

  // Resolved: the markup, one new hidden state reply with the update's empty
  // appearance, and the page whose Annots takes the reply.
  std::vector<Markup> resolved = first.parsed.markups;
  // The status is stored as a review state of its own: "Resolved" goes out as State "Completed"
  // and must come back as "Resolved".
  resolved[0].status = "Resolved";
  const OpenedFile second = saved(first, resolved, &update);
  const auto written = object_headers(update);
  EXPECT_EQ(written.size(), 4u);
  EXPECT_NE(std::ranges::find(written, id_text(first.parsed.structure->pages[0].object)), written.end());
  EXPECT_NE(update.find("/StateModel (Review)/State (Completed)/Contents (Completed set by Ann)/F 30"),
            std::string::npos) << update;
  // The state reply is an annotation in the file, but it must be read as the markup's status and
  // not as a second markup.
  ASSERT_EQ(second.parsed.markups.size(), 1u);
  EXPECT_EQ(second.parsed.markups[0].status, "Resolved");
  ASSERT_TRUE(second.parsed.markups[0].origin->stateObject);
  // Copied before the next save, which has to reuse this object and not add another state reply.
  const ObjectId state = *second.parsed.markups[0].origin->stateObject;

  // Back to Open: the same state object is written again.
  std::vector<Markup> reopened = second.parsed.markups;
  reopened[0].status = "Open";
  saved(second, reopened, &update);
  const auto headers = object_headers(update);
  EXPECT_NE(std::ranges::find(headers, id_text(state)), headers.end());
  // No page this time: Annots already holds the reply.
  EXPECT_EQ(headers.size(), 3u);
  EXPECT_EQ(std::ranges::find(headers, id_text(second.parsed.structure->pages[0].object)), headers.end());
}

// The kind must survive although the shape changes: the markup goes in as a rectangle and comes
// back as a cloud with a four-point polygon.
TEST(UpdateCases, ACloudDrawnAsABoxIsStoredAsThePolygonOfItsCorners) {
  const OpenedFile blank = OpenedFile::read(sheets_pdf());
  std::vector<Markup> one{sample(1, MarkupKind::cloud, GeomRect{{40, 50, 100, 60}})};
  std::string update;
  const OpenedFile written = saved(blank, one, &update);
  EXPECT_NE(update.find("/Subtype /Polygon"), std::string::npos) << update;
  ASSERT_EQ(written.parsed.markups.size(), 1u);
  const Markup& back = written.parsed.markups[0];
  EXPECT_EQ(back.kind, MarkupKind::cloud);
  const auto* poly = std::get_if<GeomPoly>(&back.geom);
  ASSERT_NE(poly, nullptr);
  ASSERT_EQ(poly->pts.size(), 4u);
  // The corners run from the top left round the box in view points: x from 40 to 40 + 100, y from
  // 50 to 50 + 60.
  const Point corners[] = {{40, 50}, {140, 50}, {140, 110}, {40, 110}};
  // The file holds rounded numbers in user space, so the corners are compared with a tolerance.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(poly->pts[i].x, corners[i].x, 1e-3) << i;
    EXPECT_NEAR(poly->pts[i].y, corners[i].y, 1e-3) << i;
  }
}

// Covers annotations that stand as dictionaries inside Annots, without an object number of their
// own. An edited one has to move out into a new object, and a deleted one has to leave the array.
TEST(UpdateCases, AnInlineAnnotationBecomesAnObjectInItsPlace) {
  std::vector<fixtures::TestPage> pages{{"/MediaBox [0 0 595 842]",
                                         {"<< /Type /Annot /Subtype /Square /Rect [10 10 60 60] /C [0 0 1] >>",
                                          "<< /Type /Annot /Subtype /Circle /Rect [100 10 160 60] /C [0 1 0] >>"},
                                         true}};
  auto doc = fixtures::make_document(pages);
  const OpenedFile file = OpenedFile::read(doc.file.build(doc.catalog));
  ASSERT_EQ(file.parsed.markups.size(), 2u);
  std::vector<Markup> markups = file.parsed.markups;
  // Picked by kind, so the test does not depend on the order in which the annotations are read.
  Markup& square = markups[0].kind == MarkupKind::rect ? markups[0] : markups[1];
  square.comment = "Now an object";
  std::string update;
  const OpenedFile after = saved(file, markups, &update);
  // The annotation as a new object and the page with the reference at the same place.
  const std::uint32_t fresh = file.parsed.structure->maxObject + 1;
  // The reference comes first and a dictionary follows directly: the square kept its place, and
  // the untouched circle is still inline.
  EXPECT_NE(update.find(fmt::format("/Annots [{} 0 R <<", fresh)), std::string::npos) << update;
  ASSERT_EQ(after.parsed.markups.size(), 2u);
  for (const Markup& m : after.parsed.markups)
    if (m.kind == MarkupKind::rect) EXPECT_EQ(m.comment, "Now an object");
  // Deleting the other inline one takes it out of Annots.
  std::vector<Markup> fewer = after.parsed.markups;
  std::erase_if(fewer, [](const Markup& m) { return m.kind == MarkupKind::ellipse; });
  const OpenedFile last = saved(after, fewer, &update);
  EXPECT_EQ(last.parsed.markups.size(), 1u);
  // The closing bracket right after the reference shows that nothing else is left in the array.
  EXPECT_NE(update.find(fmt::format("/Annots [{} 0 R]", fresh)), std::string::npos) << update;
}

TEST(UpdateCases, ADetachedMarkupIsWrittenAnewWithoutFileTies) {
  // Mixes entries that hold only plain data, such as Zz, with entries that refer to other objects
  // of the file. Foreign hides its reference inside an array, so looking at the top-level value
  // alone would not find it.
  const std::string stamp = "<< /Type /Annot /Subtype /Square /Rect [10 10 60 60] /P {page} /Popup {annot:0} /Zz (kept) "
                            "/AP << /N {annot:0} >> /Foreign [1 {page}] >>";
  const OpenedFile file = OpenedFile::read(sheets_pdf(stamp));
  ASSERT_EQ(file.parsed.markups.size(), 1u);
  std::vector<Markup> markups = file.parsed.markups;
  // The markup keeps the entries read from the file but no longer has an object there, so the
  // writer has to give it a new number.
  markups[0].origin->detached = true;
  markups[0].origin->annotObject.reset();
  std::string update;
  saved(file, markups, &update);
  const std::uint32_t fresh = file.parsed.structure->maxObject + 1;
  // The first new object takes the number after the highest in use. The line breaks around the
  // header keep a longer number with the same ending from matching.
  const std::size_t at = update.find(fmt::format("\n{} 0 obj\n", fresh));
  ASSERT_NE(at, std::string::npos) << update;
  // Cut down to this one object, so that entries of other objects in the update cannot decide the
  // checks below.
  const std::string annot = update.substr(at, update.find("endobj", at) - at);
  EXPECT_NE(annot.find("/Zz (kept)"), std::string::npos) << annot;
  for (std::string_view gone : {"/Popup", "/Foreign"}) EXPECT_EQ(annot.find(gone), std::string::npos) << gone;
}

// Sets a scale on a page that already has another program's viewport, then clears it again. The
// other viewport must come through both saves.
TEST(UpdateCases, SheetScalesAreTheAppsViewportFirstAndOthersKept) {
  const std::string foreign_vp =
      "<< /Type /Viewport /BBox [0 0 100 100] /Name (Detail A) /Measure << /Subtype /RL /X [<< /U (mm) /C 2 >>] >> >>";
  std::vector<fixtures::TestPage> pages{{"/MediaBox [0 0 595 842] /VP [" + foreign_vp + "]", {}}};
  auto doc = fixtures::make_document(pages);
  const OpenedFile file = OpenedFile::read(doc.file.build(doc.catalog));
  const std::vector<std::optional<Scale>> scaled{sheet_scale()};
  std::string update;
  const OpenedFile with_scale = saved(file, file.parsed.markups, &update, scaled);
  // The app's viewport has to be the first in the array and covers the whole page box.
  EXPECT_NE(update.find("/VP [<</Type /Viewport/BBox [0 0 595 842]/Name (Velmo sheet scale)"), std::string::npos) << update;
  EXPECT_NE(update.find("(Detail A)"), std::string::npos);
  ASSERT_EQ(with_scale.parsed.scales.size(), 1u);
  ASSERT_TRUE(with_scale.parsed.scales[0]);
  EXPECT_EQ(with_scale.parsed.scales[0]->mmPerPt, 32);

  // An entry without a value clears that page's scale. An empty list would mean something else:
  // keep the scales as the file has them.
  const std::vector<std::optional<Scale>> none{std::nullopt};
  saved(with_scale, with_scale.parsed.markups, &update, none);
  EXPECT_EQ(update.find("Velmo sheet scale"), std::string::npos);
  // The array now opens with a dictionary again, and as the app's name is gone from the update,
  // that is the other program's viewport.
  EXPECT_NE(update.find("/VP [<</"), std::string::npos);
  EXPECT_NE(update.find("(Detail A)"), std::string::npos);

  // A page whose only viewport was the app's loses VP.
  const OpenedFile plain = OpenedFile::read(sheets_pdf());
  // One entry per page, of which only the first gets a scale.
  const std::vector<std::optional<Scale>> first_only{sheet_scale(), std::nullopt, std::nullopt, std::nullopt};
  const OpenedFile scaled_plain = saved(plain, {}, nullptr, first_only);
  const std::vector<std::optional<Scale>> cleared(4);
  saved(scaled_plain, {}, &update, cleared);
  // The update has to rewrite the page to drop the entry, so VP must appear nowhere in it, not
  // even as an empty array.
  EXPECT_EQ(update.find("/VP"), std::string::npos) << update;
}

// Fills the UpdateInput by hand, because the update helper of OpenedFile is only given markups and
// scales here, not labels.
TEST(UpdateCases, PageLabelsGoIntoTheCatalog) {
  const fs::path dir = test_folder("labels");
  const OpenedFile file = OpenedFile::read(sheets_pdf());
  WrittenMarkups none;
  UpdateInput in;
  in.structure = file.parsed.structure;
  in.frames = file.parsed.frames;
  // Held by pointer, so the empty set must outlive the call to write_incremental_update.
  in.written = &none;
  in.scales = file.parsed.scales;
  // The same scales on both sides mean no scale change, so the labels are the only thing to write.
  in.fileScales = file.parsed.scales;
  // Counts the file's length from its PDF header, leaving out any bytes in front of it.
  in.base = file.bytes.size() - file.parsed.structure->headerOffset;
  // The page without a text is labelled with its plain number, 4. That does not continue "B-1", so
  // a third range starts there with St 4, which the last check looks for.
  in.labels = std::vector<std::optional<std::string>>{"A-1", "A-2", "B-1", std::nullopt};
  auto update = write_incremental_update(in);
  ASSERT_TRUE(update && *update);
  write_bytes(dir / "labelled.pdf", file.with(**update));
  expect_qpdf_clean(dir / "labelled.pdf");
  const auto json = run_command("qpdf --json=2 --json-key=pagelabels " + quoted(dir / "labelled.pdf"));
  EXPECT_NE(json.output.find("\"/P\": \"u:B-\""), std::string::npos) << json.output;
  EXPECT_NE(json.output.find("\"/St\": 4"), std::string::npos) << json.output;
}

TEST(UpdateCases, AnIndirectAnnotsArrayIsRewrittenInsteadOfThePage) {
  const fs::path dir = test_folder("indirect-annots");
  // Objects are numbered in the order they are added: catalog 1, page tree 2, page 3, the Annots
  // array 4 and the square 5. The checks below use these numbers.
  fixtures::PdfObjectsFile pdf;
  const int catalog = pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 842 595] /Annots 4 0 R >>");
  pdf.add("[5 0 R]");
  pdf.add("<< /Type /Annot /Subtype /Square /Rect [10 10 60 60] /P 3 0 R >>");
  const OpenedFile file = OpenedFile::read(pdf.build(catalog));
  ASSERT_TRUE(file.parsed.structure->pages[0].annotsIndirect);
  std::vector<Markup> markups = file.parsed.markups;
  markups.push_back(sample(9, MarkupKind::arrow, GeomPoly{{{100, 100}, {200, 150}}}));
  std::string update;
  const OpenedFile after = saved(file, markups, &update);
  const auto headers = object_headers(update);
  EXPECT_NE(std::ranges::find(headers, "4 0"), headers.end());
  // The page only refers to the array, so adding an annotation must leave object 3 alone.
  EXPECT_EQ(std::ranges::find(headers, "3 0"), headers.end());
  // The old reference stays first, and the arrow follows as 6, the next free number.
  EXPECT_NE(update.find("4 0 obj\n[5 0 R 6 0 R]\nendobj"), std::string::npos) << update;
  write_bytes(dir / "saved.pdf", after.bytes);
  expect_qpdf_clean(dir / "saved.pdf");
  EXPECT_EQ(after.parsed.markups.size(), 2u);
}

// Trees that list one page object at several places: each listing takes a
// markup of its own, which reads back on that page alone, after one save and
// after the next.
TEST(UpdateCases, EveryListingOfAPageObjectBecomesAPageOfItsOwn) {
  struct Tree {
    std::string name;
    std::vector<std::string> objects;  // from 2: the root node, the page, more
    std::size_t pages;
  };
  // The one page object that each tree lists more than once. It is always object 3, and its Parent
  // names the root node even where a second node lists it.
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2384 1684] /Rotate 90 >>";
  const Tree trees[] = {
      {"three times in one node", {"<< /Type /Pages /Kids [3 0 R 3 0 R 3 0 R] /Count 3 >>", page}, 3},
      {"in two nodes",
       {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", page, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 >>"},
       2},
      {"Kids of its own", {"<< /Type /Pages /Kids 4 0 R /Count 2 >>", page, "[3 0 R 3 0 R]"}, 2},
  };
  // Every tree runs the same steps: one markup per listing, a save, one more markup on the last
  // page, and a second save.
  for (const Tree& tree : trees) {
    SCOPED_TRACE(tree.name);
    // The position in the table gives each tree a folder of its own.
    const fs::path dir = test_folder("listed-again-" + std::to_string(&tree - trees));
    fixtures::PdfObjectsFile pdf;
    const int catalog = pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    for (const std::string& object : tree.objects) pdf.add(object);
    const OpenedFile file = OpenedFile::read(pdf.build(catalog));
    // The reader counts listings and not objects, so one page object already gives several frames.
    ASSERT_EQ(file.parsed.frames.size(), tree.pages);

    std::vector<Markup> markups;
    // The rectangles are alike except for id and page, so one that turned up on the wrong page
    // could not be told by its shape.
    for (std::uint64_t p = 0; p < tree.pages; ++p)
      markups.push_back(sample(static_cast<std::uint32_t>(p + 1), MarkupKind::rect, GeomRect{{40, 40, 100, 60}}, p));
    const OpenedFile once = saved(file, markups);
    std::vector<Markup> more = once.parsed.markups;
    more.push_back(sample(static_cast<std::uint32_t>(tree.pages + 1), MarkupKind::arrow,
                          GeomPoly{{{300, 300}, {500, 400}}}, tree.pages - 1));
    std::string second_update;
    const OpenedFile twice = saved(once, more, &second_update);
    // The tree was mended by the first save; the next touches the page alone.
    EXPECT_EQ(second_update.find("/Type /Pages"), std::string::npos) << second_update;

    // From here on markups is the list of expected places for both files. The first file lacks the
    // arrow, which does no harm, as the lookup goes from what was read to this list.
    markups.push_back(more.back());
    for (const OpenedFile* read : {&once, &twice}) {
      write_bytes(dir / "saved.pdf", read->bytes);
      expect_qpdf_clean(dir / "saved.pdf");
      // Asks a second program for the page count, so that the mended tree is not judged by this
      // reader alone.
      EXPECT_NE(run_command("pdfinfo " + quoted(dir / "saved.pdf")).output.find(fmt::format("Pages:           {}\n", tree.pages)),
                std::string::npos);
      EXPECT_EQ(read->parsed.frames.size(), tree.pages);
      for (const Markup& m : read->parsed.markups) {
        const auto placed = std::ranges::find(markups, m.nm, &Markup::nm);
        ASSERT_NE(placed, markups.end());
        EXPECT_EQ(m.page, placed->page) << m.nm;
      }
    }
    // The loop above only sees markups that were read back. These counts catch any that went
    // missing.
    EXPECT_EQ(once.parsed.markups.size(), tree.pages);
    EXPECT_EQ(twice.parsed.markups.size(), tree.pages + 1);
  }
}

// Entries the app does not know are carried over when it rewrites an annotation. These would
// trouble a plain recursive copy: 300 nested arrays, an integer beyond 32 bits and a reference
// back to the annotation itself.
TEST(UpdateCases, HostileForeignEntriesAreWrittenBackSafely) {
  const fs::path dir = test_folder("hostile");
  const std::string deep = std::string(300, '[') + "1" + std::string(300, ']');
  const std::string annot = "<< /Type /Annot /Subtype /Stamp /Rect [10 10 60 60] /P {page} /Deep " + deep +
                            " /Huge 99999999999999 /Self {annot:0} >>";
  const OpenedFile file = OpenedFile::read(sheets_pdf(annot));
  ASSERT_EQ(file.parsed.markups.size(), 1u);
  std::vector<Markup> markups = file.parsed.markups;
  // Without a change the annotation would not be written again, and its entries would not pass
  // through the writer.
  markups[0].comment = "Checked";
  std::string update;
  const OpenedFile after = saved(file, markups, &update);
  write_bytes(dir / "saved.pdf", after.bytes);
  expect_qpdf_clean(dir / "saved.pdf");
  ASSERT_EQ(after.parsed.markups.size(), 1u);
  EXPECT_EQ(after.parsed.markups[0].comment, "Checked");
  // Nesting past the limit is cut to null rather than followed forever.
  EXPECT_NE(update.find("null"), std::string::npos);
}

TEST(UpdateCases, NumbersOtherProgramsWroteGoBackWithTheirOwnDigits) {
  const fs::path dir = test_folder("source-numbers");
  const std::string geo_vp =
      "<< /Type /Viewport /BBox [10.125 20.5 585.1 830.333333] /Measure << /Type /Measure /Subtype /GEO "
      "/GPTS [52.4970231 13.3886459 52.4970231 13.3932459 52.5001231 13.3932459] /LPTS [0 0 0 1 1 1] >> >>";
  std::vector<fixtures::TestPage> pages{
      {"/MediaBox [0 0 595.2756 841.889763779528] /CropBox [.5 0.25 595.27 841.91998] /UserUnit 1.0 /VP [" +
           geo_vp + "]",
       {}}};
  auto doc = fixtures::make_document(pages);
  const OpenedFile file = OpenedFile::read(doc.file.build(doc.catalog));
  // Compared as text, because parsing and printing would lose the difference: ".5" could come back
  // as "0.5", "1.0" as "1", and long fractions with fewer digits.
  const std::string kept[] = {
      "/MediaBox [0 0 595.2756 841.889763779528]", "/CropBox [.5 0.25 595.27 841.91998]", "/UserUnit 1.0",
      "/BBox [10.125 20.5 585.1 830.333333]",
      "/GPTS [52.4970231 13.3886459 52.4970231 13.3932459 52.5001231 13.3932459]"};
  struct Case {
    const char* name;
    std::vector<Markup> markups;
    std::vector<std::optional<Scale>> scales;  // empty: as the file has them
  };
  // Two ways to make the writer rewrite the page: a new entry in Annots, and a new viewport next
  // to the existing one in VP.
  const Case cases[] = {
      {"new markup", {sample(1, MarkupKind::rect, GeomRect{{100.1234, 200.5678, 50.5, 40.25}})}, {}},
      {"new sheet scale", {}, {sheet_scale()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string update;
    const OpenedFile after = saved(file, c.markups, &update, c.scales);
    for (const std::string& text : kept) EXPECT_NE(update.find(text), std::string::npos) << text << " in " << update;
    write_bytes(dir / "saved.pdf", after.bytes);
    expect_qpdf_clean(dir / "saved.pdf");
    // The crop box reaches above the media box, 841.91998 against 841.889763779528. The frame ends
    // at the media box, with its full digits.
    EXPECT_EQ(after.parsed.frames[0].y1, 841.889763779528);
  }
  // The app's own numbers keep their fixed form: three decimals at most, in
  // the shortest text of a single-precision real.
  std::string update;
  saved(file, cases[0].markups, &update);
  std::smatch rect;
  // The new markup is the only annotation in this file, so the first Rect found is the app's own.
  ASSERT_TRUE(std::regex_search(update, rect, std::regex("/Rect \\[([^\\]]*)\\]")));
  std::istringstream numbers(rect[1].str());
  // Each number is rounded to three decimals and printed again. It must give the very same text,
  // so extra digits or a longer spelling would fail.
  for (std::string number; numbers >> number;)
    EXPECT_EQ(pdf_syntax(pdf_number(std::round(std::stod(number) * 1000) / 1000)), number);
}

}  // namespace
}  // namespace velmo::markup
