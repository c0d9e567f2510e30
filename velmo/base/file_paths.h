// Comparing the paths a save is given and naming files to the user.
#pragma once

#include <filesystem>
#include <string>

namespace velmo::files {

// Two paths name one file: both resolved on disk (links followed) and equal;
// when either cannot be resolved, equal component by component as written
// (repeated separators and "." components ignored, letter case significant).
bool same_file_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The file a write to `path` replaces: when `path` is a symbolic link, where
// its links lead (a link to a file not yet there included), so that the link
// stays a link; otherwise `path` unchanged.
std::filesystem::path written_file(const std::filesystem::path& path);

// The last path component as text, invalid UTF-8 replaced; "" when none.
std::string file_name_text(const std::filesystem::path& path);

}  // namespace velmo::files
