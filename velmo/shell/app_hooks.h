// The shell's hooks as both programs give them: calls go to the program's
// command handler; the set-up step makes the program's state and only then
// lets the command environment reach the shell and it; a later launch hands
// its arguments to the program's own handling once that state is there.
#pragma once

#include <platform/shell.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "velmo/shell/cli_files.h"

namespace velmo::shell {

// How a program answers a later launch: its queue of command-line jobs.
using SecondLaunch = void (*)(platform::Shell& shell, CliQueue& queue, const std::vector<std::string>& args,
                              const std::string& cwd);

// `Env` has `shell` and `app` members; `State` has the queue `cli_jobs`.
// `make_state(shell)` gives std::expected<std::unique_ptr<State>, std::string>.
// `env` and `state` must outlive the shell's loop.
template <typename Env, typename State, typename MakeState>
platform::AppHooks app_hooks(Env& env, std::unique_ptr<State>& state, std::function<bool(platform::Invocation&)> invoke,
                             MakeState make_state, SecondLaunch second_launch) {
  platform::AppHooks hooks;
  hooks.invoke = std::move(invoke);
  hooks.setup = [&env, &state, make_state = std::move(make_state)](
                    platform::Shell& shell) mutable -> std::expected<void, std::string> {
    auto made = make_state(shell);
    if (!made) return std::unexpected(made.error());
    state = std::move(*made);
    env.shell = &shell;
    env.app = state.get();
    return {};
  };
  hooks.on_second_instance = [&state, second_launch](platform::Shell& shell, std::vector<std::string> args,
                                                    std::string cwd) {
    if (state) second_launch(shell, state->cli_jobs, args, cwd);
  };
  return hooks;
}

}  // namespace velmo::shell
