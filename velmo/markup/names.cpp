/*
 * Builds two strings: a name for an annotation from the clock and an atomic counter, and the local
 * time with its UTC offset.
 */
#include "velmo/markup/names.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include <fmt/format.h>

namespace velmo::markup {

namespace {
// The one process-wide counter of names; every name maker takes from it.
std::atomic<std::uint32_t> name_counter{1};
}  // namespace

std::string new_annot_name() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  // Relaxed order is enough, as fetch_add alone gives concurrent callers different numbers.
  const std::uint32_t n = name_counter.fetch_add(1, std::memory_order_relaxed);
  return fmt::format("velmo-{}-{}", ms < 0 ? 0 : ms, n);
}

std::string local_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const long offset_min = local.tm_gmtoff / 60;
  // The sign is printed apart, so hours and minutes come from the magnitude: 330 gives +05:30 and
  // -210 gives -03:30.
  const long magnitude = std::labs(offset_min);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{:02}:{:02}", local.tm_year + 1900,
                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                     offset_min < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
}

}  // namespace velmo::markup
