// The product's web site, the default-apps setting and the performance log.
#include <chrono>

#include "ostrane/shell/commands.h"
#include "ostrane/shell/links.h"
#include "velmo/shell/command_args.h"
#include "velmo/shell/system_commands.h"
#include "velmo/text/utf8.h"

#ifndef OSTRANE_SITE
// Applies only when the build does not define OSTRANE_SITE itself, so a build can give open_url
// another address.
#define OSTRANE_SITE "https://quennid.com/ostrane/"
#endif

namespace ostrane::shell::commands {
using velmo::shell::Args;
using velmo::shell::json_reply;
using velmo::shell::null_reply;

platform::Reply open_url(CommandEnv&, const CommandCall& call) {
  Args in(call.args, call.name);
  auto url = in.get<std::string>("url");
  if (!in) return in.error();
  return null_reply(shell::open_url(*url, OSTRANE_SITE));
}

platform::Reply open_default_apps(CommandEnv& env, const CommandCall&) {
  return null_reply(shell::open_default_apps(env.shell->context().identifier, env.env));
}

// The time runs from env.started on the steady clock, so a change of the system time does not
// shift it: a call 1.5 seconds after the start answers 1500.
platform::Reply perf_report(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto label = in.get<std::string>("label");
  auto detail = in.get_optional<std::string>("detail");
  if (!in) return in.error();
  double elapsed_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - env.started).count();
  // Without the variable, or when its value is not valid UTF-8, no line is written, yet the
  // elapsed time is still answered.
  if (auto log = env.env("OSTRANE_PERF_LOG"); log && velmo::text::is_valid_utf8(*log))
    velmo::shell::append_perf_line(*log, velmo::shell::perf_line(*label, elapsed_ms, *detail));
  // Comes after the log line, so the label that ends a run is recorded before exit is asked for.
  if (env.env("OSTRANE_PERF_EXIT") == "1" && velmo::shell::perf_line_ends_run(*label) && env.shell) env.shell->exit(0);
  return json_reply(nlohmann::json(elapsed_ms));
}

}  // namespace ostrane::shell::commands
