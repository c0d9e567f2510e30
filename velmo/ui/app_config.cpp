#include "velmo/ui/app_config.h"

#include <glib.h>

#include <memory>
#include <vector>

#include "velmo/ui/assets.h"
#include "velmo/ui/permissions.h"
#include "velmo/ui/semver.h"
#include "velmo/ui/web_files.h"
#include "velmo/ui/webview_args.h"

// Deployment values, set by the build (velmo/ui/CMakeLists.txt).
#ifndef VELMO_UPDATE_ORIGIN
#error "VELMO_UPDATE_ORIGIN must be defined by the build"
#endif
#ifndef VELMO_UPDATE_PUBKEY
#error "VELMO_UPDATE_PUBKEY must be defined by the build"
#endif
#ifndef VELMO_DEV_SERVER
#define VELMO_DEV_SERVER 0
#endif

namespace velmo::ui {
namespace {

constexpr std::string_view kVersion = "0.2.1";
constexpr std::string_view kDevUrl = "http://localhost:5194/";
constexpr std::string_view kUpdatePath = "/velmo/updates/latest.json";

platform::WindowConfig main_window() {
  platform::WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.title = "Velmo";
  w.width = 1440;
  w.height = 900;
  w.min_width = 500;
  w.min_height = 340;
  w.resizable = true;
  w.decorations = false;  // the page draws its own title bar
  w.shadow = true;
  w.visible = true;
  w.focus = true;
  w.fullscreen = false;
  w.maximized = false;
  w.drag_drop = true;
  w.zoom_hotkeys = false;  // the page zooms its sheets itself
  return w;
}

bool is_address(std::string_view text) {
  return g_uri_is_valid(std::string(text).c_str(), G_URI_FLAGS_NONE, nullptr);
}

}  // namespace

std::string content_security_policy(std::span<const std::string> script_hashes, std::string_view channel_origin) {
  std::string script_src = "'self'";
  for (const std::string& hash : script_hashes) script_src += " " + hash;
  std::string connect_src = "ipc:";
  if (!channel_origin.empty()) connect_src += " " + std::string(channel_origin);
  return "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; script-src " +
         script_src + "; font-src 'self' data:; connect-src " + connect_src + "; worker-src 'self' blob:";
}

std::expected<GeneratedContext, std::string> generated_context(std::string_view identifier) {
  if (!is_semantic_version(kVersion)) return std::unexpected("version " + std::string(kVersion) + " is not semantic");
  if (!is_address(kDevUrl)) return std::unexpected("development address " + std::string(kDevUrl) + " is no address");

  GeneratedContext ctx;
  platform::AppContext& app = ctx.app;
  app.product_name = "Velmo";
  app.version = kVersion;
  app.identifier = identifier;
  app.scheme = "velmo";
  app.window = main_window();
  if (VELMO_DEV_SERVER) app.dev_url = std::string(kDevUrl);

  // The shell's start-up scripts, then the page's own inline scripts (none).
  std::vector<std::string> script_hashes = platform::startup_script_hashes();
  app.resolve_asset = [files = web_files(), script_hashes](std::string_view path, std::string_view channel_origin) {
    return resolve_asset(files, path, content_security_policy(script_hashes, channel_origin));
  };
  auto grants = std::make_shared<const GrantTable>(grant_table());
  app.check_permission = [grants](std::string_view command, std::string_view window_label, bool local) {
    return check_permission(*grants, command, window_label, local);
  };

  ctx.package_name = "velmo";
  ctx.package_description = "Velmo: drawing review, markup and measurement";
  ctx.package_authors = "Quennid";
  ctx.webview_args = kWebviewArgs;
  ctx.updates.endpoint = std::string(VELMO_UPDATE_ORIGIN) + std::string(kUpdatePath);
  ctx.updates.pubkey = VELMO_UPDATE_PUBKEY;
  ctx.updates.require_signed_version = true;
  ctx.updates.install_mode = "passive";
  return ctx;
}

}  // namespace velmo::ui
