#include "shell/bytes_handover.h"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

namespace platform::detail {

namespace {

// The names the shell and its web extension share.
constexpr const char* kReadyMessage = "shell:handover-ready";
constexpr const char* kBytesMessage = "shell:bytes";

// A page that stops reading lets its buffer go after this long.
constexpr auto kReaderPatience = std::chrono::seconds(30);

// Waits up to the deadline for `events` on the pipe's write end; false when
// the time ran out or the reader went away.
bool wait_for(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd watched{fd, events, 0};
    const int ready = poll(&watched, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    if (watched.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
    if (watched.revents & events) return true;
  }
}

// Until the reader has taken every byte out of the pipe: the pipe holds the
// reply's own pages, not copies, so they must not change or be reused before.
void wait_until_drained(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    int queued = 0;
    if (ioctl(fd, FIONREAD, &queued) != 0 || queued == 0) return;
    pollfd watched{fd, 0, 0};
    if (poll(&watched, 1, 1) != 0 && (watched.revents & (POLLERR | POLLHUP | POLLNVAL))) return;
    if (std::chrono::steady_clock::now() >= deadline) return;
  }
}

// Puts the reply's pages into the pipe without copying them (vmsplice) as
// fast as the page's process reads them, then closes the pipe. Runs on a
// thread of its own, holding the reply until the reader has it all.
void feed(int fd, Reply reply) {
  // A reader that went away is an error of this write, not the process's end.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  const std::string_view bytes = reply.body();
  const auto deadline = std::chrono::steady_clock::now() + kReaderPatience;
  std::size_t done = 0;
  while (done < bytes.size()) {
    iovec part{const_cast<char*>(bytes.data() + done), bytes.size() - done};
    const ssize_t put = vmsplice(fd, &part, 1, SPLICE_F_NONBLOCK);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else if (put < 0 && errno == EAGAIN) {
      if (!wait_for(fd, POLLOUT, deadline)) break;
    } else {
      break;
    }
  }
  wait_until_drained(fd, deadline);
  close(fd);
}

struct Pipe {
  int read = -1, write = -1;
};

std::optional<Pipe> open_pipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  // The larger the pipe, the fewer turns the two processes take; the system's
  // limit for an unprivileged process is enough (1 MiB unless changed).
  for (int size = 1 << 20; size >= (64 << 10); size /= 2)
    if (fcntl(ends[1], F_SETPIPE_SZ, size) >= 0) break;
  return Pipe{ends[0], ends[1]};
}

}  // namespace

std::string web_extensions_folder() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return (program.parent_path() / "web-extensions").string();
}

void BytesHandover::watch(WebKitWebView* view) {
  g_signal_connect(view, "user-message-received",
                   G_CALLBACK(+[](WebKitWebView*, WebKitUserMessage* message, gpointer self) -> gboolean {
                     if (std::string_view(webkit_user_message_get_name(message)) != kReadyMessage) return FALSE;
                     static_cast<BytesHandover*>(self)->ready_ = true;
                     return TRUE;
                   }),
                   this);
  // A new web process (after a crash) says again when it is ready.
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
                     static_cast<BytesHandover*>(self)->ready_ = false;
                   }),
                   this);
}

std::optional<std::uint64_t> BytesHandover::send(WebKitWebView* view, Reply& reply) {
  const std::size_t size = reply.body().size();
  if (!ready_ || !view || reply.kind != Reply::Kind::Bytes || size < kHandOverFromBytes) return std::nullopt;
  auto pipe = open_pipe();
  if (!pipe) return std::nullopt;
  g_autoptr(GUnixFDList) fds = g_unix_fd_list_new();
  const int index = g_unix_fd_list_append(fds, pipe->read, nullptr);
  close(pipe->read);
  if (index < 0) {
    close(pipe->write);
    return std::nullopt;
  }
  // Held apart until the thread runs, so that the reply is given back whole
  // when no thread can be started.
  auto held = std::make_shared<Reply>(std::move(reply));
  try {
    std::thread([fd = pipe->write, held] { feed(fd, std::move(*held)); }).detach();
  } catch (const std::system_error&) {
    reply = std::move(*held);
    close(pipe->write);
    return std::nullopt;
  }
  const std::uint64_t number = next_++;
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list(
      kBytesMessage, g_variant_new("(tth)", number, static_cast<guint64>(size), index), fds);
  webkit_web_view_send_message_to_page(view, message, nullptr, nullptr, nullptr);
  return number;
}

}  // namespace platform::detail
