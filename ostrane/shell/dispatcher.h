// The editor's command dispatcher: recognises its command names (exact, byte
// for byte), runs the main-thread ones at once and the others as tasks on the
// runtime, and answers every handled call exactly once.
#pragma once

#include <platform/shell.h>

#include <chrono>
#include <span>
#include <string_view>

#include "velmo/base/environment.h"
#include "velmo/base/json/value.h"
#include "velmo/services/runtime.h"
#include "velmo/shell/command_dispatch.h"

namespace ostrane::shell {

struct AppState;

// What command bodies reach besides their arguments: one per process, made by
// `run` before the shell starts and living until the process ends.
struct CommandEnv {
  std::chrono::steady_clock::time_point started;  // the process start instant
  velmo::shell::EnvLookup env = velmo::shell::process_env;
  velmo::shell::Runtime* runtime = nullptr;
  platform::Shell* shell = nullptr;  // known from the set-up step on, before any command
  AppState* app = nullptr;           // likewise
};

// One call as a body sees it.
struct CommandCall {
  std::string_view name;
  const velmo::json::JsonValue& args;
  std::string_view browser_page = {};  // see platform::Invocation
};

enum class Runs { Main, Task };

using CommandBody = platform::Reply (*)(CommandEnv& env, const CommandCall& call);

using Command = velmo::shell::CommandRow<Runs, CommandBody>;

// The editor's commands, in name order.
std::span<const Command> command_table();

// Handles `invocation` when its name is in `table` and returns true; else
// leaves it untouched and returns false (the shell answers "not found").
bool dispatch(std::span<const Command> table, CommandEnv& env, platform::Invocation& invocation);

// `dispatch` over the editor's own table: the shell's `invoke` hook.
bool invoke_handler(CommandEnv& env, platform::Invocation& invocation);

}  // namespace ostrane::shell
