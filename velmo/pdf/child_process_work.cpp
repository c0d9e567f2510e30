#include "velmo/pdf/child_process_work.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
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

// A child that sends nothing for this long is taken to be stuck (a lock that
// a thread of the parent held at the fork stays held in the child for ever):
// it is stopped and the parent does its work.
constexpr int kChildSilenceLimitMs = 30'000;
// A worker child waits this long for its next request, then ends, so one
// left behind by an abandoned search does not hold its copy for long.
constexpr int kWorkerIdleLimitMs = 5'000;

// Sends on a socket without SIGPIPE: a peer that died is an error, not the
// end of this process.
bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool send_framed(int fd, std::string_view bytes) {
  const std::uint64_t length = bytes.size();
  char head[sizeof length];
  std::memcpy(head, &length, sizeof length);
  return send_all(fd, std::string_view(head, sizeof head)) && send_all(fd, bytes);
}

// Reads exactly `size` bytes, waiting at most `wait_ms` for each piece.
bool receive_exactly(int fd, char* into, std::size_t size, int wait_ms) {
  while (size > 0) {
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, wait_ms);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return false;
    const ssize_t n = ::recv(fd, into, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::string> receive_framed(int fd, int wait_ms) {
  std::uint64_t length = 0;
  if (!receive_exactly(fd, reinterpret_cast<char*>(&length), sizeof length, wait_ms)) return std::nullopt;
  if (length > (std::uint64_t{1} << 32)) return std::nullopt;
  std::string bytes(length, '\0');
  if (!receive_exactly(fd, bytes.data(), bytes.size(), wait_ms)) return std::nullopt;
  return bytes;
}

[[noreturn]] void serve_and_exit(int fd, const ChildWorker::Serve& serve) {
  try {
    while (auto request = receive_framed(fd, kWorkerIdleLimitMs))
      if (!send_framed(fd, serve(*request))) break;
  } catch (...) {
    // No answer: the parent does the work itself.
  }
  ::_exit(0);
}

// Forks over a pair of descriptors made for it: the child keeps fds[1] and
// runs `child`, which never returns; this process keeps fds[0]. None when
// the fork fails.
template <class Child>
std::optional<pid_t> fork_over(int (&fds)[2], Child child) {
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    ::close(fds[0]);
    child(fds[1]);
  }
  ::close(fds[1]);
  return pid;
}

}  // namespace

std::optional<ChildWorker> ChildWorker::start(const Serve& serve) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return std::nullopt;
  const auto pid = fork_over(fds, [&](int fd) { serve_and_exit(fd, serve); });
  if (!pid) return std::nullopt;
  return ChildWorker(*pid, fds[0]);
}

ChildWorker::ChildWorker(ChildWorker&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), fd_(std::exchange(other.fd_, -1)) {}

ChildWorker& ChildWorker::operator=(ChildWorker&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = std::exchange(other.pid_, -1);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ChildWorker::~ChildWorker() { stop(); }

void ChildWorker::stop() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (pid_ > 0) {
    const pid_t pid = std::exchange(pid_, -1);
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

bool ChildWorker::send(std::string_view request) {
  if (fd_ < 0 || send_framed(fd_, request)) return fd_ >= 0;
  stop();
  return false;
}

std::optional<std::string> ChildWorker::answer() {
  if (fd_ < 0) return std::nullopt;
  auto bytes = receive_framed(fd_, kChildSilenceLimitMs);
  if (!bytes) stop();
  return bytes;
}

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
  const auto pid = fork_over(fds, [&](int fd) { answer_and_exit(fd, work); });
  if (!pid) return std::nullopt;
  return ChildOutput(*pid, fds[0]);
}

}  // namespace velmo::pdf
