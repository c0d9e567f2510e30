// Generated PDFs for the editor's benches: pages of a given size with their
// content streams, and scan-like files of large pictures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "velmo/pdf/pdf_from_objects.h"

namespace velmo::bench {

// `pages` pages of w × h points, page i drawing `content(i)` with Helvetica as /F1.
inline void write_pages_pdf(const std::filesystem::path& file, std::size_t pages, float w, float h,
                            const std::function<std::string(std::size_t)>& content, const std::string& resources = "") {
  velmo::pdf::testing::PdfObjectWriter pdf;
  const int catalog = pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  const int tree = pdf.reserve();
  pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::string kids;
  for (std::size_t i = 0; i < pages; ++i) {
    const std::string data = content(i);
    const int stream = pdf.add(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", data.size(), data));
    const int page = pdf.add(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Resources << /Font << /F1 3 0 R >> {} >> /Contents {} 0 R >>",
                                         w, h, resources, stream));
    kids += fmt::format("{} 0 R ", page);
  }
  pdf.object(tree, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
  std::ofstream(file, std::ios::binary) << std::move(pdf).finish(catalog);
}

// `count` pictures of `each` bytes stored as JPEG data (PDFium and qpdf copy
// such streams as they are; the bytes are never decoded by a save), on one
// page that draws a red square.
inline void write_scan_pdf(const std::filesystem::path& file, int count, std::size_t each) {
  std::string data(each, '\0');
  std::uint64_t x = 88172645463325252ull;
  for (char& c : data) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = static_cast<char>(x);
  }
  velmo::pdf::testing::PdfObjectWriter pdf;
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  std::string names;
  for (int i = 0; i < count; ++i) names += fmt::format("/Im{} {} 0 R ", i, 5 + i);
  pdf.add(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << {} >> >> "
                      "/Contents 4 0 R >>",
                      names));
  const std::string draw = "q 1 0 0 rg 0 0 612 792 re f Q";
  pdf.add(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", draw.size(), draw));
  for (int i = 0; i < count; ++i)
    pdf.add(fmt::format("<< /Type /XObject /Subtype /Image /Width 4000 /Height 3000 /ColorSpace /DeviceRGB "
                        "/BitsPerComponent 8 /Filter /DCTDecode /Length {} >>\nstream\n{}\nendstream",
                        data.size(), data));
  std::ofstream(file, std::ios::binary) << std::move(pdf).finish(1);
}

}  // namespace velmo::bench
