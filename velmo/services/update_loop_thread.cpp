/*
 * Runs the given loop on a named thread and lends it a sleep that the destructor can cut short;
 * the loop must return once that sleep gives false, or the join never ends.
 */
#include "velmo/services/update_loop_thread.h"

#include <pthread.h>

#include <algorithm>

namespace velmo::shell {

UpdateLoopThread::UpdateLoopThread(
    std::function<void(const std::function<bool(std::chrono::milliseconds)>&)> loop) {
  thread_ = std::thread([this, loop = std::move(loop)] {
    pthread_setname_np(pthread_self(), "update-loop");
    loop([this](std::chrono::milliseconds wait) { return sleep(wait); });
  });
}

UpdateLoopThread::~UpdateLoopThread() {
  {
    // Set under the mutex, so a sleeper about to block cannot miss the wake-up.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool UpdateLoopThread::sleep(std::chrono::milliseconds wait) {
  // The clock counts nanoseconds in 64 bits: a wait beyond a century would overflow it.
  constexpr std::chrono::milliseconds kCentury = std::chrono::hours(24 * 365 * 100);
  wait = std::min(wait, kCentury);
  std::unique_lock lock(mutex_);
  return !wake_.wait_for(lock, wait, [&] { return stopping_; });
}

}  // namespace velmo::shell
