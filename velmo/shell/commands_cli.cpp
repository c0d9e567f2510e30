// The command line of this process and the jobs of later launches.
#include "velmo/shell/command_args.h"
#include "velmo/shell/commands.h"
#include "velmo/base/json/path.h"

namespace velmo::shell::commands {

// Compares nothing in the app state, so the body leaves its environment unnamed and works from the
// `paths` argument alone.
platform::Reply compare_order(CommandEnv&, const json::JsonValue& args) {
  Args in(args, "compare_order");
  auto paths = in.get<std::vector<json::PathText>>("paths");
  if (!in) return in.error();
  // The `shell::` prefix is needed: inside `commands` the plain name finds this command body
  // before the function that orders the paths.
  return json_reply(nlohmann::json(shell::compare_order(json::path_texts(std::move(*paths)))));
}

// Arguments without a verb are a normal start, so they give JSON null and not an error reply.
platform::Reply startup_action(CommandEnv& env, const json::JsonValue&) {
  auto verb = first_verb(app_of(env).args);
  return json_reply(verb ? nlohmann::json(*verb) : nlohmann::json(nullptr));
}

platform::Reply startup_files(CommandEnv& env, const json::JsonValue&) {
  return json_reply(nlohmann::json(pdf_paths_from_args(app_of(env).args)));
}

platform::Reply take_cli_files(CommandEnv& env, const json::JsonValue&) {
  return json_reply(cli_jobs_json(app_of(env).cli_jobs.take()));
}

}  // namespace velmo::shell::commands
