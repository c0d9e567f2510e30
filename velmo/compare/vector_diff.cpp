/*
 * Finds the regions where the vector content of two pages differs. vector_diff gives up on scans,
 * sets pictures aside, pairs items by a rounded key and then tries the leftovers of both pages
 * within a tolerance. The boxes of items still unpaired are merged until none touch, grown by a
 * margin and sorted into horizontal bands. An item pairs at most once, so repeated items must
 * occur equally often on both pages.
 */
#include "velmo/compare/vector_diff.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace velmo::compare {
namespace {

constexpr std::size_t kScanOtherItems = 20;  // a page with a picture and fewer other items is a scan
constexpr float kTolerance = 0.5f;
constexpr float kGrow = 4.0f;
constexpr float kBand = 50.0f;

// round(value) half away from zero as a saturating 64-bit integer; NaN is 0.
std::int64_t round_saturating(float value) {
  if (std::isnan(value)) return 0;
  const float r = std::round(value);
  // The limits are tested before the cast because converting a float outside the 64-bit range is
  // undefined behaviour.
  if (r >= 9.2233720368547758e18f) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2233720368547758e18f) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// Close values can still land in different steps: 10.24 gives 20 and 10.26 gives 21, which is why
// a tolerant pass follows the exact one.
std::int64_t half_points(float value) { return round_saturating(2.0f * value); }

class Fnv {
 public:
  void i64(std::int64_t v) {
    auto u = static_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) value_ = (value_ ^ ((u >> (8 * i)) & 0xff)) * 0x100000001b3ull;
  }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 0xcbf29ce484222325ull;
};

struct KeyHash {
  std::size_t operator()(const VectorKey& k) const {
    std::uint64_t h = k.style ^ (k.shape * 0x9e3779b97f4a7c15ull);
    for (std::int64_t v : k.bbox) h = (h ^ static_cast<std::uint64_t>(v)) * 0x100000001b3ull;
    // The attribute goes through an unsigned 32-bit value first, so a negative one does not spread
    // its sign over the upper half of the hash.
    h ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.attribute)) << 8 | k.kind;
    return static_cast<std::size_t>(h);
  }
};

// Floats in their total order, as the sorts need them (NaN last).
bool total_less(float a, float b) {
  auto bits = [](float f) {
    std::int32_t i;
    std::memcpy(&i, &f, 4);
    // For a negative float this flips every bit but the sign, so that -2 sorts below -1 as an
    // integer. Plain < would break the strict ordering the sorts require as soon as a NaN appears.
    return i ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(i >> 31) >> 1);
  };
  return bits(a) < bits(b);
}

bool close_enough(float a, float b) { return std::fabs(a - b) <= kTolerance; }

bool same_width(float a, float b) {
  // The allowance is 2% of the wider stroke plus 0.05, capped at kTolerance: 1.0 against 1.06
  // allows about 0.071 and matches, while 30 against 30.6 is held to 0.5 and does not.
  const float limit = std::min(std::max(a, b) * 0.02f + 0.05f, kTolerance);
  return std::fabs(a - b) <= limit;
}

bool tolerant_match(const VectorItem& a, const VectorItem& b) {
  if (a.kind != b.kind || a.style != b.style || a.attribute != b.attribute || a.points.size() != b.points.size())
    return false;
  if (!same_width(a.stroke_width, b.stroke_width)) return false;
  for (int i = 0; i < 4; ++i)
    if (!close_enough(a.bbox[i], b.bbox[i])) return false;
  // Points are compared in stored order, so the same line drawn from its other end does not match
  // here unless its ends nearly coincide.
  for (std::size_t i = 0; i < a.points.size(); ++i)
    if (!close_enough(a.points[i], b.points[i])) return false;
  return true;
}

using Box = std::array<float, 4>;  // x0, y0, x1, y1

bool touches(const Box& box, const Box& m, float gap) {
  return box[2] + gap >= m[0] && m[2] + gap >= box[0] && box[3] + gap >= m[1] && box[1] <= m[3] + gap;
}

void unite(Box& into, const Box& box) {
  into[0] = std::min(into[0], box[0]);
  into[1] = std::min(into[1], box[1]);
  into[2] = std::max(into[2], box[2]);
  into[3] = std::max(into[3], box[3]);
}

bool any_touching(const std::vector<Box>& boxes, float gap) {
  for (std::size_t i = 0; i < boxes.size(); ++i)
    for (std::size_t j = i + 1; j < boxes.size(); ++j)
      if (touches(boxes[i], boxes[j], gap) || touches(boxes[j], boxes[i], gap)) return true;
  return false;
}

std::vector<Box> merge_boxes(std::vector<Box> boxes, float gap) {
  while (true) {
    std::stable_sort(boxes.begin(), boxes.end(), [](const Box& l, const Box& r) { return total_less(l[0], r[0]); });
    std::vector<Box> merged;
    for (const Box& box : boxes) {
      auto found = std::find_if(merged.rbegin(), merged.rend(), [&](const Box& m) { return touches(box, m, gap); });
      if (found != merged.rend()) unite(*found, box);
      else merged.push_back(box);
    }
    // A union can reach an entry that its parts did not: with gap 6, a top edge pulled up from 40
    // to 14 now touches a box ending at 10. Each further round joins at least one pair, so the
    // loop ends.
    if (!any_touching(merged, gap)) return merged;
    boxes = std::move(merged);
  }
}

