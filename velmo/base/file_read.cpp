/*
 * Reads a regular file into memory and turns failures into text for the user. A read goes through
 * fixed steps: stat on the path, open, fstat on the descriptor, a read bounded by the size found
 * there, and a second fstat that decides whether the bytes get an identity. read_whole_file takes
 * the same route and drops the identity.
 */
#include "velmo/base/file_read.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <optional>
#include <system_error>

namespace velmo::pdf {
namespace {

// Owns one descriptor and closes it on whichever return is taken. A copy would close the same
// number twice, perhaps after another open had been given it.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Why a path that names something other than a regular file is not read;
// none for a regular file.
std::optional<std::string> refusal_for(mode_t mode) {
  if (S_ISREG(mode)) return std::nullopt;
  if (S_ISDIR(mode)) return system_error_text(EISDIR);
  const char* what = S_ISFIFO(mode)  ? "a named pipe"
                     : S_ISCHR(mode) ? "a character device"
                     : S_ISBLK(mode) ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "a special file";
  return fmt::format("that is {}, not a regular file", what);
}

std::string too_large(std::uint64_t size) {
  return fmt::format("that file is too large to open ({})", size_text(size));
}

// Reads up to `size` bytes; fewer when the file was cut short meanwhile.
std::expected<std::string, std::string> read_up_to(int fd, std::size_t size) {
  std::string bytes;
  int error = 0;
  // The buffer is filled without being zeroed first. What the callback returns becomes the
  // string's length, so a failed read has to leave through the captured `error`.
  bytes.resize_and_overwrite(size, [&](char* buffer, std::size_t capacity) {
    std::size_t done = 0;
    while (done < capacity) {
      const ssize_t n = ::read(fd, buffer + done, capacity - done);
      // A signal interrupted the call before any byte came; `done` is unchanged and the same read
      // is tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = errno;
        return std::size_t{0};
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  });
  if (error != 0) return std::unexpected(system_error_text(error));
  return bytes;
}

}  // namespace

std::string size_text(std::uint64_t bytes) {
  constexpr double kMiB = 1024.0 * 1024.0;
  constexpr double kGiB = kMiB * 1024.0;
  // The unit is chosen before rounding: 1048575 stays "1048575 bytes", 1048576 is "1.0 MiB", and
  // one byte less than a GiB prints "1024.0 MiB".
  if (bytes >= static_cast<std::uint64_t>(kGiB)) return fmt::format("{:.1f} GiB", static_cast<double>(bytes) / kGiB);
  if (bytes >= static_cast<std::uint64_t>(kMiB)) return fmt::format("{:.1f} MiB", static_cast<double>(bytes) / kMiB);
  return fmt::format("{} bytes", bytes);
}

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path) {
  auto read = read_whole_file_and_identity(path);
  if (!read) return std::unexpected(std::move(read.error()));
  return std::move(read->bytes);
}

std::expected<FileBytes, std::string> read_whole_file_and_identity(const std::filesystem::path& path) {
  // Looked at before it is opened: opening a named pipe waits for a writer,
  // and opening a device can do things of its own.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(system_error_text(errno));
  if (auto refused = refusal_for(info.st_mode)) return std::unexpected(std::move(*refused));
  // Non-blocking, so that a pipe put in the file's place meanwhile is not waited for either.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return std::unexpected(system_error_text(errno));
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(system_error_text(errno));
  // The path may name something else by the time it is opened, so the check is repeated on what
  // the descriptor really holds.
  if (auto refused = refusal_for(info.st_mode)) return std::unexpected(std::move(*refused));

  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > std::string().max_size()) return std::unexpected(too_large(size));
  FileBytes read;
  try {
    auto bytes = read_up_to(fd.get(), static_cast<std::size_t>(size));
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    read.bytes = std::move(*bytes);
  } catch (const std::bad_alloc&) {
    return std::unexpected(too_large(size));
  } catch (const std::length_error&) {
    return std::unexpected(too_large(size));
  }
  const files::FileIdentity before = files::identity_from(info);
  struct stat after {};
  // `before` was taken ahead of the first read, so a change during reading shows as a difference
  // here. The bytes are returned in either case; only the identity is left empty.
  if (::fstat(fd.get(), &after) == 0 && files::identity_from(after) == before && read.bytes.size() == size)
    read.identity = before;
  return read;
}

}  // namespace velmo::pdf
