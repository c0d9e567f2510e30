#include "velmo/services/change_lock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Waiters are let in in the order they asked, not in whatever order the
// scheduler wakes them.
TEST(ChangeLock, WaitersGetTheLockInTheOrderTheyAsked) {
  velmo::shell::ChangeLock lock;
  std::mutex order_mutex;
  std::vector<int> order;
  std::vector<std::thread> threads;
  {
    auto held = lock.acquire();
    for (int i = 0; i < 6; ++i) {
      threads.emplace_back([&, i] {
        auto mine = lock.acquire();
        std::lock_guard guard(order_mutex);
        order.push_back(i);
      });
      // The next thread starts only once this one is queued.
      while (lock.waiting() != static_cast<std::uint64_t>(i + 1)) std::this_thread::yield();
    }
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(lock.waiting(), 0u);
}

}  // namespace
