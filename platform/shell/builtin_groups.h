// The built-in command groups the page can call, as far as both the window
// and the test host share them.
#pragma once

#include <span>
#include <string_view>

#include "shell/channel.h"

namespace platform::detail {

// Every command of the "window" group the shell knows.
std::span<const std::string_view> window_commands();
// Every command of the "dialog" group the shell knows.
std::span<const std::string_view> dialog_commands();

// A group that answers null to each of `commands`: the test host's window
// (there is none) and dialogs (cancelled at once).
CommandGroup null_group(std::span<const std::string_view> commands);

}  // namespace platform::detail
