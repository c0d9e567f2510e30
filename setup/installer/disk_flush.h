#pragma once
// What an install must have on disk before its folder takes its name: every
// file it wrote, with the folders that hold them. Writing a file to disk is
// started as soon as it is written, so by the time the install waits most of
// it is there. The wait is one flush of each file system the files are on:
// measured on ext4, that is about twice as fast as flushing each file, even
// though it also waits for what other programs have written there.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace tallox::installer {

class DiskFlush {
 public:
  // Starts writing that range of the open file to disk without waiting.
  static void start(int fd, std::size_t offset, std::size_t size);

  // The file at `file` must be on disk, with its folder entries, when wait()
  // returns.
  void add(const std::filesystem::path& file);

  // Waits until every added file is on disk.
  std::expected<void, std::string> wait() const;

 private:
  std::vector<std::filesystem::path> files_;
};

}  // namespace tallox::installer
