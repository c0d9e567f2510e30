// The editor's kept versions: before a save replaces a file, the old file
// goes into that file's folder under the app's `versions` folder, the 20
// newest of any size kept.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "velmo/save/kept_versions.h"

namespace ostrane::doc {

inline constexpr velmo::pdf::VersionLimits kVersionLimits{UINT64_MAX, UINT64_MAX, 20, 20};

// The file's folder in the versions folder.
std::filesystem::path versions_key(const std::filesystem::path& file, const std::filesystem::path& versions_dir);

// Puts the finished temporary file in place of `target`, keeping the file it
// replaces as a version first. Error: the system's text.
std::expected<void, std::string> replace_keeping_version(const std::filesystem::path& temp,
                                                         const std::filesystem::path& target,
                                                         const std::filesystem::path& versions_dir);

// How many versions the file's folder held; the folder is removed. A folder
// that is there but cannot be removed is a failure, not a count.
std::expected<std::uint64_t, std::string> forget_versions(const std::filesystem::path& file,
                                                          const std::filesystem::path& versions_dir);

}  // namespace ostrane::doc
