#pragma once
// Handing web links, mail addresses, files and folders to the desktop.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

typedef struct _GDBusConnection GDBusConnection;

namespace velmo::shell {

inline constexpr std::string_view kLinkRefused = "Velmo only opens web and email links.";

// Opens a web address, mail address or file with the desktop's handler for it
// (xdg-open). Not waited for; the error is the system's text when xdg-open
// cannot be started.
std::expected<void, std::string> open_with_system_handler(std::string_view target);

// The link to open, trimmed, when it is one Velmo opens: it begins (in any
// letter case) with "https://", "http://" or "mailto:" and holds no white
// space, control character or double quote. Nothing otherwise.
std::optional<std::string_view> openable_link(std::string_view uri);

// Body of `open_link`: opens the trimmed link as it was written, or refuses it
// with "Velmo only opens web and email links.".
std::expected<void, std::string> open_link(std::string_view uri);

// Body of `reveal`: shows the item in the file manager (its ShowItems call on
// the session bus), or, when no file manager answers, opens the item's folder.
// A path that does not exist is not detected here.
std::expected<void, std::string> reveal(const std::filesystem::path& path);

// The same on a given bus connection; a null connection goes straight to
// opening the folder.
std::expected<void, std::string> reveal_on_bus(GDBusConnection* bus, const std::filesystem::path& path);

}  // namespace velmo::shell
