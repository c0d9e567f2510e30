#include "velmo/compare/overlay_diff.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "velmo/compare/row_bands.h"

namespace velmo::compare {
namespace {

struct Rgb {
  float r, g, b;
};

constexpr Rgb kAdded{240, 100, 36};
constexpr Rgb kRemoved{37, 99, 235};
constexpr Rgb kUnchanged{24, 29, 40};
constexpr std::uint8_t kInkFloor = 64;  // ink at or above this counts as ink

using Shade = std::array<std::uint8_t, 3>;
// One RGBA pixel (alpha 255) per ink value, in memory order R, G, B, A.
using PixelTable = std::array<std::uint32_t, 256>;

// A colour laid over white paper at strength s (clamped to 1).
Shade shade(const Rgb& colour, float s) {
  const float strength = std::min(s, 1.0f);
  const float paper = (1.0f - strength) * 255.0f;
  auto channel = [&](float c) {
    float v = std::round(c * strength + paper);
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
  };
  return {channel(colour.r), channel(colour.g), channel(colour.b)};
}

// Every pixel's colour depends on its class and one ink value only, so the
// float arithmetic runs 256 times per class instead of once per pixel.
PixelTable table(const Rgb& colour, float factor) {
  PixelTable out{};
  for (int ink = 0; ink < 256; ++ink) {
    const Shade c = shade(colour, static_cast<float>(ink) / 255.0f * factor);
    const std::uint8_t rgba[4] = {c[0], c[1], c[2], 255};
    std::memcpy(&out[ink], rgba, 4);
  }
  return out;
}

// The three classes' tables one after the other, indexed by class x 256 + ink.
enum PixelClass : std::uint16_t { kAddedClass = 0, kRemovedClass = 1, kUnchangedClass = 2 };
using ClassTable = std::array<std::uint32_t, 3 * 256>;

const ClassTable& class_table() {
  static const ClassTable t = [] {
    ClassTable out{};
    const PixelTable parts[3] = {table(kAdded, 1.0f), table(kRemoved, 1.0f), table(kUnchanged, 0.55f)};
    for (int c = 0; c < 3; ++c) std::copy(parts[c].begin(), parts[c].end(), out.begin() + c * 256);
    return out;
  }();
  return t;
}

// Ink of one row of pixels; R and B at byte offsets R and B of each pixel,
// G always at 1.
template <int R, int B>
void ink_row(const std::uint8_t* pixels, std::size_t width, std::uint8_t* ink) {
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint8_t* p = pixels + x * 4;
    ink[x] = static_cast<std::uint8_t>(255u - div_1000(299u * p[R] + 587u * p[1] + 114u * p[B]));
  }
}

void ink_row(const PixelRows& pixels, std::size_t y, std::size_t width, std::uint8_t* ink) {
  const std::uint8_t* row = pixels.data + y * pixels.stride;
  if (pixels.order == PixelOrder::Rgba) ink_row<0, 2>(row, width, ink);
  else ink_row<2, 0>(row, width, ink);
}

// dst(x) = max of src over [x - 2, x + 2], clipped at the row's ends.
void row_max5(const std::uint8_t* src, std::size_t w, std::uint8_t* dst) {
  auto clipped = [&](std::size_t x) {
    std::uint8_t m = 0;
    for (std::size_t k = x >= 2 ? x - 2 : 0; k <= x + 2 && k < w; ++k) m = std::max(m, src[k]);
    return m;
  };
  std::size_t x = 0;
  for (; x < std::min<std::size_t>(2, w); ++x) dst[x] = clipped(x);
  for (; x + 2 < w; ++x)
    dst[x] = std::max(std::max(src[x - 2], src[x - 1]), std::max(src[x], std::max(src[x + 1], src[x + 2])));
  for (; x < w; ++x) dst[x] = clipped(x);
}

// dst(x) = max of rows y - 2 to y + 2 of `rows` (w x h) at x, clipped at the
// picture's top and bottom.
void column_max5(const std::uint8_t* rows, std::size_t w, std::size_t h, std::size_t y, std::uint8_t* dst) {
  const std::uint8_t* lines[5];
  for (int k = 0; k < 5; ++k) {
    const std::ptrdiff_t yy = std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(y) + k - 2, 0,
                                                         static_cast<std::ptrdiff_t>(h) - 1);
    lines[k] = rows + static_cast<std::size_t>(yy) * w;
  }
  for (std::size_t x = 0; x < w; ++x)
    dst[x] = std::max(std::max(lines[0][x], lines[1][x]), std::max(lines[2][x], std::max(lines[3][x], lines[4][x])));
}

