#include "velmo/markup/save_files.h"

#include <cerrno>
#include <cstring>
#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "velmo/files/read_at.h"
#include "velmo/markup/fingerprint.h"

namespace velmo::markup {

namespace fs = std::filesystem;

namespace {

std::string moved_text(const std::string& path) {
  return path + " is no longer where Velmo opened it (it was moved or deleted). Use Save as to keep your markups in a new file.";
}
constexpr std::string_view changed_text =
    "The file changed on disk since Velmo opened it. Use Save as to keep your markups in a new file.";

}  // namespace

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
  auto found = fingerprint_of_file(file.get());
  if (!found) return std::unexpected(moved_text(session.path));
  const std::uint64_t size = found->length;
  if (session.fingerprint && *found != *session.fingerprint) return std::unexpected(std::string(changed_text));
  if (session.spare_copy) return out;
  out.file = std::move(file);
  out.size = size;
  std::uint8_t last = 0;
  out.endsWithLineBreak = size > 0 && files::read_at(out.file.get(), &last, 1, size - 1) && (last == '\n' || last == '\r');
  return out;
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
      (void)files::read_at(original.file.get(), before.data(), take, original.size - take);
    else
      std::copy(original.kept.end() - static_cast<std::ptrdiff_t>(take), original.kept.end(), before.begin());
    tail.insert(tail.begin(), before.begin(), before.end());
  }
  Fingerprint f = fingerprint_of(tail);
  f.length = length;
  return f;
}

}  // namespace velmo::markup
