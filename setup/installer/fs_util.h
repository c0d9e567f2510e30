#pragma once
// File helpers of the installers and the setup: descriptors that close
// themselves, whole writes, error texts that name the path.

#include <unistd.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace tallox::installer {

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The system's text for an error number.
std::string errno_text(int error);
// "<path>: <system text>".
std::string path_error(const std::filesystem::path& path, int error);

// Writes all bytes, repeating interrupted and partial writes; the error is an
// errno value (EIO for a write that accepts nothing).
std::expected<void, int> write_all(int fd, const void* data, std::size_t size);

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);

enum class Flush { Now, Later };

// Writes a sibling temporary file, flushes it (unless the caller flushes the
// whole file system later) and renames it over `target`; the parent folder
// must exist. Nothing is left behind on failure.
std::expected<void, std::string> replace_file(const std::filesystem::path& target, std::string_view contents,
                                              mode_t mode = 0644, Flush flush = Flush::Now);

// Removes a folder with everything in it; a missing folder is fine.
void remove_tree(const std::filesystem::path& path);

// Creates `folder` and its missing parents; returns the folders it made,
// outermost first, so an uninstall can remove exactly those.
std::expected<std::vector<std::filesystem::path>, std::string> create_folders(const std::filesystem::path& folder);

}  // namespace tallox::installer
