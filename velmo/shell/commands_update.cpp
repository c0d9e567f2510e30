// Checking for, and installing, an update of the app.
#include "velmo/shell/command_args.h"
#include "velmo/shell/commands.h"

namespace velmo::shell::commands {

platform::Reply update_check(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "update_check");
  auto force = in.get<bool>("force");
  if (!in) return in.error();
  auto result = check_updates_now(app_of(env), *force);
  if (!result) return platform::Reply::error(result.error());
  return json_reply(write_update_check_result(*result));
}

// On success the installer runs and the app ends, so no reply reaches the page.
platform::Reply update_install(CommandEnv& env, const json::JsonValue&) {
  AppState& app = app_of(env);
  auto started = shell::update_install([&app] { return any_unsaved_markups(*app.sessions); }, app.upd.ready,
                                       [&](const ReadyUpdate& update) -> std::expected<void, std::string> {
                                         auto launched = start_update_installer(update, app.env);
                                         if (launched) env.shell->exit(0);
                                         return launched;
                                       });
  return null_reply(started);
}

}  // namespace velmo::shell::commands
