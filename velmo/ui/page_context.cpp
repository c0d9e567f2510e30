/*
 * Fills the platform's AppContext with the program's identity, its window and two callbacks.
 * set_identity writes plain fields, while serve_page installs the callbacks that later answer
 * asset requests and permission checks. The security policy is put together again for each asset
 * request, because the channel origin comes in with the request.
 */
#include "velmo/ui/page_context.h"

#include <memory>
#include <utility>
#include <vector>

#include "velmo/ui/assets.h"

namespace velmo::ui {

platform::WindowConfig main_window(std::string_view title, WindowSize size) {
  platform::WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.title = std::string(title);
  w.width = size.width;
  w.height = size.height;
  w.min_width = size.min_width;
  w.min_height = size.min_height;
  w.resizable = true;
  w.decorations = false;  // the page draws its own title bar
  w.shadow = true;
  w.visible = true;
  w.focus = true;
  w.fullscreen = false;
  w.maximized = false;
  w.drag_drop = true;
  w.zoom_hotkeys = false;
  return w;
}

void set_identity(platform::AppContext& app, const ProgramIdentity& program, std::string_view identifier) {
  app.product_name = std::string(program.product_name);
  app.version = std::string(program.version);
  app.identifier = std::string(identifier);
  app.scheme = std::string(program.scheme);
  app.window = main_window(program.product_name, program.window);
  // An empty address leaves the context's own dev_url as it was.
  if (!program.dev_url.empty()) app.dev_url = std::string(program.dev_url);
}

std::string content_security_policy(std::span<const std::string> script_hashes, std::string_view channel_origin,
                                    std::string_view asset_origin) {
  // Carries its own leading space, so it can be appended to three directives as it is; when empty,
  // img-src simply ends at "blob:".
  const std::string asset = asset_origin.empty() ? "" : " asset: " + std::string(asset_origin);
  std::string script_src = "'self'";
  for (const std::string& hash : script_hashes) script_src += " " + hash;
  std::string connect_src = "ipc:";
  if (!channel_origin.empty()) connect_src += " " + std::string(channel_origin);
  connect_src += asset;
  return "default-src 'self'; img-src 'self' data: blob:" + asset + "; style-src 'self' 'unsafe-inline'; script-src " +
         script_src + "; font-src 'self' data:" + asset + "; connect-src " + connect_src + "; worker-src 'self' blob:";
}

void serve_page(platform::AppContext& app, platform::EmbeddedFiles files, std::vector<std::string> script_hashes,
                GrantTable grants, std::string_view asset_origin) {
  // The callback outlives this call, so it keeps the asset origin as a string of its own instead
  // of the view passed in. The call inside it goes to the free function resolve_asset, not back to
  // this member.
  app.resolve_asset = [files = std::move(files), script_hashes = std::move(script_hashes), asset = std::string(asset_origin)](
                          std::string_view path, std::string_view channel_origin) {
    return resolve_asset(files, path, content_security_policy(script_hashes, channel_origin, asset));
  };
  // Copies of the callback share this one read-only table instead of each duplicating the map.
  auto shared_grants = std::make_shared<const GrantTable>(std::move(grants));
  app.check_permission = [shared_grants](std::string_view command, std::string_view window_label, bool local) {
    return check_permission(*shared_grants, command, window_label, local);
  };
}

}  // namespace velmo::ui
