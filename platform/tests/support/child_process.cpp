/*
 * Spawns a program with its output on pipes, reads it with blocking calls and reaps it once.
 * wait() records the exit code and sets reaped_, which later calls and the destructor go by, so
 * the process id is not waited for or signalled again after that.
 */
#include "tests/support/child_process.h"

#include <gio/gunixinputstream.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace platform::testing {

ChildProcess::ChildProcess(std::vector<std::string> argv, bool capture_stderr) {
  std::vector<char*> args;
  for (auto& arg : argv) args.push_back(arg.data());
  // The spawn call expects a null-terminated array; the pointers borrow from argv, which lives
  // until the constructor ends.
  args.push_back(nullptr);
  int out_fd = -1;
  g_autoptr(GError) error = nullptr;
  // Without DO_NOT_REAP_CHILD GLib would collect the exit status itself and leave wait() nothing
  // to read.
  if (!g_spawn_async_with_pipes(nullptr, args.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid_,
                                nullptr, &out_fd, capture_stderr ? &err_fd_ : nullptr, &error))
    throw std::runtime_error(error->message);
  out_ = g_data_input_stream_new(g_unix_input_stream_new(out_fd, TRUE));
  // The data stream holds its own reference to the base stream, so unreferencing out_ later also
  // closes out_fd.
  g_object_unref(g_filter_input_stream_get_base_stream(G_FILTER_INPUT_STREAM(out_)));
}

ChildProcess::~ChildProcess() {
  if (!reaped_) {
    kill(pid_, SIGTERM);
    wait();
  }
  g_object_unref(out_);
  if (err_fd_ >= 0) close(err_fd_);
}

std::optional<std::string> ChildProcess::read_line() {
  gsize length = 0;
  char* line = g_data_input_stream_read_line(out_, &length, nullptr, nullptr);
  if (!line) return std::nullopt;
  std::string text(line, length);
  g_free(line);
  return text;
}

int ChildProcess::wait() {
  if (reaped_) return exit_code_;
  int status = 0;
  waitpid(pid_, &status, 0);
  g_spawn_close_pid(pid_);
  reaped_ = true;
  // An exit with 3 gives 3; an end by SIGTERM gives -1.
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return exit_code_;
}

std::string ChildProcess::read_stderr() {
  std::string text;
  if (err_fd_ < 0) return text;
  char buffer[4096];
  // Reads to the end of the pipe, so it blocks while the child still holds it open.
  ssize_t got;
  while ((got = read(err_fd_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

std::size_t resident_bytes(GPid pid) {
  std::ifstream status(pid == 0 ? std::string("/proc/self/status") : "/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

}  // namespace platform::testing
