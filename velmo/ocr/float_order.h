// IEEE 754 total order for 32-bit floats: negative NaNs, −∞, negative
// numbers, −0, +0, positive numbers, +∞, positive NaNs.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace velmo::ocr {

// A key that compares as unsigned in the float's total order.
inline std::uint32_t total_order_key(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  return (bits & 0x8000'0000u) ? ~bits : bits | 0x8000'0000u;
}

inline bool total_less(float a, float b) { return total_order_key(a) < total_order_key(b); }

inline void sort_by_f32_key(std::vector<float>& values) { std::stable_sort(values.begin(), values.end(), total_less); }

}  // namespace velmo::ocr
