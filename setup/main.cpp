// The suite setup's entry: the clean-up child, silent installs, or the window.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "setup/embedded_installers.h"
#include "setup/installer_runner.h"
#include "setup/profile_cleanup.h"
#include "setup/setup_window.h"
#include "setup/silent_install.h"
#include "setup/switches.h"

#ifndef TALLOX_SETUP_IDENTIFIER
#error "TALLOX_SETUP_IDENTIFIER must be defined by the build"
#endif

namespace {

using namespace tallox::setup;

// Reads the link to the running executable instead of argv[0], which the caller can set to
// anything. If the link can't be read, the empty name is passed on to the switch parser.
std::string program_file_name() {
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.filename().string();
}

int run_setup(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const SetupOptions options = parse_setup_args(program_file_name(), args);
  // Does not return, so the clean-up child never reaches the installs or the window.
  if (options.cleanup) cleanup_webview_profile(tallox::installer::process_env);

  // Sets only the source of the installer bytes; env and pid keep their defaults, the real
  // environment and this process.
  RunnerPlaces places{embedded_installer};
  auto install = [&places](Product product, const std::optional<std::string>& testdir) {
    return run_installer(product, testdir, places);
  };
  if (options.silent) {
    const auto products = silent_products(options);
    // Exit code 0 needs install_all to report success; otherwise the caller gets
    // kExitInstallFailed.
    return install_all(products, options.testdir, install) ? 0 : kExitInstallFailed;
  }
  return run_setup_window(TALLOX_SETUP_IDENTIFIER, options, places, argc, argv);
}

}  // namespace

int main(int argc, char** argv) { return run_setup(argc, argv); }
