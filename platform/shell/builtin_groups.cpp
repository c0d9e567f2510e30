/*
 * Names the commands of the window and dialog groups and builds a stand-alone group that answers
 * null to whichever names it is given. For any other name that group returns false and leaves the
 * responder unused, so that the channel can report the command as not found.
 */
#include "shell/builtin_groups.h"

#include <algorithm>
#include <array>

namespace platform::detail {

namespace {

// Holds the same names as the handler table of the real window group; a command added to one
// belongs in the other too.
constexpr std::array<std::string_view, 31> kWindowCommands = {
    "show",             "set_focus",
    "minimize",         "toggle_maximize", "internal_toggle_maximize", "close",         "destroy",
    "start_dragging",   "set_fullscreen",  "is_maximized",             "is_fullscreen", "is_minimized",
    "is_visible",       "is_focused",      "is_decorated",             "is_resizable",  "is_maximizable",
    "is_minimizable",   "is_closable",     "is_enabled",               "is_always_on_top",
    "inner_size",       "outer_size",      "inner_position",           "outer_position",
    "scale_factor",     "title",           "theme",                    "get_all_windows",
    "activity_name",    "scene_identifier",
};

constexpr std::array<std::string_view, 2> kDialogCommands = {"open", "save"};

}  // namespace

std::span<const std::string_view> window_commands() { return kWindowCommands; }
std::span<const std::string_view> dialog_commands() { return kDialogCommands; }

CommandGroup null_group(std::span<const std::string_view> commands) {
  // Only the span is captured, so the array behind it must outlive the group.
  return [commands](std::string_view command, const nlohmann::json&, Responder& respond) {
    if (std::ranges::find(commands, command) == commands.end()) return false;
    respond(Reply::json("null"));
    return true;
  };
}

}  // namespace platform::detail
