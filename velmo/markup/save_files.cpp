/*
 * Decides whether the file a session came from can still be the base of a save, and returns that
 * base as an open descriptor or as the spare copy in memory. A save in place insists on the file
 * on disk matching the session's fingerprint, while a save elsewhere also accepts the spare copy
 * alone or a file that has only grown. fingerprint_after then works out the fingerprint of the
 * base followed by new parts. Failed checks come back as message text.
 */
#include "velmo/markup/save_files.h"

#include <cerrno>
#include <cstring>
#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "velmo/base/file_paths.h"
#include "velmo/base/read_at.h"
#include "velmo/base/system_error.h"
#include "velmo/markup/fingerprint.h"

namespace velmo::markup {

namespace fs = std::filesystem;

namespace {

// Looks at the last byte of the known content, which in a file that has grown is not the last byte
// on disk. Empty content or a failed read counts as no line break.
bool ends_with_line_break(int fd, std::uint64_t size) {
  std::uint8_t last = 0;
  return size > 0 && files::read_at(fd, &last, 1, size - 1) && (last == '\n' || last == '\r');
}

OriginalFile from_spare_copy(std::span<const std::uint8_t> spare) {
  OriginalFile out;
  // Only a view is stored, so the session's spare copy must outlive the result. `file` stays
  // empty, which sends fingerprint_after to these bytes.
  out.kept = spare;
  out.size = spare.size();
  out.endsWithLineBreak = !spare.empty() && (spare.back() == '\n' || spare.back() == '\r');
  return out;
}

// Opens the file for reading, refusing anything but a regular file.
std::expected<FileDescriptor, int> open_regular(const std::string& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return std::unexpected(errno);
  struct stat info {};
  // Asks about the open descriptor, not the path, so the answer holds for the opened file even if
  // the path is replaced meanwhile.
  if (::fstat(file.get(), &info) != 0) return std::unexpected(errno);
  if (!S_ISREG(info.st_mode)) return std::unexpected(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
  return file;
}

// The session's own file, unchanged since it was last read or written.
std::expected<OriginalFile, std::string> check_in_place(const DocSession& session) {
  auto file = open_regular(session.path);
  if (!file) return std::unexpected(original_open_error(session.path, file.error()));
  auto found = fingerprint_of_file(file->get());
  if (!found) return std::unexpected("could not read " + session.path + ": " + found.error());
  if (session.fingerprint && *found != *session.fingerprint) return std::unexpected(std::string(changed_on_disk_text));
  // Comes after the fingerprint test, so a spare copy does not excuse a changed file on disk.
  if (session.spare_copy) return from_spare_copy(*session.spare_copy);
  OriginalFile out;
  out.size = found->length;
  out.endsWithLineBreak = ends_with_line_break(file->get(), out.size);
  // Moved last, because the line-break test still needs the descriptor. The caller gets the very
  // file that was fingerprinted, not one opened again by path.
  out.file = std::move(*file);
  return out;
}

// The base of a save into another file: the spare copy, else the file on disk
// when it is still the one the session knows or only grew at its end (then
// its first known bytes).
std::expected<OriginalFile, std::string> check_for_new_file(const DocSession& session) {
  // Returns without touching the disk, so this save works even after the original was deleted.
  if (session.spare_copy) return from_spare_copy(*session.spare_copy);
  OriginalFile out;
  const auto gone = [] { return std::unexpected(std::string(original_gone_text)); };
  auto file = open_regular(session.path);
  if (!file) return gone();
  auto found = fingerprint_of_file(file->get());
  if (!found) return gone();
  std::uint64_t size = found->length;
  if (session.fingerprint && *found != *session.fingerprint) {
    const Fingerprint& stored = *session.fingerprint;
    // Only a longer file can have been appended to. If 1000 bytes were known and 1200 are found,
    // the first 1000 must match the stored fingerprint; they become the base and the other 200 are
    // left out.
    if (found->length <= stored.length) return gone();
    auto known = fingerprint_of_file_prefix(file->get(), stored.length);
    if (!known || *known != stored) return gone();
    size = stored.length;
  }
  out.size = size;
  out.endsWithLineBreak = ends_with_line_break(file->get(), size);
  out.file = std::move(*file);
  return out;
}

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  // Moving onto itself would otherwise close the descriptor and keep its number. The -1 left in
  // the source stops its destructor from closing the descriptor a second time.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

std::string original_open_error(const std::string& path, int error) {
  // ENOTDIR means that a folder in the path is no longer a folder, so the file is gone just as
  // with ENOENT.
  if (error == ENOENT || error == ENOTDIR)
    return files::file_name_text(path) +
           " is no longer where Velmo opened it (it was moved or deleted). Use Save as to keep your markups in a new "
           "file.";
  return "could not read " + path + ": " + files::system_error_text(error);
}

std::expected<OriginalFile, std::string> check_original_unchanged(const DocSession& session, bool in_place) {
  return in_place ? check_in_place(session) : check_for_new_file(session);
}

Fingerprint fingerprint_after(const OriginalFile& original, std::span<const std::span<const std::uint8_t>> parts) {
  std::vector<std::uint8_t> tail;
  std::uint64_t length = original.size;
  for (auto part : parts) length += part.size();
  // Collects the last bytes of the future file from the back, putting each piece in front of those
  // already taken so the order stays right. If the tail were 1000 bytes and the parts held 300 and
  // 400, the base would supply the remaining 300.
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
  // Only the tail was passed in, so the length has to be replaced by that of the whole file.
  Fingerprint f = fingerprint_of(tail);
  f.length = length;
  return f;
}

}  // namespace velmo::markup
