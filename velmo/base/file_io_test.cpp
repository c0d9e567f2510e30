/*
 * Runs the whole-file writers and the path questions on real files in temporary folders and
 * compares content, permission bits, error texts and returned paths. Where a folder's listing is
 * compared, the exact match also catches a temporary left behind. The writers go through success,
 * a symbolic link, a taken temporary name, competing threads and failing system calls. The
 * numbering and existence tests lay out a few files and links first, then ask about them.
 */
#include "velmo/base/file_io.h"

#include <sys/stat.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "velmo/base/shell_test_util.h"

namespace velmo::shell {
namespace {

namespace fs = std::filesystem;
using testing::folder_entries;
using testing::mode_of;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(WriteFileAtomic, CreatesMissingFoldersAndLeavesOnlyTheTarget) {
  TempDir dir;
  const fs::path target = dir / "new/dir/x.txt";
  ASSERT_TRUE(write_file_atomic(target, "hello"));
  EXPECT_EQ(read_file(target), "hello");
  EXPECT_EQ(folder_entries(dir / "new/dir"), std::vector<std::string>{"x.txt"});
  // No file was there to copy a mode from, so the 0600 the temporary was created with survives the
  // rename.
  EXPECT_EQ(mode_of(target), 0600u);
}

TEST(WriteFileAtomic, ReplacesContentAndKeepsTheTargetsMode) {
  TempDir dir;
  const fs::path target = dir / "site.pdf";
  // The longer old text would show through at the end if the new bytes were written over it in
  // place.
  write_file(target, "old content, longer than the new one");
  ::chmod(target.c_str(), 0644);
  ASSERT_TRUE(write_file_atomic(target, "new"));
  EXPECT_EQ(read_file(target), "new");
  // The rename brings in a new file created as 0600; 0644 is seen only because the old target's
  // bits are copied to the temporary before it.
  EXPECT_EQ(mode_of(target), 0644u);
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"site.pdf"});
}

// Each way of writing a whole file, through a link in one folder to a file
// in another: the linked file gets the bytes, and the link stays a link.
TEST(WriteFileAtomic, ThroughALinkTheLinkedFileIsWrittenAndTheLinkStays) {
  using Write = std::function<std::expected<void, std::string>(const fs::path&, std::string_view)>;
  // The second writer names its temporary in the link's folder. Since the link leads elsewhere,
  // only the file name of that choice is kept and the temporary is made beside the real file.
  const std::vector<std::pair<std::string, Write>> writes = {
      {"write_file_atomic", [](const fs::path& p, std::string_view b) { return write_file_atomic(p, b); }},
      {"with a temporary's name",
       [](const fs::path& p, std::string_view b) { return write_file_atomic(p, b, fs::path(p.string() + ".tmp")); }},
      {"replace_file", [](const fs::path& p, std::string_view b) { return replace_file(p, b); }},
  };
  for (const auto& [name, write] : writes) {
    TempDir dir;
    fs::create_directories(dir / "real");
    fs::create_directories(dir / "links");
    write_file(dir / "real/settings.json", "old");
    // The relative link text is resolved from the folder holding the link, so it reaches
    // real/settings.json whatever the working directory is.
    fs::create_symlink("../real/settings.json", dir / "links/settings.json");
    ASSERT_TRUE(write(dir / "links/settings.json", "new")) << name;
    EXPECT_TRUE(fs::is_symlink(dir / "links/settings.json")) << name;
    EXPECT_EQ(read_file(dir / "real/settings.json"), "new") << name;
    EXPECT_EQ(folder_entries(dir / "links"), std::vector<std::string>{"settings.json"}) << name;
    EXPECT_EQ(folder_entries(dir / "real"), std::vector<std::string>{"settings.json"}) << name;
  }
}

TEST(WriteFileAtomic, StaleTemporaryIsLeftAloneAndDoesNotBlockTheWrite) {
  TempDir dir;
  const fs::path target = dir / "a.txt";
  write_file(dir / "a.txt.velmo-tmp", "stale");
  // Exclusive creation fails on the taken name with EEXIST, so the write goes on under the same
  // name with a random suffix.
  ASSERT_TRUE(write_file_atomic(target, "fresh"));
  EXPECT_EQ(read_file(target), "fresh");
  EXPECT_EQ(read_file(dir / "a.txt.velmo-tmp"), "stale");
  EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"a.txt", "a.txt.velmo-tmp"}));
}

TEST(WriteFileAtomic, ConcurrentWritersNeverShareATemporary) {
  TempDir dir;
  const fs::path target = dir / "shared.json";
  constexpr int kWriters = 8;
  constexpr int kRounds = 50;
  std::vector<std::string> contents;
  // Each writer has its own letter and length, from 4096 times 'a' to 4103 times 'h', so a mixed
  // or cut-off result equals none of the contents.
  for (int i = 0; i < kWriters; ++i) contents.push_back(std::string(4096 + i, char('a' + i)));
  std::vector<int> failures(kWriters, 0);
  std::vector<std::thread> writers;
  for (int i = 0; i < kWriters; ++i)
    writers.emplace_back([&, i] {
      // Each thread touches only its own element of failures, so the counts need no lock and are
      // read after the joins.
      for (int round = 0; round < kRounds; ++round)
        if (!write_file_atomic(target, contents[i])) ++failures[i];
    });
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(failures, std::vector<int>(kWriters, 0));
  const std::string final_content = read_file(target);
  // Which writer renames last is not fixed, so any one of the contents is accepted, provided it is
  // whole.
  EXPECT_NE(std::find(contents.begin(), contents.end(), final_content), contents.end());
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"shared.json"});
}

