/*
 * Runs a product's bundled installer and reports where the program ended up. run_installer makes a
 * work folder named after the process id, writes the installer there, runs it silently and, after
 * exit code 0, asks find_installed_app to read the path from the uninstall entry. Failures come
 * back as text that names the product.
 */
#include "setup/installer_runner.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "setup/installer/fs_util.h"

extern char** environ;

namespace tallox::setup {
namespace fs = std::filesystem;
using installer::errno_text;
using installer::UniqueFd;

namespace {

// Makes the work folder (0700) or takes over one of ours left by an earlier
// process with the same id; a folder someone else made there is refused.
std::expected<void, std::string> make_work_folder(const fs::path& folder) {
  std::error_code error;
  // Only the parent is made this way: create_directories accepts an existing folder without a
  // word, while the mkdir below reports it.
  fs::create_directories(folder.parent_path(), error);
  if (error) return std::unexpected(error.message());
  if (::mkdir(folder.c_str(), 0700) == 0) return {};
  if (errno != EEXIST) return std::unexpected(errno_text(errno));
  struct stat st{};
  // lstat doesn't follow links, so a link in the folder's place fails the folder test.
  if (::lstat(folder.c_str(), &st) != 0) return std::unexpected(errno_text(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return std::unexpected(errno_text(EEXIST));
  if (::chmod(folder.c_str(), 0700) != 0) return std::unexpected(errno_text(errno));
  return {};
}

std::expected<void, std::string> write_installer(const fs::path& file, std::span<const std::byte> bytes) {
  // O_TRUNC empties a file left by an earlier run, and O_NOFOLLOW refuses a link under this name.
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0700));
  if (!fd) return std::unexpected(errno_text(errno));
  if (auto ok = installer::write_all(fd.get(), bytes.data(), bytes.size()); !ok) {
    if (ok.error() == EIO) return std::unexpected(std::string("not all of its bytes could be written"));
    return std::unexpected(errno_text(ok.error()));
  }
  // The umask can narrow the mode given to open, and an existing file keeps its old one.
  if (::fchmod(fd.get(), 0700) != 0) return std::unexpected(errno_text(errno));
  // Closed before the start, since Linux won't run a file that is open for writing. release()
  // keeps UniqueFd from closing it a second time.
  if (::close(fd.release()) != 0) return std::unexpected(errno_text(errno));
  return {};
}

// Starts the program with exactly these arguments (no shell), standard input
// from /dev/null, and waits for its exit code.
std::expected<int, std::string> run_and_wait(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers refer to the strings in `argv`, which must stay unchanged until the spawn.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t child = 0;
  int error = 0;
  // A program written a moment ago can still count as open for writing while
  // another thread's fork holds the descriptor: try again briefly.
  for (int attempt = 0; attempt < 20; ++attempt) {
    // posix_spawn returns its error instead of setting errno. Twenty tries 50 ms apart wait about
    // a second in all.
    error = ::posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
    if (error != ETXTBSY) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return std::unexpected(errno_text(error));
  int status = 0;
  // A signal that interrupts the wait is no failure; the child is still running, so wait again.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(errno_text(errno));
  }
  // A normal exit gives 0 to 255; a child killed by SIGKILL (9) gives 137.
  if (WIFEXITED(status)) return static_cast<std::int32_t>(WEXITSTATUS(status));
  // Killed by a signal: the code a shell reports for it.
  return 128 + WTERMSIG(status);
}

std::string_view strip_quotes(std::string_view text) {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return text;
}

}  // namespace

// Process 4321 with XDG_RUNTIME_DIR=/run/user/1000 gets /run/user/1000/tallox-setup-4321.
fs::path work_folder(const EnvLookup& env, pid_t pid) {
  return installer::private_work_base(env) / fmt::format("tallox-setup-{}", pid);
}

std::expected<fs::path, std::string> run_installer(Product product, const std::optional<std::string>& testdir,
                                                  const RunnerPlaces& places) {
  const std::string_view name = display_name(product);
  const fs::path folder = work_folder(places.env, places.pid);
  // Returns before the cleanup below, so a folder that was refused is not removed.
  if (auto made = make_work_folder(folder); !made)
    return std::unexpected(fmt::format("Couldn't unpack {}: {}", name, made.error()));

  // A lambda, so that each return inside it still passes through remove_tree.
  auto outcome = [&]() -> std::expected<fs::path, std::string> {
    auto bytes = places.installer(product);
    if (!bytes) return std::unexpected(fmt::format("Couldn't unpack {}: this setup doesn't carry its installer", name));
    const fs::path file = folder / fmt::format("{}-Setup", name);
    if (auto written = write_installer(file, *bytes); !written)
      return std::unexpected(fmt::format("Couldn't unpack {}: {}", name, written.error()));

    std::vector<std::string> argv = {file.string(), "/S"};
    // The folder needs no quotes even with spaces in it, as no shell splits the arguments.
    if (testdir) argv.push_back("/D=" + (fs::path(*testdir) / name).string());
    auto code = run_and_wait(argv);
    if (!code) return std::unexpected(fmt::format("Couldn't start the {} installer: {}", name, code.error()));
    if (*code != 0)
      return std::unexpected(fmt::format(
          "The {0} installer stopped with code {1}. If {0} is open, close it and try again.", name, *code));
    // Exit code 0 alone isn't enough: the program must also be found.
    if (auto found = find_installed_app(product, places.env)) return *found;
    return std::unexpected(fmt::format("{} installed, but Tallox Setup couldn't find it afterwards.", name));
  }();
  installer::remove_tree(folder);
  return outcome;
}

// A missing entry, bad JSON or a program that is gone all give nullopt.
std::optional<fs::path> find_installed_app(Product product, const EnvLookup& env) {
  auto data = installer::data_home(env);
  if (!data) return std::nullopt;
  auto text = installer::read_whole_file(installer::uninstall_entry_path(*data, std::string(display_name(product))));
  if (!text) return std::nullopt;
  // With exceptions off, bad JSON gives a discarded value, which fails the is_object test.
  auto entry = nlohmann::json::parse(*text, nullptr, false);
  if (!entry.is_object() || !entry.contains("DisplayIcon") || !entry["DisplayIcon"].is_string()) return std::nullopt;
  const std::string icon = entry["DisplayIcon"].get<std::string>();
  // White space goes first, so that quotes inside it are at the ends and can be stripped.
  const fs::path program(std::string(strip_quotes(trim_white_space(icon))));
  std::error_code error;
  if (program.empty() || !fs::is_regular_file(program, error)) return std::nullopt;
  return program;
}

}  // namespace tallox::setup
