// A whole page as an RGBA bitmap for the page view and the thumbnails.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "ostrane/pdf/engine/doc_session.h"

namespace ostrane::pdf {

inline constexpr std::uint32_t kRenderMinWidth = 16;
inline constexpr std::uint32_t kRenderMaxSide = 8000;

// The bitmap size of a page `pw` × `ph` points asked at `width` pixels: the
// width clamped to 16..8000, the height in proportion and at most 8000.
std::pair<std::uint32_t, std::uint32_t> render_size(float pw, float ph, std::uint32_t width);

// Width and height (u32, little-endian), then the pixels, four bytes R, G, B,
// A each, rows from the top; form fields drawn over the page.
std::expected<std::vector<std::uint8_t>, std::string> render_page_bitmap(DocSession& session, PageUid uid,
                                                                         std::uint32_t width);

}  // namespace ostrane::pdf
