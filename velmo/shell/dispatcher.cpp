#include "velmo/shell/dispatcher.h"

#include <algorithm>
#include <array>

#include "velmo/shell/system_commands.h"

namespace velmo::shell {
namespace {

// Command names are 4 to 19 bytes; anything else is not ours without a lookup.
constexpr std::size_t kShortestName = 4;
constexpr std::size_t kLongestName = 19;

constexpr std::array kCommands = {
    Command{"build_info", Runs::Sync, build_info_command},
    Command{"perf_report", Runs::Sync, perf_report_command},
};

}  // namespace

std::span<const Command> command_table() { return kCommands; }

bool dispatch(std::span<const Command> table, CommandEnv& env, platform::Invocation& invocation) {
  const std::string& name = invocation.command;
  if (name.size() < kShortestName || name.size() > kLongestName) return false;
  auto it = std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == name; });
  if (it == table.end()) return false;

  CommandBody body = it->body;
  if (it->runs == Runs::Sync) {
    invocation.respond(body(env, invocation.args_json));
  } else {
    env.runtime->spawn([&env, body, call = std::move(invocation)] { call.respond(body(env, call.args_json)); });
  }
  return true;
}

bool invoke_handler(CommandEnv& env, platform::Invocation& invocation) {
  return dispatch(command_table(), env, invocation);
}

}  // namespace velmo::shell
