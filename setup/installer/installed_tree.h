#pragma once
// What an install put into its folder, listed in its manifest, so that the
// uninstall removes exactly that and keeps whatever the user added there.

#include <filesystem>
#include <string>
#include <vector>

namespace tallox::installer {

// Paths relative to the install folder, with "/" between their parts.
struct InstalledTree {
  std::vector<std::string> files;    // files and links
  std::vector<std::string> folders;  // every folder below the install folder
};

// Everything under `root`, links listed as files and never followed.
InstalledTree list_tree(const std::filesystem::path& root);

// Removes the listed files and links, then the listed folders that are empty
// (deepest first), then `root` itself when it is empty. A listed path that
// leads through a link, or that is not relative and below `root`, is left
// alone, so nothing outside `root` is touched. Returns what is left in
// `root`: its files, links and empty folders, relative and sorted.
std::vector<std::string> remove_installed(const std::filesystem::path& root, const InstalledTree& tree);

}  // namespace tallox::installer
