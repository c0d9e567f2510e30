// Links and pages the editor hands to the desktop.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/base/environment.h"

namespace ostrane::shell {

inline constexpr std::string_view kLinkRefused = "only web and email links can be opened";
inline constexpr std::string_view kNotAllowed = "not allowed";

// A link the page may open: it begins with "https://", "http://" or
// "mailto:" in any letter case (only ASCII letters lower-case to those), and
// holds no NUL, which would cut the argument short.
bool is_web_or_mail_link(std::string_view uri);

// Body of `open_link`: the link as given, to xdg-open, or the refusal.
std::expected<void, std::string> open_link(std::string_view uri);

// An address of the product's own site: it begins with `site` (ending "/"),
// byte for byte.
bool is_site_address(std::string_view url, std::string_view site);

// Body of `open_url`: "not allowed" outside the site.
std::expected<void, std::string> open_url(std::string_view url, std::string_view site);

// The desktop entry of the installed app, "<identifier>.desktop" in the
// applications folder of $XDG_DATA_HOME (else ~/.local/share) or of one of
// $XDG_DATA_DIRS (else /usr/local/share:/usr/share); none when not installed.
std::optional<std::string> installed_desktop_entry(std::string_view identifier, const velmo::shell::EnvLookup& env);

// Body of `open_default_apps`: makes the installed app the handler of PDF
// files (xdg-mime default <entry> application/pdf), not waited for. Without
// an installed desktop entry the desktop has nothing to set.
std::expected<void, std::string> open_default_apps(std::string_view identifier, const velmo::shell::EnvLookup& env);

}  // namespace ostrane::shell
