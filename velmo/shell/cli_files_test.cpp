#include "velmo/shell/cli_files.h"

#include <gtest/gtest.h>
#include <platform/shell.h>
#include <sys/stat.h>

#include "velmo/base/json/write.h"
#include "velmo/base/shell_test_util.h"

namespace {

namespace fs = std::filesystem;
using velmo::testing::TempDir;
using velmo::testing::write_file;
using Args = std::vector<std::string>;

// The shell as the hand-over uses it: what it was asked to do, in order.
class RecordingShell : public platform::Shell {
 public:
  void emit(std::string_view event, std::string payload) override {
    calls.push_back(std::string(event) + " " + payload);
  }
  void run_on_main(std::function<void()> task) override { task(); }
  void present_main_window() override { calls.push_back("present"); }
  void exit(int) override {}
  const platform::AppContext& context() const override { return context_; }
  std::vector<std::string> calls;

 private:
  platform::AppContext context_;
};

void set_write_time(const fs::path& path, std::int64_t seconds, long nanoseconds) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST(CliFiles, VerbsAreWholeExactArguments) {
  using velmo::shell::first_verb;
  struct Case {
    Args args;
    std::optional<std::string> verb;
  };
  const Case cases[] = {
      {{"velmo"}, std::nullopt},
      {{"--combine"}, std::nullopt},  // the program path is never a verb
      {{"velmo", "--compare", "a.pdf"}, "compare"},
      {{"velmo", "a.pdf", "--combine", "--compress"}, "combine"},
      {{"velmo", "--compress", "--combine"}, "compress"},
      {{"velmo", "--COMBINE", "--Compress", "--combine=1", "-combine", "--compare "}, std::nullopt},
      {{"velmo", "--COMBINE", "--compare"}, "compare"},
  };
  for (const auto& c : cases) EXPECT_EQ(first_verb(c.args), c.verb) << ::testing::PrintToString(c.args);
}

TEST(CliFiles, PdfArgumentsAreExistingFilesEndingInPdf) {
  TempDir dir;
  write_file(dir / "a.pdf", "%PDF");
  write_file(dir / "B.PDF", "%PDF");
  write_file(dir / "notes.txt", "x");
  write_file(dir / "-", "x");
  write_file(dir / "--x.pdf", "%PDF");
  fs::create_directories(dir / "folder.pdf");
  fs::create_symlink(dir / "a.pdf", dir / "link.pdf");
  fs::create_directories(dir / "sub");
  const std::string d = dir.path().string();
  const Args args = {d + "/a.pdf",  // the program path is skipped even when it is a PDF
                     d + "/a.pdf", d + "/B.PDF", d + "/notes.txt", d + "/missing.pdf", d + "/folder.pdf",
                     d + "/link.pdf", "--x.pdf", "-", "--combine", "B.PDF"};
  // Absolute paths stand as given; "B.PDF" is found from the folder asked about.
  EXPECT_EQ(velmo::shell::pdf_paths_from_args(args, dir.path()),
            (Args{d + "/a.pdf", d + "/B.PDF", d + "/link.pdf", "B.PDF"}));
  // A later launch's relative paths become paths inside its working folder.
  EXPECT_EQ(velmo::shell::handed_over_paths({"velmo", "B.PDF", "sub/../a.pdf", d + "/a.pdf"}, d),
            (Args{d + "/B.PDF", d + "/sub/../a.pdf", d + "/a.pdf"}));
  // ... which this process's own working folder does not hold.
  EXPECT_TRUE(velmo::shell::handed_over_paths({"velmo", "B.PDF"}, (dir / "folder.pdf").string()).empty());
}

TEST(CliFiles, SecondLaunchesOpenFilesOrQueueJobs) {
  TempDir dir;
  write_file(dir / "a.pdf", "%PDF");
  write_file(dir / "b.pdf", "%PDF");
  const std::string d = dir.path().string();
  velmo::shell::CliQueue queue;
  RecordingShell shell;

  velmo::shell::on_second_instance(shell, queue, {"velmo"}, d);
  velmo::shell::on_second_instance(shell, queue, {"velmo", "notes.txt"}, d);
  velmo::shell::on_second_instance(shell, queue, {"velmo", "a.pdf", "b.pdf"}, d);
  EXPECT_EQ(shell.calls, (Args{"present", "present", "present", R"(open-files [")" + d + R"(/a.pdf",")" + d +
                                                                     R"(/b.pdf"])"}));
  EXPECT_EQ(velmo::json::write_json(velmo::shell::cli_jobs_json(queue.take())), "[]");

  shell.calls.clear();
  velmo::shell::on_second_instance(shell, queue, {"velmo", "--compress"}, d);
  velmo::shell::on_second_instance(shell, queue, {"velmo", "b.pdf", "--combine", "--compare", "a.pdf"}, d);
  EXPECT_EQ(shell.calls, (Args{"present", "cli-files null", "present", "cli-files null"}));
  // Both jobs in one reply, in arrival order; then the queue is empty.
  EXPECT_EQ(velmo::json::write_json(velmo::shell::cli_jobs_json(queue.take())),
            R"([["compress",[]],["combine",[")" + d + R"(/b.pdf",")" + d + R"(/a.pdf"]]])");
  EXPECT_EQ(velmo::json::write_json(velmo::shell::cli_jobs_json(queue.take())), "[]");
}

TEST(CliFiles, CompareOrderIsOldestFirstWithUnreadableTimesFirst) {
  TempDir dir;
  const std::string d = dir.path().string();
  for (const char* name : {"new.pdf", "old.pdf", "same1.pdf", "same2.pdf"}) write_file(dir / name, "%PDF");
  set_write_time(dir / "new.pdf", 2'000'000'000, 0);
  set_write_time(dir / "old.pdf", 1'000'000'000, 500);
  set_write_time(dir / "same2.pdf", 1'500'000'000, 7);
  set_write_time(dir / "same1.pdf", 1'500'000'000, 7);
  fs::create_symlink(dir / "old.pdf", dir / "old-link.pdf");

  const Args given = {d + "/new.pdf", d + "/old.pdf", d + "/missing-b.pdf", d + "/same2.pdf",
                      d + "/same1.pdf", d + "/missing-a.pdf", d + "/./old.pdf", d + "/old-link.pdf",
                      d + "/Old.pdf"};
  // Missing paths first (by path), then oldest first; equal times by path; the
  // same file under another spelling or through a link only once, as first
  // given. Letter case makes another file here.
  EXPECT_EQ(velmo::shell::compare_order(given),
            (Args{d + "/Old.pdf", d + "/missing-a.pdf", d + "/missing-b.pdf", d + "/old.pdf", d + "/same1.pdf",
                  d + "/same2.pdf", d + "/new.pdf"}));
}

TEST(CliFiles, CompareOrderOfAFileBefore1970HasNoTime) {
  TempDir dir;
  write_file(dir / "ancient.pdf", "%PDF");
  write_file(dir / "z.pdf", "%PDF");
  set_write_time(dir / "ancient.pdf", -100, 0);
  set_write_time(dir / "z.pdf", 0, 0);
  const std::string d = dir.path().string();
  EXPECT_EQ(velmo::shell::compare_order({d + "/z.pdf", d + "/ancient.pdf"}), (Args{d + "/ancient.pdf", d + "/z.pdf"}));
}

}  // namespace
