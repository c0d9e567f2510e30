/*
 * Cuts a row count into near-equal bands and runs the callback on each, the last on the calling
 * thread.
 */
#include "velmo/compare/row_bands.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace velmo::compare {

std::uint32_t band_count(std::uint32_t rows) {
  // hardware_concurrency may answer 0 when the count is unknown; clamp needs an upper bound of at
  // least 1.
  const std::uint32_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp(rows / kMinBandRows, 1u, cores);
}

void for_row_bands(std::uint32_t rows, const std::function<void(std::uint32_t first, std::uint32_t end)>& work) {
  if (rows == 0) return;
  const std::uint32_t bands = band_count(rows);
  auto bound = [&](std::uint32_t band) {
    // Multiplies in 64 bits so tall pictures cannot wrap; 100 rows in 3 bands give bounds 0, 33,
    // 66, 100.
    return static_cast<std::uint32_t>(std::uint64_t{rows} * band / bands);
  };
  // Each jthread joins on destruction, so `work` outlives its users.
  std::vector<std::jthread> threads;
  threads.reserve(bands - 1);
  for (std::uint32_t band = 0; band + 1 < bands; ++band) {
    try {
      threads.emplace_back([&work, first = bound(band), end = bound(band + 1)] { work(first, end); });
    } catch (const std::system_error&) {
      work(bound(band), bound(band + 1));  // no thread to be had: this one does the band
    }
  }
  work(bound(bands - 1), rows);
}

}  // namespace velmo::compare
