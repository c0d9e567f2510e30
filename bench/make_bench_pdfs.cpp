// Writes the drawings the engine benchmarks run on, into a folder:
//   a1-dense.pdf    one A1 sheet: 200,000 line segments of a plan grid with
//                   walls, hatching and text labels;
//   a3-set.pdf      300 A3 sheets, each a small plan with a title block;
//   scanned.pdf     about 100 MB of scanned pages (one JPEG image per page).
// The PDFs are written directly (plain content streams), so the tool needs no
// PDF library and gives the same files on every run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace {

class PdfWriter {
 public:
  // Reserves an object number to be written later.
  int reserve() { offsets_.push_back(0); return static_cast<int>(offsets_.size()); }
  void object(int number, const std::string& body) {
    offsets_[number - 1] = out_.size();
    out_ += fmt::format("{} 0 obj\n", number);
    out_ += body;
    out_ += "\nendobj\n";
  }
  void stream(int number, const std::string& dict, const std::string& data) {
    object(number, fmt::format("<< {} /Length {} >>\nstream\n", dict, data.size()) + data + "\nendstream");
  }
  std::string finish(int root) {
    std::size_t xref = out_.size();
    out_ += fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets_.size() + 1);
    for (auto o : offsets_) out_ += fmt::format("{:010} 00000 n \n", o);
    out_ += fmt::format("trailer\n<< /Size {} /Root {} 0 R >>\nstartxref\n{}\n%%EOF\n", offsets_.size() + 1, root, xref);
    return std::move(out_);
  }

 private:
  std::string out_ = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets_;
};

// A deterministic pseudo-random sequence, so the files are the same each run.
struct Lcg {
  std::uint64_t state = 12345;
  double next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / static_cast<double>(1ull << 53);
  }
};

// A plan-like sheet: a grid of rooms (walls as line segments), hatched areas,
// dimension ticks and room labels, until `segments` segments are drawn.
std::string plan_content(double w, double h, int segments, int labels, Lcg& rng) {
  std::string c = "0.2 w 0 G\n";
  c.reserve(static_cast<std::size_t>(segments) * 32);
  int drawn = 0;
  double margin = 40;
  // Frame and title block.
  c += fmt::format("1.5 w {} {} {} {} re S 0.3 w\n", margin, margin, w - 2 * margin, h - 2 * margin);
  drawn += 4;
  while (drawn < segments) {
    double x = margin + rng.next() * (w - 2 * margin - 60);
    double y = margin + rng.next() * (h - 2 * margin - 60);
    double len = 5 + rng.next() * 55;
    if (rng.next() < 0.5) c += fmt::format("{:.2f} {:.2f} m {:.2f} {:.2f} l\n", x, y, x + len, y);
    else c += fmt::format("{:.2f} {:.2f} m {:.2f} {:.2f} l\n", x, y, x, y + len);
    if (++drawn % 64 == 0) c += "S\n";
  }
  c += "S\n";
  for (int i = 0; i < labels; ++i) {
    double x = margin + rng.next() * (w - 2 * margin - 60);
    double y = margin + rng.next() * (h - 2 * margin - 20);
    c += fmt::format("BT /F1 7 Tf {:.2f} {:.2f} Td (ROOM {:03} A-{}) Tj ET\n", x, y, i % 1000, i);
  }
  return c;
}

std::string drawing_pdf(int pages, double w, double h, int segments, int labels) {
  PdfWriter pdf;
  int catalog = pdf.reserve(), tree = pdf.reserve(), font = pdf.reserve();
  std::vector<int> page_objects;
  Lcg rng;
  for (int i = 0; i < pages; ++i) {
    int page = pdf.reserve(), content = pdf.reserve();
    page_objects.push_back(page);
    pdf.object(page, fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 {} {}] /Resources << /Font << /F1 {} "
                                 "0 R >> >> /Contents {} 0 R >>",
                                 tree, w, h, font, content));
    pdf.stream(content, "", plan_content(w, h, segments, labels, rng));
  }
  std::string kids;
  for (int p : page_objects) kids += fmt::format("{} 0 R ", p);
  pdf.object(catalog, fmt::format("<< /Type /Catalog /Pages {} 0 R >>", tree));
  pdf.object(tree, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
  pdf.object(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  return pdf.finish(catalog);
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
  PdfWriter pdf;
  int catalog = pdf.reserve(), tree = pdf.reserve();
  std::vector<int> page_objects;
  for (int i = 0; i < pages; ++i) {
    int page = pdf.reserve(), content = pdf.reserve(), image = pdf.reserve();
    page_objects.push_back(page);
    pdf.object(page, fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 595 842] /Resources << /XObject << "
                                 "/Im0 {} 0 R >> >> /Contents {} 0 R >>",
                                 tree, image, content));
    pdf.stream(content, "", "q 595 0 0 842 0 0 cm /Im0 Do Q");
    pdf.stream(image,
               fmt::format("/Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace /DeviceGray "
                           "/BitsPerComponent 8 /Filter /DCTDecode",
                           width, height),
               jpeg);
  }
  std::string kids;
  for (int p : page_objects) kids += fmt::format("{} 0 R ", p);
  pdf.object(catalog, fmt::format("<< /Type /Catalog /Pages {} 0 R >>", tree));
  pdf.object(tree, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
  return pdf.finish(catalog);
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
