/*
 * Runs the document file functions against real temporary folders, checking the bytes, the folder
 * listings and the exact error texts the page would see. Writes and autosaves go through a
 * temporary sibling and a rename, so many tests list the folder afterwards to prove that no
 * temporary stayed behind. The recovery tests build several runs with autosave_document, name one
 * of them as the current run, and then check what is offered, dropped or refused. Run names are
 * passed in as plain strings, so no test has to wait for the clock.
 */
#include "ostrane/shell/document_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <regex>
#include <set>
#include <thread>

#include "velmo/base/shell_test_util.h"
#include "velmo/text/utf8.h"

namespace {

using namespace ostrane::shell;
using velmo::testing::folder_entries;
using velmo::testing::read_file;
using velmo::testing::TempDir;
using velmo::testing::write_file;
namespace fs = std::filesystem;

// "<target name>.<12 hex digits>.ostrane-tmp"
const std::regex kTempName(R"((.*)\.[0-9a-f]{12}\.ostrane-tmp)");

TEST(DocumentFiles, TemporaryNamesKeepTheWholeTargetNameAndDifferEveryTime) {
  // The cases cover a double extension, no extension, a leading dot and a relative path: the
  // random part goes after the whole name and never replaces an extension.
  for (const fs::path target : {"/d/report.docx", "/d/archive.tar.gz", "/d/notes", "/d/.hidden", "rel/plan.md"}) {
    const fs::path temp = document_temp_path(target);
    EXPECT_EQ(temp.parent_path(), target.parent_path()) << temp;
    std::smatch parts;
    const std::string name = temp.filename().string();
    ASSERT_TRUE(std::regex_match(name, parts, kTempName)) << name;
    EXPECT_EQ(parts[1], target.filename().string());
  }
  // Documents named alike, and two saves of one document, get names of their own.
  std::set<fs::path> names = {document_temp_path("/d/plan.docx"), document_temp_path("/d/plan.md")};
  // 2 names from the set's start and 100 more make 102; a repeated random part would make the set
  // smaller.
  for (int i = 0; i < 100; ++i) names.insert(document_temp_path("/d/plan.docx"));
  EXPECT_EQ(names.size(), 102u);

  // A name at the file system's limit is cut, on a whole character, to leave room.
  std::string longest = "a";
  while (longest.size() + 2 <= 255) longest += "é";  // 255 bytes, each é at an odd offset
  // The random part and suffix take 1 + 12 + 12 = 25 bytes, which leaves 230 for the name. Byte
  // 230 is the second half of an é, so the cut steps back to 229 and the result is 254 bytes long.
  const std::string cut = document_temp_path("/d/" + longest).filename().string();
  EXPECT_LE(cut.size(), 255u);
  EXPECT_TRUE(velmo::text::is_valid_utf8(cut)) << cut;
  EXPECT_TRUE(std::regex_match(cut, kTempName)) << cut;
}

TEST(DocumentFiles, RecoveryNamesAndByteArrays) {
  EXPECT_EQ(recovery_file_name(3, "Quarterly plan"), "3-Quarterly plan.html");
  // The slash must become "_", or the title would name a subfolder.
  EXPECT_EQ(recovery_file_name(7, "Site: old/new"), "7-Site_ old_new.html");
  // Spaces are kept characters, so the trim removes them and leaves an empty title after the dash.
  EXPECT_EQ(recovery_file_name(7, "   "), "7-.html");
  EXPECT_EQ(recovery_file_name(9, "Plán Ω 数字 ٣ a.b\tc"), "9-Plán Ω 数字 ٣ a_b_c.html");
  // The length 3 is given because the zero byte would otherwise end the literal; 0xff must come
  // out as 255, not as a negative char.
  EXPECT_EQ(bytes_as_json_array(std::string("\x00\x7f\xff", 3)), "[0,127,255]");
  EXPECT_EQ(bytes_as_json_array(""), "[]");
}

TEST(DocumentFiles, ReadingIsBoundedAndNeverWaitsOnAPipe) {
  TempDir dir;
  const fs::path limit = dir / "limit.bin", over = dir / "over.bin", fifo = dir / "pipe.docx";
  write_file(limit, "");
  // Truncating upwards sets the size without writing 200 MB; the added bytes read as zeros.
  ASSERT_EQ(::truncate(limit.c_str(), kDocumentReadLimit), 0);
  write_file(over, "");
  ASSERT_EQ(::truncate(over.c_str(), kDocumentReadLimit + 1), 0);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  EXPECT_EQ(read_document_bytes(over).error(), "that document is larger than 200 MB");
  auto at_limit = read_document_bytes(limit);
  ASSERT_TRUE(at_limit);
  // n zero bytes give n digits, n - 1 commas and 2 brackets: 2n + 1, here 419,430,401 characters.
  EXPECT_EQ(at_limit->size(), kDocumentReadLimit * 2 + 1);  // "[" "0," … "0" "]"
  EXPECT_EQ(read_document_bytes(dir / "missing.docx").error(), "could not read file: No such file or directory");
  // A folder passes the type check on purpose and fails at the read, which supplies the system's
  // text.
  EXPECT_EQ(read_document_bytes(dir.path()).error(), "could not read file: Is a directory");
  // Nothing writes to this pipe, so opening it for reading would block; the check by stat has to
  // come before the open.
  EXPECT_EQ(read_document_bytes(fifo).error(), "could not read file: not a regular file");
}

TEST(DocumentFiles, WritesReplaceTheTargetWholeOrNotAtAll) {
  TempDir dir;
  const fs::path target = dir / "notes.md";
  write_file(target, "old");
  const std::vector<std::uint8_t> bytes = {'n', 'e', 'w', 0};
  ASSERT_TRUE(write_document_bytes(target, bytes));
  // The trailing zero byte shows that the write goes by length and does not stop at a NUL.
  EXPECT_EQ(read_file(target), std::string("new\0", 4));
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"notes.md"});

  // The temporary belongs in the target's folder, so a missing folder already fails at its
  // creation, with the "write" text and not the "replace" one.
  auto missing = write_document_bytes(dir / "no/such/folder/x.md", bytes);
  EXPECT_TRUE(missing.error().starts_with("could not write file: ")) << missing.error();

  // A folder in the way of the rename: the old target stays, the temporary goes.
  fs::create_directories(dir / "busy.md/inside");
  // Here the temporary is written and the rename fails, because a file cannot replace a folder.
  auto replaced = write_document_bytes(dir / "busy.md", bytes);
  EXPECT_TRUE(replaced.error().starts_with("could not replace " + (dir / "busy.md").string() + ": ")) << replaced.error();
  EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"busy.md", "notes.md"}));
  EXPECT_EQ(folder_entries(dir / "busy.md"), std::vector<std::string>{"inside"});
}

