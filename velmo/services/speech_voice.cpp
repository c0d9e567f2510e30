/*
 * Speaks text by piping it into an espeak-ng child process and blocking until that child ends. The
 * language tag is first reduced to a plain voice name, or to "en". One lock guards the child's pid
 * and a stop counter; it is held over the spawn but not while text is written or the child is
 * waited for, so another thread can stop the voice meanwhile. The counter tells a stopped voice
 * from a failed one.
 */
#include "velmo/services/speech_voice.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "velmo/base/sigpipe_blocked.h"

extern char** environ;

namespace velmo::shell {

namespace fs = std::filesystem;

std::optional<fs::path> program_on_path(std::string_view name, const std::optional<std::string>& path_variable) {
  if (!path_variable) return std::nullopt;
  std::string_view rest = *path_variable;
  while (true) {
    const auto colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    if (!folder.empty()) {
      const fs::path candidate = fs::path(folder) / name;
      std::error_code error;
      if (fs::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

std::string espeak_voice(std::string_view tag) {
  std::string voice;
  std::size_t letters = 0;
  bool region = false;
  for (const char c : tag) {
    if (std::isalpha(static_cast<unsigned char>(c)) || (region && std::isdigit(static_cast<unsigned char>(c)))) {
      voice += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (!region) ++letters;
    } else if ((c == '-' || c == '_') && !region && letters >= 2) {
      voice += '-';
      region = true;
    } else {
      return "en";
    }
  }
  // The letters test comes first, so back() is not reached on an empty voice. Only letters before
  // the hyphen count: "zh-Hant" has 2 and passes, "engl" has 4 and gives "en".
  if (letters < 2 || letters > 3 || voice.size() > 12 || voice.back() == '-') return "en";
  return voice;
}

std::vector<std::string> espeak_arguments(std::string_view tag) {
  return {"espeak-ng", "--stdin", "-v", espeak_voice(tag)};
}

namespace {

// Writes all of `text` to `fd`; a reader that went away ends the writing.
void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::expected<void, std::string> SpeechVoice::speak(const std::string& text, std::string_view tag) {
  const std::vector<std::string> args = espeak_arguments(tag);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  int pipe_fds[2];
  // Close-on-exec keeps the write end out of the child, which would otherwise hold its own input
  // open and not see it end.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(std::string("could not start espeak-ng"));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  std::uint64_t stops_before = 0;
  int spawned = 0;
  {
    std::lock_guard guard(lock_);
    stop_locked();  // never two voices at once
    // Read after stop_locked() has raised the counter, so this call's own stop is not taken for a
    // later one.
    stops_before = stops_;
    spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    if (spawned == 0) speaking_ = child;
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[0]);
  if (spawned != 0) {
    ::close(pipe_fds[1]);
    return std::unexpected(std::string("espeak-ng is not installed"));
  }
  {
    pdf::SigpipeBlocked quiet;  // a voice stopped early closes its end
    write_all(pipe_fds[1], text);
  }
  ::close(pipe_fds[1]);

  // The write end is closed by now, which ends the child's input; waiting before that could hang.
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) break;
  std::lock_guard guard(lock_);
  // A newer speak() may have stored its own child here, which must stay.
  if (speaking_ == child) speaking_ = 0;
  // Checked before the exit status, because a voice ended by SIGTERM has not exited normally.
  if (stops_ != stops_before) return {};
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  return std::unexpected(std::string("espeak-ng could not read that aloud"));
}

void SpeechVoice::stop() {
  std::lock_guard guard(lock_);
  stop_locked();
}

void SpeechVoice::stop_locked() {
  if (speaking_ != 0) {
    ::kill(speaking_, SIGTERM);
    speaking_ = 0;
  }
  ++stops_;
}

}  // namespace velmo::shell