TEST(WriteFileAtomic, FailedRenameReportsTheSystemTextAndRemovesTheTemporary) {
  TempDir dir;
  fs::create_directories(dir / "taken/inner");  // a non-empty folder cannot be replaced
  // The temporary is created and filled beside the folder, and only the rename fails, so this
  // reaches the cleanup after a late step.
  const auto result = write_file_atomic(dir / "taken", "x");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), errno_text(EISDIR));
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"taken"});
}

TEST(WriteFileAtomic, UncreatableFolderReportsTheSystemText) {
  TempDir dir;
  write_file(dir / "plain", "a file where a folder should be");
  const auto result = write_file_atomic(dir / "plain/sub/x.txt", "x");
  ASSERT_FALSE(result);
  // Creating the parent folders fails first, before any temporary exists, and the error code is
  // turned into the same text as an errno value.
  EXPECT_EQ(result.error(), errno_text(ENOTDIR));
}

TEST(WriteFileAtomic, CallerChosenTemporaryName) {
  TempDir dir;
  const fs::path target = dir / "settings.json";
  ASSERT_TRUE(write_file_atomic(target, "{}", dir / "settings.json.tmp"));
  EXPECT_EQ(read_file(target), "{}");
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"settings.json"});
}

TEST(ReplaceFile, NeedsTheFolderAndReplacesWhole) {
  TempDir dir;
  auto missing = replace_file(dir / "no-folder/x.csv", "a");
  ASSERT_FALSE(missing);
  // Unlike write_file_atomic, no parent is created, so opening the temporary is the step that
  // fails, with ENOENT.
  EXPECT_EQ(missing.error(), "No such file or directory");
  EXPECT_FALSE(fs::exists(dir / "no-folder"));

  const fs::path target = dir / "x.csv";
  write_file(target, "old content, longer than the new one");
  ::chmod(target.c_str(), 0644);
  ASSERT_TRUE(replace_file(target, "new"));
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(mode_of(target), 0644u);
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"x.csv"});
}

TEST(ReplaceFileFrom, TheFillWritesByNameAndItsFailureKeepsTheOldFile) {
  TempDir dir;
  const fs::path target = dir / "book.xlsx";
  write_file(target, "old");
  // The fill has already put bytes in the temporary when it fails. Its error is passed on
  // unchanged, the temporary is unlinked and the rename is never reached.
  auto failed = replace_file_from(target, [](const fs::path& temp) -> std::expected<void, std::string> {
    write_file(temp, "half");
    return std::unexpected("the library gave up");
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "the library gave up");
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"book.xlsx"});

  fs::path used;
  // The fill must write into the file that already exists at this path: the mode and the flush go
  // through a descriptor opened before it runs, while the rename goes by name.
  ASSERT_TRUE(replace_file_from(target, [&](const fs::path& temp) -> std::expected<void, std::string> {
    used = temp;
    write_file(temp, "whole");
    return {};
  }));
  // The preferred name is free again because the failed call above removed its temporary;
  // otherwise a random suffix would follow.
  EXPECT_EQ(used, dir / "book.xlsx.velmo-tmp");
  EXPECT_EQ(read_file(target), "whole");
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"book.xlsx"});
}

TEST(UniquePathFor, NumbersTheFirstFreeSibling) {
  TempDir dir;
  for (const char* name : {"site.pdf", "site (2).pdf", ".profile", "archive.tar.gz", "name.", "b"})
    write_file(dir / name, "");
  fs::create_directories(dir / "folder");
  struct Case {
    std::string given;
    std::string expected;
  };
  // Only the last dot splits a name, and a leading dot does not. "site (2).pdf" is taken, so
  // site.pdf moves on to 3. "name." has an empty extension, which still puts its dot back after
  // the number.
  const std::vector<Case> cases = {
      {"missing.pdf", "missing.pdf"},
      {"site.pdf", "site (3).pdf"},
      {".profile", ".profile (2)"},
      {"archive.tar.gz", "archive.tar (2).gz"},
      {"name.", "name (2)."},
      {"b", "b (2)"},
      {"folder", "folder (2)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(unique_path_for(dir / c.given), dir / c.expected) << c.given;
  // Without dropping the trailing slash the last component would be empty, and the path would come
  // back unchanged.
  EXPECT_EQ(unique_path_for((dir / "folder").string() + "/"), dir / "folder (2)");
}

TEST(UniquePathFor, BareNameStaysBare) {
  TempDir dir;
  write_file(dir / "report.csv", "");
  // A bare name is looked up in the working directory, which the whole process shares, so it is
  // changed just for the call and put back before the check.
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  const fs::path result = unique_path_for("report.csv");
  fs::current_path(previous);
  EXPECT_EQ(result, fs::path("report (2).csv"));
}

TEST(PathsExist, OnlyRegularFilesCount) {
  TempDir dir;
  write_file(dir / "file.pdf", "x");
  fs::create_directories(dir / "folder.pdf");
  fs::create_symlink(dir / "file.pdf", dir / "link.pdf");
  // The link itself exists, but stat follows it to a missing file and fails, so it counts as
  // absent in both modes.
  fs::create_symlink(dir / "gone.pdf", dir / "dangling.pdf");
  const std::vector<std::string> paths = {(dir / "file.pdf").string(), (dir / "folder.pdf").string(),
                                          (dir / "missing.pdf").string(), (dir / "link.pdf").string(),
                                          (dir / "dangling.pdf").string()};
  EXPECT_EQ(paths_exist(paths), (std::vector<bool>{true, false, false, true, false}));
  // Only the folder's answer differs from the line above; the flags come back in the order of the
  // paths.
  EXPECT_EQ(paths_exist(paths, Existing::files_and_folders), (std::vector<bool>{true, true, false, true, false}));
}

}  // namespace
}  // namespace velmo::shell
