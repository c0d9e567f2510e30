// Earlier versions of files that saves replaced in place: one folder per
// file under the versions root, holding a bounded number of exact copies.
// Copies can hold content a later redaction removed, so every file here is
// private to the user (mode 0600, folders 0700).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::pdf {

inline constexpr std::uint64_t kVersionsNoCopyAbove = 268'435'456;  // 256 MiB
inline constexpr std::uint64_t kVersionsFewAbove = 67'108'864;      // 64 MiB
inline constexpr std::size_t kVersionsFew = 3;
inline constexpr std::size_t kVersionsMany = 20;

// How many versions a file keeps, by its size: none above `no_copy_above`,
// `few` above `few_above`, else `many`. The defaults are the drawing app's.
struct VersionLimits {
  std::uint64_t no_copy_above = kVersionsNoCopyAbove;
  std::uint64_t few_above = kVersionsFewAbove;
  std::size_t few = kVersionsFew;
  std::size_t many = kVersionsMany;
};

// The file's folder: 16 lower-case hex digits of the SHA-256 of its canonical
// path (letter case kept, so two files that differ only in case stay apart).
// Does not touch the disk beyond resolving the path.
std::filesystem::path versions_dir_for(const std::filesystem::path& file, const std::filesystem::path& root);

// Copies `file` into its folder as "<milliseconds>.pdf" and prunes the folder
// to its limit, oldest first. Never fails a save: a copy that cannot be made
// is simply missing. `now_ms` none reads the clock.
void keep_previous_version(const std::filesystem::path& file, const std::filesystem::path& root,
                           std::optional<std::uint64_t> now_ms = std::nullopt, const VersionLimits& limits = {});

// Puts the finished temporary file in place of `target` (see
// files::replace_with_temp), keeping the file it replaces as a version of
// `target` first and pruning its folder once the new file is in place. Where
// the versions folder is on the target's file system the old file is kept
// by a second name instead of a copy, so a save writes its bytes once; after
// the rename only the versions folder names it, and it is made private.
// When the rename fails the target stays as it was and that name is taken
// back. A kill at any point leaves the target the old file or the new one.
// Error: the replacing's.
std::expected<void, std::string> replace_keeping_version(const std::filesystem::path& temp,
                                                         const std::filesystem::path& target,
                                                         const std::filesystem::path& root,
                                                         std::optional<std::uint64_t> now_ms = std::nullopt,
                                                         const VersionLimits& limits = {});

// How many versions of `file` are kept; 0 when its folder cannot be listed.
std::uint64_t versions_of(const std::filesystem::path& file, const std::filesystem::path& root);

// Removes the file's folder with everything in it (no link out of it is
// followed) and answers how many versions it held; an error when the folder
// was there but could not be removed, which names the program (`app_name`).
std::expected<std::uint64_t, std::string> forget_versions(const std::filesystem::path& file,
                                                          const std::filesystem::path& root,
                                                          std::string_view app_name = "Velmo");

}  // namespace velmo::pdf
