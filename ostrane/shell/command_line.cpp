/*
 * Turns launch arguments into a batch action and a list of PDF paths, and passes a later launch's
 * share to the running window, either straight in an event or through the queue.
 */
#include "ostrane/shell/command_line.h"

#include <platform/shell.h>

#include <algorithm>

#include "velmo/base/json/write.h"

namespace ostrane::shell {

std::optional<std::string> batch_action(const std::vector<std::string>& args) {
  // The outer loop runs over the actions, not the arguments, so "--compress --combine" still gives
  // "combine".
  for (const char* action : {"combine", "compress"}) {
    const std::string flag = std::string("--") + action;
    if (std::ranges::find(args, flag) != args.end()) return std::string(action);
  }
  return std::nullopt;
}

std::vector<std::string> startup_pdf_args(const std::vector<std::string>& args) {
  return velmo::shell::pdf_paths_from_args(args);
}

void on_second_instance(platform::Shell& shell, velmo::shell::CliQueue& queue, const std::vector<std::string>& args,
                        const std::string& cwd) {
  std::optional<std::string> action = batch_action(args);
  std::vector<std::string> paths = velmo::shell::handed_over_paths(args, cwd);
  // Raised before the empty check, so a launch without files still shows the window.
  shell.present_main_window();
  if (paths.empty()) return;
  if (!action) {
    shell.emit("open-files", velmo::json::write_json(nlohmann::ordered_json(paths)));
    return;
  }
  // Queued before the event goes out, so a page that answers "cli-files" at once finds the job
  // there.
  queue.push(velmo::shell::CliJob{std::move(*action), std::move(paths)});
  shell.emit("cli-files", "null");
}

}  // namespace ostrane::shell
