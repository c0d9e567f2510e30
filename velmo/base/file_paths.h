// Comparing the paths a save is given and naming files to the user.
#pragma once

#include <filesystem>
#include <string>

namespace velmo::files {

// Two paths name one file: both resolved on disk (links followed) and equal;
// when either cannot be resolved, equal component by component as written
// (repeated separators and "." components ignored, letter case significant).
bool same_file_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The last path component as text, invalid UTF-8 replaced; "" when none.
std::string file_name_text(const std::filesystem::path& path);

}  // namespace velmo::files
