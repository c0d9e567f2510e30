// The application configuration compiled into the drawing app: who it is, its
// one window, the web view's start arguments, the page's security policy, the
// update settings, the embedded front end and the permissions of the page.
#pragma once

#include <platform/shell.h>

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace velmo::ui {

inline constexpr std::string_view kReleaseIdentifier = "com.quennid.velmo";
inline constexpr std::string_view kTestIdentifier = "com.quennid.velmo.test";

// Where and how the self-update facility looks for updates.
struct UpdateConfig {
  std::string endpoint;  // the feed address (HTTPS)
  std::string pubkey;    // Base64 of a minisign public-key file
  bool require_signed_version = true;
  std::string install_mode;  // how the downloaded installer runs: "passive"
};

struct GeneratedContext {
  platform::AppContext app;  // handed to the shell as it is
  std::string package_name;
  std::string package_description;
  std::string package_authors;
  // Kept as configuration data; WebKitGTK takes no such switches.
  std::string webview_args;
  UpdateConfig updates;
};

// The compiled-in context. `identifier` is the released or the test identifier,
// chosen by the program being built. Fails only for a broken build (a version
// that is not a semantic version, a development address that is no address).
std::expected<GeneratedContext, std::string> generated_context(std::string_view identifier);

// The page's Content-Security-Policy: the fixed directives in their order, with
// `script_hashes` added to script-src and `channel_origin` (when not empty) to
// connect-src.
std::string content_security_policy(std::span<const std::string> script_hashes, std::string_view channel_origin);

}  // namespace velmo::ui
