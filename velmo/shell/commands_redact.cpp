// Redaction marks and the report of applying them.
#include "velmo/doc/redact/redact_commands.h"
#include "velmo/shell/command_args.h"
#include "velmo/shell/commands.h"

namespace velmo::shell::commands {

// The argument check comes before the engine is touched, because doc may be dereferenced only once
// in has reported no error.
platform::Reply redaction_marks(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "redaction_marks");
  auto doc = in.get<pdf::DocId>("doc");
  if (!in) return in.error();
  return json_reply(doc::redact::redaction_marks(*app_of(env).engine, *doc));
}

// Follows the same path as redaction_marks, and like it takes no change lock.
platform::Reply redaction_report(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "redaction_report");
  auto doc = in.get<pdf::DocId>("doc");
  if (!in) return in.error();
  return json_reply(doc::redact::redaction_report(*app_of(env).engine, *doc));
}

}  // namespace velmo::shell::commands
