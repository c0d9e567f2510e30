// Routing of one call through the channel: permission check, built-in
// groups, the app's commands, malformed bodies, and one answer per call.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "shell/builtin_groups.h"
#include "shell/channel.h"
#include "shell/events.h"
#include "tests/support/test_app.h"

namespace platform::detail {
namespace {

// Collects the answers of calls; waits for answers that come from threads.
class Answers {
 public:
  // The returned function holds a plain pointer to this object, so the Answers must outlive the
  // call it is handed to.
  Responder responder() {
    return [this](Reply reply) {
      std::lock_guard lock(mutex_);
      replies_.push_back(std::move(reply));
      changed_.notify_all();
    };
  }
  // Returns a copy of what has arrived so far, which may be more than `count`: a surplus answer
  // shows up in the size. There is no time limit, so a call without an answer blocks here.
  std::vector<Reply> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return replies_.size() >= count; });
    return replies_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Reply> replies_;
};

class ChannelTest : public ::testing::Test {
 protected:
  // app_ is declared first and so is ready when channel_ is built from its context and hooks. The
  // window commands are backed by a null group, which needs no window, and the event group's
  // callback discards what it is given.
  ChannelTest() : app_(testing::make_test_app("org.tallox.platform.channel.test")), channel_(app_->context, app_->hooks) {
    channel_.add_group("window", null_group(window_commands()));
    channel_.add_group("event", event_group(hub_, [](std::string_view, std::string) {}));
  }

  // Routes one call and returns its answers once the channel has let go of it.
  std::vector<Reply> route(std::string command, std::string body, bool local = true) {
    Answers answers;
    channel_.route(Call{std::move(command), std::move(body), "main", local}, answers.responder());
    return answers.wait_for(1);
  }

  // The hooks made by make_test_app keep a raw pointer to the TestApp, so it lives on the heap at
  // a fixed address for the whole test.
  std::unique_ptr<testing::TestApp> app_;
  // Declared before channel_, so it is destroyed after the channel whose event group was given it.
  EventHub hub_;
  Channel channel_;
};

// One row: the call, the kind and exact data of its answer, and whether the app's own invoke hook
// should have counted it.
struct Case {
  std::string command;
  std::string body;
  bool local;
  Reply::Kind kind;
  std::string data;
  bool reaches_app;
};

TEST_F(ChannelTest, RoutesEachCallToOneAnswer) {
  // Some rows hang on details. "plugin:window" has no bar, so its command name is empty and the
  // message has two spaces. "Echo" fails because names are matched by case. The bytes row gives
  // its length, 4, because the data starts with a NUL that would otherwise end the string.
  const std::vector<Case> cases = {
      {"plugin:window|maximize", "{}", true, Reply::Kind::Error, "Command plugin:window|maximize not allowed by ACL", false},
      {"plugin:window|minimize", "{}", false, Reply::Kind::Error, "Command plugin:window|minimize not allowed by ACL", false},
      {"plugin:window|minimize", "{}", true, Reply::Kind::Json, "null", false},
      {"plugin:tray|new", "{}", true, Reply::Kind::Error, "plugin tray not found", false},
      {"plugin:window|fly", "{}", true, Reply::Kind::Error, "Command fly not found", false},
      {"plugin:window", "{}", true, Reply::Kind::Error, "Command  not found", false},
      {"plugin:event|listen", "{}", true, Reply::Kind::Error,
       "invalid args for command plugin:event|listen: `event` must be a non-empty text", false},
      {"echo", R"({"a":[1,2.5,"x"]})", true, Reply::Kind::Json, R"({"a":[1,2.5,"x"]})", true},
      {"bytes", "{}", true, Reply::Kind::Bytes, std::string("\x00\x01\x02\xff", 4), true},
      {"fail", "{}", true, Reply::Kind::Error, "it failed", true},
      {"Echo", "{}", true, Reply::Kind::Error, "command Echo not found", false},
      {"nope", "{}", true, Reply::Kind::Error, "command nope not found", false},
      {"echo", "{}", false, Reply::Kind::Error, "command echo not allowed from this page", false},
      {"echo", "", true, Reply::Kind::Error, "invalid args for command echo: the request has no body", false},
      {"echo", "{\"a\":", true, Reply::Kind::Error, "invalid args for command echo: the body is not JSON", false},
      {"echo", "[1]", true, Reply::Kind::Error, "invalid args for command echo: expected a JSON object", false},
      {"echo", "\"{}\"", true, Reply::Kind::Error, "invalid args for command echo: expected a JSON object", false},
      {"plugin:window|minimize", "null", true, Reply::Kind::Error,
       "invalid args for command plugin:window|minimize: expected a JSON object", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.body);
    // The rows share one app, so its counter keeps growing; the difference across one call is what
    // tells whether the app was reached.
    int calls_before = app_->app_calls;
    auto replies = route(c.command, c.body, c.local);
    // Stops the test here on a wrong count, as the lines below index the first reply.
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].kind, c.kind);
    EXPECT_EQ(replies[0].data, c.data);
    EXPECT_EQ(app_->app_calls - calls_before, c.reaches_app ? 1 : 0);
  }
}

TEST_F(ChannelTest, AnswersExactlyOnce) {
  // A second answer is dropped; a dropped invocation still gets one.
  auto twice = route("twice", "{}");
  // The app sends both answers before its hook returns, so a second one let through would already
  // be in the list and make the size 2.
  ASSERT_EQ(twice.size(), 1u);
  EXPECT_EQ(twice[0].data, "1");

  auto dropped = route("drop", "{}");
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].kind, Reply::Kind::Error);
  // The app's hook takes "drop" and returns without responding, so this text comes from the
  // channel itself.
  EXPECT_EQ(dropped[0].data, "command drop sent no answer");

  // Answered from another thread, once.
  Answers answers;
  // Uses its own Answers rather than route(), with the same wait: the reply comes from a detached
  // thread, and the object has to stay alive until it is in.
  channel_.route(Call{"later", "{}", "main", true}, answers.responder());
  auto later = answers.wait_for(1);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].data, "\"later\"");
}

// Subscriptions are counted, not flagged: two listens and one unlisten leave 1, so the event is
// still listened to, and the second unlisten brings it to 0.
TEST_F(ChannelTest, EventGroupTracksSubscriptions) {
  EXPECT_FALSE(hub_.listened("shell:close-requested"));
  route("plugin:event|listen", R"({"event":"shell:close-requested"})");
  route("plugin:event|listen", R"({"event":"shell:close-requested"})");
  route("plugin:event|unlisten", R"({"event":"shell:close-requested"})");
  EXPECT_TRUE(hub_.listened("shell:close-requested"));
  route("plugin:event|unlisten", R"({"event":"shell:close-requested"})");
  EXPECT_FALSE(hub_.listened("shell:close-requested"));
}

}  // namespace
}  // namespace platform::detail
