// The uninstaller that each install folder holds as "uninstall": removes what
// the install put into the folder it lives in and wrote outside it, and says
// what it kept there.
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
  if (!silent && !removed->kept.empty())
    std::printf("%s\n", tallox::installer::kept_text(self.parent_path(), removed->kept).c_str());
  return 0;
}
