// In-place text editing: the page's editable blocks, and the three commands
// of one edit. Begin, update and end take the change lock, like every other
// command that changes a document.
#include "velmo/edit/text_edit/text_edit_commands.h"
#include "velmo/shell/command_args.h"
#include "velmo/shell/commands.h"

namespace velmo::shell::commands {
namespace {

// Both pointers are dereferenced here, so the engine and the sessions must be set before an edit
// command runs.
text_edit::TextEditContext context_of(AppState& app) { return {*app.engine, *app.sessions}; }

}  // namespace

// Runs without the change lock, unlike the three edit commands below.
platform::Reply text_blocks(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "text_blocks");
  auto doc = in.get<std::uint32_t>("doc");
  auto uid = in.get<std::uint32_t>("uid");
  if (!in) return in.error();
  return json_reply(text_edit::text_blocks(*app_of(env).engine, *doc, *uid));
}

platform::Reply text_edit_begin(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "text_edit_begin");
  auto doc = in.get<std::uint32_t>("doc");
  auto uid = in.get<std::uint32_t>("uid");
  auto objects = in.get<std::vector<std::uint32_t>>("objects");
  if (!in) return in.error();
  AppState& app = app_of(env);
  // Taken only after the arguments have read, so a malformed call never waits for the lock. The
  // named variable lives until the function returns, which keeps the lock held while the edit runs
  // and its reply is built.
  ChangeLock::Held held = app.change_lock.acquire();
  return json_text_reply(text_edit::text_edit_begin(context_of(app), *doc, *uid, *objects));
}

// Names neither page nor objects, as begin does: the document alone ties this text to an edit.
platform::Reply text_edit_update(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "text_edit_update");
  auto doc = in.get<std::uint32_t>("doc");
  auto text = in.get<std::string>("text");
  if (!in) return in.error();
  AppState& app = app_of(env);
  ChangeLock::Held held = app.change_lock.acquire();
  return json_text_reply(text_edit::text_edit_update(context_of(app), *doc, *text));
}

platform::Reply text_edit_end(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "text_edit_end");
  auto doc = in.get<std::uint32_t>("doc");
  // Required rather than defaulted, so a call that leaves it out is refused and neither outcome is
  // chosen for the caller.
  auto commit = in.get<bool>("commit");
  if (!in) return in.error();
  AppState& app = app_of(env);
  ChangeLock::Held held = app.change_lock.acquire();
  return json_text_reply(text_edit::text_edit_end(context_of(app), *doc, *commit));
}

}  // namespace velmo::shell::commands
