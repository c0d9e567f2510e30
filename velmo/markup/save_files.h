// The drawing's file as a markup-only save finds it: still the one opened,
// its bytes handed on without reading it whole, and the fingerprint of the
// file the save writes from it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velmo/markup/session.h"

namespace velmo::markup {

// An open file descriptor, closed with its holder.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

inline constexpr std::string_view changed_on_disk_text =
    "The file changed on disk since Velmo opened it. Use Save as to keep your markups in a new file.";
// A save into another file finds neither a spare copy nor the file it knows.
inline constexpr std::string_view original_gone_text =
    "The original file was changed, moved or deleted, and this drawing is too large for Velmo to keep a spare copy "
    "in memory, so the markups can't be written into a new file. Put the original file back where it was and try "
    "again.";

// The bytes of the drawing's file as the session knows them: the kept copy,
// or else the file on disk itself, opened and checked but not read whole
// (its fingerprint needs only its tail, and it is copied by the kernel).
struct OriginalFile {
  std::span<const std::uint8_t> kept;  // the session's copy, when it keeps one
  FileDescriptor file;                 // otherwise the file, read from offset 0
  std::uint64_t size = 0;
  bool endsWithLineBreak = false;
};

// In place, the file on disk must still be where it was opened, with the
// same length and fingerprint. Into another file, the session's spare copy
// serves; without one, the file on disk when it is unchanged or only grew at
// its end (its first known bytes are taken).
std::expected<OriginalFile, std::string> check_original_unchanged(const DocSession& session, bool in_place);

// Why the session's file could not be opened (`error` an errno): gone, named
// by its file name, or unreadable.
std::string original_open_error(const std::string& path, int error);

// The fingerprint of the original followed by the parts.
Fingerprint fingerprint_after(const OriginalFile& original, std::span<const std::span<const std::uint8_t>> parts);

}  // namespace velmo::markup
