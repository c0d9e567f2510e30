/*
 * Cuts a range into contiguous parts and runs them at once, keeping the last for the calling
 * thread.
 */
#include "velmo/markup/work_split.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace velmo::markup {

std::size_t part_count(std::size_t items, std::size_t most_threads) {
  // hardware_concurrency() may return 0 when unknown, hence the floor of one.
  const std::size_t threads =
      most_threads != 0 ? most_threads : std::max<std::size_t>(1, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(items / kMinPartMarkups, 1, threads);
}

void for_each_part(std::size_t items, std::size_t most_threads,
                   const std::function<void(std::size_t part, std::size_t first, std::size_t end)>& work) {
  if (items == 0) return;
  const std::size_t parts = part_count(items, most_threads);
  // Neighbours share a bound, so nothing is skipped or repeated: 5000 items in 3 parts split at 0,
  // 1666, 3333 and 5000.
  const auto bound = [&](std::size_t part) { return items * part / parts; };
  // Joined on destruction, so `work` outlives every thread using it.
  std::vector<std::jthread> threads;
  threads.reserve(parts - 1);
  for (std::size_t part = 0; part + 1 < parts; ++part) {
    try {
      threads.emplace_back([&work, part, first = bound(part), end = bound(part + 1)] { work(part, first, end); });
    } catch (const std::system_error&) {
      work(part, bound(part), bound(part + 1));  // no thread to be had: this one does the part
    }
  }
  work(parts - 1, bound(parts - 1), items);
}

}  // namespace velmo::markup
