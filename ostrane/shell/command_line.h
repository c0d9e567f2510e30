// The editor's command line: the PDF files and the batch action named there,
// and what a later launch hands over to the running instance.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "velmo/shell/cli_files.h"

namespace platform {
class Shell;
}

namespace ostrane::shell {

// "combine" when any argument (the program path included) is exactly
// "--combine", wherever it stands; else "compress" for "--compress"; else none.
std::optional<std::string> batch_action(const std::vector<std::string>& args);

// The arguments after the program path that name existing PDF files (".pdf"
// in any letter case, a regular file), in order, as written.
std::vector<std::string> startup_pdf_args(const std::vector<std::string>& args);

// A later launch: the window comes to the front; its PDF files (relative ones
// joined to that launch's working folder) go to the page as "open-files", or,
// with a batch action, wait in the queue for `take_cli_files` and "cli-files"
// tells the page. Without files nothing is sent, an action is dropped.
void on_second_instance(platform::Shell& shell, velmo::shell::CliQueue& queue, const std::vector<std::string>& args,
                        const std::string& cwd);

}  // namespace ostrane::shell
