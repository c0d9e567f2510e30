// Reading aloud through espeak-ng, for a web view without voices of its own:
// whether it is there, speaking one piece of text, and stopping.
#include "velmo/shell/command_args.h"
#include "velmo/shell/commands.h"

namespace velmo::shell::commands {

platform::Reply speech_available(CommandEnv& env, const json::JsonValue&) {
  return json_reply(nlohmann::json(program_on_path("espeak-ng", env.env("PATH")).has_value()));
}

platform::Reply speak_text(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "speak_text");
  auto text = in.get<std::string>("text");
  auto lang = in.get<std::string>("lang");
  if (!in) return in.error();
  return null_reply(app_of(env).speech.speak(*text, *lang));
}

platform::Reply stop_speaking(CommandEnv& env, const json::JsonValue&) {
  app_of(env).speech.stop();
  return null_reply();
}

}  // namespace velmo::shell::commands
