#include "setup/setup_config.h"

#include <array>
#include <vector>

#include "velmo/ui/assets.h"

namespace tallox::setup {
namespace {

platform::WindowConfig setup_window_config() {
  platform::WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.title = std::string(kProductName);
  w.width = w.min_width = 720;
  w.height = w.min_height = 480;
  w.resizable = false;
  w.decorations = false;  // the page draws its own title bar
  w.shadow = true;
  w.visible = false;      // the page shows it once its first screen is ready
  w.drag_drop = false;
  w.zoom_hotkeys = false;
  return w;
}

// The window operations the page uses beyond the read-only queries.
constexpr std::array<std::string_view, 5> kWindowActions = {"show", "minimize", "close", "set_focus",
                                                            "start_dragging"};
constexpr std::array<std::string_view, 4> kEventActions = {"listen", "unlisten", "emit", "emit_to"};

bool is_window_query(std::string_view command) {
  return command.starts_with("is_") || command == "inner_size" || command == "outer_size" ||
         command == "inner_position" || command == "outer_position" || command == "scale_factor" ||
         command == "title" || command == "theme" || command == "get_all_windows" ||
         command == "internal_toggle_maximize";
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view name) {
  for (auto item : list)
    if (item == name) return true;
  return false;
}

}  // namespace

bool is_test_identifier(std::string_view identifier) { return identifier.ends_with(".test"); }

std::string setup_content_security_policy(std::span<const std::string> script_hashes,
                                          std::string_view channel_origin) {
  std::string script_src = "'self'";
  for (const std::string& hash : script_hashes) script_src += " " + hash;
  std::string connect_src = "ipc:";
  if (!channel_origin.empty()) connect_src += " " + std::string(channel_origin);
  return "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src " + script_src +
         "; connect-src " + connect_src;
}

std::optional<std::string> setup_permission(std::string_view command, std::string_view window_label, bool local) {
  constexpr std::string_view kPlugin = "plugin:";
  if (!command.starts_with(kPlugin)) return std::nullopt;  // the setup's own commands
  std::string_view rest = command.substr(kPlugin.size());
  const auto bar = rest.find('|');
  const std::string_view group = rest.substr(0, bar);
  const std::string_view name = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
  const bool allowed = local && window_label == "main" &&
                       ((group == "window" && (listed(kWindowActions, name) || is_window_query(name))) ||
                        (group == "event" && listed(kEventActions, name)));
  if (allowed) return std::nullopt;
  return "Command " + std::string(command) + " not allowed by ACL";
}

platform::AppContext setup_context(std::string_view identifier) {
  platform::AppContext app;
  app.product_name = std::string(kProductName);
  app.version = std::string(kVersion);
  app.identifier = std::string(identifier);
  app.scheme = "tallox";
  app.window = setup_window_config();
  std::vector<std::string> hashes = platform::startup_script_hashes();
  app.resolve_asset = [files = setup_web_files(), hashes](std::string_view path, std::string_view channel_origin) {
    return velmo::ui::resolve_asset(files, path, setup_content_security_policy(hashes, channel_origin));
  };
  app.check_permission = setup_permission;
  return app;
}

}  // namespace tallox::setup