// Two saves running at once, again and again: every save succeeds and each
// target ends with one whole content of its own writer, never the other's or
// a mix, and no temporary is left.
TEST(DocumentFiles, TwoSavesAtOnceNeverWriteThroughEachOther) {
  struct Case {
    const char* first;
    const char* second;
  };
  // First two targets that differ in extension alone, then one target shared by both writers.
  for (const Case& c : {Case{"plan.docx", "plan.md"}, Case{"plan.md", "plan.md"}}) {
    SCOPED_TRACE(std::string(c.first) + " and " + c.second);
    TempDir dir;
    // Large enough that the two writes overlap in time.
    const std::vector<std::uint8_t> first(256 * 1024, 'a'), second(300 * 1024, 'b');
    // Both threads count here, so it is atomic; the checks run on the main thread after the joins.
    std::atomic<int> failures = 0;
    auto saver = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
      for (int i = 0; i < 60; ++i)
        if (!write_document_bytes(dir / name, bytes)) ++failures;
    };
    // std::thread copies its arguments unless they are wrapped, so std::cref shares the vectors,
    // which outlive both joins.
    std::thread a(saver, c.first, std::cref(first));
    std::thread b(saver, c.second, std::cref(second));
    a.join();
    b.join();
    EXPECT_EQ(failures, 0);
    const auto whole = [](const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
    if (std::string(c.first) != c.second) {
      EXPECT_TRUE(read_file(dir / c.first) == whole(first)) << "the first target has another content";
      EXPECT_TRUE(read_file(dir / c.second) == whole(second)) << "the second target has another content";
      EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{c.first, c.second}));
    } else {
      // Either writer may rename last, so both contents are valid; the different lengths and
      // letters make a mixture show.
      const std::string last = read_file(dir / c.first);
      EXPECT_TRUE(last == whole(first) || last == whole(second)) << "a mixed file of " << last.size() << " bytes";
      EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{c.first});
    }
  }
}

TEST(DocumentFiles, AutosaveKeepsOneCopyPerDocumentAndTitleInTheRunsFolder) {
  TempDir dir;
  ASSERT_TRUE(autosave_document(dir.path(), "run-a", 7, "Site: old/new", "<p>one</p>"));
  ASSERT_TRUE(autosave_document(dir.path(), "run-a", 7, "Site: old/new", "<p>two</p>"));
  // The same id and title give the same file name, so the second save replaces the first.
  EXPECT_EQ(read_file(dir / "recovery/run-a/7-Site_ old_new.html"), "<p>two</p>");
  EXPECT_EQ(folder_entries(dir / "recovery/run-a"), std::vector<std::string>{"7-Site_ old_new.html"});
  // A plain file stands where the app folder should be, so the recovery folder cannot be made.
  write_file(dir / "blocked", "");
  EXPECT_FALSE(autosave_document(dir / "blocked", "run-a", 1, "x", "y"));
}

