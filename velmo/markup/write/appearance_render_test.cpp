// The appearance streams drawn by three independent renderers: poppler
// (pdftoppm), MuPDF (mutool draw) and PDFium must put every markup's ink in
// the same place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "velmo/markup/shape.h"
#include "velmo/markup/write/update_test_support.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/pdf/pdfium/pdfium_library.h"

namespace velmo::markup {
namespace {

using namespace testing;

// One grey byte per pixel at 72 dpi: one pixel per point of the page as shown.
struct Grey {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  // Values from 245 up count as paper, so the faintest edge pixels are ignored. The position is
  // not checked: callers must stay inside the image.
  bool ink(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x] < 245; }
};

// Binary PGM (P5) as pdftoppm and mutool write it.
Grey read_pgm(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max = 0;
  Grey g;
  in >> magic >> g.width >> g.height >> max;
  // Exactly one whitespace byte separates the header from the pixels. Skipping more could swallow
  // pixels whose values happen to be whitespace codes.
  in.get();
  g.pixels.resize(static_cast<std::size_t>(g.width) * g.height);
  in.read(reinterpret_cast<char*>(g.pixels.data()), static_cast<std::streamsize>(g.pixels.size()));
  EXPECT_EQ(magic, "P5") << path;
  return g;
}

Grey render_pdfium(const std::string& bytes, int page_index) {
  auto pdf = pdfium::Pdfium::load(fs::path(TEST_BUILD_DIR) / "pdfium");
  EXPECT_TRUE(pdf) << (pdf ? "" : pdf.error());
  Grey g;
  // The empty image makes the size comparison in the test fail.
  if (!pdf) return g;
  {
    auto doc = pdfium::load_document(*pdf, bytes);
    EXPECT_TRUE(doc);
    auto page = pdfium::load_page(*pdf, doc->get(), page_index);
    EXPECT_TRUE(page);
    // The size in points, rounded, is the size in pixels, matching the 72 dpi asked of the other
    // two renderers.
    g.width = static_cast<int>(std::lround((*pdf)->FPDF_GetPageWidthF(page->get())));
    g.height = static_cast<int>(std::lround((*pdf)->FPDF_GetPageHeightF(page->get())));
    auto bitmap = pdfium::create_bitmap(*pdf, g.width, g.height, FPDFBitmap_BGRx);
    EXPECT_TRUE(bitmap);
    (*pdf)->FPDFBitmap_FillRect(bitmap->get(), 0, 0, g.width, g.height, 0xFFFFFFFF);
    (*pdf)->FPDF_RenderPageBitmap(bitmap->get(), page->get(), 0, 0, g.width, g.height, 0, FPDF_ANNOT);
    const auto* buffer = static_cast<const std::uint8_t*>((*pdf)->FPDFBitmap_GetBuffer(bitmap->get()));
    // A row may be longer than width * 4 bytes, so rows are stepped by the stride.
    const int stride = (*pdf)->FPDFBitmap_GetStride(bitmap->get());
    g.pixels.resize(static_cast<std::size_t>(g.width) * g.height);
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) {
        const std::uint8_t* p = buffer + y * stride + x * 4;
        // The bytes are in the order blue, green, red. The weights add up to 1000, so white stays
        // 255.
        g.pixels[static_cast<std::size_t>(y) * g.width + x] =
            static_cast<std::uint8_t>((p[0] * 114 + p[1] * 587 + p[2] * 299) / 1000);
      }
  }
  return g;
}

// Starts inside out, so the first ink pixel sets all four sides through min and max. Without ink
// x1 stays -1, which is what empty tests.
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
};

// The ink inside the area, in pixels.
Box ink_box(const Grey& g, const Rect& area) {
  Box b;
  // The margin of 3 pixels catches soft edges and small shifts between renderers. Clamping to the
  // image is what keeps the calls to ink in bounds.
  const int x0 = std::max(0, static_cast<int>(area.x) - 3), y0 = std::max(0, static_cast<int>(area.y) - 3);
  const int x1 = std::min(g.width - 1, static_cast<int>(area.x + area.w) + 3);
  const int y1 = std::min(g.height - 1, static_cast<int>(area.y + area.h) + 3);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (g.ink(x, y)) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
      }
  return b;
}

