/*
 * Finds and prepares the folders that temporary copies go into. temp_base chooses the system
 * location, user_temp_folder adds a per-user folder that private_folder makes or checks, and
 * new_call_folder adds a subfolder for one call. That last step does not check who owns its root
 * or who can write there, so the root should already have passed private_folder.
 */
#include "velmo/files/user_temp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <fmt/format.h>

#include "velmo/base/system_error.h"

namespace velmo::files {
namespace fs = std::filesystem;

fs::path temp_base(const EnvRead& env) {
  // An empty or relative value is passed over, since a relative one would depend on the working
  // directory.
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"})
    if (auto value = env(name); value && fs::path(*value).is_absolute()) return *value;
  return "/tmp";
}

std::expected<fs::path, std::string> private_folder(const fs::path& folder) {
  // EEXIST is also what a file or a link at this path gives, so what is there is examined next.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(system_error_text(errno));
  struct stat info {};
  // lstat does not follow a link, so a link to a folder fails the folder test below.
  if (::lstat(folder.c_str(), &info) != 0) return std::unexpected(system_error_text(errno));
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 022) != 0)
    return std::unexpected(fmt::format("{} is not a private folder of this user", folder.string()));
  // Mode 0755 gets this far because others can only read it, and is tightened to 0700; 0775 was
  // refused above for its group write bit.
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    return std::unexpected(system_error_text(errno));
  return folder;
}

std::expected<fs::path, std::string> user_temp_folder(const fs::path& base) {
  return private_folder(base / fmt::format("velmo-{}", ::getuid()));
}

std::string time_stamp_hex() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return fmt::format("{:x}", ns < 0 ? 0 : static_cast<std::uint64_t>(ns));
}

std::expected<fs::path, std::string> new_call_folder(const fs::path& root, std::string_view group, std::uint32_t doc) {
  // The stamp keeps calls for the same document apart, for example "7-" followed by the
  // hexadecimal time.
  const fs::path folder = root / std::string(group) / fmt::format("{}-{}", doc, time_stamp_hex());
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(system_error_text(error.value()));
  return folder;
}

}  // namespace velmo::files
