#include "ostrane/shell/document_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "velmo/base/shell_test_util.h"

namespace {

using namespace ostrane::shell;
using velmo::testing::read_file;
using velmo::testing::TempDir;
using velmo::testing::write_file;
namespace fs = std::filesystem;

TEST(DocumentFiles, TemporaryNamesAndRecoveryNames) {
  EXPECT_EQ(document_temp_path("/d/report.docx"), "/d/report.ostrane-tmp");
  EXPECT_EQ(document_temp_path("/d/archive.tar.gz"), "/d/archive.tar.ostrane-tmp");
  EXPECT_EQ(document_temp_path("/d/notes"), "/d/notes.ostrane-tmp");
  EXPECT_EQ(recovery_file_name(3, "Quarterly plan"), "3-Quarterly plan.html");
  EXPECT_EQ(recovery_file_name(7, "Site: old/new"), "7-Site_ old_new.html");
  EXPECT_EQ(recovery_file_name(7, "   "), "7-.html");
  EXPECT_EQ(recovery_file_name(9, "Plán Ω 数字 ٣ a.b\tc"), "9-Plán Ω 数字 ٣ a_b_c.html");
  EXPECT_EQ(bytes_as_json_array(std::string("\x00\x7f\xff", 3)), "[0,127,255]");
  EXPECT_EQ(bytes_as_json_array(""), "[]");
}

TEST(DocumentFiles, ReadingIsBoundedAndNeverWaitsOnAPipe) {
  TempDir dir;
  const fs::path limit = dir / "limit.bin", over = dir / "over.bin", fifo = dir / "pipe.docx";
  write_file(limit, "");
  ASSERT_EQ(::truncate(limit.c_str(), kDocumentReadLimit), 0);
  write_file(over, "");
  ASSERT_EQ(::truncate(over.c_str(), kDocumentReadLimit + 1), 0);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  EXPECT_EQ(read_document_bytes(over).error(), "that document is larger than 200 MB");
  auto at_limit = read_document_bytes(limit);
  ASSERT_TRUE(at_limit);
  EXPECT_EQ(at_limit->size(), kDocumentReadLimit * 2 + 1);  // "[" "0," … "0" "]"
  EXPECT_EQ(read_document_bytes(dir / "missing.docx").error(), "could not read file: No such file or directory");
  EXPECT_EQ(read_document_bytes(dir.path()).error(), "could not read file: Is a directory");
  EXPECT_EQ(read_document_bytes(fifo).error(), "could not read file: not a regular file");
}

TEST(DocumentFiles, WritesReplaceTheTargetWholeOrNotAtAll) {
  TempDir dir;
  const fs::path target = dir / "notes.md";
  write_file(target, "old");
  const std::vector<std::uint8_t> bytes = {'n', 'e', 'w', 0};
  ASSERT_TRUE(write_document_bytes(target, bytes));
  EXPECT_EQ(read_file(target), std::string("new\0", 4));
  EXPECT_FALSE(fs::exists(dir / "notes.ostrane-tmp"));

  auto missing = write_document_bytes(dir / "no/such/folder/x.md", bytes);
  EXPECT_TRUE(missing.error().starts_with("could not write file: ")) << missing.error();

  // A folder in the way of the rename: the old target stays, the temporary goes.
  fs::create_directories(dir / "busy.md/inside");
  auto replaced = write_document_bytes(dir / "busy.md", bytes);
  EXPECT_TRUE(replaced.error().starts_with("could not replace " + (dir / "busy.md").string() + ": ")) << replaced.error();
  EXPECT_FALSE(fs::exists(dir / "busy.ostrane-tmp"));
}

TEST(DocumentFiles, AutosaveKeepsOneCopyPerDocumentAndTitleInTheRunsFolder) {
  TempDir dir;
  ASSERT_TRUE(autosave_document(dir.path(), "run-a", 7, "Site: old/new", "<p>one</p>"));
  ASSERT_TRUE(autosave_document(dir.path(), "run-a", 7, "Site: old/new", "<p>two</p>"));
  EXPECT_EQ(read_file(dir / "recovery/run-a/7-Site_ old_new.html"), "<p>two</p>");
  EXPECT_FALSE(fs::exists(dir / "recovery/run-a/7-Site_ old_new.ostrane-tmp"));
  write_file(dir / "blocked", "");
  EXPECT_FALSE(autosave_document(dir / "blocked", "run-a", 1, "x", "y"));
}

TEST(DocumentFiles, ALaterRunKeepsTheEarlierRunsCopyAndOffersIt) {
  TempDir dir;
  ASSERT_TRUE(autosave_document(dir.path(), "20260101-090000-11", 1, "Plan", "<p>old</p>"));
  ASSERT_TRUE(autosave_document(dir.path(), "20260102-090000-12", 1, "Plan", "<p>last</p>"));
  ASSERT_TRUE(autosave_document(dir.path(), "20260102-090000-12", 2, "Notes", "<p>n</p>"));
  // The run that is going now writes its own copy of the same document.
  ASSERT_TRUE(autosave_document(dir.path(), "20260103-090000-13", 1, "Plan", "<p>new</p>"));
  EXPECT_EQ(read_file(dir / "recovery/20260102-090000-12/1-Plan.html"), "<p>last</p>");
  auto copies = recovered_documents(dir.path(), "20260103-090000-13");
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].path, dir / "recovery/20260102-090000-12/1-Plan.html");
  EXPECT_EQ(copies[0].title, "Plan");
  EXPECT_EQ(copies[1].title, "Notes");
  EXPECT_TRUE(recovered_documents(dir / "none", "x").empty());
  // The run's own name is unique to the process and begins with its start time.
  EXPECT_NE(recovery_run_name().find("-" + std::to_string(::getpid())), std::string::npos);
  EXPECT_EQ(recovery_run_name().size(), 16 + std::to_string(::getpid()).size());
}

}  // namespace
