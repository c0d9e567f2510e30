/*
 * Converts between UTF-8 bytes and lists of code points, and filters white space, one character at
 * a time.
 */
#include "velmo/text/code_points.h"

#include "velmo/text/utf8.h"

namespace velmo::text {

std::u32string code_points_of(std::string_view utf8) {
  std::u32string out;
  // The decoder moves pos on by at least one byte, even on malformed input, so the loop ends.
  for (std::size_t pos = 0; pos < utf8.size();) out.push_back(next_code_point_or_replacement(utf8, pos));
  return out;
}

std::string utf8_of(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

std::u32string without_white_space(std::u32string_view text) {
  std::u32string out;
  for (char32_t c : text)
    if (!is_unicode_white_space(c)) out.push_back(c);
  return out;
}

}  // namespace velmo::text
