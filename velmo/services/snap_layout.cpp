/*
 * Turns a page rectangle into device pixels by rounding its edges and taking the size from their
 * difference.
 */
#include "velmo/services/snap_layout.h"

#include <cmath>
#include <limits>

namespace velmo::shell {

namespace {

using Limits = std::numeric_limits<std::int32_t>;

std::int32_t saturate(double value) {
  // Goes first, since comparisons with not-a-number are false and the cast would be undefined.
  if (std::isnan(value)) return 0;
  if (value <= Limits::min()) return Limits::min();
  if (value >= Limits::max()) return Limits::max();
  return static_cast<std::int32_t>(value);
}

std::int32_t device_pixel(double page_pixel, double scale) { return saturate(std::round(page_pixel * scale)); }

std::int32_t span(std::int32_t from, std::int32_t to) {
  // Subtracts in 64 bits, as the distance between two extreme edges overflows 32.
  return saturate(static_cast<double>(std::int64_t{to} - std::int64_t{from}));
}

}  // namespace

std::optional<SinkRect> snap_sink_rect(const std::optional<std::array<double, 4>>& rect, double scale) {
  if (!rect) return std::nullopt;
  const auto [left, top, width, height] = *rect;
  // Written as a negation so that not-a-number is refused too.
  if (!(width > 0) || !(height > 0)) return std::nullopt;
  const std::int32_t x = device_pixel(left, scale);
  const std::int32_t y = device_pixel(top, scale);
  // At 1.5, left 100.2 and width 46 give edges 150 and 219, so width 69.
  const std::int32_t right = device_pixel(left + width, scale);
  const std::int32_t bottom = device_pixel(top + height, scale);
  return SinkRect{x, y, span(x, right), span(y, bottom)};
}

}  // namespace velmo::shell
