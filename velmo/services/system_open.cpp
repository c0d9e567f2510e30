/*
 * Passes links and files to xdg-open, and asks the desktop's file manager over D-Bus to show an
 * item. A link is trimmed and checked before it reaches the launcher; a path first goes to the
 * file manager and falls back to opening its parent folder. Success from the launcher means that
 * xdg-open started, not that anything opened.
 */
#include "velmo/services/system_open.h"

#include <gio/gio.h>

#include <array>
#include <memory>

#include "velmo/services/spawn_detached.h"
#include "velmo/text/utf8.h"

namespace velmo::shell {

namespace fs = std::filesystem;

std::expected<void, std::string> open_with_system_handler(std::string_view target) {
  return spawn_detached({"xdg-open", std::string(target)});
}

namespace {

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool is_forbidden_in_link(char32_t c) {
  // Covers the C0 controls, DEL and the C1 range: U+009B is 155 and is refused.
  return velmo::text::is_unicode_white_space(c) || c <= 31 || (c >= 127 && c <= 159) || c == U'"';
}

}  // namespace

std::optional<std::string_view> openable_link(std::string_view uri) {
  const std::string_view link = velmo::text::trim_unicode_white_space(uri);
  // Only ASCII letters lower-case to the letters of these prefixes, so an ASCII
  // comparison gives the same answer as a full Unicode one.
  constexpr std::array<std::string_view, 3> kSchemes = {"https://", "http://", "mailto:"};
  bool known_scheme = false;
  for (const auto scheme : kSchemes) known_scheme = known_scheme || starts_with_ignoring_ascii_case(link, scheme);
  if (!known_scheme) return std::nullopt;
  std::size_t pos = 0;
  while (pos < link.size()) {
    const auto c = velmo::text::next_code_point(link, pos);
    // Text that does not decode to a code point is refused like a forbidden character.
    if (!c || is_forbidden_in_link(*c)) return std::nullopt;
  }
  // This is a view, not a copy, so the caller's text must outlive it.
  return link;
}

std::expected<void, std::string> open_link(std::string_view uri) {
  const auto link = openable_link(uri);
  if (!link) return std::unexpected(std::string(kLinkRefused));
  return open_with_system_handler(*link);
}

namespace {

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
struct GObjectDeleter {
  void operator()(void* p) const { g_object_unref(p); }
};
struct GVariantDeleter {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};

// Long enough for a file manager that the bus has to start first.
constexpr int kShowItemsTimeoutMs = 5000;

bool show_items(GDBusConnection* bus, const fs::path& absolute) {
  GError* raw_error = nullptr;
  std::unique_ptr<char, GFreeDeleter> uri(g_filename_to_uri(absolute.c_str(), nullptr, &raw_error));
  std::unique_ptr<GError, GErrorDeleter> error(raw_error);
  if (!uri) return false;
  // "^as" in the format below reads a null-terminated string array; the last "s" is a separate
  // string.
  const char* uris[] = {uri.get(), nullptr};
  std::unique_ptr<GVariant, GVariantDeleter> reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs,
      nullptr, &raw_error));
  // A non-null uri means the first call left raw_error null, as GLib requires before it is passed
  // again. This takes ownership of the second call's error, if there is one.
  error.reset(raw_error);
  return reply != nullptr;
}

}  // namespace

std::expected<void, std::string> reveal_on_bus(GDBusConnection* bus, const fs::path& path) {
  std::error_code ignored;
  fs::path absolute = fs::absolute(path, ignored);
  // The error_code overload returns an empty path on failure; the path is then used as given.
  if (absolute.empty()) absolute = path;
  if (bus && show_items(bus, absolute)) return {};
  // For "/a/sub/x.pdf" this opens "/a/sub".
  return open_with_system_handler(absolute.parent_path().string());
}

std::expected<void, std::string> reveal(const fs::path& path) {
  GError* raw_error = nullptr;
  std::unique_ptr<GDBusConnection, GObjectDeleter> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  // The error text is not needed: a null bus already selects the folder fallback.
  if (raw_error) g_error_free(raw_error);
  return reveal_on_bus(bus.get(), path);
}

}  // namespace velmo::shell
