#pragma once
// What an install must have on disk before its folder takes its name: each
// file it wrote and every folder that holds one. Writing a file to disk is
// started as soon as the file is written, so by the time the install waits,
// most of it is already there; the wait covers only the install's own files,
// not whatever else the file system has in hand.

#include <expected>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace tallox::installer {

class DiskFlush {
 public:
  // Starts writing that range of the open file to disk without waiting.
  static void start(int fd, std::size_t offset, std::size_t size);

  // The file at `file`, and the folders from its own up to `top`, must be on
  // disk when wait() returns.
  void add(const std::filesystem::path& file, const std::filesystem::path& top);

  // Waits until every added file and folder is on disk.
  std::expected<void, std::string> wait() const;

 private:
  std::vector<std::filesystem::path> files_;
  std::set<std::filesystem::path> folders_;
};

}  // namespace tallox::installer