// Saves a file with the sample markups on four pages, renders each page three times and compares
// where the ink lies, with PDFium as the reference. Shape coordinates serve directly as pixel
// positions, which holds only at 72 dpi.
TEST(AppearanceRender, ThreeRenderersDrawEveryMarkupInOnePlace) {
  const fs::path dir = test_folder("render");
  const OpenedFile original = OpenedFile::read(sheets_pdf());
  std::vector<Markup> markups;
  for (std::uint64_t page : {0u, 1u, 2u, 3u})
    for (Markup m : every_kind(page)) {
      // The samples are made anew for each page, so ids are assigned here, from 1 up, to be unique
      // across the file.
      m.id = static_cast<std::uint32_t>(markups.size() + 1);
      markups.push_back(std::move(m));
    }
  auto update = original.update(markups);
  // The result is wrapped twice, and both layers must hold a value before it is unwrapped below.
  ASSERT_TRUE(update && *update);
  const std::string saved = original.with(**update);
  write_bytes(dir / "saved.pdf", saved);

  for (int page = 0; page < 4; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    // The command-line tools count pages from 1, PDFium from 0.
    const std::string n = std::to_string(page + 1);
    // With -singlefile the output name gets no page number, only the .pgm ending that read_pgm is
    // given below.
    const auto poppler = run_command("pdftoppm -cropbox -r 72 -gray -f " + n + " -l " + n + " -singlefile " +
                                     quoted(dir / "saved.pdf") + " " + quoted(dir / ("poppler" + n)));
    ASSERT_EQ(poppler.status, 0) << poppler.output;
    const auto mupdf = run_command("mutool draw -q -r 72 -c gray -o " + quoted(dir / ("mupdf" + n + ".pgm")) +
                                   " " + quoted(dir / "saved.pdf") + " " + n);
    ASSERT_EQ(mupdf.status, 0) << mupdf.output;
    const Grey renders[] = {read_pgm(dir / ("poppler" + n + ".pgm")), read_pgm(dir / ("mupdf" + n + ".pgm")),
                            render_pdfium(saved, page)};
    // The boxes are compared as raw pixel positions, which means something only when the images
    // are equally large.
    for (const Grey& g : renders) {
      ASSERT_EQ(g.width, renders[2].width);
      ASSERT_EQ(g.height, renders[2].height);
    }
    for (const Markup& m : markups) {
      if (m.page != static_cast<std::uint64_t>(page)) continue;
      SCOPED_TRACE(std::string(kind_name(m.kind)));
      // The expected area comes from the markup's Shape, not from the saved file, so an appearance
      // written in the wrong place leaves it without the ink.
      const Rect area = shape_bounds(markup_shape(m, AreaUnit::m2, LengthUnit::mm).shape, m.geom);
      const Box pdfium = ink_box(renders[2], area);
      ASSERT_FALSE(pdfium.empty());
      // Index 0 is poppler and 1 is MuPDF; 2, PDFium, is what they are measured against.
      for (int r = 0; r < 2; ++r) {
        // Poppler keeps note icons upright on turned pages, as PDF asks of
        // Text annotations (they act as if NoRotate were set): it turns the
        // appearance about its corner, so only its presence is compared.
        const bool upright_note = r == 0 && m.kind == MarkupKind::note && page > 0;
        // An upright icon can land beside the expected area, so the search is widened by 30 pixels
        // on each side.
        const Box other = ink_box(renders[r], upright_note ? Rect{area.x - 30, area.y - 30, area.w + 60, area.h + 60} : area);
        if (upright_note) {
          EXPECT_FALSE(other.empty());
          continue;
        }
        // Stops here when there is no ink, since an empty box still holds its huge starting values
        // and the comparisons below would only add noise.
        ASSERT_FALSE(other.empty()) << (r == 0 ? "poppler" : "mupdf");
        // Text in substituted fonts may differ by a few pixels.
        EXPECT_NEAR(other.x0, pdfium.x0, 4) << (r == 0 ? "poppler" : "mupdf");
        EXPECT_NEAR(other.y0, pdfium.y0, 4) << (r == 0 ? "poppler" : "mupdf");
        EXPECT_NEAR(other.x1, pdfium.x1, 4) << (r == 0 ? "poppler" : "mupdf");
        EXPECT_NEAR(other.y1, pdfium.y1, 4) << (r == 0 ? "poppler" : "mupdf");
      }
      // The ink stays inside the markup's own drawing.
      EXPECT_GE(pdfium.x0, area.x - 3);
      EXPECT_LE(pdfium.x1, area.x + area.w + 3);
    }
  }
}

}  // namespace
}  // namespace velmo::markup
