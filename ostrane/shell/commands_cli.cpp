// The process's own command line and the jobs of later launches.
#include "ostrane/shell/command_line.h"
#include "ostrane/shell/commands.h"
#include "velmo/shell/command_args.h"

namespace ostrane::shell::commands {
using velmo::shell::json_reply;

// With no PDF among the arguments the vector is empty and the page gets [], not null.
platform::Reply startup_files(CommandEnv& env, const CommandCall&) {
  return json_reply(nlohmann::json(startup_pdf_args(app_of(env).args)));
}

platform::Reply startup_action(CommandEnv& env, const CommandCall&) {
  // Read from the stored arguments without changing them, so asking again gives the same answer:
  // "compress" for a launch with --compress, null without a switch.
  auto action = batch_action(app_of(env).args);
  return json_reply(action ? nlohmann::json(*action) : nlohmann::json(nullptr));
}

platform::Reply take_cli_files(CommandEnv& env, const CommandCall&) {
  return json_reply(velmo::shell::cli_jobs_json(app_of(env).cli_jobs.take()));
}

}  // namespace ostrane::shell::commands
