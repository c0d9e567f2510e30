#include "velmo/ui/permissions.h"

#include <array>

namespace velmo::ui {
namespace {

// The capability of the window "main".
constexpr std::array kCapability = {
    Granted{"core:app:default", "app",
            "bundle_type identifier name register_listener remove_listener supports_multiple_windows "
            "shell_version version"},
    Granted{"core:event:default", "event", "emit emit_to listen unlisten"},
    Granted{"core:image:default", "image", "from_bytes from_path new rgba size"},
    Granted{"core:menu:default", "menu",
            "append create_default get insert is_checked is_enabled items new popup prepend remove remove_at "
            "set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
            "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text"},
    Granted{"core:path:default", "path", "basename dirname extname is_absolute join normalize resolve resolve_directory"},
    Granted{"core:resources:default", "resources", "close"},
    Granted{"core:tray:default", "tray",
            "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_with_as_template set_menu "
            "set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip set_visible"},
    Granted{"core:webview:default", "webview", "get_all_webviews internal_toggle_devtools webview_position webview_size"},
    Granted{"core:window:default", "window",
            "activity_name available_monitors current_monitor cursor_position get_all_windows inner_position "
            "inner_size internal_toggle_maximize is_always_on_top is_closable is_decorated is_enabled is_focused "
            "is_fullscreen is_maximizable is_maximized is_minimizable is_minimized is_resizable is_visible "
            "monitor_from_point outer_position outer_size primary_monitor scale_factor scene_identifier theme title"},
    Granted{"core:window:allow-minimize", "window", "minimize"},
    Granted{"core:window:allow-toggle-maximize", "window", "toggle_maximize"},
    Granted{"core:window:allow-close", "window", "close"},
    Granted{"core:window:allow-destroy", "window", "destroy"},
    Granted{"core:window:allow-start-dragging", "window", "start_dragging"},
    Granted{"core:window:allow-set-fullscreen", "window", "set_fullscreen"},
    Granted{"core:window:allow-is-maximized", "window", "is_maximized"},
    Granted{"dialog:allow-open", "dialog", "open"},
    Granted{"dialog:allow-save", "dialog", "save"},
};

constexpr std::string_view kWindow = "main";

}  // namespace

GrantTable grant_table() { return grant_table(kCapability); }

GrantTable grant_table(std::span<const Granted> capability) {
  GrantTable table;
  for (const Granted& granted : capability) {
    std::string_view rest = granted.commands;
    while (!rest.empty()) {
      auto space = rest.find(' ');
      std::string_view command = rest.substr(0, space);
      std::string name = "plugin:" + std::string(granted.group) + "|" + std::string(command);
      table[name].push_back(Grant{std::string(kWindow), true});
      rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
  }
  return table;
}

std::optional<std::string> check_permission(const GrantTable& table, std::string_view command,
                                            std::string_view window_label, bool local) {
  if (!command.starts_with("plugin:")) return std::nullopt;
  if (auto it = table.find(command); it != table.end()) {
    for (const Grant& grant : it->second)
      if (grant.window == window_label && grant.local == local) return std::nullopt;
  }
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace velmo::ui
