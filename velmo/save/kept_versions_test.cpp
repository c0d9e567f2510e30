/*
 * Runs the version store against real files and checks names, bytes, inodes, link counts and modes
 * on disk. A test makes a folder of its own, keeps its versions root inside it, then saves through
 * keep_previous_version, which copies, or replace_keeping_version, which links where it can and
 * copies otherwise. Each save is given its time explicitly, so version names can be predicted and
 * pruning order does not hang on the clock. One case also uses /dev/shm, to reach a second file
 * system, and cleans up there itself.
 */
#include "velmo/save/kept_versions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "velmo/save/save_test_support.h"

namespace velmo::pdf {
namespace {

using namespace testing;

// Writes at most 4096 real bytes and lets resize_file stretch the rest, which reads as zeros.
// Sizes of hundreds of megabytes therefore cost little to set up, and place_version judges by
// st_size alone.
void make_file_of_size(const fs::path& path, std::uint64_t size, char fill = 'x') {
  spit(path, std::string(static_cast<std::size_t>(std::min<std::uint64_t>(size, 4096)), fill));
  fs::resize_file(path, size);
}

// Sorted because a directory iterator gives no fixed order. Digits sort before letters, so
// "source.txt" comes after the version names.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// prune sorts paths as text, which matches age only while the numbers have equal length. Adding
// small offsets to this start keeps 13 digits, so text order is time order here.
constexpr std::uint64_t kStart = 1'765'000'000'000;  // a 13-digit millisecond count

// Walks through the three size classes with one file. Its own ending is upper case, yet versions
// are named ".pdf" whatever the source is called.
TEST(KeptVersions, TwentyFirstSaveKeepsTwentyThenALargerFileKeepsThree) {
  const fs::path dir = fresh_dir("limits");
  const fs::path root = dir / "versions";
  const fs::path file = dir / "Site.PDF";
  make_file_of_size(file, 10'000'000);
  // 10,000,000 bytes is under the 64 MiB mark, so the limit is 20. The 21st save makes 21 versions
  // and prune removes one, the file named by kStart + 0.
  for (std::uint64_t i = 0; i < 21; ++i) keep_previous_version(file, root, kStart + i);
  EXPECT_EQ(versions_of(file, root), 20u);
  const fs::path folder = versions_dir_for(file, root);
  auto names = names_in(folder);
  EXPECT_EQ(names.front(), fmt::format("{}.pdf", kStart + 1));  // the oldest went
  EXPECT_EQ(names.back(), "source.txt");
  EXPECT_EQ(slurp(folder / "source.txt"), fs::weakly_canonical(file).string());
  EXPECT_EQ(fs::file_size(folder / fmt::format("{}.pdf", kStart + 20)), 10'000'000u);

  // 70,000,000 is above 67,108,864, so the limit drops to 3 for the whole folder, not just for
  // large versions. The 20 kept plus the new one make 21, and the 18 oldest go, leaving + 19, + 20
  // and + 100.
  make_file_of_size(file, 70'000'000);
  keep_previous_version(file, root, kStart + 100);
  names = names_in(folder);
  EXPECT_EQ(names, (std::vector<std::string>{fmt::format("{}.pdf", kStart + 19), fmt::format("{}.pdf", kStart + 20),
                                              fmt::format("{}.pdf", kStart + 100), "source.txt"}));

  // One byte above 268,435,456. place_version answers none before it touches the folder, so the
  // three versions from the previous step outlive this save.
  make_file_of_size(file, 268'435'457);  // over 256 MiB: nothing kept, nothing pruned
  keep_previous_version(file, root, kStart + 200);
  EXPECT_EQ(names_in(folder), names);
}

// The folder's record of its file is left alone while it is right, and put
// right by the next version when it is not: cut short, replaced by other
// text, or a link instead of a file.
TEST(KeptVersions, TheSourceRecordIsWrittenWhenItIsNotAlreadyRight) {
  const fs::path dir = fresh_dir("source-record");
  const fs::path root = dir / "versions";
  const fs::path file = dir / "plan.pdf";
  spit(file, small_pdf());
  const std::string expected = fs::weakly_canonical(file).string();
  const fs::path source = versions_dir_for(file, root) / "source.txt";
  keep_previous_version(file, root, kStart);
  ASSERT_EQ(slurp(source), expected);
  struct stat first{};
  ASSERT_EQ(::stat(source.c_str(), &first), 0);
  keep_previous_version(file, root, kStart + 1);
  struct stat again{};
  ASSERT_EQ(::stat(source.c_str(), &again), 0);
  EXPECT_EQ(again.st_ino, first.st_ino);  // not written a second time
  EXPECT_EQ(slurp(source), expected);

  const fs::path elsewhere = dir / "elsewhere.txt";
  // The link's target holds exactly the right text, so a check that followed links would accept
  // it. Only O_NOFOLLOW in holds_exactly makes the last spoiler count as wrong.
  spit(elsewhere, expected);
  // The first two spoilers fail the size comparison in holds_exactly. The third has the right
  // length and is caught only by comparing the text, and the fourth fails at the open.
  const std::vector<std::function<void()>> spoilers = {
      [&] { spit(source, expected.substr(0, expected.size() - 1)); },
      [&] { spit(source, expected + "x"); },
      [&] { spit(source, std::string(expected.size(), 'z')); },
      [&] {
        fs::remove(source);
        fs::create_symlink(elsewhere, source);
      },
  };
  std::uint64_t ms = kStart + 2;
  for (const auto& spoil : spoilers) {
    spoil();
    keep_previous_version(file, root, ms++);
    EXPECT_FALSE(fs::is_symlink(source));
    EXPECT_EQ(slurp(source), expected);
  }
  // write_private unlinks the name before creating the file, so the link itself went and nothing
  // was written through it.
  EXPECT_EQ(slurp(elsewhere), expected);
}

// The source is made 0644 to show that the copy's mode comes from the 0600 given at creation and
// not from the file copied. The root is checked as well as the folder, since make_private_dirs
// creates missing parents with 0700 too.
TEST(KeptVersions, CopiesArePrivateAndExact) {
  const fs::path dir = fresh_dir("private");
  const fs::path root = dir / "versions";
  const fs::path file = dir / "a.pdf";
  spit(file, small_pdf());
  ::chmod(file.c_str(), 0644);
  keep_previous_version(file, root, kStart);
  const fs::path copy = versions_dir_for(file, root) / fmt::format("{}.pdf", kStart);
  EXPECT_EQ(slurp(copy), small_pdf());
  struct stat info{};
  ASSERT_EQ(::stat(copy.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(versions_dir_for(file, root).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(root.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Uses EXPECT and not ASSERT because a fatal assertion can only stand in a function returning
// void. After a failed stat the caller gets a zeroed struct and the test goes on, already marked
// as failed.
struct stat stat_of(const fs::path& path) {
  struct stat info{};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

// On the target's file system the replaced file is kept without copying its
// bytes: the version is the old file itself, named only by the versions
// folder once the new file is in place, and private.
TEST(KeptVersions, ReplacingKeepsTheOldFileItselfAndPrunesAfterTheRename) {
  const fs::path dir = fresh_dir("replace");
  const fs::path root = dir / "versions";
  const fs::path file = dir / "Site.pdf";
  const fs::path temp = dir / "Site.pdf.velmo-tmp";
  for (std::uint64_t i = 0; i < 21; ++i) {
    spit(file, fmt::format("old {}", i));
    ::chmod(file.c_str(), 0644);
    // Read before the replace, since afterwards this path names the new file's inode. The kept
    // version must show this same number, which a copy could not while the old file still existed.
    const ino_t old_inode = stat_of(file).st_ino;
    spit(temp, fmt::format("new {}", i));
    ASSERT_TRUE(replace_keeping_version(temp, file, root, kStart + i));
    EXPECT_EQ(slurp(file), fmt::format("new {}", i));
    // The version's chmod to 0600 acts on the inode, so it has to wait until the rename has parted
    // the two names. The live file must still have its 0644.
    EXPECT_EQ(stat_of(file).st_mode & 0777, 0644u);
    const fs::path kept = versions_dir_for(file, root) / fmt::format("{}.pdf", kStart + i);
    EXPECT_EQ(slurp(kept), fmt::format("old {}", i));
    const struct stat info = stat_of(kept);
    EXPECT_EQ(info.st_ino, old_inode);
    // One name left means that the rename took the target's name away from the old inode and the
    // versions folder alone holds it.
    EXPECT_EQ(info.st_nlink, 1u);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  EXPECT_EQ(versions_of(file, root), 20u);
  // Round 0 is the version pruned when round 20 brings the count to 21.
  EXPECT_FALSE(fs::exists(versions_dir_for(file, root) / fmt::format("{}.pdf", kStart)));
  EXPECT_FALSE(fs::exists(temp));
}

// Where a second name would share the file with someone else, or cannot be
// made, the old file is copied as before.
TEST(KeptVersions, ReplacingCopiesWhatItMayNotOrCannotLink) {
  struct Case {
    std::string name;
    fs::path root;
    bool second_name;
  };
  const fs::path dir = fresh_dir("replace-copy");
  // Lies outside the test's own folder, so the process id keeps runs at the same time apart.
  const fs::path other_fs = fs::path("/dev/shm") / fmt::format("velmo-versions-{}", ::getpid());
  std::vector<Case> cases = {{"file with a second name", dir / "versions", true}};
  struct stat shm{};
  // The case is added only when /dev/shm is there and is a different device from the test folder.
  // Otherwise the link would succeed and the copy path would not be reached.
  if (::stat("/dev/shm", &shm) == 0 && shm.st_dev != stat_of(dir).st_dev)
    cases.push_back({"versions on another file system", other_fs, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / "plan.pdf";
    const fs::path temp = dir / "plan.pdf.velmo-tmp";
    spit(file, "old");
    ::chmod(file.c_str(), 0644);
    // Clears the name left by an earlier case, because create_hard_link reports an error when the
    // new name exists. Removing a missing file is no error.
    fs::remove(dir / "elsewhere.pdf");
    if (c.second_name) fs::create_hard_link(file, dir / "elsewhere.pdf");
    spit(temp, "new");
    ASSERT_TRUE(replace_keeping_version(temp, file, c.root, kStart));
    const fs::path kept = versions_dir_for(file, c.root) / fmt::format("{}.pdf", kStart);
    EXPECT_EQ(slurp(kept), "old");
    EXPECT_EQ(stat_of(kept).st_mode & 0777, 0600u);
    EXPECT_EQ(slurp(file), "new");
    if (c.second_name) {
      // Had the old file been linked, the version would share this inode and its chmod to 0600
      // would have changed the mode seen through elsewhere.pdf.
      EXPECT_NE(stat_of(kept).st_ino, stat_of(dir / "elsewhere.pdf").st_ino);
      EXPECT_EQ(stat_of(dir / "elsewhere.pdf").st_mode & 0777, 0644u);
    }
  }
  // Also fine when that case did not run, since remove_all on a missing path removes nothing.
  fs::remove_all(other_fs);
}

// A rename that fails leaves the target as it was and takes the version's
// name back, so no kept version is the live file.
TEST(KeptVersions, AFailedReplaceKeepsNothingAndLeavesTheTarget) {
  const fs::path dir = fresh_dir("replace-fail");
  const fs::path root = dir / "versions";
  const fs::path file = dir / "plan.pdf";
  spit(file, "old");
  // The temporary file does not exist, so the replacing fails after the version's link has already
  // been made.
  auto replaced = replace_keeping_version(dir / "missing.velmo-tmp", file, root, kStart);
  ASSERT_FALSE(replaced);
  EXPECT_EQ(slurp(file), "old");
  // A count of 2 would mean the version's name was still attached to the live file, and later
  // writes to that file would change the version.
  EXPECT_EQ(stat_of(file).st_nlink, 1u);
  EXPECT_EQ(versions_of(file, root), 0u);
}

TEST(KeptVersions, FolderIsKeyedByTheCanonicalPathWithItsCase) {
  const fs::path dir = fresh_dir("keys");
  const fs::path root = dir / "versions";
  fs::create_directories(dir / "Sheets");
  // A.pdf does not exist. weakly_canonical resolves the part that does and tidies the rest, so a
  // path can be keyed before its file is written.
  EXPECT_EQ(versions_dir_for(dir / "Sheets" / "." / "A.pdf", root), versions_dir_for(dir / "Sheets" / "A.pdf", root));
  EXPECT_NE(versions_dir_for(dir / "sheets" / "a.pdf", root), versions_dir_for(dir / "Sheets" / "A.pdf", root));
  // Eight digest bytes at two hex digits each.
  EXPECT_EQ(versions_dir_for(dir / "Sheets" / "A.pdf", root).filename().string().size(), 16u);
}

TEST(KeptVersions, OnlyDotPdfCountsAndForgetRemovesEverything) {
  const fs::path dir = fresh_dir("forget");
  const fs::path root = dir / "versions";
  const fs::path file = dir / "a.pdf";
  EXPECT_EQ(forget_versions(file, root).value(), 0u);  // never saved: 0, nothing made
  EXPECT_FALSE(fs::exists(root));
  spit(file, small_pdf());
  keep_previous_version(file, root, kStart);
  // The second copy is renamed over the first, so the count does not grow.
  keep_previous_version(file, root, kStart);  // same millisecond: one file
  keep_previous_version(file, root, kStart + 1);
  const fs::path folder = versions_dir_for(file, root);
  // None of these three passes counts_as_version: the ending is compared with its case, "txt" is
  // another ending, and in ".pdf" the only dot is the first character.
  spit(folder / "X.PDF", "not counted");
  spit(folder / "notes.txt", "not counted");
  spit(folder / ".pdf", "not counted");
  EXPECT_EQ(versions_of(file, root), 2u);
  // A link out of the folder is removed, not followed.
  const fs::path outside = dir / "outside";
  fs::create_directories(outside);
  spit(outside / "keep.pdf", "stays");
  fs::create_directory_symlink(outside, folder / "link.pdf");
  // Two real versions plus link.pdf, which is counted by its name alone without looking at what it
  // is.
  EXPECT_EQ(versions_of(file, root), 3u);
  EXPECT_EQ(forget_versions(file, root).value(), 3u);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(slurp(outside / "keep.pdf"), "stays");
}

TEST(KeptVersions, ACopyCutShortIsNoVersionAndGoesAtTheNextKeep) {
  const fs::path dir = fresh_dir("part");
  const fs::path root = dir / "versions";
  const fs::path file = dir / "a.pdf";
  spit(file, small_pdf());
  keep_previous_version(file, root, kStart);
  const fs::path folder = versions_dir_for(file, root);
  const fs::path kept = folder / fmt::format("{}.pdf", kStart);
  EXPECT_EQ(slurp(kept), small_pdf());
  // What a copy killed half-way leaves behind.
  spit(folder / fmt::format("{}.pdf.part", kStart + 1), small_pdf().substr(0, 10));
  // The last ending of the name is "part", so a half-written copy is not counted even before it is
  // cleared away.
  EXPECT_EQ(versions_of(file, root), 1u);
  // prune calls remove_parts before it compares the count with the limit, so the leftover goes
  // although only two versions exist.
  keep_previous_version(file, root, kStart + 2);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{fmt::format("{}.pdf", kStart), fmt::format("{}.pdf", kStart + 2), "source.txt"}));
}

TEST(KeptVersions, ForgetThatCannotRemoveSaysSo) {
  if (::geteuid() == 0) GTEST_SKIP() << "root removes read-only folders' entries anyway";
  const fs::path dir = fresh_dir("stuck");
  const fs::path root = dir / "versions";
  const fs::path file = dir / "a.pdf";
  spit(file, small_pdf());
  keep_previous_version(file, root, kStart);
  const fs::path folder = versions_dir_for(file, root);
  ::chmod(folder.c_str(), 0500);
  // With mode 0500 the folder's entries cannot be unlinked, so remove_all reports an error. The
  // mode is put back before the result is checked, so the folder can be deleted later.
  auto forgotten = forget_versions(file, root);
  ::chmod(folder.c_str(), 0700);
  EXPECT_FALSE(forgotten);
}

}  // namespace
}  // namespace velmo::pdf
