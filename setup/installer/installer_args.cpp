/*
 * Turns the argument list into InstallerArgs in one pass, skipping arguments it does not know,
 * until "/D=" claims everything that follows.
 */
#include "setup/installer/installer_args.h"

namespace tallox::installer {

InstallerArgs parse_installer_args(const std::vector<std::string>& args) {
  InstallerArgs parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "/S" || arg == "/s") {
      parsed.silent = true;
    } else if (arg.starts_with("/D=")) {
      std::string folder = arg.substr(3);
      for (std::size_t j = i + 1; j < args.size(); ++j) folder += " " + args[j];
      // A bare "/D=" leaves the folder unset, as if it had not been given.
      if (!folder.empty()) parsed.folder = std::filesystem::path(folder);
      break;
    }
  }
  return parsed;
}

}  // namespace tallox::installer
