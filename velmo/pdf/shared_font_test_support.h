// Test support for page copying: a file whose pages all use one embedded
// font, and the count of embedded font programs in a file as qpdf reads it,
// so that a test sees whether copied pages still share what they shared.
#pragma once

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDF.hh>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "velmo/pdf/pdf_from_objects.h"

namespace velmo::pdf::testing {

// The font program's bytes: not compressible, so a second copy shows in the size.
inline std::string font_program_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 2463534242u;
  for (char& c : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state & 0xFF);
  }
  return bytes;
}

// `pages` letter pages, page k showing "Sheet k" in one embedded TrueType font
// that every page's resources name; the font program is `font_size` bytes.
inline std::string shared_font_pdf(int pages, std::size_t font_size = 30000) {
  PdfObjectWriter writer;
  const int catalog = writer.reserve();
  const int tree = writer.reserve();
  const int font = writer.reserve();
  const int descriptor = writer.reserve();
  const int program = writer.reserve();
  std::string kids;
  for (int k = 1; k <= pages; ++k) {
    const int page = writer.reserve();
    const int content = writer.add(stream_object("", fmt::format("BT /F1 24 Tf 72 700 Td (Sheet {}) Tj ET", k)));
    writer.object(page, fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 612 792] /Resources << /Font << "
                                    "/F1 {} 0 R >> >> /Contents {} 0 R >>",
                                    tree, font, content));
    kids += fmt::format("{} 0 R ", page);
  }
  writer.object(catalog, fmt::format("<< /Type /Catalog /Pages {} 0 R >>", tree));
  writer.object(tree, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
  writer.object(font, fmt::format("<< /Type /Font /Subtype /TrueType /BaseFont /SheetSans /FirstChar 32 /LastChar 126 "
                                  "/Widths [{}] /FontDescriptor {} 0 R >>",
                                  fmt::join(std::vector<int>(95, 600), " "), descriptor));
  writer.object(descriptor, fmt::format("<< /Type /FontDescriptor /FontName /SheetSans /Flags 32 /FontBBox [0 -200 1000 "
                                        "900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 "
                                        "/FontFile2 {} 0 R >>",
                                        program));
  writer.object(program, stream_object(fmt::format("/Length1 {}", font_size), font_program_bytes(font_size)));
  return std::move(writer).finish(catalog);
}

// How many distinct embedded font programs (FontFile, FontFile2, FontFile3
// streams) the file holds.
inline std::size_t font_program_count(const std::string& file) {
  QPDF pdf;
  pdf.processMemoryFile("copied pages", file.data(), file.size());
  std::set<std::pair<int, int>> programs;
  for (QPDFObjectHandle object : pdf.getAllObjects()) {
    if (!object.isDictionary()) continue;
    for (const char* key : {"/FontFile", "/FontFile2", "/FontFile3"}) {
      QPDFObjectHandle program = object.getKey(key);
      if (program.isIndirect()) programs.insert({program.getObjectID(), program.getGeneration()});
    }
  }
  return programs.size();
}

}  // namespace velmo::pdf::testing
