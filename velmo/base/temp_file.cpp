/*
 * Writes a file's new contents under a temporary name in the target's folder, then swaps it in by
 * rename. Callers take a name from temp_path_for, fill that file through write_temp_file and
 * finish with replace_with_temp, which sets the mode and flushes before the rename. Failures
 * travel back as text taken from errno, so errno is read before any cleanup call can overwrite it.
 */
#include "velmo/base/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "velmo/base/read_at.h"
#include "velmo/base/system_error.h"

namespace velmo::files {
namespace fs = std::filesystem;

namespace {

// The process's file-creation mask, read without changing it.
mode_t current_umask() {
  // umask() reports the mask only by setting a new one, which would briefly affect files created
  // by other threads.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The field is octal and stoul skips the blank after the colon: "0022" gives 022, so new
    // documents get 0644.
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  // Without a readable mask the strict one applies, and 0666 becomes 0600.
  return 077;
}

mode_t mode_for(const fs::path& target) {
  struct stat info{};
  if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 07777;
  return new_document_mode();
}

// Failures are ignored because the rename has already happened and can no longer be reported as
// undone.
void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// write may take fewer bytes than asked, so the span shrinks by what was taken until it is empty.
std::expected<void, std::string> write_all(int fd, std::span<const std::uint8_t> part) {
  while (!part.empty()) {
    const ssize_t n = ::write(fd, part.data(), part.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(system_error_text(errno));
    if (n == 0) return std::unexpected(std::string("failed to write whole buffer"));
    part = part.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

// The prefix into `to` at its current end: by the kernel, or through a
// buffer between file systems that cannot copy.
std::expected<void, std::string> copy_prefix(const FilePrefix& from, int to) {
  // copy_file_range advances this offset itself and leaves the source descriptor's own position
  // alone, so a retry or the buffered fallback resumes exactly where copying stopped.
  loff_t in = 0;
  while (static_cast<std::uint64_t>(in) < from.size) {
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(from.size - in, 1u << 30));
    const ssize_t n = ::copy_file_range(from.fd, &in, to, nullptr, chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) continue;
    // Zero means the source ended before from.size bytes, so the prefix can't be completed.
    if (n == 0) return std::unexpected(system_error_text(EIO));
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
      return std::unexpected(system_error_text(errno));
    std::vector<std::uint8_t> buffer(1 << 20);
    while (static_cast<std::uint64_t>(in) < from.size) {
      const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(from.size - in, buffer.size()));
      if (auto read = read_at(from.fd, buffer.data(), length, static_cast<std::uint64_t>(in)); !read) return read;
      if (auto wrote = write_all(to, {buffer.data(), length}); !wrote) return wrote;
      in += static_cast<loff_t>(length);
    }
  }
  return {};
}

}  // namespace

fs::path temp_path_for(const fs::path& target, std::string_view app_word) {
  const std::string name = target.filename().native();
  const std::size_t dot = name.rfind('.');
  // Only the last extension goes ("a.b.pdf" keeps "a.b"); a leading dot is part of the name, not
  // the start of an extension.
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  return target.parent_path() / (stem + ".pdf." + std::string(app_word) + "-tmp");
}

std::expected<void, std::string> write_temp_file(const fs::path& path, const ByteParts& parts,
                                                 std::optional<FilePrefix> prefix) {
  ::unlink(path.c_str());
  // O_EXCL makes the open fail if something takes the name again after the unlink.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(system_error_text(errno));
  auto fail = [&](std::string text) -> std::expected<void, std::string> {
    ::close(fd);
    ::unlink(path.c_str());
    return std::unexpected(std::move(text));
  };
  if (prefix)
    if (auto copied = copy_prefix(*prefix, fd); !copied) return fail(copied.error());
  for (std::span<const std::uint8_t> part : parts)
    if (auto wrote = write_all(fd, part); !wrote) return fail(wrote.error());
  if (::fsync(fd) != 0) return fail(system_error_text(errno));
  // The descriptor must not be closed again after a failed close, so this path skips fail() and
  // only removes the file.
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(path.c_str());
    return std::unexpected(system_error_text(error));
  }
  return {};
}

unsigned new_document_mode() { return 0666 & ~current_umask(); }

std::expected<void, std::string> replace_with_temp(const fs::path& temp, const fs::path& target) {
  // The mode is set before the rename, so the target never appears under its name with the
  // temporary 0600.
  if (::chmod(temp.c_str(), mode_for(target)) != 0) return std::unexpected(system_error_text(errno));
  // Its bytes reach the disk before its name does: qpdf's runs may have
  // rewritten it, and a writer may have left the flushing to this step.
  const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(system_error_text(errno));
  const bool flushed = ::fsync(fd) == 0;
  const int flush_error = errno;
  ::close(fd);
  if (!flushed) return std::unexpected(system_error_text(flush_error));
  if (::rename(temp.c_str(), target.c_str()) != 0) return std::unexpected(system_error_text(errno));
  sync_folder(target.parent_path());
  return {};
}

}  // namespace velmo::files
