/*
 * Runs the kept-versions functions against real files, with a fresh directory per test. A test
 * saves a PDF's previous contents through keep_previous_version under a chosen millisecond stamp,
 * then finds the folder with versions_dir_for and checks names, sizes, modes or counts. Passing
 * the stamps in, instead of reading the clock, makes the expected file names exact. The last two
 * tests cover forget_versions, both when it clears the folder and when it can't.
 */
#include "velmo/pdf/save/kept_versions.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "velmo/pdf/save/save_test_support.h"

namespace velmo::pdf {
namespace {

using namespace testing;

// Writes at most 4096 fill bytes and lets resize_file set the length, so a 10,000,000-byte file
// costs one small write and the rest reads as zeros.
void make_file_of_size(const fs::path& path, std::uint64_t size, char fill = 'x') {
  spit(path, std::string(static_cast<std::size_t>(std::min<std::uint64_t>(size, 4096)), fill));
  fs::resize_file(path, size);
}

// Directory order is unspecified, hence the sort. Digits sort before letters, so source.txt comes
// after the stamped copies, and stamps of equal length sort from oldest to newest.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

constexpr std::uint64_t kStart = 1'765'000'000'000;  // a 13-digit millisecond count

TEST(KeptVersions, TwentyFirstSaveKeepsTwentyThenALargerFileKeepsThree) {
  const fs::path dir = fresh_dir("limits");
  const fs::path root = dir / "versions";
  const fs::path file = dir / "Site.PDF";
  make_file_of_size(file, 10'000'000);
  // The stamps run from kStart to kStart + 20. The 21st call pushes out kStart, which leaves
  // kStart + 1 in front.
  for (std::uint64_t i = 0; i < 21; ++i) keep_previous_version(file, root, kStart + i);
  EXPECT_EQ(versions_of(file, root), 20u);
  const fs::path folder = versions_dir_for(file, root);
  auto names = names_in(folder);
  EXPECT_EQ(names.front(), fmt::format("{}.pdf", kStart + 1));  // the oldest went
  EXPECT_EQ(names.back(), "source.txt");
  EXPECT_EQ(slurp(folder / "source.txt"), fs::weakly_canonical(file).string());
  EXPECT_EQ(fs::file_size(folder / fmt::format("{}.pdf", kStart + 20)), 10'000'000u);

  make_file_of_size(file, 70'000'000);
  // The size of the file being kept now sets the limit, even for the smaller copies already there:
  // of 21 candidates the stamps +19, +20 and +100 stay.
  keep_previous_version(file, root, kStart + 100);
  names = names_in(folder);
  EXPECT_EQ(names, (std::vector<std::string>{fmt::format("{}.pdf", kStart + 19), fmt::format("{}.pdf", kStart + 20),
                                              fmt::format("{}.pdf", kStart + 100), "source.txt"}));

  // One byte past 268,435,456. `names` still holds the listing from the step before, so one
  // comparison covers both claims.
  make_file_of_size(file, 268'435'457);  // over 256 MiB: nothing kept, nothing pruned
  keep_previous_version(file, root, kStart + 200);
  EXPECT_EQ(names_in(folder), names);
}

TEST(KeptVersions, CopiesArePrivateAndExact) {
  const fs::path dir = fresh_dir("private");
  const fs::path root = dir / "versions";
  const fs::path file = dir / "a.pdf";
  spit(file, small_pdf());
  ::chmod(file.c_str(), 0644);
  // The source was just set to 0644, so the 0600 expected below can't have been carried over from
  // it.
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

TEST(KeptVersions, FolderIsKeyedByTheCanonicalPathWithItsCase) {
  const fs::path dir = fresh_dir("keys");
  const fs::path root = dir / "versions";
  fs::create_directories(dir / "Sheets");
  // Sheets exists but A.pdf doesn't, so the folder name must also work for a missing file.
  EXPECT_EQ(versions_dir_for(dir / "Sheets" / "." / "A.pdf", root), versions_dir_for(dir / "Sheets" / "A.pdf", root));
  EXPECT_NE(versions_dir_for(dir / "sheets" / "a.pdf", root), versions_dir_for(dir / "Sheets" / "A.pdf", root));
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
  keep_previous_version(file, root, kStart);  // same millisecond: one file
  keep_previous_version(file, root, kStart + 1);
  const fs::path folder = versions_dir_for(file, root);
  spit(folder / "X.PDF", "not counted");
  spit(folder / "notes.txt", "not counted");
  spit(folder / ".pdf", "not counted");
  EXPECT_EQ(versions_of(file, root), 2u);
  // A link out of the folder is removed, not followed.
  const fs::path outside = dir / "outside";
  fs::create_directories(outside);
  spit(outside / "keep.pdf", "stays");
  fs::create_directory_symlink(outside, folder / "link.pdf");
  // The link's name ends in .pdf, so it counts along with the two stamped copies.
  EXPECT_EQ(versions_of(file, root), 3u);
  EXPECT_EQ(forget_versions(file, root).value(), 3u);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(slurp(outside / "keep.pdf"), "stays");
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
  // The folder has no write permission during this call, so its entries can't be unlinked. The
  // mode is put back before the check so the directory can be cleaned up later.
  auto forgotten = forget_versions(file, root);
  ::chmod(folder.c_str(), 0700);
  EXPECT_FALSE(forgotten);
}

}  // namespace
}  // namespace velmo::pdf
