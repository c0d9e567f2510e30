/*
 * Starts write-back early, collects the paths that must reach the disk and then flushes each
 * device they are on once; a path added after wait() has run is not covered by it.
 */
#include "setup/installer/disk_flush.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "setup/installer/fs_util.h"

namespace tallox::installer {
namespace fs = std::filesystem;

void DiskFlush::start(int fd, std::size_t offset, std::size_t size) {
  // Only a hint: a file system without it is flushed by wait() all the same.
  if (size > 0) (void)::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
}

void DiskFlush::add(const fs::path& file) { files_.push_back(file); }

std::expected<void, std::string> DiskFlush::wait() const {
  std::set<dev_t> flushed;
  for (const fs::path& file : files_) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st{};
    if (!fd || ::fstat(fd.get(), &st) != 0) return std::unexpected(path_error(file, errno));
    // Three files on one device cost a single syncfs, yet each is still opened, so a missing one
    // fails the wait.
    if (!flushed.insert(st.st_dev).second) continue;
    if (::syncfs(fd.get()) != 0) return std::unexpected(path_error(file, errno));
  }
  return {};
}

}  // namespace tallox::installer
