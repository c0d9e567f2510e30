/*
 * Pure arithmetic for imposing: place_order decides which page fills each place, and sheet_size
 * which way the sheet lies.
 */
#include "velmo/files/n_up_layout.h"

#include <algorithm>

namespace velmo::files {

bool layout_in_range(std::uint32_t cols, std::uint32_t rows) { return cols >= 1 && cols <= 4 && rows >= 1 && rows <= 4; }

bool grid_has_places(std::uint32_t cols, std::uint32_t rows, bool booklet) { return booklet || (cols >= 1 && rows >= 1); }

std::vector<std::optional<std::uint32_t>> place_order(std::uint32_t pages, bool booklet) {
  std::vector<std::optional<std::uint32_t>> places;
  if (!booklet) {
    for (std::uint32_t i = 0; i < pages; ++i) places.emplace_back(i);
    return places;
  }
  // Rounds up to whole folded sheets of four places; 64 bits keep pages + 3 from wrapping.
  const std::uint64_t sheets = std::max<std::uint64_t>(1, (std::uint64_t{pages} + 3) / 4);
  const std::uint64_t total = 4 * sheets;
  auto place = [&](std::uint64_t index) {
    places.push_back(index < pages ? std::optional(static_cast<std::uint32_t>(index)) : std::nullopt);
  };
  // The outer pair moves inwards by two per sheet. Six pages make two sheets and eight places:
  // blank, 0, 1, blank, then 5, 2, 3, 4.
  for (std::uint64_t k = 0; k < sheets; ++k) {
    place(total - 1 - 2 * k);
    place(2 * k);
    place(2 * k + 1);
    place(total - 2 - 2 * k);
  }
  return places;
}

SheetSize sheet_size(float first_width, float first_height, std::uint32_t across, std::uint32_t down) {
  if (across > down) return {std::max(first_width, first_height), std::min(first_width, first_height)};
  return {first_width, first_height};
}

}  // namespace velmo::files
