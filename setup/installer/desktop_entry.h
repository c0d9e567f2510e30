#pragma once
// The applications-menu entry of an installed app and its place in the
// user's default-applications list (mimeapps.list).

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "setup/installer/app_identity.h"

namespace tallox::installer {

inline constexpr std::string_view kPdfMimeType = "application/pdf";

// The quoted Exec argument for a program path: double quotes around it, with
// ", `, $ and \ escaped inside, then the whole value escaped as a desktop
// string (\ doubled, % doubled). Paths with a line break cannot be written.
std::expected<std::string, std::string> exec_argument(const std::filesystem::path& program);

// The .desktop file text for the app installed at `program`.
std::expected<std::string, std::string> desktop_entry_text(const AppIdentity& app,
                                                           const std::filesystem::path& program);

// The default application for `mime` in a mimeapps.list text, if it names one.
std::optional<std::string> default_application(std::string_view mimeapps, std::string_view mime);
// The text with `mime` set to `desktop_file` under [Default Applications].
std::string with_default_application(std::string_view mimeapps, std::string_view mime, std::string_view desktop_file);
// The text without the default for `mime` when it names `desktop_file`.
std::string without_default_application(std::string_view mimeapps, std::string_view mime,
                                        std::string_view desktop_file);
// Whether the text holds any key at all (an emptied list can go).
bool has_any_entry(std::string_view mimeapps);

}  // namespace tallox::installer
