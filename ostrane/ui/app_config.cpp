#include "ostrane/ui/app_config.h"

#include <glib.h>

#include <array>
#include <memory>
#include <vector>

#include "ostrane/ui/web_files.h"
#include "velmo/ui/assets.h"
#include "velmo/ui/permissions.h"
#include "velmo/ui/semver.h"
#include "velmo/ui/webview_args.h"

#ifndef OSTRANE_DEV_SERVER
#define OSTRANE_DEV_SERVER 0
#endif

namespace ostrane::ui {
namespace {

constexpr std::string_view kVersion = "0.1.3";
constexpr std::string_view kDevUrl = "http://localhost:5190/";
// The asset protocol's plain-HTTP local origin, which the policy names beside
// the scheme.
constexpr std::string_view kAssetOrigin = "http://asset.localhost";

using velmo::ui::Granted;

// The capability of the window "main" beside the core groups' default sets: the
// window operations of the page's own title bar, close guard and presentation
// mode, and the native open and save dialogs.
constexpr std::array kCapability = {
    Granted{"core:window:allow-close", "window", "close"},
    Granted{"core:window:allow-destroy", "window", "destroy"},
    Granted{"core:window:allow-minimize", "window", "minimize"},
    Granted{"core:window:allow-set-fullscreen", "window", "set_fullscreen"},
    Granted{"core:window:allow-start-dragging", "window", "start_dragging"},
    Granted{"core:window:allow-toggle-maximize", "window", "toggle_maximize"},
    Granted{"dialog:allow-open", "dialog", "open"},
    Granted{"dialog:allow-save", "dialog", "save"},
};

platform::WindowConfig main_window() {
  platform::WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.title = "Ostrane";
  w.width = 1320;
  w.height = 880;
  w.min_width = 760;
  w.min_height = 500;
  w.resizable = true;
  w.decorations = false;  // the page draws its own title bar
  w.shadow = true;
  w.visible = true;
  w.focus = true;
  w.fullscreen = false;
  w.maximized = false;
  w.drag_drop = true;
  w.zoom_hotkeys = false;  // Ctrl with the wheel zooms the pages, not the view
  return w;
}

bool is_address(std::string_view text) { return g_uri_is_valid(std::string(text).c_str(), G_URI_FLAGS_NONE, nullptr); }

}  // namespace

std::string content_security_policy(std::span<const std::string> script_hashes, std::string_view channel_origin) {
  const std::string asset = "asset: " + std::string(kAssetOrigin);
  std::string script_src = "'self'";
  for (const std::string& hash : script_hashes) script_src += " " + hash;
  std::string connect_src = "ipc:";
  if (!channel_origin.empty()) connect_src += " " + std::string(channel_origin);
  connect_src += " " + asset;
  return "default-src 'self'; img-src 'self' data: blob: " + asset + "; style-src 'self' 'unsafe-inline'; script-src " +
         script_src + "; font-src 'self' data: " + asset + "; connect-src " + connect_src + "; worker-src 'self' blob:";
}

std::expected<GeneratedContext, std::string> generated_context(std::string_view identifier,
                                                               const std::filesystem::path& resource_folder) {
  if (!velmo::ui::is_semantic_version(kVersion))
    return std::unexpected("version " + std::string(kVersion) + " is not semantic");
  if (!is_address(kDevUrl)) return std::unexpected("development address " + std::string(kDevUrl) + " is no address");

  GeneratedContext ctx;
  platform::AppContext& app = ctx.app;
  app.product_name = "Ostrane";
  app.version = kVersion;
  app.identifier = identifier;
  app.scheme = "ostrane";
  app.window = main_window();
  if (OSTRANE_DEV_SERVER) app.dev_url = std::string(kDevUrl);
  app.channel_texts.unknown_command = "Command {} not found";
  app.channel_texts.foreign_caller = "Command {} not allowed by ACL";
  app.setup_failed_exit_code = 101;
  app.asset_roots = {(resource_folder / "fonts").string()};

  // The shell's start-up scripts; the page has no inline script of its own.
  std::vector<std::string> script_hashes = platform::startup_script_hashes();
  app.resolve_asset = [files = web_files(), script_hashes](std::string_view path, std::string_view channel_origin) {
    return velmo::ui::resolve_asset(files, path, content_security_policy(script_hashes, channel_origin));
  };
  auto grants = std::make_shared<const velmo::ui::GrantTable>(velmo::ui::grant_table_with_default_sets(kCapability));
  app.check_permission = [grants](std::string_view command, std::string_view window_label, bool local) {
    return velmo::ui::check_permission(*grants, command, window_label, local);
  };

  ctx.package_name = "ostrane";
  ctx.package_description = "Ostrane: fast, local-first PDF editor";
  ctx.webview_args = velmo::ui::kWebviewArgs;
  return ctx;
}

}  // namespace ostrane::ui
