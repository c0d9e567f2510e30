/*
 * Deletes the web view's data folder from a second process, since the setup itself is still
 * ending. start_cleanup_child launches this same executable with its own switch, and
 * cleanup_webview_profile is the loop that process runs. Both sides get the path from
 * webview_profile_dir, so they must see the same environment, which the child inherits.
 */
#include "setup/profile_cleanup.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace tallox::setup {
namespace fs = std::filesystem;

fs::path webview_profile_dir(const installer::EnvLookup& env) {
  return installer::private_work_base(env) / "tallox-setup-webview";
}

void cleanup_webview_profile(const installer::EnvLookup& env) {
  const fs::path folder = webview_profile_dir(env);
  for (int attempt = 0; attempt < 20; ++attempt) {
    // Waits before the first try too, so the waits add up to 10 seconds at most.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::error_code error;
    fs::remove_all(folder, error);
    struct stat st{};
    // A folder that was never there is no error and ends the loop. After an error, lstat tells
    // whether the folder has gone anyway.
    if (!error || ::lstat(folder.c_str(), &st) != 0) break;
  }
  // Ends at once, without static destructors or atexit handlers.
  std::_Exit(0);
}

void start_cleanup_child() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return;
  const std::string program = self.string();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("/cleanup"), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Its own session, so it outlives the ending setup and its terminal.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t child = 0;
  (void)::posix_spawn(&child, argv[0], &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
}

}  // namespace tallox::setup
