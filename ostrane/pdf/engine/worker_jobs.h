// The parts of requests that need no PDFium (a qpdf run, reading its result)
// finish here, off the engine thread, so that the engine goes on serving
// renders and state requests meanwhile. Each job runs on a thread of its own
// and answers its request itself; the engine waits for every job that is
// still running before it ends.
#pragma once

#include <functional>
#include <future>
#include <vector>

namespace ostrane::pdf {

class WorkerJobs {
 public:
  WorkerJobs() = default;
  WorkerJobs(const WorkerJobs&) = delete;
  WorkerJobs& operator=(const WorkerJobs&) = delete;
  ~WorkerJobs();

  // Starts `job` now. Called from the engine thread only. The job must not
  // throw: nobody is left to hear of it.
  void run(std::move_only_function<void()> job);

 private:
  void forget_finished();

  std::vector<std::future<void>> running_;
};

}  // namespace ostrane::pdf
