#include "velmo/base/file_read.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "velmo/pdf/engine_test_support.h"

namespace velmo::pdf {
namespace {
using namespace testing;

constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

std::string result_of(const std::expected<std::string, std::string>& read) {
  return read ? "read: " + *read : read.error();
}

TEST(ReadWholeFile, ReadsARegularFileWhole) {
  const std::string bytes = std::string("%PDF-1.7\n") + std::string(200000, 'x') + std::string(1, '\0') + "end";
  EXPECT_EQ(read_whole_file(write_file("whole.pdf", bytes)), bytes);
  EXPECT_EQ(read_whole_file(write_file("empty.pdf", "")), "");
}

// The identity read with the bytes is the file's as the system reports it;
// a file written in place, or another file at the path, has another one.
TEST(ReadWholeFile, GivesTheIdentityTheFileHadWhileItWasRead) {
  const fs::path file = write_file("identity.pdf", "%PDF-1.7\nfirst\n");
  auto read = read_whole_file_and_identity(file);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->bytes, "%PDF-1.7\nfirst\n");
  ASSERT_TRUE(read->identity);
  EXPECT_EQ(files::identity_of(file), read->identity);

  std::FILE* in_place = std::fopen(file.c_str(), "r+");
  ASSERT_NE(in_place, nullptr);
  std::fputs("%PDF-1.6", in_place);
  std::fclose(in_place);
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(2));
  EXPECT_NE(files::identity_of(file), read->identity) << "same size and inode, later modification";

  auto again = read_whole_file_and_identity(file);
  ASSERT_TRUE(again && again->identity);
  const fs::path other = write_file("identity-other.pdf", again->bytes);
  fs::last_write_time(other, fs::last_write_time(file));
  fs::rename(other, file);
  EXPECT_NE(files::identity_of(file), again->identity) << "same size and time, another inode";
  EXPECT_EQ(files::identity_of(test_dir() / "no-such.pdf"), std::nullopt);
}

TEST(ReadWholeFile, RefusesWhatIsNotARegularFileWithoutWaitingOnIt) {
  const fs::path pipe = test_dir() / "pipe.pdf";
  fs::remove(pipe);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A writer that would hand a reader of the pipe some bytes: a reader that
  // opened the pipe would read them instead of refusing it.
  std::thread writer([&] {
    int fd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    (void)!::write(fd, "%PDF", 4);
    ::close(fd);
  });
  struct Case {
    fs::path path;
    std::string error;
  } cases[] = {
      {pipe, "that is a named pipe, not a regular file"},
      {"/dev/zero", "that is a character device, not a regular file"},
      {"/dev/null", "that is a character device, not a regular file"},
      {test_dir(), "Is a directory"},
      {test_dir() / "nowhere.pdf", "No such file or directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(result_of(read_whole_file(c.path)), c.error) << c.path;
  // Let the writer go: open the reading end here, so its bytes land in the pipe.
  int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  writer.join();
  ::close(reader);
}

TEST(SizeText, CountsBytesMebibytesAndGibibytes) {
  EXPECT_EQ(size_text(0), "0 bytes");
  EXPECT_EQ(size_text(812), "812 bytes");
  EXPECT_EQ(size_text(3565158), "3.4 MiB");
  EXPECT_EQ(size_text(8 * kGiB), "8.0 GiB");
}

// The process keeps going when a file does not fit in the memory it may use;
// run in a child whose address space is limited to far less than the file.
TEST(ReadWholeFileDeathTest, AFileLargerThanMemoryIsRefusedWithItsSize) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path sparse = test_dir() / "sparse.pdf";
  {
    int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(8 * kGiB)), 0);
    ::close(fd);
  }
  auto limited_read = [&] {
    rlimit limit{2 * kGiB, 2 * kGiB};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
    auto read = read_whole_file(sparse);
    std::fprintf(stderr, "%s\n", result_of(read).c_str());
    std::_Exit(read ? 1 : 0);
  };
  EXPECT_EXIT(limited_read(), ::testing::ExitedWithCode(0),
              "that file is too large to open \\(8\\.0 GiB\\)");
  fs::remove(sparse);
}

}  // namespace
}  // namespace velmo::pdf
