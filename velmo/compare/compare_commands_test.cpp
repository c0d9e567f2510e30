// The comparison requests through the real engine and PDFium.
#include "velmo/compare/compare_commands.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "velmo/compare/overlay_diff.h"
#include "velmo/pdf/commands.h"
#include "velmo/pdf/engine_test_support.h"

namespace {

using namespace velmo::pdf::testing;
using velmo::pdf::Bytes;
using velmo::pdf::DocId;
using velmo::pdf::Region;

using Rgb = std::array<std::uint8_t, 3>;

DocId open_pages(const std::string& name, const std::vector<PageSpec>& pages) {
  return static_cast<DocId>(open_ok(write_file(name, pdf_with_pages(pages))));
}

// A filled black square 100 points wide with its top-left corner at (x, y)
// of a 612 x 792 page as displayed.
std::string square(int x, int y) { return fmt::format("0 g {} {} 100 100 re f", x, 792 - y - 100); }

const std::string kLetter = "/MediaBox [0 0 612 792]";

Rgb pixel(const Bytes& image, std::uint32_t x, std::uint32_t y) {
  const std::uint32_t w = velmo::pdf::image_width(image);
  const std::uint8_t* p = image.data() + velmo::pdf::kImageHeaderSize + (std::size_t{y} * w + x) * 4;
  return {p[0], p[1], p[2]};
}

Bytes overlay(DocId doc, DocId prev, const Region& region, std::uint64_t page = 0, std::uint64_t prev_page = 0) {
  auto bytes = velmo::compare::render_overlay(engine(), doc, page, prev, prev_page, region);
  EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error());
  return bytes ? *bytes : Bytes{};
}

const Region kWholeLetter{1, 0, 0, 612, 792};

TEST(RenderOverlay, AddedRemovedAndSharedInk) {
  DocId prev = open_pages("ov-prev.pdf", {{square(100, 100) + " " + square(400, 100)}});
  DocId doc = open_pages("ov-doc.pdf", {{square(100, 100) + " " + square(100, 500)}});
  Bytes image = overlay(doc, prev, kWholeLetter);
  ASSERT_EQ(image.size(), 8u + 612u * 792 * 4);
  EXPECT_EQ(velmo::pdf::image_width(image), 612u);
  EXPECT_EQ(velmo::pdf::image_height(image), 792u);
  EXPECT_EQ(pixel(image, 150, 150), (Rgb{128, 131, 137}));  // in both
  EXPECT_EQ(pixel(image, 150, 550), (Rgb{240, 100, 36}));   // only now
  EXPECT_EQ(pixel(image, 450, 150), (Rgb{37, 99, 235}));    // only before
  EXPECT_EQ(pixel(image, 300, 350), (Rgb{255, 255, 255}));  // paper
}

TEST(RenderOverlay, SamePageAgainstItselfHasNoChangeColours) {
  DocId doc = open_pages("ov-self.pdf", {{square(100, 100)}});
  Bytes image = overlay(doc, doc, Region{0.5f, 0, 0, 306, 396});
  ASSERT_EQ(image.size(), 8u + 306u * 396 * 4);
  for (std::uint32_t y = 0; y < 396; y += 3)
    for (std::uint32_t x = 0; x < 306; x += 3) {
      Rgb c = pixel(image, x, y);
      ASSERT_TRUE(c == (Rgb{255, 255, 255}) || c[2] >= c[0]) << x << "," << y;
      ASSERT_NE(c, (Rgb{240, 100, 36}));
      ASSERT_NE(c, (Rgb{37, 99, 235}));
    }
}

TEST(RenderOverlay, SmallerPreviousPageIsDrawnAtTheCurrentWidth) {
  // The previous sheet is the same drawing on a page of half the size.
  DocId prev = open_pages("ov-half.pdf", {{"0 g 50 296 50 50 re f", "/MediaBox [0 0 306 396]"}});
  DocId doc = open_pages("ov-full.pdf", {{square(100, 100)}});
  Bytes image = overlay(doc, prev, kWholeLetter);
  EXPECT_EQ(pixel(image, 150, 150), (Rgb{128, 131, 137}));
}

