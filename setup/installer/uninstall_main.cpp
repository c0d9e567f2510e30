// The uninstaller that each install folder holds as "uninstall": removes the
// folder it lives in and what the install wrote outside it.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "setup/installer/install.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  bool silent = false;
  for (int i = 1; i < argc; ++i) silent |= std::string(argv[i]) == "/S" || std::string(argv[i]) == "/s";
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    if (!silent) std::fprintf(stderr, "The uninstaller can't find its own folder: %s\n", error.message().c_str());
    return tallox::installer::kExitFailed;
  }
  auto removed = tallox::installer::uninstall_app(self.parent_path());
  if (!removed) {
    if (!silent) std::fprintf(stderr, "%s\n", removed.error().c_str());
    return tallox::installer::kExitFailed;
  }
  return 0;
}
