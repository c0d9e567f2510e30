/*
 * Cuts, shrinks, enlarges and greys pictures stored as packed rows of four-byte B, G, R, A pixels.
 * Resizing takes one of two routes: a triangle filter that enlarges neither side runs through the
 * two-pass code here, and everything else goes to stb. The functions that take a view trust its
 * width and height when they index the pixels, so `picture_fits_buffer` has to be asked first when
 * those numbers may not match the buffer.
 */
#include "velmo/ocr/picture_ops.h"

#include <stb/stb_image_resize.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace velmo::ocr {
namespace {

// One output sample's source taps and weights for a triangle filter that
// reduces `from` samples to `to` (to < from), the weights summing to 1.
struct Taps {
  // The source sample that `weights[0]` applies to; the other weights belong to the samples
  // directly after it.
  std::uint32_t first = 0;
  std::vector<float> weights;
};

// Reducing 4 samples to 2 gives a ratio of 0.5 and a radius of 2. Output 0 is centred at 0.5 and
// takes samples 0 to 2 with weights 0.75, 0.75 and 0.25, which are then divided by their total of
// 1.75. With equal sizes each sample gets its full weight from itself, so the picture is copied.
// `from` must not be zero.
std::vector<Taps> triangle_taps(std::uint32_t from, std::uint32_t to) {
  std::vector<Taps> out(to);
  const double ratio = static_cast<double>(to) / from;  // below 1
  const double radius = 1 / ratio;
  for (std::uint32_t i = 0; i < to; ++i) {
    const double centre = (i + 0.5) / ratio - 0.5;
    const auto first = static_cast<std::int64_t>(std::max(0.0, std::ceil(centre - radius)));
    const auto last = static_cast<std::int64_t>(std::min(double(from - 1), std::floor(centre + radius)));
    Taps& taps = out[i];
    taps.first = static_cast<std::uint32_t>(first);
    double total = 0;
    for (std::int64_t j = first; j <= last; ++j) {
      const double w = std::max(0.0, 1 - std::abs(j - centre) * ratio);
      taps.weights.push_back(static_cast<float>(w));
      total += w;
    }
    // If no sample has any weight, the nearest one is used alone, which also avoids dividing by
    // zero.
    if (total <= 0) {
      taps.weights.assign(1, 1.0f);
      taps.first = static_cast<std::uint32_t>(std::clamp<std::int64_t>(std::llround(centre), 0, from - 1));
      continue;
    }
    for (float& w : taps.weights) w = static_cast<float>(w / total);
  }
  return out;
}

// Reduces with a triangle filter, rows first, then columns.
BgraPicture reduce_triangle(const BgraView& picture, std::uint32_t width, std::uint32_t height) {
  const std::vector<Taps> across = triangle_taps(picture.width, std::min(width, picture.width));
  const std::vector<Taps> down = triangle_taps(picture.height, std::min(height, picture.height));
  const std::uint32_t w = static_cast<std::uint32_t>(across.size()), h = static_cast<std::uint32_t>(down.size());
  // The half-finished picture has the new width but the old height. It stays in floats so that
  // rounding happens once, after the second pass.
  std::vector<float> rows(std::size_t{w} * picture.height * 4);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    const std::uint8_t* source = picture.pixels + std::size_t{y} * picture.width * 4;
    float* out = rows.data() + std::size_t{y} * w * 4;
    for (std::uint32_t x = 0; x < w; ++x)
      for (std::size_t k = 0; k < across[x].weights.size(); ++k) {
        const std::uint8_t* p = source + (std::size_t{across[x].first} + k) * 4;
        for (int c = 0; c < 4; ++c) out[x * 4 + c] += across[x].weights[k] * p[c];
      }
  }
  BgraPicture result{std::vector<std::uint8_t>(std::size_t{w} * h * 4), w, h};
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        float sum = 0;
        for (std::size_t k = 0; k < down[y].weights.size(); ++k)
          sum += down[y].weights[k] * rows[((std::size_t{down[y].first} + k) * w + x) * 4 + c];
        // The sum can stray slightly past the byte range through float error, so it is clamped
        // before the cast.
        result.pixels[(std::size_t{y} * w + x) * 4 + c] = static_cast<std::uint8_t>(std::clamp(std::round(sum), 0.0f, 255.0f));
      }
  return result;
}

}  // namespace