TEST(RenderOverlay, EmptyAgainstFullPage) {
  DocId empty = open_pages("ov-empty.pdf", {{""}});
  DocId full = open_pages("ov-black.pdf", {{"0 g 0 0 612 792 re f"}});
  Bytes added = overlay(full, empty, Region{0.25f, 0, 0, 153, 198});
  Bytes removed = overlay(empty, full, Region{0.25f, 0, 0, 153, 198});
  EXPECT_EQ(pixel(added, 70, 90), (Rgb{240, 100, 36}));
  EXPECT_EQ(pixel(removed, 70, 90), (Rgb{37, 99, 235}));
}

TEST(RenderOverlay, RotatedPageAgainstUprightOne) {
  // Displayed with a quarter turn the page is 792 wide: the previous upright
  // page is drawn at 792 / 612 of its size, and both fill the window.
  DocId upright = open_pages("ov-upright.pdf", {{square(100, 100)}});
  DocId turned = open_pages("ov-turned.pdf", {{square(100, 100), kLetter + " /Rotate 90"}});
  Bytes image = overlay(turned, upright, Region{0.5f, 0, 0, 396, 306});
  EXPECT_EQ(image.size(), 8u + 396u * 306 * 4);
}

TEST(RenderOverlay, WindowSizesAtTheLimits) {
  DocId doc = open_pages("ov-limits.pdf", {{square(100, 100)}});
  // No width: only the header.
  Bytes none = overlay(doc, doc, Region{1, 0, 0, 0, 40});
  ASSERT_EQ(none.size(), 8u);
  EXPECT_EQ(velmo::pdf::image_width(none), 0u);
  EXPECT_EQ(velmo::pdf::image_height(none), 40u);
  // Wider than any render: clamped to the largest render side, and every
  // byte of the answer is a pixel of both renders.
  Bytes wide = overlay(doc, doc, Region{1, 0, 0, 20000, 3});
  EXPECT_EQ(velmo::pdf::image_width(wide), 8192u);
  EXPECT_EQ(velmo::pdf::image_height(wide), 3u);
  EXPECT_EQ(wide.size(), 8u + 8192u * 3 * 4);
}

// An A1 sheet, its crop box off the origin: a grid of thin grey and black
// walls, with one wall moved in the revision.
std::string a1_walls(bool revised) {
  std::string content = "0.7 w 0.3 g 0.3 G ";
  for (int i = 0; i < 40; ++i) content += fmt::format("{} 100 m {} 1500 l S ", 120 + i * 55, 120 + i * 55);
  content += "2 w 0 G ";
  for (int i = 0; i < 12; ++i) content += fmt::format("100 {} m 2300 {} l S ", 130 + i * 110, 130 + i * 110);
  content += fmt::format("6 w {} 300 m {} 1200 l S", revised ? 1035 : 1020, revised ? 1035 : 1020);
  return content;
}

TEST(RenderOverlay, EqualsTheComparisonOfTwoViewerRenders) {
  // Each rotation, a window off the origin tall enough to be split across
  // threads; the answer must be the comparison of the viewer's own renders.
  for (int rotate : {0, 90, 180, 270}) {
    const std::string extra = fmt::format("/MediaBox [0 0 2384 1684] /CropBox [20 30 2364 1654] /Rotate {}", rotate);
    DocId prev = open_pages(fmt::format("ov-a1-b-{}.pdf", rotate), {{a1_walls(false), extra}});
    DocId doc = open_pages(fmt::format("ov-a1-c-{}.pdf", rotate), {{a1_walls(true), extra}});
    const Region region{0.3f, 40, 25, 530, 390};
    Bytes image = overlay(doc, prev, region);
    auto now = velmo::pdf::render(engine(), doc, 0, region, velmo::pdf::RenderKind::Main);
    auto before = velmo::pdf::render(engine(), prev, 0, region, velmo::pdf::RenderKind::Main);
    ASSERT_TRUE(now && before);
    const auto expected = velmo::compare::overlay_diff(now->data() + velmo::pdf::kImageHeaderSize,
                                                       before->data() + velmo::pdf::kImageHeaderSize, 530, 390);
    ASSERT_EQ(image.size(), 8u + expected.size()) << rotate;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.begin() + 8)) << rotate;
    // Shades of orange have far more red than blue, shades of blue the
    // reverse; the grey of shared ink differs by at most 9.
    std::size_t added = 0, removed = 0;
    for (std::size_t i = 0; i < expected.size(); i += 4) {
      added += expected[i] > expected[i + 2] + 40;
      removed += expected[i + 2] > expected[i] + 40;
    }
    EXPECT_GT(added, 50u) << rotate;  // the moved wall shows on both sides
    EXPECT_GT(removed, 50u) << rotate;
  }
}

