// The asset protocol's scope: which files of the install the page may load by
// their path (the fonts it shows in its editors).
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform::detail {

// The file to serve for a requested path, or nothing when it is refused: the
// path must be absolute, have no "." or ".." step, and name a regular file
// that, with every link resolved, lies inside one of `roots` (themselves
// resolved).
std::optional<std::filesystem::path> asset_in_scope(std::string_view requested, std::span<const std::string> roots);

// The content type of a served asset, by its extension.
std::string_view asset_content_type(std::string_view path);

}  // namespace platform::detail
