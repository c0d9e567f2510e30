// File steps of a save: comparing paths, checking that the drawing's file is
// still the one opened, and writing the new content to a temporary sibling
// that is flushed to disk before it replaces the target.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "velmo/markup/session.h"

namespace velmo::markup {

// True when both paths name one file: compared in canonical form when both
// resolve, else component by component.
bool same_file_path(const std::filesystem::path& a, const std::filesystem::path& b);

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

// The bytes of the drawing's file as the session knows them: the kept copy,
// or else the file on disk itself, opened and checked but not read whole
// (its fingerprint needs only its tail, and it is copied by the kernel).
struct OriginalFile {
  std::span<const std::uint8_t> kept;  // the session's copy, when it keeps one
  FileDescriptor file;                 // otherwise the file, read from offset 0
  std::uint64_t size = 0;
  bool endsWithLineBreak = false;
};

// The file on disk must still be where it was opened, with the same length
// and fingerprint, whenever it is read or the save goes into it.
std::expected<OriginalFile, std::string> check_original_unchanged(const DocSession& session, bool in_place);

// Creates (or truncates) the file, writes the original's bytes and then the
// parts, and flushes them to disk; on failure the file is removed and the
// system's error text returned.
std::expected<void, std::string> write_temp_file(const std::filesystem::path& path, const OriginalFile& original,
                                                 std::span<const std::span<const std::uint8_t>> parts);

// The fingerprint of the original followed by the parts.
Fingerprint fingerprint_after(const OriginalFile& original, std::span<const std::span<const std::uint8_t>> parts);

// Renames `from` over `to` and flushes the folder; the system's error text on failure.
std::expected<void, std::string> replace_with(const std::filesystem::path& from, const std::filesystem::path& to);

// "drawing.pdf" → "drawing.pdf.velmo-tmp", beside it.
std::filesystem::path temp_sibling(const std::filesystem::path& target);

std::string saved_path_text(const std::filesystem::path& path);
std::string saved_file_name(const std::filesystem::path& path);

}  // namespace velmo::markup
