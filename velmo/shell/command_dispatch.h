// Finding a call's command in a program's table and answering it where the
// command runs: both programs' dispatchers, which differ only in their tables
// and in what a command body is given.
#pragma once

#include <platform/shell.h>

#include <algorithm>
#include <cstddef>
#include <expected>
#include <functional>
#include <span>
#include <string_view>

#include "velmo/base/json/value.h"
#include "velmo/services/runtime.h"

namespace velmo::shell {

// The shortest and longest name of a program's table: a name outside them is
// not that program's without a lookup.
struct NameLengths {
  std::size_t shortest;
  std::size_t longest;
};

// One row of a program's command table: the name, where it runs and its body.
template <typename Runs, typename Body>
struct CommandRow {
  std::string_view name;
  Runs runs;
  Body body;
};

// The row of `table` named exactly `name` (byte for byte), or none.
template <typename Command>
const Command* find_command(std::span<const Command> table, NameLengths lengths, std::string_view name) {
  if (name.size() < lengths.shortest || name.size() > lengths.longest) return nullptr;
  auto it = std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == name; });
  return it == table.end() ? nullptr : &*it;
}

// The call's arguments, which must be one JSON object; else the error reply
// that names the command.
std::expected<json::JsonValue, platform::Reply> read_call_args(std::string_view name, std::string_view args_json);

// What a command does with its arguments once they read.
using ReadCallBody = std::function<platform::Reply(const json::JsonValue& args)>;

// Answers `invocation` exactly once with `body`'s reply to its arguments: here
// and now, or, `as_task`, from a task on `runtime` (the invocation moves there;
// only then is `runtime` used).
void answer_call(platform::Invocation& invocation, std::string_view name, bool as_task, Runtime* runtime,
                 ReadCallBody body);

}  // namespace velmo::shell
