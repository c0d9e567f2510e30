#include "setup/installer/disk_flush.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "setup/installer/fs_util.h"

namespace tallox::installer {
namespace fs = std::filesystem;

namespace {

std::expected<void, std::string> flush_path(const fs::path& path, int flags, int (*flush)(int)) {
  UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC));
  if (!fd || flush(fd.get()) != 0) return std::unexpected(path_error(path, errno));
  return {};
}

}  // namespace

void DiskFlush::start(int fd, std::size_t offset, std::size_t size) {
  // Only a hint: a file system without it is flushed by wait() all the same.
  if (size > 0) (void)::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
}

void DiskFlush::add(const fs::path& file, const fs::path& top) {
  files_.push_back(file);
  for (fs::path folder = file.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    folders_.insert(folder);
    if (folder == top || folder == folder.parent_path()) break;
  }
}

std::expected<void, std::string> DiskFlush::wait() const {
  for (const fs::path& file : files_)
    if (auto ok = flush_path(file, O_RDONLY, ::fdatasync); !ok) return ok;
  for (const fs::path& folder : folders_)
    if (auto ok = flush_path(folder, O_RDONLY | O_DIRECTORY, ::fsync); !ok) return ok;
  return {};
}

}  // namespace tallox::installer
