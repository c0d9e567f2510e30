/*
 * Chooses how a line is written, measured and checked by whether it holds right-to-left
 * characters. Such a line is turned into its drawn glyphs and handled as one object; other lines
 * go through the word pieces. Writing, measuring and checking must make the same choice, or widths
 * and carets would not fit the objects on the page.
 */
#include "velmo/edit/text_edit/right_to_left_lines.h"

#include <algorithm>
#include <utility>

#include "velmo/text/code_points.h"

namespace velmo::text_edit {
namespace {

std::u32string sorted(std::u32string text) {
  std::ranges::sort(text);
  return text;
}

}  // namespace

std::u32string drawn_chars(std::u32string_view text) {
  std::u32string out;
  // Each line is reordered on its own, so characters never cross a line feed. Because `start` may
  // equal the size, an empty line after a final line feed is visited too.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find(U'\n', start);
    if (end == std::u32string_view::npos) end = text.size();
    out += text::visual_line(text.substr(start, end - start)).glyphs;
    if (end < text.size()) out.push_back(U'\n');
    start = end + 1;
  }
  return out;
}

WidthOf drawn_width(WidthOf width) {
  return [width = std::move(width)](std::u32string_view text) {
    return text::has_right_to_left(text) ? width(text::visual_line(text).glyphs) : width(text);
  };
}

LineCarets visual_line_carets(std::u32string_view chars, const text::VisualLine& visual,
                              const std::vector<ReadBackChar>& read, float x, const WidthOf& width) {
  std::vector<float> edges;
  const std::u32string_view glyphs = visual.glyphs;
  // Each edge is the measured width of the whole prefix, not a sum of single glyphs; n glyphs give
  // n + 1 edges.
  for (std::size_t g = 0; g <= glyphs.size(); ++g) edges.push_back(x + width(glyphs.substr(0, g)));
  std::u32string got;
  for (const ReadBackChar& r : read) got.push_back(r.code);
  got = text::without_white_space(got);
  const std::u32string letters = text::without_white_space(chars);
  // Sorting ignores order but keeps counts, so a lost or doubled letter still fails. A line of
  // white space alone is not good here.
  const bool good = !letters.empty() && (got == letters || sorted(got) == sorted(letters) ||
                                         sorted(got) == sorted(text::without_white_space(glyphs)));
  return {text::caret_stops(visual, edges), good};
}

std::vector<LinePiece> line_pieces(std::u32string_view line, float gap, const WidthOf& width) {
  // The single piece starts at offset 0 and `gap` plays no part, as the spaces are among the
  // glyphs.
  if (text::has_right_to_left(line)) return {{0, line.size(), 0, text::visual_line(line).glyphs}};
  std::vector<LinePiece> pieces;
  for (const WordPiece& word : word_pieces(line, gap, width))
    pieces.push_back({word.start, word.end, word.offset, std::u32string(line.substr(word.start, word.end - word.start))});
  return pieces;
}

float laid_width(std::u32string_view line, float gap, const WidthOf& width) {
  return text::has_right_to_left(line) ? drawn_width(width)(line) : pieces_width(line, gap, width);
}

LineCarets laid_line_carets(std::u32string_view line, const std::vector<WrittenPiece>& pieces, const ReadBack& read_back,
                            float x, float laid, float gap, const WidthOf& width) {
  // The count is tested before `front()` is used, and glyph edges describe a line only when one
  // object holds all of it.
  if (!text::has_right_to_left(line) || pieces.size() != 1) return line_carets(line, pieces, read_back, x, laid, gap);
  const auto found = read_back.find(pieces.front().object);
  static const std::vector<ReadBackChar> none;
  // An object without read-back passes an empty list: the line is then not good, but its stops
  // still come from the measured widths.
  return visual_line_carets(line, text::visual_line(line), found == read_back.end() ? none : found->second, x, width);
}

}  // namespace velmo::text_edit
