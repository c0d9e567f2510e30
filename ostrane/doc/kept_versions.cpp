/*
 * Thin wrappers that bind the shared version-keeping code to this application: its limits for
 * replacing and its name for forgetting. The same versions_dir has to be passed throughout, or
 * versions kept earlier will not be found.
 */
#include "ostrane/doc/kept_versions.h"

namespace ostrane::doc {
namespace fs = std::filesystem;

fs::path versions_key(const fs::path& file, const fs::path& versions_dir) {
  return velmo::pdf::versions_dir_for(file, versions_dir);
}

std::expected<void, std::string> replace_keeping_version(const fs::path& temp, const fs::path& target,
                                                         const fs::path& versions_dir) {
  return velmo::pdf::replace_keeping_version(temp, target, versions_dir, std::nullopt, kVersionLimits);
}

std::expected<std::uint64_t, std::string> forget_versions(const fs::path& file, const fs::path& versions_dir) {
  return velmo::pdf::forget_versions(file, versions_dir, "Ostrane");
}

}  // namespace ostrane::doc
