/*
 * Checks which names are recognised, on which thread a body runs, and that bad arguments give the
 * exact error text without the body doing its work. Each test makes its calls through Replies,
 * which records what comes back and from which thread. The name test goes through invoke_handler
 * and the app's own table, while the others pass dispatch small tables built on echo and doc_body.
 * A Replies object must outlive the last reply to its call, because the callback points back to
 * it.
 */
#include "velmo/shell/dispatcher.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "velmo/shell/command_args.h"
#include "velmo/base/json/write.h"
#include "velmo/services/runtime.h"

namespace {

using velmo::shell::Command;
using velmo::shell::CommandEnv;
using velmo::shell::Runs;

// Records every reply of one invocation with the thread that sent it.
struct Replies {
  // Guards got, since an asynchronous reply arrives on a worker thread.
  std::mutex mutex;
  // Keeps every reply, not just the first, so a call answered twice shows up as a size of 2.
  std::vector<std::pair<platform::Reply, std::thread::id>> got;
  // Lets a test block until an asynchronous reply has been recorded.
  std::promise<void> first;

  platform::Invocation call(std::string command, std::string args = "{}") {
    platform::Invocation invocation;
    invocation.command = std::move(command);
    invocation.args_json = std::move(args);
    invocation.window_label = "main";
    invocation.respond = [this](platform::Reply reply) {
      std::lock_guard lock(mutex);
      got.emplace_back(std::move(reply), std::this_thread::get_id());
      // A promise can be set only once and a second set_value would throw, so later replies are
      // recorded without touching it.
      if (got.size() == 1) first.set_value();
    };
    return invocation;
  }
};

// Answers the argument object as the strict reader kept it.
platform::Reply echo(CommandEnv&, const velmo::json::JsonValue& args) {
  // Writing the arguments back out shows that the body received them: {"a":1} in gives {"a":1}
  // out.
  return platform::Reply::json(velmo::json::write_json(velmo::json::to_ordered_json(args)));
}

TEST(Dispatcher, NamesMatchExactly) {
  // No runtime or app is set. The two names expected to be handled are Sync rows, so their replies
  // can be counted as soon as invoke_handler returns.
  CommandEnv env;
  struct Case {
    std::string name;
    bool handled;
  };
  // The case with an embedded NUL passes its length of 11, because a plain literal would stop at
  // the NUL and become the valid name build_info.
  const Case cases[] = {
      {"build_info", true},       {"perf_report", true},    {"Build_info", false},    {"BUILD_INFO", false},
      {"build_info ", false},     {" build_info", false},   {"build_inf", false},     {"build_infos", false},
      {std::string("build_info\0", 11), false},             {"abc", false},           {"", false},
      {"abcdefghijklmnopqrst", false},                      {"plugin:window|minimize", false},
  };
  for (const auto& c : cases) {
    Replies replies;
    platform::Invocation invocation = replies.call(c.name, R"({"label":"x"})");
    EXPECT_EQ(velmo::shell::invoke_handler(env, invocation), c.handled) << c.name;
    EXPECT_EQ(replies.got.size(), c.handled ? 1u : 0u) << c.name;
    // Not handled: the invocation is handed back as it came.
    if (!c.handled) {
      EXPECT_EQ(invocation.command, c.name);
      EXPECT_TRUE(static_cast<bool>(invocation.respond));
    }
  }
}

TEST(Dispatcher, NameLengthsOutsideFourToNineteenAreNotLookedUp) {
  // All four names are in the table, with 3, 4, 19 and 20 bytes, so a refusal can only come from
  // the length bounds.
  const Command table[] = {{"abc", Runs::Sync, echo}, {"abcd", Runs::Sync, echo},
                           {"abcdefghijklmnopqrs", Runs::Sync, echo}, {"abcdefghijklmnopqrst", Runs::Sync, echo}};
  CommandEnv env;
  for (auto [name, handled] : {std::pair{"abc", false}, {"abcd", true}, {"abcdefghijklmnopqrs", true},
                               {"abcdefghijklmnopqrst", false}}) {
    Replies replies;
    platform::Invocation invocation = replies.call(name);
    EXPECT_EQ(velmo::shell::dispatch(table, env, invocation), handled) << name;
  }
}

TEST(Dispatcher, SyncRunsOnTheCallingThreadAsyncOnTheRuntime) {
  velmo::shell::Runtime runtime(2);
  CommandEnv env;
  env.runtime = &runtime;
  const Command table[] = {{"sync_echo", Runs::Sync, echo}, {"async_echo", Runs::Async, echo}};

  Replies sync_replies;
  platform::Invocation sync_call = sync_replies.call("sync_echo", R"({"a":1})");
  ASSERT_TRUE(velmo::shell::dispatch(table, env, sync_call));
  // No waiting here: a Sync reply must be in place by the time dispatch returns.
  ASSERT_EQ(sync_replies.got.size(), 1u);
  EXPECT_EQ(sync_replies.got[0].first.data, R"({"a":1})");
  EXPECT_EQ(sync_replies.got[0].second, std::this_thread::get_id());

  Replies async_replies;
  {
    // Destroyed at the end of this block, perhaps before the worker has run, so the task must not
    // depend on this object.
    platform::Invocation async_call = async_replies.call("async_echo", R"({"b":2})");
    ASSERT_TRUE(velmo::shell::dispatch(table, env, async_call));
  }  // the task owns the call now
  async_replies.first.get_future().wait();
  // The worker sets the promise while still holding this mutex, so locking it waits for the
  // callback to let go before got is read.
  std::lock_guard lock(async_replies.mutex);
  ASSERT_EQ(async_replies.got.size(), 1u);
  EXPECT_EQ(async_replies.got[0].first.kind, platform::Reply::Kind::Json);
  EXPECT_EQ(async_replies.got[0].first.data, R"({"b":2})");
  EXPECT_NE(async_replies.got[0].second, std::this_thread::get_id());
}

// Reads a document id and a page, then counts how often it ran.
int doc_body_runs = 0;
// Answers "doc/page", so a document 0 and page 1 come back as "0/1".
platform::Reply doc_body(CommandEnv&, const velmo::json::JsonValue& args) {
  velmo::shell::Args in(args, "doc_cmd");
  auto doc = in.get<std::uint32_t>("doc");
  auto page = in.get<std::uint64_t>("page");
  if (!in) return in.error();
  // Reached only when both arguments have read, which is what lets the test tell a refused call
  // from one that ran.
  ++doc_body_runs;
  return platform::Reply::json(std::to_string(*doc) + "/" + std::to_string(*page));
}

TEST(Dispatcher, ArgumentsAreReadInOrderAndAnErrorStopsTheBody) {
  const Command table[] = {{"doc_cmd", Runs::Sync, doc_body}};
  CommandEnv env;
  struct Case {
    std::string args;
    platform::Reply::Kind kind;
    std::string reply;
  };
  const std::string invalid = "invalid args `doc` for command `doc_cmd`: ";
  // 4294967295 is the largest u32 and 4294967296 the first value past it. -0 reads as 0, while 1.0
  // is refused although it is whole. Putting page before doc in the text changes nothing, as
  // arguments are found by key.
  const Case cases[] = {
      {R"({"doc":4294967295,"page":0})", platform::Reply::Kind::Json, "4294967295/0"},
      {R"({"page":1,"doc":-0})", platform::Reply::Kind::Json, "0/1"},
      {R"({"doc":-1,"page":0})", platform::Reply::Kind::Error, invalid + "invalid value: integer `-1`, expected u32"},
      {R"({"doc":2.5,"page":0})", platform::Reply::Kind::Error,
       invalid + "invalid type: floating point `2.5`, expected u32"},
      {R"({"doc":4294967296,"page":0})", platform::Reply::Kind::Error,
       invalid + "invalid value: integer `4294967296`, expected u32"},
      {R"({"doc":1.0,"page":0})", platform::Reply::Kind::Error,
       invalid + "invalid type: floating point `1.0`, expected u32"},
      {R"({"doc":"1","page":0})", platform::Reply::Kind::Error, invalid + "invalid type: string \"1\", expected u32"},
      {R"({"doc":null,"page":0})", platform::Reply::Kind::Error, invalid + "invalid type: null, expected u32"},
      // The first key of the table is the one named, whatever else is wrong.
      {R"({"page":-1})", platform::Reply::Kind::Error, "command doc_cmd missing required key doc"},
      {R"({"doc":1})", platform::Reply::Kind::Error, "command doc_cmd missing required key page"},
      {R"({"doc":1,"doc":2,"page":0})", platform::Reply::Kind::Error,
       "invalid args for command `doc_cmd`: duplicate field `doc`"},
  };
  for (const auto& c : cases) {
    // The counter is global, so without this reset the previous case would leak into the check
    // below.
    doc_body_runs = 0;
    Replies replies;
    platform::Invocation invocation = replies.call("doc_cmd", c.args);
    // True even for the error cases: a known name counts as handled whatever its arguments are.
    ASSERT_TRUE(velmo::shell::dispatch(table, env, invocation)) << c.args;
    ASSERT_EQ(replies.got.size(), 1u) << c.args;
    EXPECT_EQ(replies.got[0].first.kind, c.kind) << c.args;
    EXPECT_EQ(replies.got[0].first.data, c.reply) << c.args;
    EXPECT_EQ(doc_body_runs, c.kind == platform::Reply::Kind::Json ? 1 : 0) << c.args;
  }
}

}  // namespace
