// The private folders copies for other programs are written into.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "velmo/files/user_temp.h"

namespace velmo::files {
namespace {
namespace fs = std::filesystem;

fs::path fresh_dir(const std::string& name) {
  // The process id keeps test runs going on at the same time out of each other's folders.
  const fs::path dir = fs::path(TEST_BUILD_DIR) / "user-temp-test" / std::to_string(::getpid()) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  // Looks at a link itself rather than its target. A path that cannot be read gives 0, which
  // matches none of the modes the tests expect.
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(PrivateFolder, IsMadeClosedAndAnOpenOneOfTheUsersIsClosedFirst) {
  const fs::path base = fresh_dir("made");
  const fs::path made = base / "new";
  // A refusal turns into an empty path here, so one comparison checks both success and the
  // returned folder.
  ASSERT_EQ(private_folder(made).value_or(""), made);
  EXPECT_EQ(mode_of(made), 0700u);
  // Left by an earlier run under a looser umask: others could read it.
  const fs::path readable = base / "readable";
  ASSERT_EQ(::mkdir(readable.c_str(), 0755), 0);
  // mkdir's mode is reduced by the umask, so under 077 the folder would start as 0700 and prove
  // nothing; chmod sets the exact bits.
  ASSERT_EQ(::chmod(readable.c_str(), 0755), 0);
  ASSERT_EQ(private_folder(readable).value_or(""), readable);
  EXPECT_EQ(mode_of(readable), 0700u);
}

TEST(PrivateFolder, LinksFilesAndFoldersOthersCanWriteIntoAreRefused) {
  const fs::path base = fresh_dir("refused");
  const fs::path writable = base / "writable", link = base / "link", file = base / "file";
  ASSERT_EQ(::mkdir(writable.c_str(), 0700), 0);
  // Set with chmod because the umask would usually take the write bits away from mkdir.
  ASSERT_EQ(::chmod(writable.c_str(), 0777), 0);
  // The target is a real folder, so the refusal shows that the link itself is judged and not
  // followed.
  fs::create_directory_symlink(base, link);
  ASSERT_EQ(::close(::creat(file.c_str(), 0600)), 0);
  // One case for each reason: write bits for others, a link, and a plain file whose own mode is
  // closed.
  for (const fs::path& path : {writable, link, file}) {
    auto refused = private_folder(path);
    ASSERT_FALSE(refused) << path;
    EXPECT_EQ(refused.error(), path.string() + " is not a private folder of this user");
  }
  EXPECT_EQ(mode_of(writable), 0777u);  // left as it was found
}

TEST(UserTempFolder, IsTheUsersOwnFolderUnderTheBase) {
  const fs::path base = fresh_dir("base");
  auto folder = user_temp_folder(base);
  ASSERT_TRUE(folder) << folder.error();
  // The expected name is built separately from the real user id, which fixes the "velmo-<uid>"
  // form.
  EXPECT_EQ(*folder, base / ("velmo-" + std::to_string(::getuid())));
  EXPECT_EQ(mode_of(*folder), 0700u);
}

}  // namespace
}  // namespace velmo::files
