// The overlay picture of two renderings of one page window: ink only in the
// current revision orange, ink only in the previous one blue, shared ink a
// muted dark grey, paper white.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmo::compare {

// One byte a pixel, rows from the top: 0 paper, 255 full ink.
using InkMap = std::vector<std::uint8_t>;

// x / 1000 for every weighted colour sum (0 to 255,000).
std::uint32_t div_1000(std::uint32_t x);

// 255 - luma of each RGBA pixel (alpha ignored), in integer arithmetic.
InkMap ink_map(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height);

// One pass of a 3 x 3 maximum filter, clipped at the picture's edges.
InkMap dilate_ink(const InkMap& ink, std::uint32_t width, std::uint32_t height);

// dilate_ink applied twice, in one pass of each direction.
InkMap dilate_ink_twice(const InkMap& ink, std::uint32_t width, std::uint32_t height);

// Four-byte pixels as they lie in memory: the viewer's R, G, B, A or PDFium's
// bitmap order B, G, R, unused.
enum class PixelOrder { Rgba, Bgrx };

// Rows of four-byte pixels, `stride` bytes apart.
struct PixelRows {
  const std::uint8_t* data = nullptr;
  std::size_t stride = 0;
  PixelOrder order = PixelOrder::Rgba;
};

// One side of the comparison made ready: its ink map and the ink map's 5-wide
// row maximum (the row half of dilate_ink_twice). Rows are split across
// threads.
struct OverlaySide {
  std::uint32_t width = 0, height = 0;
  std::unique_ptr<std::uint8_t[]> ink;
  std::unique_ptr<std::uint8_t[]> row_max;
};
OverlaySide prepare_overlay_side(const PixelRows& pixels, std::uint32_t width, std::uint32_t height);

// The comparison picture of two prepared sides of the same size, RGBA into
// `out` (width x height x 4 bytes); rows are split across threads.
void compose_overlay(const OverlaySide& a, const OverlaySide& b, std::uint8_t* out);

// RGBA of the comparison of `a` (current) with `b` (previous); both hold at
// least width x height RGBA pixels.
// The same, written to `out` (width x height x 4 bytes).
void overlay_diff_into(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t width, std::uint32_t height,
                       std::uint8_t* out);

std::vector<std::uint8_t> overlay_diff(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t width,
                                       std::uint32_t height);

}  // namespace velmo::compare
