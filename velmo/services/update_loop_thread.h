#pragma once
// The update loop on a thread of its own: it sleeps for hours between checks,
// which should not tie up a worker of the task runtime. Stopping wakes it from
// its sleep and waits for a check in progress to end.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace velmo::shell {

class UpdateLoopThread {
 public:
  // Runs `loop` with a sleep function that returns false once stopping.
  explicit UpdateLoopThread(std::function<void(const std::function<bool(std::chrono::milliseconds)>&)> loop);
  ~UpdateLoopThread();
  UpdateLoopThread(const UpdateLoopThread&) = delete;
  UpdateLoopThread& operator=(const UpdateLoopThread&) = delete;

 private:
  bool sleep(std::chrono::milliseconds wait);

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace velmo::shell
