// The refusal of a destination that is the file a command reads from.
#pragma once

#include <string_view>

namespace velmo::files {

inline constexpr std::string_view kDestinationIsSource =
    "Choose another file name: Velmo can't write over the file it is reading from.";

}  // namespace velmo::files
