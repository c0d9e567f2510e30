/*
 * Parses a call's argument text, runs the command's body on it and sends the reply, either on the
 * calling thread or from a runtime task. Arguments that fail to read become the reply, and the
 * body is skipped.
 */
#include "velmo/shell/command_dispatch.h"

#include <fmt/format.h>

#include <utility>

#include "velmo/base/json/parse.h"

namespace velmo::shell {
namespace {

platform::Reply run_body(std::string_view name, const ReadCallBody& body, std::string_view args_json) {
  auto args = read_call_args(name, args_json);
  if (!args) return std::move(args.error());
  return body(*args);
}

}  // namespace

std::expected<json::JsonValue, platform::Reply> read_call_args(std::string_view name, std::string_view args_json) {
  auto args = json::parse_strict(args_json);
  if (!args)
    return std::unexpected(platform::Reply::error(fmt::format("invalid args for command `{}`: {}", name, args.error())));
  if (!args->as_object())
    return std::unexpected(
        platform::Reply::error(fmt::format("invalid args for command `{}`: expected a JSON object", name)));
  return std::move(*args);
}

void answer_call(platform::Invocation& invocation, std::string_view name, bool as_task, Runtime* runtime,
                 ReadCallBody body) {
  if (!as_task) {
    invocation.respond(run_body(name, body, invocation.args_json));
    return;
  }
  // The task owns the body and the invocation but holds only a view of the name, whose characters
  // must stay alive until it has run.
  runtime->spawn([name, body = std::move(body), call = std::move(invocation)] {
    call.respond(run_body(name, body, call.args_json));
  });
}

}  // namespace velmo::shell
