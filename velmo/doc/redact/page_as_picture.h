// The last resort of redaction: a page that could not be cleaned object by
// object becomes one JPEG picture of itself with the marked areas painted
// over. It looks as before but holds no text, vectors or annotations.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "velmo/doc/redact/page_redact.h"
#include "velmo/doc/redact/picture_redact.h"

namespace velmo::doc::redact {

inline constexpr double kPictureStartDpi = 300;
inline constexpr double kPictureMaxDpi = 600;
inline constexpr double kPictureMaxSide = 8000;
inline constexpr int kPictureMinWidth = 16;
inline constexpr int kPictureJpegQuality = 88;

// The resolution the page is pictured at: 300 dpi, or the finest placed
// picture's own, at most 600.
double page_picture_dpi(const pdfium::Pdfium& pdf, FPDF_PAGE page);

// Width and height in pixels for a page of w × h points at `dpi`.
std::pair<int, int> page_picture_size(float width, float height, double dpi);

// Baseline JPEG of 8-bit RGB rows.
std::expected<std::string, std::string> encode_rgb_jpeg(const std::vector<std::uint8_t>& rgb, int width, int height,
                                                          int quality);

PageOutcome redact_page_as_picture(pdf::DocumentRecord& doc, std::uint32_t uid, pdfium::Page page,
                                   const std::vector<int>& to_delete, const std::vector<std::uint32_t>& keep,
                                   MarkBoxes boxes, std::uint64_t marks, BoxColour colour);

}  // namespace velmo::doc::redact
