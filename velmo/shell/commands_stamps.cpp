// Stamps and form fields as the page reads them: the stamps of a page, one
// stamp's description, the places a flat form could take fields, and a
// page's existing fields.
#include "velmo/doc/stamp_commands.h"
#include "velmo/shell/command_args.h"
#include "velmo/shell/commands.h"

namespace velmo::shell::commands {
namespace {

using pdf::DocId;

pdf::EngineHandle& engine_of(CommandEnv& env) { return *app_of(env).engine; }

}  // namespace

platform::Reply find_fields(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "find_fields");
  auto doc = in.get<DocId>("doc");
  if (!in) return in.error();
  return json_reply(doc::find_fields(engine_of(env), *doc));
}

platform::Reply list_fields(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "list_fields");
  auto doc = in.get<DocId>("doc");
  auto uid = in.get<std::uint32_t>("uid");
  if (!in) return in.error();
  return json_reply(doc::list_fields(engine_of(env), *doc, *uid));
}

platform::Reply list_stamps(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "list_stamps");
  auto doc = in.get<DocId>("doc");
  auto uid = in.get<std::uint32_t>("uid");
  if (!in) return in.error();
  return json_reply(doc::list_stamps(engine_of(env), *doc, *uid));
}

platform::Reply stamp_spec(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "stamp_spec");
  auto doc = in.get<DocId>("doc");
  auto uid = in.get<std::uint32_t>("uid");
  auto id = in.get<std::string>("id");
  if (!in) return in.error();
  return json_reply(doc::stamp_spec(engine_of(env), *doc, *uid, *id));
}

}  // namespace velmo::shell::commands
