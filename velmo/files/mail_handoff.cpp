#include "velmo/files/mail_handoff.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

extern char** environ;

namespace velmo::files {
namespace {

constexpr std::chrono::milliseconds kPollStep{20};

// posix_spawn's file actions and attributes, released on every path. The child
// may outlive the call as the mail program itself, so it starts clean: quiet
// standard streams, none of the app's other descriptors, no blocked signals.
class MailSpawn {
 public:
  MailSpawn() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
  }
  ~MailSpawn() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }
  MailSpawn(const MailSpawn&) = delete;
  MailSpawn& operator=(const MailSpawn&) = delete;

  bool prepare() {
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    return ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0) == 0 &&
           ::posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0) == 0 &&
           ::posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0) == 0 &&
           ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0 &&
           ::posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
           ::posix_spawnattr_setsigdefault(&attributes_, &defaults) == 0 &&
           ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// Lost: the child cannot be waited for at all (SIGCHLD ignored, say).
enum class Ended { Yes, NotYet, Lost };

struct ChildEnd {
  Ended ended = Ended::NotYet;
  int status = 0;
};

// One look at the child without blocking.
ChildEnd look_at(pid_t child) {
  int status = 0;
  for (;;) {
    const pid_t got = ::waitpid(child, &status, WNOHANG);
    if (got == child) return {Ended::Yes, status};
    if (got == 0) return {Ended::NotYet, 0};
    if (errno != EINTR) return {Ended::Lost, 0};
  }
}

// How the child stands once it has ended or kMailHandOffWait has passed.
ChildEnd end_within_wait(pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + kMailHandOffWait;
  for (;;) {
    const ChildEnd end = look_at(child);
    if (end.ended != Ended::NotYet || std::chrono::steady_clock::now() >= deadline) return end;
    std::this_thread::sleep_for(kPollStep);
  }
}

void wait_for_end(pid_t child) {
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// The mail program keeps the child for as long as it runs; a thread of its own
// reaps it then. It holds nothing but the process id, so the app may exit
// while it waits. Without a thread the wait happens here rather than leave the
// child a zombie.
void reap_later(pid_t child) {
  try {
    std::thread([child] { wait_for_end(child); }).detach();
  } catch (const std::system_error&) {
    wait_for_end(child);
  }
}

}  // namespace

std::vector<std::string> mail_arguments(const std::string& subject, const std::filesystem::path& file) {
  return {"xdg-email", "--subject", subject, "--attach", file.string()};
}

bool send_mail(const std::string& subject, const std::filesystem::path& file) {
  const std::vector<std::string> args = mail_arguments(subject, file);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  MailSpawn spawn;
  if (!spawn.prepare()) return false;
  pid_t child = 0;
  if (::posix_spawnp(&child, argv[0], spawn.actions(), spawn.attributes(), argv.data(), environ) != 0) return false;
  const ChildEnd end = end_within_wait(child);
  switch (end.ended) {
    case Ended::Yes: return WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0;
    case Ended::NotYet: reap_later(child); return true;
    case Ended::Lost: return false;
  }
  return false;
}

}  // namespace velmo::files