// One output row: the class and ink value of each pixel (a loop without
// branches), then the colours from the table.
void compose_row(const std::uint8_t* ink_a, const std::uint8_t* ink_b, const std::uint8_t* near_a,
                 const std::uint8_t* near_b, std::size_t w, std::uint16_t* index, std::uint8_t* out) {
  for (std::size_t x = 0; x < w; ++x) {
    const std::uint8_t ia = ink_a[x], ib = ink_b[x];
    const bool added = ia >= kInkFloor && near_b[x] < kInkFloor;
    const bool removed = !added && ib >= kInkFloor && near_a[x] < kInkFloor;
    const std::uint16_t value = added ? ia : removed ? ib : std::max(ia, ib);
    const std::uint16_t kind = added ? kAddedClass : removed ? kRemovedClass : kUnchangedClass;
    index[x] = static_cast<std::uint16_t>(kind * 256 + value);
  }
  const ClassTable& colours = class_table();
  for (std::size_t x = 0; x < w; ++x) std::memcpy(out + x * 4, &colours[index[x]], 4);
}

}  // namespace

std::uint32_t div_1000(std::uint32_t x) {
  // x / 1000 by multiplying with 2^40 / 1000 rounded up: exact far beyond the
  // largest weighted sum (255,000), and unlike a division it vectorises.
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(x) * 1'099'511'628ull) >> 40);
}

InkMap ink_map(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height) {
  InkMap ink(static_cast<std::size_t>(width) * height);
  const PixelRows pixels{rgba, std::size_t{width} * 4, PixelOrder::Rgba};
  for (std::size_t y = 0; y < height; ++y) ink_row(pixels, y, width, ink.data() + y * width);
  return ink;
}

InkMap dilate_ink(const InkMap& ink, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return {};
  const std::size_t w = width;
  InkMap rows(ink.size());
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* src = ink.data() + y * w;
    std::uint8_t* dst = rows.data() + y * w;
    if (w == 1) {
      dst[0] = src[0];
      continue;
    }
    // The edges have one neighbour; the loop between them has no branch.
    dst[0] = std::max(src[0], src[1]);
    for (std::size_t x = 1; x + 1 < w; ++x) dst[x] = std::max(src[x - 1], std::max(src[x], src[x + 1]));
    dst[w - 1] = std::max(src[w - 2], src[w - 1]);
  }
  InkMap out(ink.size());
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* mid = rows.data() + y * w;
    const std::uint8_t* above = y > 0 ? mid - w : mid;
    const std::uint8_t* below = y + 1 < height ? mid + w : mid;
    std::uint8_t* dst = out.data() + y * w;
    for (std::size_t x = 0; x < w; ++x) dst[x] = std::max(above[x], std::max(mid[x], below[x]));
  }
  return out;
}

InkMap dilate_ink_twice(const InkMap& ink, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return {};
  const std::size_t w = width, h = height;
  // Two passes of the 3 x 3 maximum are one 5 x 5 maximum clipped at the
  // edges; separable, so one row pass and one column pass of width 5.
  InkMap rows(ink.size());
  for (std::size_t y = 0; y < h; ++y) row_max5(ink.data() + y * w, w, rows.data() + y * w);
  InkMap out(ink.size());
  for (std::size_t y = 0; y < h; ++y) column_max5(rows.data(), w, h, y, out.data() + y * w);
  return out;
}

OverlaySide prepare_overlay_side(const PixelRows& pixels, std::uint32_t width, std::uint32_t height) {
  const std::size_t count = std::size_t{width} * height;
  // Left uninitialised: every byte is written below, by the thread that
  // later reads it most.
  OverlaySide side{width, height, std::make_unique_for_overwrite<std::uint8_t[]>(count),
                   std::make_unique_for_overwrite<std::uint8_t[]>(count)};
  for_row_bands(height, [&](std::uint32_t first, std::uint32_t end) {
    for (std::size_t y = first; y < end; ++y) {
      std::uint8_t* ink = side.ink.get() + y * width;
      ink_row(pixels, y, width, ink);
      row_max5(ink, width, side.row_max.get() + y * width);
    }
  });
  return side;
}

void compose_overlay(const OverlaySide& a, const OverlaySide& b, std::uint8_t* out) {
  const std::size_t w = a.width, h = a.height;
  if (w == 0 || h == 0) return;
  for_row_bands(a.height, [&](std::uint32_t first, std::uint32_t end) {
    std::vector<std::uint8_t> near(2 * w);
    std::vector<std::uint16_t> index(w);
    for (std::size_t y = first; y < end; ++y) {
      column_max5(a.row_max.get(), w, h, y, near.data());
      column_max5(b.row_max.get(), w, h, y, near.data() + w);
      compose_row(a.ink.get() + y * w, b.ink.get() + y * w, near.data(), near.data() + w, w, index.data(),
                  out + y * w * 4);
    }
  });
}

void overlay_diff_into(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t width, std::uint32_t height,
                       std::uint8_t* out) {
  if (std::size_t{width} * height == 0) return;
  const std::size_t stride = std::size_t{width} * 4;
  const OverlaySide side_a = prepare_overlay_side({a, stride, PixelOrder::Rgba}, width, height);
  const OverlaySide side_b = prepare_overlay_side({b, stride, PixelOrder::Rgba}, width, height);
  compose_overlay(side_a, side_b, out);
}

std::vector<std::uint8_t> overlay_diff(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t width,
                                       std::uint32_t height) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
  overlay_diff_into(a, b, width, height, out.data());
  return out;
}

}  // namespace velmo::compare