TEST(RenderOverlay, BadDocumentsAndPages) {
  DocId doc = open_pages("ov-bad.pdf", {{square(100, 100)}});
  auto closed = velmo::compare::render_overlay(engine(), doc, 0, 999'999, 0, kWholeLetter);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "document is closed");
  auto beyond = velmo::compare::render_overlay(engine(), doc, 0, doc, 7, kWholeLetter);
  ASSERT_FALSE(beyond);
  EXPECT_FALSE(beyond.error().empty());
}

// --- compare_changes --------------------------------------------------------

std::string changes(DocId doc, DocId prev, std::uint64_t page = 0, std::uint64_t prev_page = 0) {
  auto json = velmo::compare::compare_changes(engine(), doc, page, prev, prev_page);
  EXPECT_TRUE(json) << (json ? "" : json.error());
  return json ? *json : "";
}

TEST(CompareChanges, TwoEmptyPages) {
  DocId a = open_pages("cc-empty-a.pdf", {{""}});
  DocId b = open_pages("cc-empty-b.pdf", {{""}});
  EXPECT_EQ(changes(a, b), R"({"regions":[],"rasterOnly":false})");
}

TEST(CompareChanges, MovedLineGivesItsOldAndNewPlace) {
  const std::string walls = "1 w 100 100 m 500 100 l S 100 100 m 100 400 l S ";
  DocId prev = open_pages("cc-wall-a.pdf", {{walls + "300 700 m 400 700 l S"}});
  DocId doc = open_pages("cc-wall-b.pdf", {{walls + "300 600 m 400 600 l S"}});
  // Display y of PDF y 700 is 92, of 600 is 192.
  EXPECT_EQ(changes(doc, prev), R"({"regions":[[296.0,88.0,108.0,8.0],[296.0,188.0,108.0,8.0]],"rasterOnly":false})");
  EXPECT_EQ(changes(doc, doc), R"({"regions":[],"rasterOnly":false})");
}

TEST(CompareChanges, PreviousPageIsComparedAtTheCurrentWidth) {
  DocId prev = open_pages("cc-half.pdf", {{"1 w 50 50 m 250 50 l S", "/MediaBox [0 0 306 396]"}});
  DocId doc = open_pages("cc-full.pdf", {{"2 w 100 100 m 500 100 l S"}});
  EXPECT_EQ(changes(doc, prev), R"({"regions":[],"rasterOnly":false})");
}

TEST(CompareChanges, PageOfPicturesIsRasterOnly) {
  const std::string picture = "q 612 0 0 792 0 0 cm BI /W 2 /H 2 /CS /G /BPC 8 /F /AHx ID 00FFFF00> EI Q";
  DocId scan = open_pages("cc-scan.pdf", {{picture}});
  DocId drawing = open_pages("cc-drawing.pdf", {{"1 w 100 100 m 500 100 l S"}});
  EXPECT_EQ(changes(scan, drawing), R"({"regions":[],"rasterOnly":true})");
  EXPECT_EQ(changes(drawing, scan), R"({"regions":[],"rasterOnly":true})");
}

TEST(CompareChanges, EmptyPageAgainstAFullOne) {
  DocId empty = open_pages("cc-none.pdf", {{""}});
  DocId full = open_pages("cc-full-page.pdf", {{"0 g 10 10 100 100 re f"}});
  EXPECT_EQ(changes(full, empty), R"({"regions":[[6.0,678.0,108.0,108.0]],"rasterOnly":false})");
  EXPECT_EQ(changes(empty, full), R"({"regions":[[6.0,678.0,108.0,108.0]],"rasterOnly":false})");
}

TEST(CompareChanges, BadDocumentsAndPages) {
  DocId doc = open_pages("cc-bad.pdf", {{""}});
  auto closed = velmo::compare::compare_changes(engine(), 999'999, 0, doc, 0);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "document is closed");
  auto beyond = velmo::compare::compare_changes(engine(), doc, 3, doc, 0);
  ASSERT_FALSE(beyond);
  EXPECT_FALSE(beyond.error().empty());
}

}  // namespace
