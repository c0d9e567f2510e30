/*
 * Saves markups as an update appended to small test drawings, opens the result again and compares
 * it with what was meant to be saved. Besides the markups read back, the tests look at the object
 * headers in the update's bytes, which show that a small change writes just the objects it
 * touches. The shared helpers build the markup lists and a drawing that already holds one markup
 * of every kind, so that edits and deletions start from a file this writer made.
 */
#include "velmo/markup/write/incremental_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include <fmt/format.h>

#include "velmo/markup/markup_eq.h"
#include "velmo/markup/write/update_test_support.h"

namespace velmo::markup {
namespace {

using namespace testing;

// Stands for an annotation from another program: it is read as a markup of kind other, and it has
// no NM, so by_nm can't be used to find it after reopening.
const std::string foreign_stamp =
    "<< /Type /Annot /Subtype /Stamp /Rect [300 300 400 340] /Name /Approved /P {page} /Zz (kept) >>";

// Object headers ("12 0 obj") the update writes, in order.
std::vector<std::string> object_headers(const std::string& update) {
  std::vector<std::string> out;
  // The second group holds the number and generation, such as "12 0". A header has to start at the
  // beginning of the bytes or right after a newline and fill its line, so a reference inside a
  // dictionary doesn't match.
  static const std::regex header("(^|\n)(\\d+ \\d+) obj\n");
  for (auto it = std::sregex_iterator(update.begin(), update.end(), header); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[2]);
  return out;
}

std::vector<Markup> on_every_sheet() {
  std::vector<Markup> all;
  for (std::uint64_t page = 0; page < 4; ++page)
    for (Markup m : every_kind(page)) {
      // Numbers the markups 1, 2, 3 and on across all four sheets, since ids must be unique in the
      // whole drawing and not just on one page.
      m.id = static_cast<std::uint32_t>(all.size() + 1);
      m.no = m.id;
      all.push_back(std::move(m));
    }
  return all;
}

// Names are compared because ids may differ after reopening. The pointer leads into the list and
// holds only while the list lives unchanged; null means no match.
const Markup* by_nm(const std::vector<Markup>& list, const std::string& nm) {
  for (const Markup& m : list)
    if (m.nm == nm) return &m;
  return nullptr;
}

TEST(IncrementalUpdate, EveryKindOnFourSheetsIsAppendedAndReadsBack) {
  const fs::path dir = test_folder("every-kind");
  const OpenedFile original = OpenedFile::read(sheets_pdf(foreign_stamp));
  ASSERT_EQ(original.parsed.markups.size(), 1u);
  std::vector<Markup> markups = original.parsed.markups;
  for (Markup m : on_every_sheet()) {
    // Shifting the ids by one leaves id 1 to the stamp and keeps the list sorted by id, as
    // UpdateInput asks.
    m.id += 1;
    markups.push_back(std::move(m));
  }
  const std::vector<std::optional<Scale>> scales(4, sheet_scale());
  auto update = original.update(markups, scales);
  ASSERT_TRUE(update.has_value()) << update.error();
  ASSERT_TRUE(update->has_value());
  const std::string saved = original.with(**update);
  write_bytes(dir / "saved.pdf", saved);

  // An incremental update only appends, so the old bytes must be an unchanged prefix. The new
  // trailer then has to point back to the old cross-reference section, and the last startxref to
  // the new one.
  EXPECT_TRUE(saved.starts_with(original.bytes));
  EXPECT_EQ(prev_of_last_trailer((*update)->bytes), last_startxref(original.bytes));
  EXPECT_EQ(last_startxref(saved), (*update)->xrefOffset);
  expect_qpdf_clean(dir / "saved.pdf");

  // The foreign stamp is not rewritten.
  const ObjectId stamp = *original.parsed.markups[0].origin->annotObject;
  for (const std::string& h : object_headers((*update)->bytes)) EXPECT_NE(h, fmt::format("{} {}", stamp.num, stamp.gen));
  // Measurement intents and the standard Measure dictionary.
  for (std::string_view key : {"/IT /VqCount", "/IT /VqAngle", "/IT /VqRadius", "/IT /LineDimension",
                               "/IT /PolyLineDimension", "/IT /PolygonDimension", "/IT /PolygonCloud",
                               "/Measure <</Type /Measure/Subtype /RL/R (1 mm = 90 mm)/X [<</Type /NumberFormat/U (mm)/C 32/D 100>>]"})
    EXPECT_NE((*update)->bytes.find(key), std::string::npos) << key;

  const OpenedFile reopened = OpenedFile::read(saved);
  ASSERT_EQ(reopened.parsed.markups.size(), markups.size());
  for (const Markup& m : markups) {
    // The stamp has no NM of its own; the reader names it anew each time.
    if (m.kind == MarkupKind::other) continue;
    const Markup* back = by_nm(reopened.parsed.markups, m.nm);
    ASSERT_NE(back, nullptr) << kind_name(m.kind);
    EXPECT_EQ(back->kind, m.kind) << kind_name(m.kind) << " page " << m.page;
    EXPECT_EQ(back->page, m.page);
    EXPECT_EQ(back->comment, m.comment);
    EXPECT_EQ(back->text, m.text) << kind_name(m.kind);
    // Id, origin and modification time may differ after a reopen, so they are taken from the
    // markup read back; markup_eq then compares the rest.
    Markup expected = m;
    expected.id = back->id;
    expected.origin = back->origin;
    expected.modified = back->modified;
    EXPECT_TRUE(markup_eq(expected, *back)) << kind_name(m.kind) << " page " << m.page << " " << markup_diff(expected, *back);
  }
  // Nothing changed since: nothing to write.
  auto again = reopened.update(reopened.parsed.markups);
  // Two layers are checked: the outer value says the writer didn't fail, the empty inner one that
  // it found nothing to write.
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_FALSE(again->has_value());
}

struct Saved {
  OpenedFile file;
  std::string update;
};

// The file with every kind on its first sheet, written and opened again.
OpenedFile file_with_markups() {
  const OpenedFile original = OpenedFile::read(sheets_pdf(foreign_stamp));
  std::vector<Markup> markups = original.parsed.markups;
  for (Markup m : every_kind()) {
    m.id += 1;
    markups.push_back(std::move(m));
  }
  auto update = original.update(markups);
  // EXPECT is used because ASSERT returns without a value, which only a void function allows.
  EXPECT_TRUE(update && *update);
  return OpenedFile::read(original.with(**update));
}

TEST(IncrementalUpdate, ACommentChangeRewritesOneObject) {
  const OpenedFile file = file_with_markups();
  std::vector<Markup> markups = file.parsed.markups;
  Markup* rect = nullptr;
  for (Markup& m : markups)
    if (m.kind == MarkupKind::rect) rect = &m;
  ASSERT_NE(rect, nullptr);
  rect->comment = "Wrong size";
  auto update = file.update(markups);
  ASSERT_TRUE(update && *update);
  const ObjectId annot = *rect->origin->annotObject;
  // A comment is no part of the drawing and the annotation is already listed in Annots, so neither
  // an appearance nor the page is written again.
  EXPECT_EQ(object_headers((*update)->bytes), std::vector<std::string>{fmt::format("{} {}", annot.num, annot.gen)});
  const OpenedFile reopened = OpenedFile::read(file.with(**update));
  EXPECT_EQ(by_nm(reopened.parsed.markups, rect->nm)->comment, "Wrong size");
}

TEST(IncrementalUpdate, ADeletedMarkupLeavesThePageAnnots) {
  const fs::path dir = test_folder("deleted");
  const OpenedFile file = file_with_markups();
  std::vector<Markup> markups = file.parsed.markups;
  const std::size_t before = markups.size();
  const auto cloud = std::ranges::find(markups, MarkupKind::cloud, &Markup::kind);
  ASSERT_NE(cloud, markups.end());
  // Copied before the erase, which invalidates the iterator.
  const std::string nm = cloud->nm;
  markups.erase(cloud);
  auto update = file.update(markups);
  ASSERT_TRUE(update && *update);
  // Only the page object with its shorter Annots.
  const ObjectId page = file.parsed.structure->pages[0].object;
  // The deleted annotation's own objects don't appear in the update; it is gone because the page
  // no longer refers to it.
  EXPECT_EQ(object_headers((*update)->bytes), std::vector<std::string>{fmt::format("{} {}", page.num, page.gen)});
  write_bytes(dir / "saved.pdf", file.with(**update));
  expect_qpdf_clean(dir / "saved.pdf");
  const OpenedFile reopened = OpenedFile::read(file.with(**update));
  // One fewer than before shows that the other markups, the stamp among them, outlived the
  // rewritten Annots.
  EXPECT_EQ(reopened.parsed.markups.size(), before - 1);
  EXPECT_EQ(by_nm(reopened.parsed.markups, nm), nullptr);
}

TEST(IncrementalUpdate, AMarkupOnAMissingPageIsAnError) {
  const OpenedFile file = OpenedFile::read(sheets_pdf());
  // The sheets are numbered 0 to 3, so page 4 is the first one past the end.
  std::vector<Markup> markups{sample(1, MarkupKind::rect, GeomRect{{10, 10, 20, 20}}, 4)};
  auto update = file.update(markups);
  ASSERT_FALSE(update.has_value());
  EXPECT_EQ(update.error(), "markup on a missing page");
}

}  // namespace
}  // namespace velmo::markup