bool is_scan(const std::vector<VectorItem>& items) {
  std::size_t pictures = 0;
  for (const VectorItem& item : items)
    if (item.kind == pdf::kImageItem) ++pictures;
  return pictures > 0 && items.size() - pictures < kScanOtherItems;
}

}  // namespace

VectorKey vector_item_key(const VectorItem& item) {
  VectorKey key;
  key.style = item.style;
  for (int i = 0; i < 4; ++i) key.bbox[i] = half_points(item.bbox[i]);
  key.attribute = item.attribute;
  key.kind = item.kind;
  Fnv shape;
  for (float v : item.points) shape.i64(half_points(v));
  // Widths are keyed in steps of 0.05: 1.0 gives 20 and 1.06 gives 21, so that pair is left to the
  // tolerant pass.
  shape.i64(round_saturating(item.stroke_width / 0.05f));
  key.shape = shape.value();
  return key;
}

std::vector<VectorItem> scale_vector_items(std::vector<VectorItem> items, float factor) {
  for (VectorItem& item : items) {
    for (float& v : item.points) v *= factor;
    for (float& v : item.bbox) v *= factor;
    item.stroke_width *= factor;
  }
  return items;
}

std::vector<VectorItem> keep_vector_items(const std::vector<VectorItem>& items) {
  std::vector<VectorItem> kept;
  kept.reserve(items.size());
  for (const VectorItem& item : items)
    if (item.kind != pdf::kImageItem) kept.push_back(item);
  return kept;
}

// The 6 point floor holds up to a page diagonal of 2000 points; beyond that the gap is 0.3% of the
// diagonal.
float merge_gap(float width, float height) { return std::max(0.003f * std::hypot(width, height), 6.0f); }

CompareChangesResult vector_diff(const std::vector<VectorItem>& a_all, const std::vector<VectorItem>& b_all,
                                 float gap) {
  // Tested on the full lists, since the pictures that mark a scan are dropped just below.
  if (is_scan(a_all) || is_scan(b_all)) return CompareChangesResult{{}, true};
  const std::vector<VectorItem> a = keep_vector_items(a_all);
  const std::vector<VectorItem> b = keep_vector_items(b_all);

  // Exact pass: equal keys pair, the latest B item of a key first.
  std::unordered_map<VectorKey, std::vector<std::size_t>, KeyHash> by_key;
  for (std::size_t i = 0; i < b.size(); ++i) by_key[vector_item_key(b[i])].push_back(i);
  std::vector<bool> b_matched(b.size(), false);
  std::vector<std::size_t> a_unmatched;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto found = by_key.find(vector_item_key(a[i]));
    if (found != by_key.end() && !found->second.empty()) {
      // Taking the index off the list uses up that B item: two equal items in A against one in B
      // leave the second A item unmatched.
      b_matched[found->second.back()] = true;
      found->second.pop_back();
    } else {
      a_unmatched.push_back(i);
    }
  }

  // Tolerant pass over the B items left, in order of their left edge.
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < b.size(); ++i)
    if (!b_matched[i]) candidates.push_back(i);
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](std::size_t l, std::size_t r) { return total_less(b[l].bbox[0], b[r].bbox[0]); });
  std::vector<Box> boxes;
  for (std::size_t ai : a_unmatched) {
    const VectorItem& item = a[ai];
    const float low = item.bbox[0] - kTolerance, high = item.bbox[0] + kTolerance;
    // The binary search needs the same ordering as the sort above. Starting at low and stopping at
    // high skips only items whose left edge tolerant_match would refuse.
    auto it = std::partition_point(candidates.begin(), candidates.end(),
                                   [&](std::size_t c) { return total_less(b[c].bbox[0], low); });
    bool matched = false;
    for (; it != candidates.end() && b[*it].bbox[0] <= high; ++it) {
      if (b_matched[*it] || !tolerant_match(item, b[*it])) continue;
      b_matched[*it] = true;
      matched = true;
      break;
    }
    if (!matched) boxes.push_back(item.bbox);
  }
  // Leftovers of B join those of A, so an item that moved contributes both its old and its new
  // place.
  for (std::size_t i = 0; i < b.size(); ++i)
    if (!b_matched[i]) boxes.push_back(b[i].bbox);

  CompareChangesResult result;
  for (const Box& box : merge_boxes(std::move(boxes), gap))
    result.regions.push_back({box[0] - kGrow, box[1] - kGrow, (box[2] - box[0]) + 2 * kGrow, (box[3] - box[1]) + 2 * kGrow});
  if (result.regions.size() >= 2) {
    std::stable_sort(result.regions.begin(), result.regions.end(), [](const auto& l, const auto& r) {
      // Tops are compared by 50 point band, not exactly: regions at 12 and 45 share band 0 and are
      // ordered by their left edge.
      const float bl = std::floor(l[1] / kBand), br = std::floor(r[1] / kBand);
      if (bl != br) return total_less(bl, br);
      return total_less(l[0], r[0]);
    });
  }
  return result;
}

}  // namespace velmo::compare
