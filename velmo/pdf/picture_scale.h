// How large a sheet picture may be: at most 20 pixels per point, about
// 40,000,000 pixels and 14,000 pixels on the longer side.
#pragma once

#include <array>
#include <optional>

#include "velmo/pdf/region.h"

namespace velmo::pdf {

// [x, y, w, h] in points of the page as displayed.
using ClipRect = std::array<double, 4>;

// The largest scale allowed for a window of w × h points.
double max_picture_scale(double w, double h);

// The render region for a picture of a page of pw × ph points at `scale`,
// optionally cut to `clip`.
Region picture_region(double pw, double ph, double scale, const std::optional<ClipRect>& clip);

// Conversions with saturation: NaN gives 0.
std::int32_t saturate_i32(double value);
std::uint32_t saturate_u32(double value);

}  // namespace velmo::pdf
