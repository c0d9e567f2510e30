/*
 * Assembles the context the shell runs with: identity, one window of fixed size and two callbacks.
 * The asset callback builds the security policy anew on each call, because the channel's origin
 * arrives with the call, while the script hashes are computed once. The permission callback
 * answers from a grant table that is also built once.
 */
#include "setup/setup_config.h"

#include <vector>

#include "setup/page_permissions.h"
#include "velmo/ui/assets.h"

namespace tallox::setup {
namespace {

platform::WindowConfig setup_window_config() {
  platform::WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.title = std::string(kProductName);
  // The minimum equals the size and resizing is off, so the page can count on 720 by 480.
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

}  // namespace


std::string setup_content_security_policy(std::span<const std::string> script_hashes,
                                          std::string_view channel_origin) {
  std::string script_src = "'self'";
  for (const std::string& hash : script_hashes) script_src += " " + hash;
  std::string connect_src = "ipc:";
  // An empty origin leaves "ipc:" as the only source, with no stray space after it.
  if (!channel_origin.empty()) connect_src += " " + std::string(channel_origin);
  return "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src " + script_src +
         "; connect-src " + connect_src;
}

platform::AppContext setup_context(std::string_view identifier) {
  platform::AppContext app;
  app.product_name = std::string(kProductName);
  app.version = std::string(kVersion);
  app.identifier = std::string(identifier);
  app.scheme = "tallox";
  app.window = setup_window_config();
  std::vector<std::string> hashes = platform::startup_script_hashes();
  // Files and hashes are captured by value, since the callback is used after this function has
  // returned.
  app.resolve_asset = [files = setup_web_files(), hashes](std::string_view path, std::string_view channel_origin) {
    return velmo::ui::resolve_asset(files, path, setup_content_security_policy(hashes, channel_origin));
  };
  app.check_permission = [table = setup_grant_table()](std::string_view command, std::string_view label, bool local) {
    return velmo::ui::check_permission(table, command, label, local);
  };
  return app;
}

}  // namespace tallox::setup
