/*
 * Turns a picture's pixel size into a page size in points, using one scale for both sides so that
 * the proportions hold until the 1-point minimum applies.
 */
#include "velmo/files/picture_page.h"

#include <algorithm>

namespace velmo::files {

PageSize picture_page_size(std::uint32_t pixel_width, std::uint32_t pixel_height) {
  const float width = static_cast<float>(pixel_width) * 0.75f;
  const float height = static_cast<float>(pixel_height) * 0.75f;
  const float longer = std::max(width, height);
  const float shorter = std::min(width, height);
  float scale = 1.0f;
  // 1600 × 1200 pixels are 1200 × 900 points; the sides ask for 0.702 and 0.661, and the smaller
  // wins, giving about 793 × 595.
  if (longer > 0) scale = std::min(scale, 842.0f / longer);
  if (shorter > 0) scale = std::min(scale, 595.0f / shorter);
  return {std::max(width * scale, 1.0f), std::max(height * scale, 1.0f)};
}

}  // namespace velmo::files
