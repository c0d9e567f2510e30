/*
 * Turns a requested path into the real file to serve, or nullopt, by resolving links in both the
 * path and each root before comparing them; a separate suffix lookup gives the content type.
 */
#include "shell/asset_scope.h"

#include <array>
#include <system_error>

namespace platform::detail {
namespace fs = std::filesystem;

namespace {

// Compares whole steps, so /opt/application/a.ttf is not inside /opt/app; the folder itself is not
// inside either.
bool is_inside(const fs::path& file, const fs::path& folder) {
  auto f = file.begin();
  for (auto r = folder.begin(); r != folder.end(); ++r, ++f) {
    if (r->empty()) continue;  // a trailing separator
    if (f == file.end() || *f != *r) return false;
  }
  return f != file.end();
}

}  // namespace

std::optional<fs::path> asset_in_scope(std::string_view requested, std::span<const std::string> roots) {
  if (requested.find('\0') != std::string_view::npos) return std::nullopt;
  fs::path path(requested);
  if (!path.is_absolute()) return std::nullopt;
  // Checked before canonical(), which would resolve these steps away.
  for (const fs::path& step : path)
    if (step == "." || step == "..") return std::nullopt;
  std::error_code error;
  fs::path real = fs::canonical(path, error);
  if (error || !fs::is_regular_file(real, error)) return std::nullopt;
  for (const std::string& root : roots) {
    // A root that cannot be resolved is skipped, and the next one is tried.
    fs::path real_root = fs::canonical(root, error);
    if (!error && is_inside(real, real_root)) return real;
  }
  return std::nullopt;
}

std::string_view asset_content_type(std::string_view path) {
  struct Type {
    std::string_view suffix, type;
  };
  constexpr std::array kTypes = {
      Type{".ttf", "font/ttf"},    Type{".otf", "font/otf"},   Type{".woff", "font/woff"},
      Type{".woff2", "font/woff2"}, Type{".json", "application/json"}, Type{".png", "image/png"},
      Type{".svg", "image/svg+xml"},
  };
  // Case counts: "a.PNG" gets the fallback.
  for (const Type& t : kTypes)
    if (path.ends_with(t.suffix)) return t.type;
  return "application/octet-stream";
}

}  // namespace platform::detail
