// The command dispatcher: recognises the app's command names, runs each one
// where it belongs (synchronous commands on the calling thread, asynchronous
// ones as tasks on the runtime) and answers every handled call exactly once.
#pragma once

#include <platform/shell.h>

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "velmo/base/environment.h"
#include "velmo/base/json/value.h"
#include "velmo/services/runtime.h"
#include "velmo/shell/command_dispatch.h"

namespace velmo::shell {

struct AppState;

// What command bodies reach besides their arguments. One per process, made by
// `run` before the shell starts and living until the process ends.
struct CommandEnv {
  std::string version;                          // of the compiled-in configuration
  std::chrono::steady_clock::time_point started;  // the process start instant
  EnvLookup env = process_env;
  Runtime* runtime = nullptr;
  platform::Shell* shell = nullptr;  // known from the set-up step on, before any command
  AppState* app = nullptr;           // likewise
};

enum class Runs { Sync, Async };

// A body reads its arguments from the argument object and gives the reply.
using CommandBody = platform::Reply (*)(CommandEnv& env, const json::JsonValue& args);

using Command = CommandRow<Runs, CommandBody>;

// The app's commands.
std::span<const Command> command_table();

// Handles `invocation` when its name is in `table` (exact, byte for byte) and
// returns true; otherwise leaves it untouched and returns false.
bool dispatch(std::span<const Command> table, CommandEnv& env, platform::Invocation& invocation);

// `dispatch` over the app's own table: the shell's `invoke` hook.
bool invoke_handler(CommandEnv& env, platform::Invocation& invocation);

}  // namespace velmo::shell
