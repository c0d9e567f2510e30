// Reading aloud through the system voice (espeak-ng), for a web view without
// voices of its own: whether there is one, speaking a sentence, and stopping.
#include "ostrane/shell/commands.h"
#include "velmo/services/speech_voice.h"
#include "velmo/shell/command_args.h"

namespace ostrane::shell::commands {
using velmo::shell::Args;
using velmo::shell::json_reply;
using velmo::shell::null_reply;

platform::Reply speech_available(CommandEnv& env, const CommandCall&) {
  return json_reply(nlohmann::json(velmo::shell::program_on_path("espeak-ng", env.env("PATH")).has_value()));
}

// Answers once the text has been spoken or was stopped.
platform::Reply speak_text(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto text = in.get<std::string>("text");
  auto lang = in.get<std::string>("lang");
  if (!in) return in.error();
  return null_reply(app_of(env).speech.speak(*text, *lang));
}

platform::Reply stop_speaking(CommandEnv& env, const CommandCall&) {
  app_of(env).speech.stop();
  return null_reply();
}

}  // namespace ostrane::shell::commands
