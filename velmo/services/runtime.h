// The asynchronous task runtime: a pool of worker threads on which the
// asynchronous commands run as detached tasks.
#pragma once

#include <asio/thread_pool.hpp>

#include <cstddef>
#include <functional>

namespace velmo::shell {

class Runtime {
 public:
  // `threads` 0: one per processor, at least two.
  explicit Runtime(std::size_t threads = 0);
  ~Runtime();  // lets running tasks finish; tasks not yet started are dropped
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Starts `task` on a worker; nothing waits for it.
  void spawn(std::function<void()> task);

  asio::thread_pool& pool() { return pool_; }

 private:
  asio::thread_pool pool_;
};

}  // namespace velmo::shell
