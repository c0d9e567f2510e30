#include "velmo/base/file_io.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "velmo/base/file_paths.h"
#include "velmo/base/temp_file.h"

namespace velmo::shell {

namespace fs = std::filesystem;

std::string errno_text(int error) { return std::strerror(error); }

namespace {

// Closes a descriptor when it goes out of scope.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and reports the error close gives (a deferred write error).
  int close_now() {
    const int rc = ::close(std::exchange(fd_, -1));
    return rc == 0 ? 0 : errno;
  }

 private:
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

std::string random_suffix() {
  unsigned char bytes[4];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // getrandom only fails this way on ancient kernels; the pid still separates
    // processes and the retry loop separates the rest.
    const auto pid = static_cast<unsigned>(::getpid());
    std::memcpy(bytes, &pid, sizeof bytes);
  }
  return fmt::format("{:02x}{:02x}{:02x}{:02x}", bytes[0], bytes[1], bytes[2], bytes[3]);
}

struct TempFile {
  UniqueFd fd;
  fs::path path;
};

// Creates the temporary exclusively: the preferred name first, then that name
// with a random suffix while names are taken.
std::expected<TempFile, std::string> create_temp(const fs::path& preferred) {
  constexpr int kAttempts = 16;
  fs::path candidate = preferred;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    UniqueFd fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.valid()) return TempFile{std::move(fd), candidate};
    if (errno != EEXIST) return std::unexpected(errno_text(errno));
    candidate = fs::path(preferred.string() + "." + random_suffix());
  }
  return std::unexpected(errno_text(EEXIST));
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// Gives the temporary the permission bits of the file it replaces, so an atomic
// rewrite does not change who may read an existing file; a new file keeps the
// temporary's own bits unless it is to be read like a document.
void set_target_mode(int fd, const fs::path& target, NewFileMode mode) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
  else if (mode == NewFileMode::like_documents) ::fchmod(fd, files::new_document_mode());
}

// Makes the rename itself durable. Some file systems refuse fsync on folders;
// the new content is in place either way, so a failure here is not reported.
void sync_folder(const fs::path& folder) {
  UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
}

std::expected<void, std::string> flush_and_replace(TempFile& temp, const fs::path& target,
                                                   NewFileMode mode = NewFileMode::owner_only) {
  set_target_mode(temp.fd.get(), target, mode);
  if (::fsync(temp.fd.get()) != 0) return std::unexpected(errno_text(errno));
  if (const int error = temp.fd.close_now()) return std::unexpected(errno_text(error));
  if (::rename(temp.path.c_str(), target.c_str()) != 0) return std::unexpected(errno_text(errno));
  return {};
}

std::expected<void, std::string> fill_and_replace(TempFile& temp, const fs::path& target,
                                                  std::string_view bytes, NewFileMode mode) {
  if (const int error = write_all(temp.fd.get(), bytes)) return std::unexpected(errno_text(error));
  return flush_and_replace(temp, target, mode);
}

// The temporary beside the target, filled and put in place; removed when any step fails.
std::expected<void, std::string> replace_through_temp(const fs::path& path, const FileFill& fill) {
  const fs::path target = files::written_file(path);
  auto temp = create_temp(fs::path(target.string() + std::string(kAtomicTempSuffix)));
  if (!temp) return std::unexpected(temp.error());
  auto filled = fill(temp->path);
  if (filled) filled = flush_and_replace(*temp, target);
  if (!filled) {
    ::unlink(temp->path.c_str());
    return filled;
  }
  sync_folder(target.parent_path());
  return {};
}

}  // namespace

std::expected<void, std::string> replace_file(const fs::path& target, std::string_view bytes) {
  return replace_through_temp(target, [&](const fs::path& temp) -> std::expected<void, std::string> {
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!fd.valid()) return std::unexpected(errno_text(errno));
    if (const int error = write_all(fd.get(), bytes)) return std::unexpected(errno_text(error));
    if (const int error = fd.close_now()) return std::unexpected(errno_text(error));
    return {};
  });
}

std::expected<void, std::string> replace_file_from(const fs::path& target, const FileFill& fill) {
  return replace_through_temp(target, fill);
}

namespace {

std::expected<void, std::string> write_through_temp(const fs::path& path, std::string_view bytes,
                                                    const fs::path& preferred_temp, NewFileMode mode) {
  // Through a link the file it leads to is replaced, from a temporary beside it.
  const fs::path target = files::written_file(path);
  const fs::path temp_path = target == path ? preferred_temp : target.parent_path() / preferred_temp.filename();
  const fs::path folder = target.parent_path();
  if (!folder.empty()) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return std::unexpected(errno_text(error.value()));
  }
  auto temp = create_temp(temp_path);
  if (!temp) return std::unexpected(temp.error());
  auto written = fill_and_replace(*temp, target, bytes, mode);
  if (!written) {
    ::unlink(temp->path.c_str());
    return written;
  }
  sync_folder(folder);
  return {};
}

}  // namespace

std::expected<void, std::string> write_file_atomic(const fs::path& target, std::string_view bytes, NewFileMode mode) {
  return write_through_temp(target, bytes, fs::path(target.string() + std::string(kAtomicTempSuffix)), mode);
}

std::expected<void, std::string> write_file_atomic(const fs::path& target, std::string_view bytes,
                                                   const fs::path& temp_path) {
  return write_through_temp(target, bytes, temp_path, NewFileMode::owner_only);
}

namespace {

bool can_be_examined(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Splits a file name at its last dot; a leading dot (".profile") and the name
// ".." belong to the stem.
std::pair<std::string, std::optional<std::string>> split_name(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..") return {name, std::nullopt};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

fs::path unique_path_for(const fs::path& path) {
  if (!can_be_examined(path)) return path;
  // "a/b/" names b: drop trailing separators before taking the last component.
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const fs::path trimmed(text);
  const std::string name = trimmed.filename().string();
  if (name.empty() || name == "/") return path;
  const auto [stem, extension] = split_name(name);
  const fs::path folder = trimmed.parent_path();
  for (int n = 2; n <= 9999; ++n) {
    std::string numbered = fmt::format("{} ({})", stem, n);
    if (extension) numbered += "." + *extension;
    const fs::path candidate = folder.empty() ? fs::path(numbered) : folder / numbered;
    if (!can_be_examined(candidate)) return candidate;
  }
  return path;
}

std::expected<std::string, int> read_whole_file(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(errno);
  std::string bytes;
  char buffer[16384];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n > 0) bytes.append(buffer, static_cast<std::size_t>(n));
    else if (n == 0) return bytes;
    else if (errno != EINTR) return std::unexpected(errno);
  }
}

std::vector<bool> paths_exist(const std::vector<std::string>& paths, Existing counted) {
  std::vector<bool> result;
  result.reserve(paths.size());
  for (const auto& path : paths) {
    struct stat st {};
    const bool there = ::stat(path.c_str(), &st) == 0;
    result.push_back(there && (counted == Existing::files_and_folders || S_ISREG(st.st_mode)));
  }
  return result;
}

}  // namespace velmo::shell
