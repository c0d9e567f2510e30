// Where the reader puts an annotation in page view coordinates, checked
// against where MuPDF draws it: sheets of real sizes, boxes that do not start
// at the origin, crop boxes and all four rotations.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/fixtures/pdf_objects_file.h"
#include "velmo/markup/parse/parse_markups.h"

namespace velmo::markup {
namespace {

namespace fs = std::filesystem;

// Starts inside out, so the first dark pixel sets all four sides; x1 still below zero afterwards
// means that no dark pixel was found.
struct Ink {
  double x0 = 1e9, y0 = 1e9, x1 = -1, y1 = -1;
};

// The box of the dark pixels of page 1 drawn by `mutool draw` at 72 dpi.
std::optional<Ink> mupdf_ink(const fs::path& pdf, const fs::path& out) {
  // At 72 dpi one pixel is one PDF point, so pixel positions compare with view coordinates without
  // scaling.
  const std::string command =
      "mutool draw -q -r 72 -c gray -o '" + out.string() + "' '" + pdf.string() + "' 1 2>/dev/null";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  std::ifstream in(out, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  // Takes the single white-space byte that ends the PGM header; left in the stream, it would shift
  // every pixel by one.
  in.get();
  if (magic != "P5" || w <= 0 || h <= 0) return std::nullopt;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h);
  in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  Ink ink;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (pixels[static_cast<std::size_t>(y) * w + x] < 128) {
        // A pixel covers x to x + 1, so the far sides are exclusive: dark columns 100 to 299 give
        // x0 = 100 and x1 = 300, the same edges as the rectangle's.
        ink.x0 = std::min<double>(ink.x0, x), ink.x1 = std::max<double>(ink.x1, x + 1);
        ink.y0 = std::min<double>(ink.y0, y), ink.y1 = std::max<double>(ink.y1, y + 1);
      }
  if (ink.x1 < 0) return std::nullopt;
  return ink;
}

TEST(FramePositions, AnnotationsLandWhereMupdfDrawsThem) {
  struct Case {
    const char* name;
    std::string entries;
    std::array<int, 4> rect;  // PDF user space
  };
  // View coordinates start at the top left of the visible page. In the A4 case y 600 to 700
  // becomes 842 - 700 = 142 to 242. In the half turn x 2000 to 2400 becomes 2592 - 2400 = 192 to
  // 592, and y stays 1500 to 1600. In the last case the crop box is the page, so x 20 to 120
  // becomes 10 to 110.
  const Case cases[] = {
      {"A4", "/MediaBox [0 0 595 842]", {100, 600, 300, 700}},
      {"A1 off the origin, a quarter turn", "/MediaBox [100 50 2484 1734] /Rotate 90", {300, 200, 700, 400}},
      {"36 x 24 in, half a turn", "/MediaBox [0 0 2592 1728] /Rotate 180", {2000, 1500, 2400, 1600}},
      {"Letter cropped, three quarter turns", "/MediaBox [0 0 612 792] /CropBox [50 60 550 700] /Rotate 270",
       {100, 100, 200, 400}},
      {"A4 cropped off the origin", "/MediaBox [-20 -30 575 812] /CropBox [10 10 500 800]", {20, 20, 120, 60}},
  };
  std::string pattern = (fs::temp_directory_path() / "velmo-frames-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs a string it can change.
  const fs::path dir = mkdtemp(pattern.data());
  for (const Case& c : cases) {
    const auto [x0, y0, x1, y1] = c.rect;
    const std::string r = std::to_string(x0) + " " + std::to_string(y0) + " " + std::to_string(x1) + " " +
                          std::to_string(y1);
    // The square's own appearance (object 5, after the catalog, the page tree,
    // the page and the square) fills its Rect in black.
    fixtures::TestDocument doc = fixtures::make_document(
        {fixtures::TestPage{c.entries, {"<< /Type /Annot /Subtype /Square /F 4 /Rect [" + r +
                                        "] /C [0 0 0] /AP << /N 5 0 R >> >>"}}});
    // The operator re takes a width and a height, not a second corner. The drawing is in the same
    // coordinates as BBox, and BBox equals Rect, so the appearance is neither moved nor scaled.
    const std::string content = "0 g " + std::to_string(x0) + " " + std::to_string(y0) + " " +
                                std::to_string(x1 - x0) + " " + std::to_string(y1 - y0) + " re f";
    // The square was written with a reference to 5 0 R before this object existed, so the form
    // must get exactly that number.
    ASSERT_EQ(doc.file.add("<< /Type /XObject /Subtype /Form /BBox [" + r + "] /Length " +
                           std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"),
              5);
    const std::string bytes = doc.file.build(doc.catalog);
    const fs::path pdf = dir / "page.pdf";
    // The unnamed stream closes at the end of the statement, so the file is complete on disk
    // before mutool opens it.
    std::ofstream(pdf, std::ios::binary) << bytes;
    const auto ink = mupdf_ink(pdf, dir / "page.pgm");
    ASSERT_TRUE(ink) << c.name << ": mutool drew nothing";
    auto parsed = parse_markups(fixtures::as_bytes(bytes), std::nullopt, 1);
    ASSERT_TRUE(parsed) << parsed.error();
    ASSERT_EQ(parsed->markups.size(), 1u) << c.name;
    const Rect v = std::get<GeomRect>(parsed->markups[0].geom).r;
    // One pixel of tolerance, since the drawn edges fall on whole pixels.
    EXPECT_NEAR(v.x, ink->x0, 1) << c.name;
    EXPECT_NEAR(v.y, ink->y0, 1) << c.name;
    EXPECT_NEAR(v.x + v.w, ink->x1, 1) << c.name;
    EXPECT_NEAR(v.y + v.h, ink->y1, 1) << c.name;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace velmo::markup
