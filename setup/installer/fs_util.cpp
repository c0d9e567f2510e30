/*
 * Wraps POSIX file calls so that failures come back as values: write_all hands back the errno
 * value, which replace_file turns into a text naming the path. UniqueFd closes the descriptors on
 * every way out. remove_tree is the exception and drops its errors.
 */
#include "setup/installer/fs_util.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tallox::installer {
namespace fs = std::filesystem;

std::string errno_text(int error) { return std::strerror(error); }

std::string path_error(const fs::path& path, int error) { return path.string() + ": " + errno_text(error); }

std::expected<void, int> write_all(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    // Without this, a write that keeps accepting nothing would loop forever.
    if (n == 0) return std::unexpected(EIO);
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<std::string, std::string> read_whole_file(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(path_error(path, errno));
  std::string out;
  char buffer[1 << 16];
  while (true) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(path_error(path, errno));
    }
    if (n == 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

std::expected<void, std::string> replace_file(const fs::path& target, std::string_view contents, mode_t mode,
                                              Flush flush) {
  // The temporary file sits beside the target because rename can't cross file systems. For
  // /x/a.json the pattern is /x/.a.json.tallox-tmp-XXXXXX, and mkstemp fills in the X's in place.
  std::string temp = (target.parent_path() / ("." + target.filename().string() + ".tallox-tmp-XXXXXX")).string();
  UniqueFd fd(::mkstemp(temp.data()));
  if (!fd) return std::unexpected(path_error(target.parent_path(), errno));
  // The error comes in as an argument, so the unlink can't overwrite it through errno.
  auto fail = [&](int error) {
    ::unlink(temp.c_str());
    return std::unexpected(path_error(target, error));
  };
  if (auto ok = write_all(fd.get(), contents.data(), contents.size()); !ok) return fail(ok.error());
  // mkstemp creates the file with mode 0600; fchmod sets the requested mode regardless of the
  // umask.
  if (::fchmod(fd.get(), mode) != 0) return fail(errno);
  if (flush == Flush::Now && ::fsync(fd.get()) != 0) return fail(errno);
  fd.reset();
  // Rename swaps the name in one step, so a reader finds either the old contents or the new, not a
  // mixture.
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
  return {};
}

void remove_tree(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

std::expected<std::vector<fs::path>, std::string> create_folders(const fs::path& folder) {
  std::vector<fs::path> missing;
  // Climbs to the nearest existing ancestor. With only /a present, /a/b/c collects /a/b/c and then
  // /a/b; the reverse walk below creates /a/b first.
  for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
    struct stat st{};
    if (::stat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return std::unexpected(p.string() + " is a file, not a folder");
      break;
    }
    if (errno != ENOENT) return std::unexpected(path_error(p, errno));
    missing.push_back(p);
    // The root is its own parent, so the climb must stop there.
    if (p == p.parent_path()) break;
  }
  std::vector<fs::path> made;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0755) != 0 && errno != EEXIST) return std::unexpected(path_error(*it, errno));
    made.push_back(*it);
  }
  return made;
}

}  // namespace tallox::installer
