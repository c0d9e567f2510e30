// The application configuration compiled into the PDF editor: who it is, its
// one window, the page's security policy, the fonts the page may load by path,
// the embedded front end and the permissions of the page.
#pragma once

#include <platform/shell.h>

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace ostrane::ui {

inline constexpr std::string_view kReleaseIdentifier = "com.quennid.ostrane";
inline constexpr std::string_view kTestIdentifier = "com.quennid.ostrane.test";

struct GeneratedContext {
  platform::AppContext app;  // handed to the shell as it is
  std::string package_name;
  std::string package_description;
  // Kept as configuration data; WebKitGTK takes no such switches.
  std::string webview_args;
};

// The compiled-in context. `identifier` is the released or the test one;
// `resource_folder` is the install's, whose "fonts" folder the page may read
// through the asset protocol. Fails only for a broken build.
std::expected<GeneratedContext, std::string> generated_context(std::string_view identifier,
                                                               const std::filesystem::path& resource_folder);

// The page's Content-Security-Policy: the fixed directives in their order,
// with `script_hashes` added to script-src and `channel_origin` (when not
// empty) to connect-src.
std::string content_security_policy(std::span<const std::string> script_hashes, std::string_view channel_origin);

}  // namespace ostrane::ui
