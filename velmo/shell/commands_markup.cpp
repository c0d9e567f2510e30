// The markup commands: changes, history travel, the markups state and the
// live preview of a draft.
#include "velmo/edit/doc_history_hooks.h"
#include "velmo/edit/text_edit/text_edit_commands.h"
#include "velmo/markup/commands.h"
#include "velmo/shell/command_args.h"
#include "velmo/shell/commands.h"

namespace velmo::shell::commands {
namespace {

// Copied under the preferences lock, which is released before the sessions' lock is taken.
markup::CommandPrefs command_prefs(AppState& app) {
  Prefs prefs = app.prefs.get();
  return markup::CommandPrefs{std::move(prefs.author), markup::Units{prefs.length_unit, prefs.area_unit}};
}

// Page-edit steps of the shared history are undone and redone by the
// document history on the engine.
markup::EngineHooks engine_hooks(AppState& app) {
  markup::EngineHooks hooks = edit::doc_history_hooks(*app.engine);
  hooks.commit_pending_text_edit = [&app](std::uint32_t doc) {
    return text_edit::settle_text_edit({*app.engine, *app.sessions}, doc);
  };
  return hooks;
}

}  // namespace

platform::Reply history_travel(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "history_travel");
  auto doc = in.get<std::uint32_t>("doc");
  auto by = in.get<std::int32_t>("by");
  if (!in) return in.error();
  AppState& app = app_of(env);
  ChangeLock::Held held = app.change_lock.acquire();
  return json_text_reply(markup::history_travel(*app.sessions, command_prefs(app), *doc, *by, engine_hooks(app)));
}

platform::Reply markup_cmd(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "markup_cmd");
  auto doc = in.get<std::uint32_t>("doc");
  auto cmd = in.get<markup::Cmd>("cmd", [](const json::JsonValue& value) { return markup::deserialize_cmd(value); });
  if (!in) return in.error();
  AppState& app = app_of(env);
  ChangeLock::Held held = app.change_lock.acquire();
  return json_text_reply(markup::markup_cmd(*app.sessions, command_prefs(app), *doc, *cmd, engine_hooks(app)));
}

platform::Reply markup_preview(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "markup_preview");
  auto doc = in.get<std::uint32_t>("doc");
  auto draft = in.get<markup::Draft>("draft");
  auto of = in.get_optional<std::uint32_t>("of");
  if (!in) return in.error();
  AppState& app = app_of(env);
  return json_text_reply(markup::markup_preview(*app.sessions, command_prefs(app), *doc, *draft, *of));
}

platform::Reply markups_state(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "markups_state");
  auto doc = in.get<std::uint32_t>("doc");
  if (!in) return in.error();
  AppState& app = app_of(env);
  return json_text_reply(markup::markups_state(*app.sessions, command_prefs(app).units, *doc));
}

}  // namespace velmo::shell::commands
