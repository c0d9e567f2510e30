#include "velmo/markup/save_files.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

#include "velmo/markup/fingerprint.h"

namespace velmo::markup {

namespace fs = std::filesystem;

namespace {

std::string system_error_text(int error) { return std::strerror(error); }

std::expected<std::vector<std::uint8_t>, std::string> read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(system_error_text(errno));
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) return std::unexpected(system_error_text(errno));
  return bytes;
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

std::expected<std::vector<std::uint8_t>, std::string> check_original_unchanged(const DocSession& session,
                                                                               bool in_place) {
  if (session.spare_copy && !in_place) return *session.spare_copy;
  std::error_code error;
  if (!fs::is_regular_file(session.path, error)) return std::unexpected(moved_text(session.path));
  auto bytes = read_whole(session.path);
  if (!bytes) return std::unexpected(moved_text(session.path));
  if (session.fingerprint && fingerprint_of(*bytes) != *session.fingerprint)
    return std::unexpected(std::string(changed_text));
  if (session.spare_copy) return *session.spare_copy;
  return bytes;
}

std::expected<void, std::string> write_temp_file(const fs::path& path,
                                                 std::span<const std::span<const std::uint8_t>> parts) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(system_error_text(errno));
  const auto fail = [&](int error) -> std::expected<void, std::string> {
    ::close(fd);
    std::error_code ignored;
    fs::remove(path, ignored);
    return std::unexpected(system_error_text(error));
  };
  for (std::span<const std::uint8_t> part : parts) {
    std::size_t done = 0;
    while (done < part.size()) {
      const ssize_t n = ::write(fd, part.data() + done, part.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(errno);
      }
      done += static_cast<std::size_t>(n);
    }
  }
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    std::error_code ignored;
    fs::remove(path, ignored);
    return std::unexpected(system_error_text(errno));
  }
  return {};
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
