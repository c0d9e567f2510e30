// Comparing a document with a previous revision: the overlay picture, the
// changed regions of a pair of sheets and the word-by-word text comparison.
#include "velmo/compare/compare_commands.h"
#include "velmo/edit/text_edit/text_edit_commands.h"
#include "velmo/shell/command_args.h"
#include "velmo/shell/commands.h"

namespace velmo::shell::commands {
namespace {

using pdf::DocId;

pdf::EngineHandle& engine_of(CommandEnv& env) { return *app_of(env).engine; }

}  // namespace

platform::Reply compare_changes(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "compare_changes");
  auto doc = in.get<DocId>("doc");
  auto page = in.get<std::uint64_t>("page");
  auto prev_doc = in.get<DocId>("prevDoc");
  auto prev_page = in.get<std::uint64_t>("prevPage");
  if (!in) return in.error();
  return json_text_reply(compare::compare_changes(engine_of(env), *doc, *page, *prev_doc, *prev_page));
}

platform::Reply compare_text(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "compare_text");
  auto doc = in.get<DocId>("doc");
  auto prev_doc = in.get<DocId>("prevDoc");
  if (!in) return in.error();
  // The comparison reads the edited text: an open text edit is kept first.
  AppState& app = app_of(env);
  if (auto settled = text_edit::settle_text_edit({*app.engine, *app.sessions}, *doc); !settled)
    return platform::Reply::error(settled.error());
  return json_text_reply(compare::compare_text(engine_of(env), *doc, *prev_doc));
}

platform::Reply render_overlay(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "render_overlay");
  auto doc = in.get<DocId>("doc");
  auto page = in.get<std::uint64_t>("page");
  auto prev_doc = in.get<DocId>("prevDoc");
  auto prev_page = in.get<std::uint64_t>("prevPage");
  auto region = in.get<pdf::Region>("region");
  if (!in) return in.error();
  return bytes_reply(compare::render_overlay(engine_of(env), *doc, *page, *prev_doc, *prev_page, *region));
}

}  // namespace velmo::shell::commands
