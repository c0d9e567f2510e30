// A save killed at any moment leaves the target either the old file or the
// new one, whole; a leftover temporary file is never taken for the document
// by the next save. A child process (this test program again, running the
// loop below) saves over and over, alternating two contents, and is killed
// with SIGKILL after a random delay, many times.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "velmo/markup/fingerprint.h"
#include "velmo/save/save_pipeline.h"
#include "velmo/save/save_test_support.h"

extern char** environ;

namespace velmo::pdf {
namespace {

using namespace testing;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kTargetVariable = "VELMO_SAVE_CRASH_TARGET";
constexpr int kReadyFd = 3;  // the child's end of the ready pipe

// Two versions of a drawing of different sizes, large enough that a write
// takes a while: the kill lands in every step of the save.
std::string content(int which) {
  return small_pdf(std::string(which == 0 ? 200'000 : 350'000, which == 0 ? 'a' : 'b'));
}

std::expected<SaveResult, std::string> save_once(const fs::path& target, int which) {
  markup::DocSession session = markup::new_doc_session(target.string(), std::nullopt, 1);
  session.store.load.kind = markup::LoadState::Kind::ready;
  WriteRequest request;
  const std::string bytes = content(which);
  request.doc_bytes = Bytes(bytes.begin(), bytes.end());
  request.versions_root = target.parent_path() / "versions";
  return write_pdf_file(session, std::move(request), markups_not_wired());
}

// Run by the child only: saves until it is killed.
TEST(SaveCrashChild, DISABLED_SavesUntilKilled) {
  const char* target = std::getenv(kTargetVariable);
  ASSERT_NE(target, nullptr);
  // Starts with the content the target does not hold, so the first finished
  // save changes it; tells the parent when the saving starts and after each
  // finished save.
  const int first = slurp(target) == content(0) ? 1 : 0;
  ASSERT_EQ(::write(kReadyFd, "!", 1), 1);
  for (int i = first;; ++i) {
    ASSERT_TRUE(save_once(target, i % 2));
    (void)::write(kReadyFd, "+", 1);
  }
}

struct Child {
  pid_t pid = -1;
  int reports = -1;  // the parent's end of the ready pipe
};

// Starts the child with its ready pipe and waits until it starts saving.
Child start_child(const fs::path& target) {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return {};
  std::string exe = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=SaveCrashChild.DISABLED_SavesUntilKilled";
  std::string disabled = "--gtest_also_run_disabled_tests";
  std::vector<char*> argv = {exe.data(), filter.data(), disabled.data(), nullptr};
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  env_text.push_back(std::string(kTargetVariable) + "=" + target.string());
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ready[1], kReadyFd);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(ready[1]);
  char byte = 0;
  const bool started = rc == 0 && ::read(ready[0], &byte, 1) == 1;
  if (!started) {
    ::close(ready[0]);
    if (rc == 0) ::waitpid(pid, nullptr, 0);
    return {};
  }
  return {pid, ready[0]};
}

TEST(SaveCrash, KilledSavesLeaveTheOldOrTheNewFileWhole) {
  const fs::path dir = fresh_dir("crash");
  const fs::path target = dir / "Site.pdf";
  spit(target, content(1));
  const std::string a = content(0), b = content(1);
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> delay_us(0, 20'000);
  constexpr int kRuns = 100;
  int changed = 0;
  for (int run = 0; run < kRuns; ++run) {
    const std::string before = slurp(target);
    const Child child = start_child(target);
    ASSERT_GT(child.pid, 0);
    // Every tenth run lets one save finish first, so kills also land well
    // after a rename, whatever the speed of the disk.
    char byte = 0;
    if (run % 10 == 0) ASSERT_EQ(::read(child.reports, &byte, 1), 1);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child.pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
    ::close(child.reports);
    const std::string after = slurp(target);
    ASSERT_TRUE(after == a || after == b) << "run " << run << ": a torn file of " << after.size() << " bytes";
    if (after != before) ++changed;
  }
  // The next save in this process writes its own content, whatever a killed
  // save left beside the target, and leaves nothing behind.
  auto saved = save_once(target, 0);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(slurp(target), a);
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_TRUE(entry.path().filename() == "Site.pdf" || entry.path().filename() == "versions") << entry.path();
  // Saves did finish between kills: the test saw renames, not only children
  // killed before their first write.
  EXPECT_GE(changed, kRuns / 10);
}

}  // namespace
}  // namespace velmo::pdf
