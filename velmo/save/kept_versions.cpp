#include "velmo/save/kept_versions.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sodium.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "velmo/base/temp_file.h"
#include "velmo/base/file_read.h"

namespace velmo::pdf {
namespace fs = std::filesystem;

namespace {

constexpr const char* kSourceName = "source.txt";

bool counts_as_version(const fs::path& entry) {
  const std::string name = entry.filename().native();
  const std::size_t dot = name.rfind('.');
  return dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "pdf";
}

std::vector<fs::path> version_files(const fs::path& dir) {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    if (counts_as_version(it->path())) found.push_back(it->path());
  }
  return found;
}

std::uint64_t now_milliseconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::string canonical_text(const fs::path& file) {
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(file, error);
  return (error ? file : canonical).native();
}

// Writes a private file whole; an existing file of that name is replaced, a
// link at that name is not followed.
bool write_private(const fs::path& path, const void* data, std::size_t size) {
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const char* p = static_cast<const char*>(data);
  bool ok = true;
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  return ok;
}

// True when `path` is a plain file holding exactly `text`.
bool holds_exactly(const fs::path& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat info{};
  bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) == text.size();
  std::string held(text.size(), '\0');
  std::size_t done = 0;
  while (same && done < held.size()) {
    const ssize_t n = ::read(fd, held.data() + done, held.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) same = false;
    else done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return same && held == text;
}

// A copy in progress carries this ending, so that one cut short by a kill is
// never taken for a version.
constexpr std::string_view kPartEnding = ".part";

bool copy_private(const fs::path& from, const fs::path& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const fs::path part = to.native() + std::string(kPartEnding);
  ::unlink(part.c_str());
  const int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (out < 0) {
    ::close(in);
    return false;
  }
  // A file system that shares blocks between files makes the copy at once.
  bool ok = true;
  const bool cloned = ::ioctl(out, FICLONE, in) == 0;
  while (!cloned) {
    const ssize_t n = ::sendfile(out, in, nullptr, 1 << 30);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
  }
  ok = ::fsync(out) == 0 && ok;
  ::close(in);
  ok = ::close(out) == 0 && ok;
  ok = ok && ::rename(part.c_str(), to.c_str()) == 0;
  if (!ok) ::unlink(part.c_str());
  return ok;
}

bool make_private_dirs(const fs::path& dir) {
  std::error_code error;
  if (fs::is_directory(dir, error)) return true;
  if (!dir.has_parent_path() || dir.parent_path() == dir) return false;
  if (!make_private_dirs(dir.parent_path())) return false;
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// Where a version of `file` goes, after the checks that come before keeping
// one: none when the file is not there, too large, or its folder cannot be
// made. "source.txt" is written on the way.
struct VersionPlace {
  fs::path dir;
  fs::path version;
  std::size_t limit = 0;
  // The file can be kept by a second name instead of a copy: a plain file of
  // ours that has no other name, which no one else can then reach or change.
  bool linkable = false;
};

std::optional<VersionPlace> place_version(const fs::path& file, const fs::path& root,
                                          std::optional<std::uint64_t> now_ms, const VersionLimits& limits) {
  struct stat info{};
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > limits.no_copy_above) return std::nullopt;
  VersionPlace place;
  place.limit = size > limits.few_above ? limits.few : limits.many;
  place.dir = versions_dir_for(file, root);
  if (!make_private_dirs(place.dir)) return std::nullopt;
  const std::uint64_t ms = now_ms ? *now_ms : now_milliseconds();
  place.version = place.dir / fmt::format("{}.pdf", ms);
  const std::string source = canonical_text(file);
  // Written once per file: every later save finds it already right and
  // spends no flush of the disk on it.
  if (!holds_exactly(place.dir / kSourceName, source))
    (void)write_private(place.dir / kSourceName, source.data(), source.size());
  struct stat own{};
  place.linkable = ::lstat(file.c_str(), &own) == 0 && S_ISREG(own.st_mode) && own.st_nlink == 1 &&
                   own.st_uid == ::geteuid();
  return place;
}

// A second name for the file in its versions folder; false when the file
// system cannot give one there (another file system, no links).
bool link_version(const fs::path& file, const fs::path& version) {
  ::unlink(version.c_str());
  return ::link(file.c_str(), version.c_str()) == 0;
}

// The kept file's pages leave the memory cache: nothing reads a version
// until one is restored, and the new file a save writes next needs that room.
void drop_from_cache(const fs::path& version) {
  const int fd = ::open(version.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// Copies that a kill cut short.
void remove_parts(const fs::path& dir) {
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
    if (it->path().native().ends_with(kPartEnding)) ::unlink(it->path().c_str());
}

// Oldest first until `limit` remain.
void prune(const fs::path& dir, std::size_t limit) {
  remove_parts(dir);
  std::vector<fs::path> versions = version_files(dir);
  if (versions.size() <= limit) return;
  std::sort(versions.begin(), versions.end());
  const std::size_t extra = versions.size() - limit;
  for (std::size_t i = 0; i < extra; ++i) ::unlink(versions[i].c_str());
}

}  // namespace

fs::path versions_dir_for(const fs::path& file, const fs::path& root) {
  const std::string text = canonical_text(file);
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  std::string name;
  for (int i = 0; i < 8; ++i) name += fmt::format("{:02x}", digest[i]);
  return root / name;
}

void keep_previous_version(const fs::path& file, const fs::path& root, std::optional<std::uint64_t> now_ms,
                           const VersionLimits& limits) {
  const std::optional<VersionPlace> place = place_version(file, root, now_ms, limits);
  if (!place) return;
  (void)copy_private(file, place->version);
  prune(place->dir, place->limit);
}

std::expected<void, std::string> replace_keeping_version(const fs::path& temp, const fs::path& target,
                                                         const fs::path& root, std::optional<std::uint64_t> now_ms,
                                                         const VersionLimits& limits) {
  const std::optional<VersionPlace> place = place_version(target, root, now_ms, limits);
  bool linked = false;
  if (place) {
    linked = place->linkable && link_version(target, place->version);
    if (!linked) (void)copy_private(target, place->version);
  }
  if (auto replaced = files::replace_with_temp(temp, target); !replaced) {
    // The link is still the target itself, which stays as it was.
    if (linked) ::unlink(place->version.c_str());
    return replaced;
  }
  if (place) {
    // Only the versions folder names the old file now: it becomes private.
    if (linked) ::chmod(place->version.c_str(), 0600);
    drop_from_cache(place->version);
    prune(place->dir, place->limit);
  }
  return {};
}

std::uint64_t versions_of(const fs::path& file, const fs::path& root) {
  return version_files(versions_dir_for(file, root)).size();
}

std::expected<std::uint64_t, std::string> forget_versions(const fs::path& file, const fs::path& root,
                                                          std::string_view app_name) {
  const fs::path dir = versions_dir_for(file, root);
  const std::uint64_t count = version_files(dir).size();
  std::error_code error;
  if (!fs::exists(fs::symlink_status(dir, error))) return 0;
  fs::remove_all(dir, error);
  if (error)
    return std::unexpected(fmt::format("{} couldn't remove the earlier versions of this file it kept: {}",
                                       app_name, error.message()));
  return count;
}

}  // namespace velmo::pdf
