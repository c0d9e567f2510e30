// A file as the system knew it at one moment. The same device, inode, size
// and modification time are taken for the same bytes: whoever writes a file
// the usual ways (in place, or a new file renamed over it) changes one of
// them.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace velmo::files {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_s = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity identity_from(const struct stat& info);

// The identity of the regular file at `path` now (links followed, as opening
// it would); none when there is no such file.
std::optional<FileIdentity> identity_of(const std::filesystem::path& path);

}  // namespace velmo::files
