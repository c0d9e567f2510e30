#pragma once
// The installer's command line: "/S" for a silent install and a last
// "/D=<folder>" for the install folder. The folder is not quoted and may hold
// spaces, so a shell that split it at its spaces is undone: everything from
// "/D=" to the end is the folder, joined again with single spaces.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tallox::installer {

struct InstallerArgs {
  bool silent = false;
  std::optional<std::filesystem::path> folder;
};

// args: the arguments after the program path.
InstallerArgs parse_installer_args(const std::vector<std::string>& args);

}  // namespace tallox::installer
