// A whole page as an RGBA bitmap for the page view and the thumbnails.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ostrane/session/doc_session.h"

namespace ostrane::pdf {

inline constexpr std::uint32_t kRenderMinWidth = 16;
inline constexpr std::uint32_t kRenderMaxSide = 8000;
// A part of a page may be asked of a page drawn this wide: the close-ups of a
// large sheet at a high zoom, where the whole page could never be one bitmap.
inline constexpr std::uint32_t kRegionMaxWidth = 65536;

// Pixels x, y, w, h of the page as drawn at the render's width, from its top left.
struct PixelRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  bool operator==(const PixelRect&) const = default;
};

// The bitmap size of a page `pw` × `ph` points asked at `width` pixels: the
// width clamped to 16..8000, the height in proportion and at most 8000; each
// side at least one pixel, however little of the page there is.
std::pair<std::uint32_t, std::uint32_t> render_size(float pw, float ph, std::uint32_t width);

// A page `pw` × `ph` points drawn `page_w` × `page_h` pixels, of which `part` is rendered.
struct PageCut {
  std::uint32_t page_w = 0;
  std::uint32_t page_h = 0;
  PixelRect part;
};

// The page drawn `width` wide (clamped to 16..65536, the height in proportion)
// and the part of `rect` that lies on it, each side at most 8000; a rectangle
// with nothing on the page is refused.
std::expected<PageCut, std::string> cut_of_page(float pw, float ph, std::uint32_t width, const PixelRect& rect);

// Width and height (u32, little-endian), then the pixels, four bytes R, G, B,
// A each, rows from the top; form fields drawn over the page. With a `rect`,
// only that part of the page drawn `width` wide.
std::expected<std::vector<std::uint8_t>, std::string> render_page_bitmap(DocSession& session, PageUid uid,
                                                                         std::uint32_t width,
                                                                         const std::optional<PixelRect>& rect = {});

}  // namespace ostrane::pdf
