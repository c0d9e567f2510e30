// The default permission set of each of the shell's nine built-in command
// groups ("core:<group>:default"): what a page granted a group's default set
// may call. An app's capability lists these and adds what its page needs.
#pragma once

#include <array>
#include <string_view>

namespace platform {

// One row per command group. In each row the permission is "core:", the group and ":default"
// joined, so a renamed group has to change in both fields.
struct DefaultPermissionSet {
  std::string_view permission;  // "core:app:default"
  // Needed to tell commands apart, because one name can stand in several groups: "new" is listed
  // for image, menu and tray.
  std::string_view group;       // "app": commands are "plugin:app|<command>"
  // Match whole names between spaces. A plain substring search would find "size" in the window
  // list, inside "inner_size", though the list has no such command.
  std::string_view commands;    // separated by spaces
};

// The views point at string literals, so they stay valid for the whole run. Adjacent literals join
// with nothing between them, so each piece but a list's last ends in a space; without it
// "supports_multiple_windows" and "shell_version" would become one name. The array's size must
// follow the rows: one too many does not compile, one too few leaves a row of empty views.
inline constexpr std::array<DefaultPermissionSet, 9> kDefaultPermissionSets = {
    DefaultPermissionSet{"core:app:default", "app",
                         "bundle_type identifier name register_listener remove_listener supports_multiple_windows "
                         "shell_version version"},
    DefaultPermissionSet{"core:event:default", "event", "emit emit_to listen unlisten"},
    DefaultPermissionSet{"core:image:default", "image", "from_bytes from_path new rgba size"},
    DefaultPermissionSet{"core:menu:default", "menu",
                         "append create_default get insert is_checked is_enabled items new popup prepend remove "
                         "remove_at set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
                         "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text"},
    DefaultPermissionSet{"core:path:default", "path",
                         "basename dirname extname is_absolute join normalize resolve resolve_directory"},
    DefaultPermissionSet{"core:resources:default", "resources", "close"},
    DefaultPermissionSet{"core:tray:default", "tray",
                         "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_with_as_template "
                         "set_menu set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip set_visible"},
    DefaultPermissionSet{"core:webview:default", "webview",
                         "get_all_webviews internal_toggle_devtools webview_position webview_size"},
    DefaultPermissionSet{"core:window:default", "window",
                         "activity_name available_monitors current_monitor cursor_position get_all_windows "
                         "inner_position inner_size internal_toggle_maximize is_always_on_top is_closable "
                         "is_decorated is_enabled is_focused is_fullscreen is_maximizable is_maximized "
                         "is_minimizable is_minimized is_resizable is_visible monitor_from_point outer_position "
                         "outer_size primary_monitor scale_factor scene_identifier theme title"},
};

}  // namespace platform
