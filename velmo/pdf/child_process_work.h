// Work done by a forked copy of this process. PDFium is not thread-safe, but a
// forked child holds its own copy of the engine's whole PDFium state, the open
// document with its unsaved edits included, so children can read their share
// of the pages while the engine thread reads its own.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::pdf {

// The answer of one child; a child whose answer was not taken is stopped and
// waited for when this goes.
class ChildOutput {
 public:
  ChildOutput(pid_t pid, int read_fd) : pid_(pid), fd_(read_fd) {}
  ChildOutput(ChildOutput&& other) noexcept;
  ChildOutput& operator=(ChildOutput&&) = delete;
  ChildOutput(const ChildOutput&) = delete;
  ~ChildOutput();

  // Waits for the child: the bytes its work answered, or none when it failed
  // or ended before writing them all.
  std::optional<std::string> take();

 private:
  void release();

  pid_t pid_ = -1;
  int fd_ = -1;
};

// A forked child that keeps answering requests, each on the copy of the
// process it was forked from, until this goes or it has waited too long for
// one. A child that fails or falls silent is stopped; the caller then does
// the work itself.
class ChildWorker {
 public:
  using Serve = std::function<std::string(std::string_view request)>;
  // None when no child can be made; `serve` runs in the child as `work` of
  // run_in_child_process does.
  static std::optional<ChildWorker> start(const Serve& serve);
  ChildWorker(ChildWorker&& other) noexcept;
  ChildWorker& operator=(ChildWorker&& other) noexcept;
  ChildWorker(const ChildWorker&) = delete;
  ~ChildWorker();

  // Hands the child a request; false when it is gone.
  bool send(std::string_view request);
  // Waits for the answer to the request sent; none when the child failed.
  std::optional<std::string> answer();
  bool alive() const { return fd_ >= 0; }
  // The child's process id, -1 once it is stopped; tests stop children
  // behind the worker's back with it.
  pid_t pid() const { return pid_; }

 private:
  ChildWorker(pid_t pid, int socket) : pid_(pid), fd_(socket) {}
  void stop();

  pid_t pid_ = -1;
  int fd_ = -1;
};

// Forks a child that runs `work` and sends its answer back; none when no child
// can be made. In the child only the calling thread goes on, so `work` may use
// only what that thread owns (memory allocation included), never a lock
// another thread might hold; the child ends without running exit handlers.
std::optional<ChildOutput> run_in_child_process(const std::function<std::string()>& work);

}  // namespace velmo::pdf
