#include "setup/installer/installed_tree.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "setup/installer/fs_util.h"

namespace tallox::installer {
namespace fs = std::filesystem;
namespace {

// The parts of a path that stays below the folder it is relative to; none
// for an absolute path, an empty one or one with "." or "..".
std::optional<std::vector<std::string>> parts_below(const std::string& relative) {
  const fs::path path(relative);
  if (relative.empty() || path.is_absolute()) return std::nullopt;
  std::vector<std::string> parts;
  for (const fs::path& part : path) {
    const std::string name = part.string();
    if (name.empty()) continue;  // a trailing "/"
    if (name == "." || name == "..") return std::nullopt;
    parts.push_back(name);
  }
  if (parts.empty()) return std::nullopt;
  return parts;
}

// The folder that holds the last part, opened without following a link on
// the way; an invalid descriptor when there is none.
UniqueFd open_parent(int root, const std::vector<std::string>& parts) {
  UniqueFd folder(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  for (std::size_t i = 0; folder && i + 1 < parts.size(); ++i)
    folder = UniqueFd(::openat(folder.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return folder;
}

void remove_below(int root, const std::string& relative, int flags) {
  auto parts = parts_below(relative);
  if (!parts) return;
  UniqueFd parent = open_parent(root, *parts);
  // A folder where a file was installed, or one that is not empty, stays.
  if (parent) ::unlinkat(parent.get(), parts->back().c_str(), flags);
}

std::size_t depth(const std::string& relative) {
  return static_cast<std::size_t>(std::count(relative.begin(), relative.end(), '/'));
}

std::vector<std::string> left_in(const fs::path& root) {
  std::vector<std::string> left;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const bool folder = it->is_directory(error) && !it->is_symlink(error);
    if (!folder || fs::is_empty(it->path(), error)) left.push_back(it->path().lexically_relative(root).generic_string());
  }
  std::sort(left.begin(), left.end());
  return left;
}

}  // namespace

InstalledTree list_tree(const fs::path& root) {
  InstalledTree tree;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const std::string relative = it->path().lexically_relative(root).generic_string();
    if (it->is_directory(error) && !it->is_symlink(error)) tree.folders.push_back(relative);
    else tree.files.push_back(relative);
  }
  return tree;
}

std::vector<std::string> remove_installed(const fs::path& root, const InstalledTree& tree) {
  {
    UniqueFd folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return left_in(root);
    for (const std::string& file : tree.files) remove_below(folder.get(), file, 0);
    std::vector<std::string> folders = tree.folders;
    std::stable_sort(folders.begin(), folders.end(),
                     [](const std::string& a, const std::string& b) { return depth(a) > depth(b); });
    for (const std::string& inner : folders) remove_below(folder.get(), inner, AT_REMOVEDIR);
  }
  ::rmdir(root.c_str());
  std::error_code error;
  if (!fs::exists(fs::symlink_status(root, error))) return {};
  return left_in(root);
}

}  // namespace tallox::installer
