/*
 * Tests the snapshot list against real files under the build directory, then the history that
 * refers to snapshots by index. The list tests use tiny memory limits to force spilling, except
 * the one that checks the default limit to the byte. The history tests build entries by hand and
 * check the saved position and which snapshot indexes still count as referenced.
 */
#include "velmo/pdf/snapshots.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "velmo/pdf/doc_history.h"

namespace velmo::pdf {
namespace {
namespace fs = std::filesystem;

// Removes what an earlier run left and gives a path that does not exist yet, so a spill has to
// create the folder itself.
fs::path fresh_folder(const char* name) {
  fs::path dir = fs::path(TEST_BUILD_DIR) / "engine-test" / name;
  fs::remove_all(dir);
  return dir / "undo";
}

TEST(Snapshots, KeepsUpToTheLimitInMemoryAndSpillsOneByteMore) {
  fs::path undo = fresh_folder("spill");
  SnapshotList list(undo);
  std::string at_limit(kSnapshotMemoryLimit, 'a');
  std::string above(kSnapshotMemoryLimit + 1, 'b');

  auto first = list.keep(at_limit);
  auto second = list.keep(above);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(std::holds_alternative<SnapshotList::InMemory>(list.slot(*first)));
  ASSERT_TRUE(std::holds_alternative<SnapshotList::Spilled>(list.slot(*second)));

  fs::path file = std::get<SnapshotList::Spilled>(list.slot(*second)).file;
  EXPECT_EQ(file.parent_path(), undo);
  EXPECT_TRUE(file.filename().string().starts_with("velmo-undo-" + std::to_string(::getpid()) + "-"));
  // The name ends in the slot index: the copy kept in memory took 0, so the first spilled one is
  // 1.
  EXPECT_TRUE(file.filename().string().ends_with("-1.pdf"));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(fs::file_size(file), above.size());
  EXPECT_EQ(list.bytes(*second).value(), above);
}

TEST(Snapshots, MissingSlotsAndGoneFiles) {
  fs::path undo = fresh_folder("gone");
  // With a limit of 4 the ten bytes below must go to disk.
  SnapshotList list(undo, 4);
  auto spilled = list.keep("0123456789");
  ASSERT_TRUE(spilled);
  // Deleting the file behind the list's back leaves a spilled slot whose read fails, which gives
  // another message than an index out of range.
  fs::remove(std::get<SnapshotList::Spilled>(list.slot(*spilled)).file);
  EXPECT_EQ(list.bytes(*spilled).error(), "the undo copy is gone: No such file or directory");
  EXPECT_EQ(list.bytes(7).error(), "snapshot missing");

  // The file is already gone, so this also shows that a failed unlink does not stop the release.
  list.release_unreferenced({});
  EXPECT_EQ(list.bytes(*spilled).error(), "snapshot missing");
  EXPECT_EQ(list.size(), 1u);  // indices are never reused
}

TEST(Snapshots, SpillFailureAddsNothing) {
  fs::path base = fresh_folder("blocked").parent_path();
  fs::create_directories(base);
  // A regular file at the folder's path makes creating the folder fail, even for a user who may
  // write everywhere.
  std::ofstream(base / "undo") << "a file where the folder should be";
  SnapshotList list(base / "undo", 1);
  auto kept = list.keep("too big");
  ASSERT_FALSE(kept);
  EXPECT_TRUE(kept.error().starts_with("could not keep an undo copy: ")) << kept.error();
  EXPECT_EQ(list.size(), 0u);
}

TEST(Snapshots, ReleaseDeletesUnreferencedSpillsAndCloseDeletesTheRest) {
  fs::path undo = fresh_folder("release");
  fs::path kept_file, dropped_file;
  {
    // The inner scope ends the list's life, so the last check sees what the destructor did.
    SnapshotList list(undo, 1);
    auto a = list.keep("aaaa");
    auto b = list.keep("bbbb");
    dropped_file = std::get<SnapshotList::Spilled>(list.slot(*a)).file;
    kept_file = std::get<SnapshotList::Spilled>(list.slot(*b)).file;
    list.release_unreferenced({*b});
    EXPECT_FALSE(fs::exists(dropped_file));
    EXPECT_TRUE(fs::exists(kept_file));
  }
  EXPECT_FALSE(fs::exists(kept_file));
}

// An entry whose second operation restores `snapshot`; the empty batch is a filler.
DocHistoryEntry step(std::size_t snapshot) {
  return {"Edit text", DocOp{op::Batch{}}, DocOp{op::RestoreSnapshot{snapshot}}};
}

TEST(DocHistory, DirtyFollowsTheSavedPosition) {
  DocHistory history;
  EXPECT_FALSE(history.dirty());
  history.push(step(0));
  EXPECT_TRUE(history.dirty());
  // The push moved the undo depth to 1 while the saved position stayed at 0, hence dirty.
  EXPECT_EQ(history.saved, 0u);

  // Undo past the saved point, then push: the saved state is gone for good.
  history.saved = 1;
  // An undo done by hand: the depth falls to 0, below the saved depth of 1, and the next push
  // discards the redo entry that led back there.
  history.redo.push_back(std::move(history.undo.back()));
  history.undo.pop_back();
  history.push(step(1));
  EXPECT_FALSE(history.saved.has_value());
  EXPECT_TRUE(history.dirty());
  EXPECT_TRUE(history.redo.empty());
}

TEST(DocHistory, ReferencesLookIntoBatchesOnTheRightSide) {
  DocHistory history;
  std::vector<DocOp> members;
  members.push_back(DocOp{op::RestoreSnapshot{4}});
  members.push_back(DocOp{op::Batch{{DocOp{op::RestoreSnapshot{5}}}}});
  history.undo.push_back({"a", DocOp{op::RestoreSnapshot{9}}, DocOp{op::Batch{std::move(members)}}});
  history.redo.push_back({"b", DocOp{op::RestoreSnapshot{2}}, DocOp{op::RestoreSnapshot{8}}});
  // An undo entry counts by its second operation, a redo entry by its first: 4 and the nested 5
  // come from the undo batch, 2 from the redo entry, while 9 and 8 are left out.
  EXPECT_EQ(history.referenced_snapshots(), (std::set<std::size_t>{2, 4, 5}));
}

}  // namespace
}  // namespace velmo::pdf
