/*
 * Builds the editor's configuration in one call. generated_context first checks the constants that
 * could be malformed, then fills the shell's context step by step: identity, channel texts, asset
 * roots and the served page, with the package texts and webview switches set beside it.
 * content_security_policy binds the same asset origin that generated_context passes to serve_page,
 * so the two must go on sharing one constant.
 */
#include "ostrane/ui/app_config.h"

#include <glib.h>

#include <array>
#include <memory>
#include <vector>

#include "ostrane/ui/web_files.h"
#include "velmo/ui/page_context.h"
#include "velmo/ui/permissions.h"
#include "velmo/ui/semver.h"
#include "velmo/ui/webview_args.h"

#ifndef OSTRANE_DEV_SERVER
// Must expand to a value, since it is used as the condition of a ?: below; defining it as empty
// would not compile.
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

constexpr velmo::ui::WindowSize kWindow{1320, 880, 760, 500};

// Copies the view because GLib needs a terminated string; the null error argument drops the parse
// reason.
bool is_address(std::string_view text) { return g_uri_is_valid(std::string(text).c_str(), G_URI_FLAGS_NONE, nullptr); }

}  // namespace

std::string content_security_policy(std::span<const std::string> script_hashes, std::string_view channel_origin) {
  return velmo::ui::content_security_policy(script_hashes, channel_origin, kAssetOrigin);
}

std::expected<GeneratedContext, std::string> generated_context(std::string_view identifier,
                                                               const std::filesystem::path& resource_folder) {
  if (!velmo::ui::is_semantic_version(kVersion))
    return std::unexpected("version " + std::string(kVersion) + " is not semantic");
  // Checked even when the development server is off, so a malformed address fails in either kind
  // of build.
  if (!is_address(kDevUrl)) return std::unexpected("development address " + std::string(kDevUrl) + " is no address");

  GeneratedContext ctx;
  platform::AppContext& app = ctx.app;
  // Without the development server the address is passed as an empty string.
  velmo::ui::set_identity(app, {"Ostrane", kVersion, "ostrane", kWindow, OSTRANE_DEV_SERVER ? kDevUrl : ""},
                          identifier);
  // The braces are stored literally; nothing here fills them in.
  app.channel_texts.unknown_command = "Command {} not found";
  app.channel_texts.foreign_caller = "Command {} not allowed by ACL";
  app.setup_failed_exit_code = 101;
  // Lists the fonts subfolder alone, not the whole resource folder: "/opt/x" gives "/opt/x/fonts".
  // The path is only joined, so a missing folder raises no error here.
  app.asset_roots = {(resource_folder / "fonts").string()};
  velmo::ui::serve_page(app, web_files(), platform::startup_script_hashes(),
                        velmo::ui::grant_table_with_default_sets(kCapability), kAssetOrigin);

  ctx.package_name = "ostrane";
  ctx.package_description = "Ostrane: fast, local-first PDF editor";
  ctx.webview_args = velmo::ui::kWebviewArgs;
  return ctx;
}

}  // namespace ostrane::ui
