/*
 * Chooses the scale and pixel window for a page picture: picture_region cuts the clip to the page,
 * asks max_picture_scale for the limit, and rounds the result into saturated integers.
 */
#include "velmo/pdf/picture_scale.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmo::pdf {

std::int32_t saturate_i32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

std::uint32_t saturate_u32(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  if (value >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

double max_picture_scale(double w, double h) {
  double pixels = (w * 20) * (h * 20);
  // Pixel count grows with the square of the scale, hence the root: 1000 × 1000 points at 20 would
  // be 400,000,000 pixels, so the scale drops to about 6.32.
  double s1 = pixels <= 40'000'000 ? 20 : 20 * std::sqrt(40'000'000 / pixels);
  double longer = std::max(w, h) * s1;
  // A strip of 2000 × 10 points passes the pixel limit at 20 but is 40,000 long, so it gets 20 *
  // 14,000 / 40,000 = 7.
  return longer > 14'000 ? s1 * 14'000 / longer : s1;
}

Region picture_region(double pw, double ph, double scale, const std::optional<ClipRect>& clip) {
  double ox = 0, oy = 0, w = pw, h = ph;
  if (clip) {
    ox = std::clamp((*clip)[0], 0.0, std::max(pw, 0.0));
    oy = std::clamp((*clip)[1], 0.0, std::max(ph, 0.0));
    w = std::min((*clip)[2], pw - ox);
    h = std::min((*clip)[3], ph - oy);
  }
  w = std::max(w, 1.0);
  h = std::max(h, 1.0);
  double s_max = max_picture_scale(w, h);
  double s = std::isnan(scale) ? s_max : std::max(std::min(scale, s_max), 0.01);
  return Region{static_cast<float>(s), saturate_i32(std::floor(ox * s)), saturate_i32(std::floor(oy * s)),
                std::max<std::uint32_t>(1, saturate_u32(std::round(w * s))),
                std::max<std::uint32_t>(1, saturate_u32(std::round(h * s)))};
}

}  // namespace velmo::pdf
