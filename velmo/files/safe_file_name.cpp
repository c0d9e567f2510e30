/*
 * Reduces an arbitrary name to a single file name. The name is cut to its last path component,
 * decoded to code points, has unwanted characters replaced and its ends trimmed, and is then
 * encoded as UTF-8 again. An empty result or a reserved device name takes the "attachment-" prefix
 * instead of being refused, so callers have no error to handle.
 */
#include "velmo/files/safe_file_name.h"

#include <array>
#include <vector>

#include "velmo/text/utf8.h"

namespace velmo::files {
namespace {

constexpr std::string_view kEmptyName = "attachment-";
constexpr std::size_t kMostCharacters = 180;

bool replaced(char32_t c) {
  // The C0 controls, then DEL together with the C1 controls.
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  switch (c) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
      return true;
    default:
      return false;
  }
}

bool reserved_device(std::string_view stem) {
  static constexpr std::array<std::string_view, 11> kNames = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                                              "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
  std::string upper(stem);
  // Only ASCII letters are folded, which is enough for these names and does not depend on the
  // locale.
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (std::string_view reserved : kNames)
    if (upper == reserved) return true;
  return false;
}

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t pos = 0; pos < text.size();) out.push_back(text::next_code_point_or_replacement(text, pos));
  return out;
}

std::string utf8(const std::vector<char32_t>& chars, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) text::append_utf8(out, chars[i]);
  return out;
}

}  // namespace

std::string safe_file_name(std::string_view name) {
  // Both separators count on every platform: "..\docs/a.txt" gives "a.txt", and a name ending in a
  // separator leaves nothing.
  const std::size_t cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name = name.substr(cut + 1);

  std::vector<char32_t> chars = code_points(name);
  for (char32_t& c : chars)
    if (replaced(c)) c = '_';

  // White space goes first, then any mix of dots and blanks at the end: " a.txt. . " becomes
  // "a.txt", and ".." becomes empty.
  std::size_t begin = 0;
  std::size_t end = chars.size();
  while (begin < end && text::is_unicode_white_space(chars[begin])) ++begin;
  while (end > begin && text::is_unicode_white_space(chars[end - 1])) --end;
  while (end > begin && (chars[end - 1] == '.' || chars[end - 1] == ' ')) --end;
  if (begin == end) return std::string(kEmptyName);

  const std::string cleaned = utf8(chars, begin, end);
  // Without a dot, find gives npos and the whole name is compared. "con.tar.gz" has the stem "con"
  // and becomes "attachment-con_tar_gz", while "console.txt" is not reserved.
  if (reserved_device(std::string_view(cleaned).substr(0, cleaned.find('.')))) {
    std::string out(kEmptyName);
    for (char c : cleaned) out += c == '.' ? '_' : c;
    return out;
  }
  // Counted in code points, not bytes, so the cut never splits a UTF-8 sequence; the extension is
  // cut off too when it lies past the limit.
  return utf8(chars, begin, std::min(end, begin + kMostCharacters));
}

}  // namespace velmo::files
