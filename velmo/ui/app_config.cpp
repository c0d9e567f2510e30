/*
 * Puts together the configuration compiled into the program from constants here, values set by the
 * build and the embedded front end. The version and the development address are checked first, so
 * a bad constant comes back as an error text and no context is built.
 */
#include "velmo/ui/app_config.h"

#include <glib.h>


#include "velmo/ui/page_context.h"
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

constexpr WindowSize kWindow{1440, 900, 500, 340};

// The copy into a string gives GLib the terminating zero that a view does not promise.
bool is_address(std::string_view text) {
  return g_uri_is_valid(std::string(text).c_str(), G_URI_FLAGS_NONE, nullptr);
}

}  // namespace

// Forwards to the three-argument form with its last argument empty.
std::string content_security_policy(std::span<const std::string> script_hashes, std::string_view channel_origin) {
  return content_security_policy(script_hashes, channel_origin, "");
}

std::expected<GeneratedContext, std::string> generated_context(std::string_view identifier) {
  if (!is_semantic_version(kVersion)) return std::unexpected("version " + std::string(kVersion) + " is not semantic");
  // Checked even in builds that do not use the development server.
  if (!is_address(kDevUrl)) return std::unexpected("development address " + std::string(kDevUrl) + " is no address");

  GeneratedContext ctx;
  // Without VELMO_DEV_SERVER the address handed over is empty.
  set_identity(ctx.app, {"Velmo", kVersion, "velmo", kWindow, VELMO_DEV_SERVER ? kDevUrl : ""}, identifier);
  serve_page(ctx.app, web_files(), platform::startup_script_hashes(), grant_table(), "");

  ctx.package_name = "velmo";
  ctx.package_description = "Velmo: drawing review, markup and measurement";
  ctx.package_authors = "Quennid";
  ctx.webview_args = kWebviewArgs;
  // The path brings its own leading slash, so the origin is expected without one at its end.
  ctx.updates.endpoint = std::string(VELMO_UPDATE_ORIGIN) + std::string(kUpdatePath);
  ctx.updates.pubkey = VELMO_UPDATE_PUBKEY;
  ctx.updates.require_signed_version = true;
  ctx.updates.install_mode = "passive";
  return ctx;
}

}  // namespace velmo::ui
