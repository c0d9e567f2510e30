/*
 * Runs detached tasks on a thread pool.
 */
#include "velmo/services/runtime.h"

#include <asio/post.hpp>

#include <algorithm>
#include <thread>

namespace velmo::shell {
namespace {

std::size_t worker_count(std::size_t threads) {
  if (threads) return threads;
  // hardware_concurrency may return 0 when unknown; the minimum covers that.
  return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

}  // namespace

Runtime::Runtime(std::size_t threads) : pool_(worker_count(threads)) {}

Runtime::~Runtime() {
  // Must precede join, which would otherwise run everything still queued.
  pool_.stop();
  pool_.join();
}

void Runtime::spawn(std::function<void()> task) { asio::post(pool_, std::move(task)); }

}  // namespace velmo::shell
