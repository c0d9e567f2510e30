/*
 * Turns what stat reports into a FileIdentity, from a struct the caller already holds or from a
 * path looked up now.
 */
#include "velmo/base/file_identity.h"

namespace velmo::files {

FileIdentity identity_from(const struct stat& info) {
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                      static_cast<std::uint64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                      static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

std::optional<FileIdentity> identity_of(const std::filesystem::path& path) {
  struct stat info{};
  // A folder gives none, and so does any failure of stat, not just a missing file.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return identity_from(info);
}

}  // namespace velmo::files
