// Writes the drawings the engine benchmarks run on, into a folder:
//   a1-dense.pdf    one A1 sheet: 200,000 line segments of a plan grid with
//                   walls, hatching and text labels;
//   a3-set.pdf      300 A3 sheets, each a small plan with a title block;
//   scanned.pdf     about 100 MB of scanned pages (one JPEG image per page).
// The PDFs are written directly (plain content streams), so the tool needs no
// PDF library and gives the same files on every run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "velmo/pdf/pdf_from_objects.h"

namespace {

using velmo::pdf::testing::PdfObjectWriter;
using velmo::pdf::testing::stream_object;

// A deterministic pseudo-random sequence, so the files are the same each run.
struct Lcg {
  std::uint64_t state = 12345;
  double next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / static_cast<double>(1ull << 53);
  }
};

// One room of a plan as one stroked path, the way CAD exporters write
// them: double walls with a door gap, a hatched strip and some fittings, all
// inside the room's own box. Returns the segments drawn.
int room_path(std::string& c, double x, double y, double rw, double rh, int budget, Lcg& rng) {
  int drawn = 0;
  auto line = [&](double x0, double y0, double x1, double y1) {
    c += fmt::format("{:.2f} {:.2f} m {:.2f} {:.2f} l\n", x0, y0, x1, y1);
    ++drawn;
  };
  const double t = 1.5;  // wall thickness
  for (double inset : {0.0, t}) {
    double x0 = x + inset, y0 = y + inset, x1 = x + rw - inset, y1 = y + rh - inset;
    double door = x0 + rw * 0.3;
    line(x0, y0, door, y0);
    line(door + 9, y0, x1, y0);
    line(x1, y0, x1, y1);
    line(x1, y1, x0, y1);
    line(x0, y1, x0, y0);
  }
  // Hatching at 45 degrees over the room's lower strip.
  const double strip = rh * 0.3, step = 1.2 + rng.next() * 1.5;
  for (double d = step; d < rw + strip && drawn < budget; d += step) {
    double x0 = x + t + std::max(0.0, d - strip), y0 = y + t + std::min(d, strip);
    double x1 = x + t + std::min(d, rw - 2 * t), y1 = y + t + (d - (x1 - x - t));
    line(x0, y0, x1, std::max(y + t, y1));
  }
  // Fittings: short segments in the upper part of the room.
  while (drawn < budget) {
    double fx = x + t + rng.next() * (rw - 12), fy = y + strip + rng.next() * (rh - strip - 12);
    double len = 2 + rng.next() * 8;
    if (rng.next() < 0.5) line(fx, fy, fx + len, fy);
    else line(fx, fy, fx, fy + len);
  }
  c += "S\n";
  return drawn;
}

// A plan-like sheet: a grid of rooms (walls, hatching and fittings, one path
// per room) and room labels, until `segments` segments are drawn.
std::string plan_content(double w, double h, int segments, int labels, Lcg& rng) {
  std::string c = "0 G\n";
  c.reserve(static_cast<std::size_t>(segments) * 32);
  const double margin = 40, cell = 48;
  // Frame and title block.
  c += fmt::format("1.5 w {} {} {} {} re S 0.3 w\n", margin, margin, w - 2 * margin, h - 2 * margin);
  int drawn = 4;
  const int columns = static_cast<int>((w - 2 * margin) / cell), rows = static_cast<int>((h - 2 * margin) / cell);
  const int per_room = std::max(12, (segments - drawn) / (columns * rows) + 1);
  for (int room = 0; drawn < segments; ++room) {
    double x = margin + (room % columns) * cell, y = margin + ((room / columns) % rows) * cell;
    drawn += room_path(c, x + 2, y + 2, cell - 4, cell - 4, std::min(per_room, segments - drawn), rng);
  }
  for (int i = 0; i < labels; ++i) {
    double x = margin + rng.next() * (w - 2 * margin - 60);
    double y = margin + rng.next() * (h - 2 * margin - 20);
    c += fmt::format("BT /F1 7 Tf {:.2f} {:.2f} Td (ROOM {:03} A-{}) Tj ET\n", x, y, i % 1000, i);
  }
  return c;
}

std::string drawing_pdf(int pages, double w, double h, int segments, int labels) {
  PdfObjectWriter pdf;
  int catalog = pdf.reserve(), tree = pdf.reserve(), font = pdf.reserve();
  std::vector<int> page_objects;
  Lcg rng;
  for (int i = 0; i < pages; ++i) {
    int page = pdf.reserve(), content = pdf.reserve();
    page_objects.push_back(page);
    pdf.object(page, fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 {} {}] /Resources << /Font << /F1 {} "
                                 "0 R >> >> /Contents {} 0 R >>",
                                 tree, w, h, font, content));
    pdf.object(content, stream_object("", plan_content(w, h, segments, labels, rng)));
  }
  std::string kids;
  for (int p : page_objects) kids += fmt::format("{} 0 R ", p);
  pdf.object(catalog, fmt::format("<< /Type /Catalog /Pages {} 0 R >>", tree));
  pdf.object(tree, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
  pdf.object(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  return std::move(pdf).finish(catalog);
}

// A grey "scan": paper texture with darker strokes, JPEG quality 90.
std::string scan_jpeg(int width, int height) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height);
  Lcg rng;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      double ink = ((x / 7) % 37 == 0 || (y / 5) % 53 == 0) ? 120 : 0;
      pixels[static_cast<std::size_t>(y) * width + x] = static_cast<unsigned char>(235 - ink - rng.next() * 40);
    }
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = &pixels[static_cast<std::size_t>(info.next_scanline) * width];
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<char*>(out), size);
  free(out);
  return bytes;
}

std::string scanned_pdf(std::size_t target_bytes) {
  const int width = 2480, height = 3508;  // A4 at 300 dpi
  std::string jpeg = scan_jpeg(width, height);
  int pages = static_cast<int>(target_bytes / jpeg.size()) + 1;
  PdfObjectWriter pdf;
  int catalog = pdf.reserve(), tree = pdf.reserve();
  std::vector<int> page_objects;
  for (int i = 0; i < pages; ++i) {
    int page = pdf.reserve(), content = pdf.reserve(), image = pdf.reserve();
    page_objects.push_back(page);
    pdf.object(page, fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 595 842] /Resources << /XObject << "
                                 "/Im0 {} 0 R >> >> /Contents {} 0 R >>",
                                 tree, image, content));
    pdf.object(content, stream_object("", "q 595 0 0 842 0 0 cm /Im0 Do Q"));
    pdf.object(image, stream_object(fmt::format("/Type /XObject /Subtype /Image /Width {} /Height {} "
                                                "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
                                                width, height),
                                    jpeg));
  }
  std::string kids;
  for (int p : page_objects) kids += fmt::format("{} 0 R ", p);
  pdf.object(catalog, fmt::format("<< /Type /Catalog /Pages {} 0 R >>", tree));
  pdf.object(tree, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
  return std::move(pdf).finish(catalog);
}

void write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_bench_pdfs <folder>\n");
    return 2;
  }
  std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  write(folder / "a1-dense.pdf", drawing_pdf(1, 2384, 1684, 200'000, 2'000));
  write(folder / "a3-set.pdf", drawing_pdf(300, 1191, 842, 3'000, 40));
  write(folder / "scanned.pdf", scanned_pdf(100'000'000));
  return 0;
}
