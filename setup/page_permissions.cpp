#include "setup/page_permissions.h"

#include <array>

namespace tallox::setup {
namespace {

using velmo::ui::Granted;

// The page itself uses only show, minimise, close, dragging and event
// listening; the rest is the shell's default set, which asks nothing of the
// system beyond reading.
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
    Granted{"core:window:allow-show", "window", "show"},
    Granted{"core:window:allow-minimize", "window", "minimize"},
    Granted{"core:window:allow-close", "window", "close"},
    Granted{"core:window:allow-set-focus", "window", "set_focus"},
    Granted{"core:window:allow-start-dragging", "window", "start_dragging"},
};

}  // namespace

velmo::ui::GrantTable setup_grant_table() { return velmo::ui::grant_table(kCapability); }

}  // namespace tallox::setup