bool picture_fits_buffer(const BgraView& picture) {
  if (picture.size == 0) return picture.width == 0 || picture.height == 0;
  const std::uint64_t pixels = std::uint64_t{picture.width} * picture.height;
  // Two 32-bit sides always multiply within 64 bits, but the four bytes a pixel could still
  // overflow, so that is ruled out before multiplying.
  if (pixels > std::numeric_limits<std::uint64_t>::max() / 4) return false;
  return pixels * 4 <= picture.size;
}

std::vector<std::uint8_t> invert_gray(const std::vector<std::uint8_t>& bgra) {
  std::vector<std::uint8_t> out(bgra.size());
  // Bytes after the last whole pixel are not read; they stay zero in the output, which keeps its
  // input's size.
  const std::size_t whole = bgra.size() / 4 * 4;
  for (std::size_t i = 0; i < whole; i += 4) {
    const float b = bgra[i], g = bgra[i + 1], r = bgra[i + 2];
    const float grey = std::clamp(std::round(r * 0.299f + (g * 0.587f + b * 0.114f)), 0.0f, 255.0f);
    const auto inverted = static_cast<std::uint8_t>(255 - static_cast<int>(grey));
    out[i] = out[i + 1] = out[i + 2] = inverted;
    out[i + 3] = 255;
  }
  return out;
}

BgraPicture cut_picture(const BgraView& picture, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                        std::uint32_t y1) {
  BgraPicture out;
  // An empty or reversed range gives a picture with no pixels.
  if (x1 <= x0 || y1 <= y0) return out;
  out.width = x1 - x0;
  out.height = y1 - y0;
  out.pixels.resize(std::size_t{out.width} * out.height * 4);
  const std::size_t row_bytes = std::size_t{out.width} * 4;
  // Source rows are longer than the cut ones, so each row is copied by itself. From a picture 100
  // pixels wide, a cut at (10, 2) starts at byte (2 × 100 + 10) × 4 = 840.
  for (std::uint32_t y = 0; y < out.height; ++y)
    std::memcpy(out.pixels.data() + y * row_bytes,
                picture.pixels + (std::size_t{y0 + y} * picture.width + x0) * 4, row_bytes);
  return out;
}

BgraPicture resize_picture(const BgraView& picture, std::uint32_t width, std::uint32_t height, ResizeFilter filter) {
  BgraPicture out;
  if (width == 0 || height == 0 || picture.width == 0 || picture.height == 0) return out;
  // stb's reducing path trips its own check on some ratios, so reduction is ours.
  if (filter == ResizeFilter::Triangle && width <= picture.width && height <= picture.height)
    return reduce_triangle(picture, width, height);
  out.width = width;
  out.height = height;
  out.pixels.resize(std::size_t{width} * height * 4);
  // The triangle filter gets this far only when at least one side grows; Catmull-Rom comes here
  // for reductions too.
  const stbir_filter kind = filter == ResizeFilter::Triangle ? STBIR_FILTER_TRIANGLE : STBIR_FILTER_CATMULLROM;
  // The zero strides mean packed rows, and 4 and 3 are the channel count and the index of alpha.
  // The linear colour space takes the bytes as they are, without gamma conversion.
  stbir_resize_uint8_generic(picture.pixels, static_cast<int>(picture.width), static_cast<int>(picture.height), 0,
                             out.pixels.data(), static_cast<int>(width), static_cast<int>(height), 0, 4, 3, 0,
                             STBIR_EDGE_CLAMP, kind, STBIR_COLORSPACE_LINEAR, nullptr);
  return out;
}

// The division drops the fraction, unlike the rounding in `invert_gray`: pure green is 149.685,
// which gives 149 here but counts as 150 there. The weights add up to 1000, so white gives exactly
// 255.
std::vector<std::uint8_t> grey_pixels(const BgraView& picture) {
  const std::size_t count = std::size_t{picture.width} * picture.height;
  std::vector<std::uint8_t> out(count);
  const std::uint8_t* p = picture.pixels;
  for (std::size_t i = 0; i < count; ++i, p += 4)
    out[i] = static_cast<std::uint8_t>((299u * p[2] + 587u * p[1] + 114u * p[0]) / 1000u);
  return out;
}

}  // namespace velmo::ocr
