// Page and document edits, and the labels a numbering plan gives.
#include "velmo/edit/edit_pages.h"
#include "velmo/edit/text_edit/text_edit_commands.h"
#include "velmo/shell/command_args.h"
#include "velmo/shell/commands.h"

namespace velmo::shell::commands {

platform::Reply edit_pages(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "edit_pages");
  auto doc = in.get<std::uint32_t>("doc");
  auto edit = in.get<edit::Edit>("edit", [](const json::JsonValue& value) { return edit::read_edit(value); });
  if (!in) return in.error();
  AppState& app = app_of(env);
  // `get` hands over a copy, so the author can be moved out of it below while its two units are
  // still read.
  Prefs prefs = app.prefs.get();
  const edit::EditPagesContext context{
      *app.engine, *app.sessions, std::move(prefs.author), markup::Units{prefs.length_unit, prefs.area_unit},
      [&app](std::uint32_t doc) { return text_edit::settle_text_edit({*app.engine, *app.sessions}, doc); }};
  // Held until the body returns, so the edit, a call of the settling callback and the writing of
  // the reply fall within one hold. The file tools that fetch a document's bytes take the same
  // lock and so cannot fall in the middle of an edit.
  ChangeLock::Held held = app.change_lock.acquire();
  auto change = edit::edit_pages(context, *doc, std::move(*edit));
  if (!change) return platform::Reply::error(change.error());
  return json_text_reply(markup::markup_change_to_json(*change));
}

}  // namespace velmo::shell::commands
