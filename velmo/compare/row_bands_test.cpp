/*
 * Checks the band splitter with a counter for each row, which shows full coverage without overlap,
 * and with collected thread ids, which show how far the work spreads.
 */
#include "velmo/compare/row_bands.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using velmo::compare::for_row_bands;
using velmo::compare::kMinBandRows;

TEST(RowBands, EveryRowOnceForAnyHeight) {
  for (std::uint32_t rows : {0u, 1u, kMinBandRows - 1, kMinBandRows, kMinBandRows + 1, 1000u, 100'003u}) {
    // Atomic because a faulty split could have two threads count the same row.
    std::vector<std::atomic<int>> seen(rows);
    std::atomic<int> bands = 0;
    for_row_bands(rows, [&](std::uint32_t first, std::uint32_t end) {
      ASSERT_LT(first, end);
      ++bands;
      for (std::uint32_t y = first; y < end; ++y) ++seen[y];
    });
    for (std::uint32_t y = 0; y < rows; ++y) ASSERT_EQ(seen[y], 1) << "row " << y << " of " << rows;
    // Zero rows never reach the callback, although band_count(0) answers 1.
    EXPECT_EQ(static_cast<std::uint32_t>(bands), rows == 0 ? 0 : velmo::compare::band_count(rows)) << rows;
  }
}

TEST(RowBands, ThinPicturesStayOnOneThreadAndTallOnesSpread) {
  EXPECT_EQ(velmo::compare::band_count(2 * kMinBandRows - 1), 1u);
  const std::uint32_t cores = std::max(1u, std::thread::hardware_concurrency());
  EXPECT_EQ(velmo::compare::band_count(10'000), std::min(cores, 10'000 / kMinBandRows));

  std::mutex mutex;
  std::vector<std::thread::id> threads;
  // This height gives exactly one band per core.
  for_row_bands(cores * kMinBandRows, [&](std::uint32_t, std::uint32_t) {
    std::lock_guard lock(mutex);
    threads.push_back(std::this_thread::get_id());
  });
  std::sort(threads.begin(), threads.end());
  // Threads are joined after the last band has run, so no id is reused and distinct ids equal
  // bands.
  EXPECT_EQ(std::unique(threads.begin(), threads.end()) - threads.begin(), static_cast<std::ptrdiff_t>(cores));
}

}  // namespace
