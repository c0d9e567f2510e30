#include "velmo/ocr/picture_ops.h"

#include <stb/stb_image_resize.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace velmo::ocr {

bool picture_fits_buffer(const BgraView& picture) {
  if (picture.size == 0) return picture.width == 0 || picture.height == 0;
  const std::uint64_t pixels = std::uint64_t{picture.width} * picture.height;
  if (pixels > std::numeric_limits<std::uint64_t>::max() / 4) return false;
  return pixels * 4 <= picture.size;
}

std::vector<std::uint8_t> invert_gray(const std::vector<std::uint8_t>& bgra) {
  std::vector<std::uint8_t> out(bgra.size());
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
  if (x1 <= x0 || y1 <= y0) return out;
  out.width = x1 - x0;
  out.height = y1 - y0;
  out.pixels.resize(std::size_t{out.width} * out.height * 4);
  const std::size_t row_bytes = std::size_t{out.width} * 4;
  for (std::uint32_t y = 0; y < out.height; ++y)
    std::memcpy(out.pixels.data() + y * row_bytes,
                picture.pixels + (std::size_t{y0 + y} * picture.width + x0) * 4, row_bytes);
  return out;
}

BgraPicture resize_picture(const BgraView& picture, std::uint32_t width, std::uint32_t height, ResizeFilter filter) {
  BgraPicture out;
  if (width == 0 || height == 0 || picture.width == 0 || picture.height == 0) return out;
  out.width = width;
  out.height = height;
  out.pixels.resize(std::size_t{width} * height * 4);
  const stbir_filter kind = filter == ResizeFilter::Triangle ? STBIR_FILTER_TRIANGLE : STBIR_FILTER_CATMULLROM;
  stbir_resize_uint8_generic(picture.pixels, static_cast<int>(picture.width), static_cast<int>(picture.height), 0,
                             out.pixels.data(), static_cast<int>(width), static_cast<int>(height), 0, 4, 3, 0,
                             STBIR_EDGE_CLAMP, kind, STBIR_COLORSPACE_LINEAR, nullptr);
  return out;
}

std::vector<std::uint8_t> grey_pixels(const BgraView& picture) {
  const std::size_t count = std::size_t{picture.width} * picture.height;
  std::vector<std::uint8_t> out(count);
  const std::uint8_t* p = picture.pixels;
  for (std::size_t i = 0; i < count; ++i, p += 4)
    out[i] = static_cast<std::uint8_t>((299u * p[2] + 587u * p[1] + 114u * p[0]) / 1000u);
  return out;
}

}  // namespace velmo::ocr
