// Writing the pictures placed on a document's pages into a folder as PNG
// files, "page P picture K.png" (engine thread).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "velmo/pdf/pdfium/pdfium_library.h"

namespace velmo::files {

// Pictures narrower or lower than this many pixels (rules, dots) are not saved.
inline constexpr int kSmallestSavedPicture = 16;

// An image object's own pixels, as the PNG holds them.
struct ObjectPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int channels = 0;  // 1 grey, 4 RGBA
  std::vector<std::uint8_t> pixels;
};

// From a PDFium bitmap's buffer in one of its four plain formats; none for
// any other format or a buffer that falls short.
std::optional<ObjectPicture> convert_bitmap(const std::uint8_t* buffer, int width, int height, int stride, int format);

// Makes `dir` and writes one PNG per top-level image object of at least 16 ×
// 16 pixels, page by page in object order; the number written. A page that
// does not load ends the walk. Errors: the system's text for the folder or
// the first file that cannot be written (files before it stay).
std::expected<std::uint64_t, std::string> save_pictures_job(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                            const std::filesystem::path& dir);

}  // namespace velmo::files
