// Handing a copy to xdg-email: stand-ins for it first on PATH that end at
// once with a code, die, are missing, or stay alive like a mail program it
// had to start.
#include "velmo/files/mail_handoff.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <future>

#include "velmo/base/shell_test_util.h"

namespace velmo::files {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// A folder that is all of PATH (so a real xdg-email is never found), holding
// `xdg-email` with this body when given.
class MailStandIn {
 public:
  explicit MailStandIn(const std::string& body) : path_("PATH", dir_.path().string()) {
    if (body.empty()) return;
    testing::write_file(dir_ / "xdg-email", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args().string() + "'\n" + body);
    std::filesystem::permissions(dir_ / "xdg-email", std::filesystem::perms::owner_all);
  }

  std::filesystem::path args() const { return dir_ / "args"; }

 private:
  TempDir dir_;
  ScopedEnv path_;
};

bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Gone for good, not left a zombie, within a generous 10 s.
bool reaped(pid_t pid) {
  for (int i = 0; i < 1000 && !process_gone(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return process_gone(pid);
}

TEST(MailHandOff, JudgesAnEndWithinTheWaitByItsCode) {
  struct Case {
    const char* what;
    std::string body;
    bool sent;
  };
  const Case cases[] = {
      {"ends with 0", "exit 0\n", true},
      {"ends with 3", "exit 3\n", false},
      {"is killed", "kill -9 $$\n", false},
      {"is missing", "", false},
  };
  for (const Case& c : cases) {
    MailStandIn mail(c.body);
    EXPECT_EQ(send_mail("Site plan", "/tmp/Site plan.pdf"), c.sent) << c.what;
    if (!c.body.empty()) {
      EXPECT_EQ(testing::read_file(mail.args()), "--subject\nSite plan\n--attach\n/tmp/Site plan.pdf\n") << c.what;
    }
  }
}

TEST(MailHandOff, AMailProgramStillRunningAfterTheWaitHasTheMessageAndIsReapedWhenItEnds) {
  TempDir dir;
  const std::string started = (dir / "started").string();
  MailStandIn mail("echo $$ > '" + started + ".part' && /bin/mv '" + started + ".part' '" + started +
                   "'\nexec /bin/sleep 600\n");
  auto sent = std::async(std::launch::async, [] { return send_mail("Scan 3", "/tmp/Scan 3.pdf"); });
  // Far past the wait, far short of the stand-in's life.
  const bool answered = sent.wait_for(kMailHandOffWait + std::chrono::seconds(60)) == std::future_status::ready;
  ASSERT_TRUE(testing::wait_for_file(started));
  const pid_t pid = std::stoi(testing::read_file(started));
  if (!answered) ::kill(pid, SIGKILL);  // so that the test ends
  ASSERT_TRUE(answered) << "send_mail waited for the mail program to end";
  EXPECT_TRUE(sent.get());
  EXPECT_FALSE(process_gone(pid)) << "the answer came while the mail program was still running";
  EXPECT_EQ(testing::read_file(mail.args()), "--subject\nScan 3\n--attach\n/tmp/Scan 3.pdf\n");
  ::kill(pid, SIGTERM);
  EXPECT_TRUE(reaped(pid)) << "the ended mail program is left a zombie";
}

}  // namespace
}  // namespace velmo::files
