#include "velmo/pdf/child_process_work.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace velmo::pdf {
namespace {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The answer goes back behind its length, so an answer cut short by a child
// that died is told from a whole one without the child's exit status, which a
// program ignoring SIGCHLD never sees.
[[noreturn]] void answer_and_exit(int fd, const std::function<std::string()>& work) {
  int code = 1;
  try {
    const std::string answer = work();
    const std::uint64_t length = answer.size();
    std::string framed(sizeof length, '\0');
    std::memcpy(framed.data(), &length, sizeof length);
    framed += answer;
    if (write_all(fd, framed)) code = 0;
  } catch (...) {
    // No answer: the parent does the work itself.
  }
  ::_exit(code);
}

}  // namespace

ChildOutput::ChildOutput(ChildOutput&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), fd_(std::exchange(other.fd_, -1)) {}

// A child whose answer is not wanted is stopped: it might wait forever on a
// full pipe that another child also holds open.
ChildOutput::~ChildOutput() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
  release();
}

void ChildOutput::release() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (pid_ > 0) {
    const pid_t pid = std::exchange(pid_, -1);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

// A child that sends nothing for this long is taken to be stuck (a lock that
// a thread of the parent held at the fork stays held in the child for ever):
// it is stopped and the parent does its work.
constexpr int kChildSilenceLimitMs = 30'000;

std::optional<std::string> ChildOutput::take() {
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    pollfd ready{fd_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, kChildSilenceLimitMs);
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) {
      ::kill(pid_, SIGKILL);
      release();
      return std::nullopt;
    }
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  release();
  std::uint64_t length = 0;
  if (bytes.size() < sizeof length) return std::nullopt;
  std::memcpy(&length, bytes.data(), sizeof length);
  if (length != bytes.size() - sizeof length) return std::nullopt;
  return bytes.substr(sizeof length);
}

std::optional<ChildOutput> run_in_child_process(const std::function<std::string()>& work) {
  // Close-on-exec: a program another thread starts meanwhile must not hold the
  // write end open, or the answer would never seem to end.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    ::close(fds[0]);
    answer_and_exit(fds[1], work);
  }
  ::close(fds[1]);
  return ChildOutput(pid, fds[0]);
}

}  // namespace velmo::pdf
