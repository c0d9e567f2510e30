/*
 * Loops over `pread`, which takes its offset as an argument, so the descriptor's own position
 * plays no part.
 */
#include "velmo/base/read_at.h"

#include <unistd.h>

#include <cerrno>

#include "velmo/base/system_error.h"

namespace velmo::files {

std::expected<void, std::string> read_at(int fd, std::uint8_t* out, std::size_t length, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 means end of file and sets no errno, hence EIO.
    if (n <= 0) return std::unexpected(system_error_text(n < 0 ? errno : EIO));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace velmo::files
