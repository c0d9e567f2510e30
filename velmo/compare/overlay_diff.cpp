#include "velmo/compare/overlay_diff.h"

#include <algorithm>
#include <array>
#include <cmath>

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
using ShadeTable = std::array<Shade, 256>;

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
ShadeTable table(const Rgb& colour, float factor) {
  ShadeTable out{};
  for (int ink = 0; ink < 256; ++ink) out[ink] = shade(colour, static_cast<float>(ink) / 255.0f * factor);
  return out;
}

const ShadeTable& added_table() {
  static const ShadeTable t = table(kAdded, 1.0f);
  return t;
}
const ShadeTable& removed_table() {
  static const ShadeTable t = table(kRemoved, 1.0f);
  return t;
}
const ShadeTable& unchanged_table() {
  static const ShadeTable t = table(kUnchanged, 0.55f);
  return t;
}

}  // namespace

InkMap ink_map(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height) {
  const std::size_t count = static_cast<std::size_t>(width) * height;
  InkMap ink(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = rgba + i * 4;
    const std::uint32_t luma = (299u * p[0] + 587u * p[1] + 114u * p[2]) / 1000u;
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
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t m = src[x];
      if (x > 0) m = std::max(m, src[x - 1]);
      if (x + 1 < w) m = std::max(m, src[x + 1]);
      dst[x] = m;
    }
  }
  InkMap out(ink.size());
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* mid = rows.data() + y * w;
    const std::uint8_t* above = y > 0 ? mid - w : mid;
    const std::uint8_t* below = y + 1 < height ? mid + w : mid;
    std::uint8_t* dst = out.data() + y * w;
    for (std::size_t x = 0; x < w; ++x) dst[x] = std::max({above[x], mid[x], below[x]});
  }
  return out;
}

std::vector<std::uint8_t> overlay_diff(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t width,
                                       std::uint32_t height) {
  const std::size_t count = static_cast<std::size_t>(width) * height;
  std::vector<std::uint8_t> out(count * 4);
  if (count == 0) return out;
  const InkMap ink_a = ink_map(a, width, height);
  const InkMap ink_b = ink_map(b, width, height);
  const InkMap near_a = dilate_ink(dilate_ink(ink_a, width, height), width, height);
  const InkMap near_b = dilate_ink(dilate_ink(ink_b, width, height), width, height);
  const ShadeTable& added = added_table();
  const ShadeTable& removed = removed_table();
  const ShadeTable& unchanged = unchanged_table();
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t ia = ink_a[i], ib = ink_b[i];
    const Shade* colour;
    if (ia >= kInkFloor && near_b[i] < kInkFloor) colour = &added[ia];
    else if (ib >= kInkFloor && near_a[i] < kInkFloor) colour = &removed[ib];
    else colour = &unchanged[std::max(ia, ib)];
    std::uint8_t* px = out.data() + i * 4;
    px[0] = (*colour)[0];
    px[1] = (*colour)[1];
    px[2] = (*colour)[2];
    px[3] = 255;
  }
  return out;
}

}  // namespace velmo::compare
