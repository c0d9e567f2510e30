// Semantic version texts ("0.2.1", "1.0.0-rc.1+build.5"), as the version of the
// compiled-in configuration must be.
#pragma once

#include <string_view>

namespace velmo::ui {

// True when `text` is a semantic version 2.0.0: MAJOR.MINOR.PATCH without
// leading zeros, an optional "-" pre-release and an optional "+" build part.
bool is_semantic_version(std::string_view text);

}  // namespace velmo::ui
