#include "velmo/markup/save_files.h"

#include <cerrno>
#include <cstring>
#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "velmo/markup/fingerprint.h"

namespace velmo::markup {

namespace fs = std::filesystem;

namespace {

std::string system_error_text(int error) { return std::strerror(error); }

// pread until `length` bytes are in, or the system's error.
std::expected<void, std::string> read_at(int fd, std::uint8_t* out, std::size_t length, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(system_error_text(n < 0 ? errno : EIO));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<void, std::string> write_all(int fd, std::span<const std::uint8_t> part) {
  std::size_t done = 0;
  while (done < part.size()) {
    const ssize_t n = ::write(fd, part.data() + done, part.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(system_error_text(errno));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// The whole source into the target at its current end, by the kernel where it can.
std::expected<void, std::string> copy_file_bytes(int from, int to, std::uint64_t size) {
  loff_t in = 0;
  while (static_cast<std::uint64_t>(in) < size) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size - in, 1u << 30));
    const ssize_t n = ::copy_file_range(from, &in, to, nullptr, chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) continue;
    if (n == 0) return std::unexpected(system_error_text(EIO));
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
      return std::unexpected(system_error_text(errno));
    // No kernel copy between these files: through a buffer.
    std::vector<std::uint8_t> buffer(1 << 20);
    while (static_cast<std::uint64_t>(in) < size) {
      const std::size_t n2 = static_cast<std::size_t>(std::min<std::uint64_t>(size - in, buffer.size()));
      if (auto r = read_at(from, buffer.data(), n2, static_cast<std::uint64_t>(in)); !r) return r;
      if (auto w = write_all(to, {buffer.data(), n2}); !w) return w;
      in += static_cast<loff_t>(n2);
    }
  }
  return {};
}

std::string moved_text(const std::string& path) {
  return path + " is no longer where Velmo opened it (it was moved or deleted). Use Save as to keep your markups in a new file.";
}
constexpr std::string_view changed_text =
    "The file changed on disk since Velmo opened it. Use Save as to keep your markups in a new file.";

}  // namespace

bool same_file_path(const fs::path& a, const fs::path& b) {
  std::error_code ea, eb;
  const fs::path ca = fs::canonical(a, ea);
  const fs::path cb = fs::canonical(b, eb);
  if (!ea && !eb) return ca == cb;
  return a.lexically_normal() == b.lexically_normal();
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<OriginalFile, std::string> check_original_unchanged(const DocSession& session, bool in_place) {
  OriginalFile out;
  if (session.spare_copy) {
    out.kept = *session.spare_copy;
    out.size = out.kept.size();
    out.endsWithLineBreak = !out.kept.empty() && (out.kept.back() == '\n' || out.kept.back() == '\r');
    if (!in_place) return out;
  }
  FileDescriptor file(::open(session.path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
    return std::unexpected(moved_text(session.path));
  const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(std::min<std::uint64_t>(size, fingerprint_tail)));
  if (!read_at(file.get(), tail.data(), tail.size(), size - tail.size()))
    return std::unexpected(moved_text(session.path));
  Fingerprint found = fingerprint_of(tail);
  found.length = size;
  if (session.fingerprint && found != *session.fingerprint) return std::unexpected(std::string(changed_text));
  if (session.spare_copy) return out;
  out.file = std::move(file);
  out.size = size;
  out.endsWithLineBreak = !tail.empty() && (tail.back() == '\n' || tail.back() == '\r');
  return out;
}

std::expected<void, std::string> write_temp_file(const fs::path& path, const OriginalFile& original,
                                                 std::span<const std::span<const std::uint8_t>> parts) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) return std::unexpected(system_error_text(errno));
  const auto fail = [&](std::string error) -> std::expected<void, std::string> {
    fd = FileDescriptor();
    std::error_code ignored;
    fs::remove(path, ignored);
    return std::unexpected(std::move(error));
  };
  if (original.file) {
    if (auto copied = copy_file_bytes(original.file.get(), fd.get(), original.size); !copied)
      return fail(copied.error());
  } else if (auto written = write_all(fd.get(), original.kept); !written) {
    return fail(written.error());
  }
  for (std::span<const std::uint8_t> part : parts)
    if (auto written = write_all(fd.get(), part); !written) return fail(written.error());
  if (::fsync(fd.get()) != 0) return fail(system_error_text(errno));
  if (::close(fd.release()) != 0) {
    const int error = errno;
    std::error_code ignored;
    fs::remove(path, ignored);
    return std::unexpected(system_error_text(error));
  }
  return {};
}

Fingerprint fingerprint_after(const OriginalFile& original, std::span<const std::span<const std::uint8_t>> parts) {
  std::vector<std::uint8_t> tail;
  std::uint64_t length = original.size;
  for (auto part : parts) length += part.size();
  for (auto it = parts.rbegin(); it != parts.rend() && tail.size() < fingerprint_tail; ++it) {
    const std::size_t take = std::min(it->size(), fingerprint_tail - tail.size());
    tail.insert(tail.begin(), it->end() - static_cast<std::ptrdiff_t>(take), it->end());
  }
  if (tail.size() < fingerprint_tail && original.size > 0) {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(original.size, fingerprint_tail - tail.size()));
    std::vector<std::uint8_t> before(take);
    if (original.file)
      (void)read_at(original.file.get(), before.data(), take, original.size - take);
    else
      std::copy(original.kept.end() - static_cast<std::ptrdiff_t>(take), original.kept.end(), before.begin());
    tail.insert(tail.begin(), before.begin(), before.end());
  }
  Fingerprint f = fingerprint_of(tail);
  f.length = length;
  return f;
}

std::expected<void, std::string> replace_with(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(system_error_text(errno));
  // The rename itself reaches the disk with the folder.
  const fs::path folder = to.has_parent_path() ? to.parent_path() : fs::path(".");
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

fs::path temp_sibling(const fs::path& target) {
  fs::path out = target;
  out.replace_extension(".pdf.velmo-tmp");
  return out;
}

std::string saved_path_text(const fs::path& path) { return path.string(); }

std::string saved_file_name(const fs::path& path) { return path.filename().string(); }

}  // namespace velmo::markup
