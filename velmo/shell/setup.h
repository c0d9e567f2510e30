#pragma once
// The set-up step: runs once at the shell's first ready event, before any
// command, and makes the app state the commands rely on.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <platform/shell.h>

#include "velmo/services/app_folder.h"
#include "velmo/shell/app_state.h"
#include "velmo/base/environment.h"
#include "velmo/services/runtime.h"

namespace velmo::shell {

// The programs the install carries.
struct InstallFolders {
  std::filesystem::path pdfium_folder;                // its libpdfium.so is tried first
  std::optional<std::filesystem::path> qpdf_program;  // none when there is no qpdf
};

// PDFium: the "pdfium" folder beside the program when it holds libpdfium.so,
// else "." (the engine then also tries the system's library search). qpdf:
// "qpdf/qpdf" beside the program, else the first qpdf on `path_variable`.
InstallFolders find_install_folders(const std::filesystem::path& program_folder,
                                    const std::optional<std::string>& path_variable);

// The document to open ahead of the page, when there is one: the first PDF
// of the command line unless the first verb is --combine or --compare.
std::optional<std::string> path_to_pre_open(const std::vector<std::string>& args);

struct SetupInputs {
  std::string identifier;
  std::vector<std::string> args;
  std::filesystem::path program_folder;
  UpdateSettings updates;  // from the compiled-in configuration
  EnvLookup env = process_env;
  Runtime* runtime = nullptr;
};

// Finds the folders, starts the engine and waits for PDFium to load ("PDFium
// not found at ..." when it does not), starts the pre-open, reads the
// settings and the test variables, and starts the update loop. The error
// ends start-up.
std::expected<std::unique_ptr<AppState>, std::string> setup_app(platform::Shell& shell, SetupInputs inputs);

}  // namespace velmo::shell
