#include "velmo/compare/overlay_diff.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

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

const PixelTable& added_table() {
  static const PixelTable t = table(kAdded, 1.0f);
  return t;
}
const PixelTable& removed_table() {
  static const PixelTable t = table(kRemoved, 1.0f);
  return t;
}
const PixelTable& unchanged_table() {
  static const PixelTable t = table(kUnchanged, 0.55f);
  return t;
}

}  // namespace

std::uint32_t div_1000(std::uint32_t x) {
  // x / 1000 by multiplying with 2^40 / 1000 rounded up: exact far beyond the
  // largest weighted sum (255,000), and unlike a division it vectorises.
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(x) * 1'099'511'628ull) >> 40);
}

InkMap ink_map(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height) {
  const std::size_t count = static_cast<std::size_t>(width) * height;
  InkMap ink(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = rgba + i * 4;
    const std::uint32_t luma = div_1000(299u * p[0] + 587u * p[1] + 114u * p[2]);
    ink[i] = static_cast<std::uint8_t>(255u - luma);
  }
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
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* src = ink.data() + y * w;
    std::uint8_t* dst = rows.data() + y * w;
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
  InkMap out(ink.size());
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* lines[5];
    for (int k = 0; k < 5; ++k) {
      const std::ptrdiff_t yy = std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(y) + k - 2, 0,
                                                           static_cast<std::ptrdiff_t>(h) - 1);
      lines[k] = rows.data() + static_cast<std::size_t>(yy) * w;
    }
    std::uint8_t* dst = out.data() + y * w;
    for (std::size_t x = 0; x < w; ++x)
      dst[x] = std::max(std::max(lines[0][x], lines[1][x]), std::max(lines[2][x], std::max(lines[3][x], lines[4][x])));
  }
  return out;
}

void overlay_diff_into(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t width, std::uint32_t height,
                       std::uint8_t* out) {
  const std::size_t count = static_cast<std::size_t>(width) * height;
  if (count == 0) return;
  const InkMap ink_a = ink_map(a, width, height);
  const InkMap ink_b = ink_map(b, width, height);
  const InkMap near_a = dilate_ink_twice(ink_a, width, height);
  const InkMap near_b = dilate_ink_twice(ink_b, width, height);
  const PixelTable& added = added_table();
  const PixelTable& removed = removed_table();
  const PixelTable& unchanged = unchanged_table();
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t ia = ink_a[i], ib = ink_b[i];
    std::uint32_t pixel;
    if (ia >= kInkFloor && near_b[i] < kInkFloor) pixel = added[ia];
    else if (ib >= kInkFloor && near_a[i] < kInkFloor) pixel = removed[ib];
    else pixel = unchanged[std::max(ia, ib)];
    std::memcpy(out + i * 4, &pixel, 4);
  }
}

std::vector<std::uint8_t> overlay_diff(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t width,
                                       std::uint32_t height) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
  overlay_diff_into(a, b, width, height, out.data());
  return out;
}

}  // namespace velmo::compare
