/*
 * Checks the real command table and both outcomes of dispatch: an unknown name is refused with its
 * answer callback never run, a known main-thread one is answered before dispatch returns. Adding a
 * command, or moving one between the main thread and tasks, changes the counts expected here.
 */
#include "ostrane/shell/dispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using namespace ostrane::shell;

TEST(Dispatcher, TheTableHoldsEveryCommandOnceInNameOrder) {
  auto table = command_table();
  ASSERT_EQ(table.size(), 69u);
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                             [](const Command& a, const Command& b) { return a.name < b.name; }));
  std::set<std::string_view> names;
  for (const Command& c : table) {
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
    EXPECT_GE(c.name.size(), 4u) << c.name;
    EXPECT_LE(c.name.size(), 20u) << c.name;
  }
  EXPECT_EQ(std::count_if(table.begin(), table.end(), [](const Command& c) { return c.runs == Runs::Main; }), 29);
}

TEST(Dispatcher, NamesMatchExactlyAndUnknownCallsAreLeftToTheShell) {
  CommandEnv env;
  // Near misses in case, a trailing space and an extra letter, since matching is byte for byte.
  for (std::string name : {"Open_pdf", "open_pdf ", "nup", "write_document_bytesX", "", "plugin:dialog|open"}) {
    bool answered = false;
    platform::Invocation call{name, "{}", "main", [&](platform::Reply) { answered = true; }};
    EXPECT_FALSE(dispatch(command_table(), env, call)) << name;
    EXPECT_FALSE(answered) << name;
  }
  // A main-thread command answers before dispatch returns.
  platform::Reply reply;
  // The number given for `path` ends the call at its arguments, so the null runtime, shell and app
  // in `env` do not matter.
  platform::Invocation call{"unique_path", R"({"path": 5})", "main", [&](platform::Reply r) { reply = std::move(r); }};
  ASSERT_TRUE(dispatch(command_table(), env, call));
  EXPECT_EQ(reply.kind, platform::Reply::Kind::Error);
  EXPECT_EQ(reply.data, "invalid args `path` for command `unique_path`: invalid type: integer `5`, expected a string");
}

}  // namespace
