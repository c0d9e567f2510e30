// A child process for a test, with its standard output readable line by
// line; ended (SIGTERM) and reaped when the test is done with it.
#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>
#include <vector>

namespace platform::testing {

class ChildProcess {
 public:
  // Standard error is passed through unless `capture_stderr`.
  explicit ChildProcess(std::vector<std::string> argv, bool capture_stderr = false);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // The next line of standard output; nullopt at its end.
  std::optional<std::string> read_line();
  // Waits for the process to end; its exit code (-1 when killed by a signal).
  int wait();
  std::string read_stderr();
  GPid pid() const { return pid_; }

 private:
  GPid pid_ = 0;
  bool reaped_ = false;
  int exit_code_ = -1;
  GDataInputStream* out_ = nullptr;
  int err_fd_ = -1;
};

// The resident memory of a process (0 for this one) in bytes, as the kernel
// counts it; 0 when it cannot be read.
std::size_t resident_bytes(GPid pid = 0);

}  // namespace platform::testing
