/*
 * Checks the switch parsing and the hand-over of a later launch with tables of cases. A recording
 * shell stands in for the window, and real files in a temporary folder let the path filter run
 * against the disk. The order of the recorded calls is part of what is compared.
 */
#include "ostrane/shell/command_line.h"

#include <gtest/gtest.h>
#include <platform/shell.h>

#include "velmo/base/shell_test_util.h"

namespace {

using ostrane::shell::batch_action;
using velmo::testing::TempDir;
using velmo::testing::write_file;
using Args = std::vector<std::string>;

// The shell as the hand-over uses it: what it was asked to do, in order.
class RecordingShell : public platform::Shell {
 public:
  // Event and payload are joined by a space, so one string comparison covers both, as in
  // "cli-files null".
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

TEST(CommandLine, CombineWinsWhereverTheSwitchesStand) {
  struct Case {
    Args args;
    std::optional<std::string> action;
  };
  // The last row holds near misses: other letter case, a value after "=", a single dash.
  const Case cases[] = {
      {{"ostrane"}, std::nullopt},
      {{"ostrane", "--compress", "a.pdf"}, "compress"},
      {{"ostrane", "--compress", "--combine"}, "combine"},
      {{"ostrane", "--combine", "--compress"}, "combine"},
      {{"--combine"}, "combine"},  // the program path counts too
      {{"ostrane", "--Combine", "--COMPRESS", "--combine=1", "-compress"}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(batch_action(c.args), c.action) << ::testing::PrintToString(c.args);
}

TEST(CommandLine, LaterLaunchesRaiseTheWindowAndHandOverTheirFiles) {
  TempDir dir;
  write_file(dir / "a.pdf", "%PDF");
  write_file(dir / "B.PDF", "%PDF");
  // This name and the folder below must both be filtered out: one doesn't end in ".pdf", the other
  // isn't a regular file.
  write_file(dir / "notes.pdf.txt", "x");
  std::filesystem::create_directory(dir / "folder.pdf");
  const std::string cwd = dir.path().string();
  const std::string a = (dir / "a.pdf").string(), b = (dir / "B.PDF").string();

  struct Case {
    Args args;
    std::vector<std::string> calls;
    std::vector<velmo::shell::CliJob> queued;
  };
  // Row two names no usable file, so its action is dropped and just the window is raised. Row
  // three shows that a repeated file stays repeated, and the last that "--COMBINE" is no switch,
  // so its file opens normally.
  const Case cases[] = {
      {{"ostrane"}, {"present"}, {}},
      {{"ostrane", "--compress", "missing.pdf", "folder.pdf", "notes.pdf.txt"}, {"present"}, {}},
      {{"ostrane", "a.pdf", "B.PDF", "a.pdf"}, {"present", "open-files [\"" + a + "\",\"" + b + "\",\"" + a + "\"]"}, {}},
      {{"ostrane", "--compress", "a.pdf", "--combine", "B.PDF"}, {"present", "cli-files null"}, {{"combine", {a, b}}}},
      {{"ostrane", "--COMBINE", "a.pdf"}, {"present", "open-files [\"" + a + "\"]"}, {}},
  };
  for (const Case& c : cases) {
    // A fresh shell and queue per case keep one row's calls and jobs out of the next.
    RecordingShell shell;
    velmo::shell::CliQueue queue;
    ostrane::shell::on_second_instance(shell, queue, c.args, cwd);
    EXPECT_EQ(shell.calls, c.calls) << ::testing::PrintToString(c.args);
    auto jobs = queue.take();
    // ASSERT rather than EXPECT: a differing count ends the test before the loop could index past
    // c.queued.
    ASSERT_EQ(jobs.size(), c.queued.size()) << ::testing::PrintToString(c.args);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      EXPECT_EQ(jobs[i].verb, c.queued[i].verb);
      EXPECT_EQ(jobs[i].paths, c.queued[i].paths);
    }
  }
}

}  // namespace
