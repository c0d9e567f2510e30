// Printing: the paper orientation the page asks the next print dialog to start
// with (landscape when every sheet to print is landscape). The dialog itself,
// and the job, are the window's.
#include "velmo/shell/command_args.h"
#include "velmo/shell/commands.h"

namespace velmo::shell::commands {

platform::Reply print_orientation(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "print_orientation");
  auto landscape = in.get<bool>("landscape");
  if (!in) return in.error();
  if (env.shell) env.shell->set_print_landscape(*landscape);
  return null_reply();
}

}  // namespace velmo::shell::commands