TEST(DocumentFiles, ALaterRunKeepsEveryEarlierRunsCopiesAndOffersThem) {
  TempDir dir;
  ASSERT_TRUE(autosave_document(dir.path(), "20260101-090000-11", 1, "Plan", "<p>old</p>"));
  ASSERT_TRUE(autosave_document(dir.path(), "20260102-090000-12", 1, "Plan", "<p>last</p>"));
  ASSERT_TRUE(autosave_document(dir.path(), "20260102-090000-12", 2, "Notes", "<p>n</p>"));
  // The run that is going now writes its own copy of the same document.
  ASSERT_TRUE(autosave_document(dir.path(), "20260103-090000-13", 1, "Plan", "<p>new</p>"));
  EXPECT_EQ(read_file(dir / "recovery/20260102-090000-12/1-Plan.html"), "<p>last</p>");
  // A copy brought back after one crash is still offered after the next one,
  // whichever run left it.
  auto copies = recovered_documents(dir.path(), "20260103-090000-13");
  // Two earlier runs left 1 + 2 copies; the current run's own copy is not offered.
  ASSERT_EQ(copies.size(), 3u);
  EXPECT_EQ(copies[0].path, dir / "recovery/20260101-090000-11/1-Plan.html");
  EXPECT_EQ(copies[1].path, dir / "recovery/20260102-090000-12/1-Plan.html");
  EXPECT_EQ(copies[1].title, "Plan");
  EXPECT_EQ(copies[2].title, "Notes");
  // A missing recovery folder counts as no copies, not as an error.
  EXPECT_TRUE(recovered_documents(dir / "none", "x").empty());
  // The run's own name is unique to the process and begins with its start time.
  EXPECT_NE(recovery_run_name().find("-" + std::to_string(::getpid())), std::string::npos);
  // The stamp has 8 + 1 + 6 = 15 characters, and the dash before the process id makes 16.
  EXPECT_EQ(recovery_run_name().size(), 16 + std::to_string(::getpid()).size());
}

TEST(DocumentFiles, ASavedOrClosedDocumentsCopiesAreDroppedUnderEveryTitle) {
  TempDir dir;
  ASSERT_TRUE(autosave_document(dir.path(), "run-a", 3, "Draft", "<p>a</p>"));
  ASSERT_TRUE(autosave_document(dir.path(), "run-a", 3, "Renamed", "<p>b</p>"));
  // Id 31 also begins with "3"; it survives because the prefix compared is "3-", dash included.
  ASSERT_TRUE(autosave_document(dir.path(), "run-a", 31, "Other", "<p>c</p>"));
  ASSERT_TRUE(drop_document_copy(dir.path(), "run-a", 3));
  EXPECT_EQ(folder_entries(dir / "recovery/run-a"), std::vector<std::string>{"31-Other.html"});
  EXPECT_TRUE(drop_document_copy(dir.path(), "run-a", 3));
  // A run without a folder has nothing to remove, which is success, so callers need not know
  // whether an autosave ever happened.
  EXPECT_TRUE(drop_document_copy(dir.path(), "never-ran", 3));
}

TEST(DocumentFiles, ABroughtBackCopyIsDroppedWithItsEmptyRunAndNothingElseIs) {
  TempDir dir;
  ASSERT_TRUE(autosave_document(dir.path(), "20260101-090000-11", 1, "Plan", "<p>old</p>"));
  ASSERT_TRUE(autosave_document(dir.path(), "20260101-090000-11", 2, "Notes", "<p>n</p>"));
  ASSERT_TRUE(autosave_document(dir.path(), "20260103-090000-13", 1, "Plan", "<p>now</p>"));
  write_file(dir / "recovery/stray.html", "x");
  write_file(dir / "outside.html", "x");
  ASSERT_EQ(::symlink((dir / "outside.html").c_str(), (dir / "recovery/20260101-090000-11/9-Link.html").c_str()), 0);
  // The paths fail for different reasons: outside the recovery folder, directly in it without a
  // run, a link, a ".." path that resolves outside, the current run's copy, and a name that is not
  // .html.
  for (const std::filesystem::path bad : {dir / "outside.html", dir / "recovery/stray.html",
                                          dir / "recovery/20260101-090000-11/9-Link.html",
                                          dir / "recovery/20260101-090000-11/../../outside.html",
                                          dir / "recovery/20260103-090000-13/1-Plan.html", dir / "settings.json"}) {
    auto refused = drop_recovered_copy(dir.path(), "20260103-090000-13", bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error(), kNotARecoveryCopy);
  }
  EXPECT_EQ(read_file(dir / "outside.html"), "x");
  // The link has to go first, or the run's folder would not be empty after its last copy is
  // dropped.
  std::filesystem::remove(dir / "recovery/20260101-090000-11/9-Link.html");
  // 2-Notes.html is still there, so the folder must stay until the next drop.
  ASSERT_TRUE(drop_recovered_copy(dir.path(), "20260103-090000-13", dir / "recovery/20260101-090000-11/1-Plan.html"));
  EXPECT_EQ(folder_entries(dir / "recovery/20260101-090000-11"), std::vector<std::string>{"2-Notes.html"});
  ASSERT_TRUE(drop_recovered_copy(dir.path(), "20260103-090000-13", dir / "recovery/20260101-090000-11/2-Notes.html"));
  EXPECT_FALSE(std::filesystem::exists(dir / "recovery/20260101-090000-11"));
  EXPECT_EQ(read_file(dir / "recovery/20260103-090000-13/1-Plan.html"), "<p>now</p>");
}

}  // namespace
