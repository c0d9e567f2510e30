// Splitting per-markup work into parts for threads: every markup is in
// exactly one part, the parts come in order, and few markups stay together.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "velmo/markup/work_split.h"

namespace velmo::markup {
namespace {

struct SplitCase {
  std::size_t items;
  std::size_t most_threads;
  std::size_t parts;
};

TEST(WorkSplit, PartsCoverEveryMarkupOnceInOrder) {
  const std::vector<SplitCase> cases = {
      {0, 4, 1},                           // nothing to do: no call at all (below)
      {1, 4, 1},
      {kMinPartMarkups - 1, 8, 1},         // a few hundred stay on the calling thread
      {2 * kMinPartMarkups, 8, 2},
      {2 * kMinPartMarkups + 255, 8, 2},
      {5000, 8, 8},
      {5000, 3, 3},
      {5000, 1, 1},
      {5016, 64, 5016 / kMinPartMarkups},  // never thinner than the minimum
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(part_count(c.items, c.most_threads), c.parts) << c.items << " on " << c.most_threads;
    std::mutex lock;
    std::vector<int> seen(c.items, 0);
    std::vector<std::pair<std::size_t, std::size_t>> bounds(c.parts, {0, 0});
    std::vector<std::thread::id> threads(c.parts);
    std::size_t calls = 0;
    for_each_part(c.items, c.most_threads, [&](std::size_t part, std::size_t first, std::size_t end) {
      std::lock_guard guard(lock);
      ++calls;
      ASSERT_LT(part, c.parts);
      bounds[part] = {first, end};
      threads[part] = std::this_thread::get_id();
      for (std::size_t i = first; i < end; ++i) ++seen[i];
    });
    EXPECT_EQ(calls, c.items == 0 ? 0u : c.parts) << c.items;
    for (std::size_t i = 0; i < c.items; ++i) EXPECT_EQ(seen[i], 1) << i << " of " << c.items;
    if (c.items == 0) continue;
    EXPECT_EQ(bounds.front().first, 0u);
    EXPECT_EQ(bounds.back().second, c.items);
    for (std::size_t part = 1; part < c.parts; ++part) {
      EXPECT_EQ(bounds[part].first, bounds[part - 1].second) << "part " << part;
      EXPECT_GE(bounds[part].second - bounds[part].first, kMinPartMarkups) << "part " << part;
      EXPECT_NE(threads[part], threads[0]) << "part " << part << " shares a thread";
    }
    // The last part is the caller's own.
    EXPECT_EQ(threads.back(), std::this_thread::get_id());
  }
}

}  // namespace
}  // namespace velmo::markup
