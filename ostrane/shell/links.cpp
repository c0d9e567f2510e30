/*
 * Checks links and addresses before they go to the system's handler, and makes the installed app
 * the PDF default. `open_link` and `open_url` each ask their own predicate first and answer a
 * refusal as an error string. The desktop entry is searched for in folders worked out from the
 * environment passed in, and xdg-mime runs only once an entry is found.
 */
#include "ostrane/shell/links.h"

#include <array>
#include <system_error>

#include "velmo/services/spawn_detached.h"
#include "velmo/services/system_open.h"

namespace ostrane::shell {
namespace fs = std::filesystem;

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `prefix` must already be lower-case, as only `text` is folded.
bool starts_with_ascii_lower(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (ascii_lower(text[i]) != prefix[i]) return false;
  return true;
}

std::vector<fs::path> data_folders(const velmo::shell::EnvLookup& env) {
  std::vector<fs::path> folders;
  // A relative XDG_DATA_HOME counts as unset, and HOME is used instead.
  if (auto home = env("XDG_DATA_HOME"); home && fs::path(*home).is_absolute()) folders.emplace_back(*home);
  else if (auto user = env("HOME"); user && !user->empty()) folders.push_back(fs::path(*user) / ".local" / "share");
  std::string dirs = env("XDG_DATA_DIRS").value_or("");
  if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
  // Empty and relative pieces are dropped by the absolute check. "relative:/opt/x" gives
  // "relative", skipped, then "/opt/x"; there `end` is the size, so `start` passes it and the loop
  // stops.
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path folder(dirs.substr(start, end - start));
    if (folder.is_absolute()) folders.push_back(folder);
    start = end + 1;
  }
  return folders;
}

}  // namespace

bool is_web_or_mail_link(std::string_view uri) {
  if (uri.find('\0') != std::string_view::npos) return false;
  constexpr std::array<std::string_view, 3> kSchemes = {"https://", "http://", "mailto:"};
  for (std::string_view scheme : kSchemes)
    if (starts_with_ascii_lower(uri, scheme)) return true;
  return false;
}

std::expected<void, std::string> open_link(std::string_view uri) {
  if (!is_web_or_mail_link(uri)) return std::unexpected(std::string(kLinkRefused));
  return velmo::shell::open_with_system_handler(uri);
}

bool is_site_address(std::string_view url, std::string_view site) {
  return url.starts_with(site) && url.find('\0') == std::string_view::npos;
}

std::expected<void, std::string> open_url(std::string_view url, std::string_view site) {
  if (!is_site_address(url, site)) return std::unexpected(std::string(kNotAllowed));
  return velmo::shell::open_with_system_handler(url);
}

std::optional<std::string> installed_desktop_entry(std::string_view identifier, const velmo::shell::EnvLookup& env) {
  const std::string entry = std::string(identifier) + ".desktop";
  for (const fs::path& folder : data_folders(env)) {
    std::error_code error;
    // The error-code overload does not throw on a missing or unreadable folder; it answers false
    // and the search goes on. The result is the bare file name, not the path, which is the form
    // xdg-mime takes.
    if (fs::is_regular_file(folder / "applications" / entry, error)) return entry;
  }
  return std::nullopt;
}

std::expected<void, std::string> open_default_apps(std::string_view identifier, const velmo::shell::EnvLookup& env) {
  auto entry = installed_desktop_entry(identifier, env);
  if (!entry)
    return std::unexpected(std::string(
        "Ostrane is not installed as a desktop application here, so your system settings cannot make it the app "
        "for PDF files."));
  return velmo::shell::spawn_detached({"xdg-mime", "default", *entry, "application/pdf"});
}

}  // namespace ostrane::shell
