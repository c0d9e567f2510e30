/*
 * Works out the per-user folder from the environment, with the user database as a fallback, and
 * answers small questions about the running process. Nothing here creates a folder; the functions
 * only compute paths.
 */
#include "velmo/services/app_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace velmo::shell {

namespace fs = std::filesystem;

// Follows the link Linux keeps to the running executable; if it cannot be read, the current folder
// stands in.
fs::path running_program_folder() {
  std::error_code error;
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path(".") : program.parent_path();
}

std::vector<std::string> collect_args(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

bool is_test_identifier(std::string_view identifier) {
  return identifier.size() >= 5 && identifier.ends_with(".test");
}

namespace {

// An empty HOME counts as unset. The entry's strings live in `buffer`, so the path is copied out
// before returning.
std::optional<fs::path> home_folder(const EnvLookup& env) {
  if (auto home = env("HOME"); home && !home->empty()) return fs::path(*home);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry is no error for getpwuid_r: it returns 0 and leaves `found` null.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return fs::path(found->pw_dir);
  return std::nullopt;
}

}  // namespace

std::expected<fs::path, std::string> app_folder(std::string_view identifier, const EnvLookup& env) {
  // XDG base directory rules: a relative value is ignored.
  if (auto config = env("XDG_CONFIG_HOME"); config && fs::path(*config).is_absolute())
    return fs::path(*config) / identifier;
  const auto home = home_folder(env);
  if (!home) return std::unexpected("cannot find the home folder: HOME is not set and the user has no entry");
  return *home / ".config" / identifier;
}

}  // namespace velmo::shell
