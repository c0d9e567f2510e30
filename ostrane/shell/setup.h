// The editor's set-up step: runs once on the main thread at the shell's first
// ready event, before any command, and makes the app state.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ostrane/shell/app_state.h"
#include "velmo/base/environment.h"

namespace ostrane::shell {

struct SetupInputs {
  std::string identifier;
  std::vector<std::string> args;          // program path first
  std::filesystem::path program_folder;
  std::filesystem::path resource_folder;  // the install's; the program's folder here
  velmo::shell::EnvLookup env = velmo::shell::process_env;
};

// Finds PDFium and qpdf, starts the engine thread and waits for its report
// ("PDFium not found at ..." ends start-up), notes the first command-line PDF
// for the pre-open, makes the app folder (a failure is left to the commands
// that need it) and answers the state.
std::expected<std::unique_ptr<AppState>, std::string> setup_app(SetupInputs inputs);

}  // namespace ostrane::shell
