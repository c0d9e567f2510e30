/*
 * Runs `fc-list` and reduces its output to family names. The whole output is first made valid
 * UTF-8, then cut into lines, each line into names, and each name stripped of its note and style
 * words. Collecting in a `std::set` drops the duplicates and gives the byte order, so no later
 * sort is needed.
 */
#include "ostrane/shell/installed_fonts.h"

#include <glib.h>

#include <array>

#include "velmo/text/utf8.h"

namespace ostrane::shell {

namespace {

// Tried once each, in this order; matching is exact.
constexpr std::array<std::string_view, 17> kStyleSuffixes = {
    " Bold Italic", " Bold",      " Italic",    " Light",     " Semibold", " SemiBold",
    " Black",       " Medium",    " Regular",   " Oblique",   " Condensed", " Semilight",
    " ExtraBold",   " Extra Bold", " Thin",     " Heavy",     " Narrow",
};

std::string with_replacements(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();)
    velmo::text::append_utf8(out, velmo::text::next_code_point_or_replacement(text, pos));
  return out;
}

// The names of one listing line: split at commas not escaped by a backslash.
std::vector<std::string> names_of_line(std::string_view line) {
  // Starts with one empty name, so an empty line gives one empty name, which `font_family` answers
  // with an empty family and the caller drops.
  std::vector<std::string> names(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    // A backslash that ends the line has nothing to escape and is kept as it is.
    if (line[i] == '\\' && i + 1 < line.size()) {
      names.back() += line[++i];
    } else if (line[i] == ',') {
      names.emplace_back();
    } else {
      names.back() += line[i];
    }
  }
  return names;
}

}  // namespace

std::string font_family(std::string_view registered_name) {
  std::string_view name = velmo::text::trim_unicode_white_space(registered_name);
  if (auto note = name.rfind(" ("); note != std::string_view::npos) name = name.substr(0, note);
  // One pass only: "Example UI Semibold Italic" loses " Italic" and then " Semibold", which comes
  // later in the table.
  for (std::string_view suffix : kStyleSuffixes)
    if (name.ends_with(suffix)) name.remove_suffix(suffix.size());
  name = velmo::text::trim_unicode_white_space(name);
  if (name.empty() || name.front() == '@') return {};
  return std::string(name);
}

std::set<std::string> families_in_listing(std::string_view listing) {
  // Must outlive the loop: `rest` and `line` are views into it.
  const std::string text = with_replacements(listing);
  std::set<std::string> families;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // `npos + 1` wraps to 0, so without this test a last line without a newline would be read
    // again forever.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    for (const std::string& name : names_of_line(line))
      if (std::string family = font_family(name); !family.empty()) families.insert(std::move(family));
  }
  return families;
}

std::vector<std::string> installed_font_families() {
  gchar* argv[] = {const_cast<gchar*>("fc-list"), const_cast<gchar*>("--format"), const_cast<gchar*>("%{family}\n"),
                   nullptr};
  gchar* out = nullptr;
  gint status = 0;
  GSpawnFlags flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL);
  if (!g_spawn_sync(nullptr, argv, nullptr, flags, nullptr, nullptr, &out, nullptr, &status, nullptr)) return {};
  std::set<std::string> families = families_in_listing(out ? std::string_view(out) : std::string_view());
  // Freed only after parsing, which reads it through a view; the set holds its own strings.
  g_free(out);
  return {families.begin(), families.end()};
}

}  // namespace ostrane::shell
