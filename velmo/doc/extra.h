// Finding the white margins around a page's content: the page drawn about one
// pixel per point on white, and the box of the pixels with a channel darker
// than near-white.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "velmo/pdf/engine_doc.h"

namespace velmo::doc {

inline constexpr int kContentChannelBelow = 235;
inline constexpr float kSmallestMargin = 0.5f;

// Columns and rows of the content, first and last, rows from the top.
struct ContentBox {
  std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

std::optional<ContentBox> find_content_box(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height);

// Margins (left, top, right, bottom, points on the page as shown) of white
// around the content of a page shown w × h, less `pad`, never below 0; all 0
// for a page with no content.
std::expected<std::array<float, 4>, std::string> white_margins(pdf::EngineDoc& doc, FPDF_PAGE page, float w, float h,
                                                               float pad);
// The same for a page of any document, drawn with its form's fields (`form` may be null).
std::expected<std::array<float, 4>, std::string> white_margins(const pdfium::Pdfium& pdf, FPDF_FORMHANDLE form,
                                                               FPDF_PAGE page, float w, float h, float pad);

}  // namespace velmo::doc
