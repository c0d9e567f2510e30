/*
 * Builds and edits the text of desktop files purely in memory; callers read and write the files.
 * desktop_entry_text relies on exec_argument and passes its error on. default_application and the
 * two functions that edit the list share one scan: it notes at each group header whether the
 * defaults group has begun and acts on a matching key only there. Both editors copy all other
 * lines through.
 */
#include "setup/installer/desktop_entry.h"

#include <fmt/format.h>

#include <vector>

namespace tallox::installer {
namespace {

constexpr std::string_view kDefaultsGroup = "[Default Applications]";

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  // A final newline adds no empty line: "a\n" gives one line, "a\n\n" gives two. The views point
  // into the caller's text.
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool is_group(std::string_view line) { return trim(line).starts_with('['); }

// Key of a "key=value" line, trimmed; empty for other lines.
std::string_view key_of(std::string_view line) {
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos || trim(line).starts_with('#')) return {};
  return trim(line.substr(0, eq));
}

// For a line without '=', npos + 1 wraps to 0 and the whole line would come back, so callers match
// key_of first.
std::string_view value_of(std::string_view line) { return trim(line.substr(line.find('=') + 1)); }

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// Escapes a desktop-file string value (no line breaks allowed).
std::string desktop_string(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

}  // namespace

std::expected<std::string, std::string> exec_argument(const std::filesystem::path& program) {
  const std::string path = program.string();
  if (path.find_first_of("\n\r") != std::string::npos)
    return std::unexpected(std::string("a folder name with a line break can't be used for an app"));
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  // The second pass also doubles the backslashes the first one added: /a$b% becomes "/a\$b%" and
  // then "/a\\$b%%". A backslash in the path ends up as four.
  for (char c : quoted) {
    if (c == '\\') out += "\\\\";
    else if (c == '%') out += "%%";
    else out += c;
  }
  return out;
}

std::expected<std::string, std::string> desktop_entry_text(const AppIdentity& app,
                                                           const std::filesystem::path& program) {
  auto exec = exec_argument(program);
  if (!exec) return std::unexpected(exec.error());
  // Exec is a command line and takes the quoted argument; TryExec is a plain path, so it gets
  // neither quotes nor doubled percent signs.
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Version=1.4\n"
      "Name={}\n"
      "Comment={}\n"
      "Exec={} %F\n"
      "TryExec={}\n"
      "Icon={}\n"
      "Terminal=false\n"
      "Categories={}\n"
      "MimeType={};\n",
      app.name, app.comment, *exec, desktop_string(program.string()), app.desktop_id, app.categories, kPdfMimeType);
}

std::optional<std::string> default_application(std::string_view mimeapps, std::string_view mime) {
  bool in_defaults = false;
  for (std::string_view line : split_lines(mimeapps)) {
    if (is_group(line)) {
      in_defaults = trim(line) == kDefaultsGroup;
    } else if (in_defaults && key_of(line) == mime) {
      std::string_view value = value_of(line);
      std::string_view first = value.substr(0, value.find(';'));
      // An empty first item, as in "application/pdf=;", names nothing, and the scan goes on to
      // later lines.
      if (!first.empty()) return std::string(first);
    }
  }
  return std::nullopt;
}

std::string with_default_application(std::string_view mimeapps, std::string_view mime, std::string_view desktop_file) {
  std::vector<std::string> out;
  const std::string entry = fmt::format("{}={}", mime, desktop_file);
  bool in_defaults = false, written = false;
  for (std::string_view line : split_lines(mimeapps)) {
    if (is_group(line)) {
      // The defaults group ends here without the key, so the entry must go in before the next
      // header is copied.
      if (in_defaults && !written) out.push_back(entry), written = true;
      in_defaults = trim(line) == kDefaultsGroup;
    } else if (in_defaults && key_of(line) == mime) {
      // The first match is replaced in place; further lines for the same key are dropped, so one
      // entry remains.
      if (!written) out.push_back(entry), written = true;
      continue;
    }
    out.emplace_back(line);
  }
  if (!written) {
    // The header is added only if the text did not end inside the defaults group. Empty input
    // gives the header followed by the entry.
    if (!in_defaults) out.emplace_back(kDefaultsGroup);
    out.push_back(entry);
  }
  return join_lines(out);
}

std::string without_default_application(std::string_view mimeapps, std::string_view mime,
                                        std::string_view desktop_file) {
  std::vector<std::string> out;
  bool in_defaults = false;
  for (std::string_view line : split_lines(mimeapps)) {
    // The whole value must match, which is the form with_default_application writes; a list such
    // as "x.desktop;y.desktop" stays.
    if (is_group(line)) in_defaults = trim(line) == kDefaultsGroup;
    else if (in_defaults && key_of(line) == mime && value_of(line) == desktop_file) continue;
    out.emplace_back(line);
  }
  return join_lines(out);
}

bool has_any_entry(std::string_view mimeapps) {
  for (std::string_view line : split_lines(mimeapps))
    if (!is_group(line) && !key_of(line).empty()) return true;
  return false;
}

}  // namespace tallox::installer
