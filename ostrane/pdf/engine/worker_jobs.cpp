/*
 * Runs each job as its own std::async task and keeps the future until the job is done.
 */
#include "ostrane/pdf/engine/worker_jobs.h"

#include <chrono>

namespace ostrane::pdf {

WorkerJobs::~WorkerJobs() {
  for (auto& job : running_) job.wait();
}

void WorkerJobs::run(std::move_only_function<void()> job) {
  forget_finished();
  running_.push_back(std::async(std::launch::async, std::move(job)));
}

void WorkerJobs::forget_finished() {
  // A zero wait only asks; a deferred task would never be ready.
  std::erase_if(running_, [](const std::future<void>& job) {
    return job.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
}

}  // namespace ostrane::pdf
