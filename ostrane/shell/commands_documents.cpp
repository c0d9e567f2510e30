// The rich-text document editor's files.
#include <cstdint>

#include "ostrane/shell/commands.h"
#include "ostrane/shell/document_files.h"
#include "velmo/shell/command_args.h"
#include "velmo/base/json/path.h"

namespace ostrane::shell::commands {
namespace json = velmo::json;
using velmo::shell::Args;
using velmo::shell::null_reply;

// The shell:: in front of the call is needed: the command has the same name as the function doing
// the work, and a plain call would find the command first. The other commands here do the same.
platform::Reply read_document_bytes(CommandEnv&, const CommandCall& call) {
  Args in(call.args, call.name);
  auto path = in.get<json::PathText>("path");
  // A failed read leaves nothing to dereference, so this check must come before path is used.
  if (!in) return in.error();
  return velmo::shell::json_text_reply(shell::read_document_bytes(path->text));
}

platform::Reply write_document_bytes(CommandEnv&, const CommandCall& call) {
  Args in(call.args, call.name);
  auto path = in.get<json::PathText>("path");
  auto bytes = in.get<std::vector<std::uint8_t>>("bytes");
  if (!in) return in.error();
  return null_reply(shell::write_document_bytes(path->text, *bytes));
}

platform::Reply autosave_document(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto id = in.get<std::uint32_t>("id");
  auto title = in.get<std::string>("title");
  auto html = in.get<std::string>("html");
  if (!in) return in.error();
  // The run name and id together tell the copy apart; drop_document_copy passes the same folder,
  // run name and id to reach it again.
  return null_reply(shell::autosave_document(app_of(env).app_dir, recovery_run_name(), *id, *title, *html));
}

platform::Reply recovered_documents(CommandEnv& env, const CommandCall&) {
  // Made as an array from the start, so that with no copies the page gets [] and not the null of
  // an empty JSON value.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const RecoveredDocument& copy : shell::recovered_documents(app_of(env).app_dir, recovery_run_name()))
    list.push_back(nlohmann::ordered_json{{"path", copy.path.string()}, {"title", copy.title}});
  return velmo::shell::json_reply(list);
}

platform::Reply drop_document_copy(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto id = in.get<std::uint32_t>("id");
  if (!in) return in.error();
  return null_reply(shell::drop_document_copy(app_of(env).app_dir, recovery_run_name(), *id));
}

// Takes a path, not an id as drop_document_copy does: recovered_documents reports a copy by path
// and title, with no id.
platform::Reply drop_recovered_copy(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto path = in.get<json::PathText>("path");
  if (!in) return in.error();
  return null_reply(shell::drop_recovered_copy(app_of(env).app_dir, recovery_run_name(), path->text));
}

}  // namespace ostrane::shell::commands
