/*
 * Reads a file into one string with plain POSIX calls; a call that fails comes back as the
 * system's own text for its error number.
 */
#include "velmo/pdf/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace velmo::pdf {

std::string system_error_text(int error_number) { return std::generic_category().message(error_number); }

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(system_error_text(errno));
  struct stat info;
  // A directory can be opened read-only, so it has to be refused here, before the first read.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return std::unexpected(system_error_text(EISDIR));
  }
  std::string bytes;
  if (info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Closing may overwrite errno, so the error of the read is kept first.
      int error = errno;
      ::close(fd);
      return std::unexpected(system_error_text(error));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

}  // namespace velmo::pdf
