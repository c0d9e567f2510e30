// Changed regions between the vector content of two pages: items matched
// exactly after rounding, then within half a point; the boxes of the items
// left over are merged, grown and put in reading order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "velmo/pdf/engine_request.h"
#include "velmo/pdf/page_walkers.h"

namespace velmo::compare {

using pdf::CompareChangesResult;
using pdf::VectorItem;

// What two items must share to pair in the exact pass.
struct VectorKey {
  std::uint64_t style = 0;
  std::array<std::int64_t, 4> bbox{};  // round(2 x value): half points
  std::int32_t attribute = 0;
  std::uint8_t kind = 0;
  std::uint64_t shape = 0;  // digest of the points and the stroke width

  bool operator==(const VectorKey&) const = default;
};

VectorKey vector_item_key(const VectorItem& item);

// Every coordinate and the stroke width multiplied by `factor`.
std::vector<VectorItem> scale_vector_items(std::vector<VectorItem> items, float factor);

// The items that are not pictures, in their order.
std::vector<VectorItem> keep_vector_items(const std::vector<VectorItem>& items);

// `b` is already at page A's scale; `gap` is the merge distance in points.
CompareChangesResult vector_diff(const std::vector<VectorItem>& a, const std::vector<VectorItem>& b, float gap);

// The merge distance for a page of w x h points.
float merge_gap(float width, float height);

}  // namespace velmo::compare
