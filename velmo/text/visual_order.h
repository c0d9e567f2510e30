// Text as it is drawn, from text as it is read: a line with right-to-left
// letters (Arabic, Hebrew) is put in left-to-right drawing order by the
// Unicode bidirectional algorithm, and its Arabic letters take the joining
// forms (initial, medial, final, the lam-alef ligatures) from the Unicode
// presentation forms, so that a font writing one glyph per character, as
// PDFium does, draws it right. The edited text itself stays in reading order.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::text {

// True for a character of right-to-left type (Arabic and Hebrew letters,
// the right-to-left marks).
bool is_right_to_left(char32_t c);
// True when `line` holds one.
bool has_right_to_left(std::u32string_view line);

// True when the first character of `text` that has a direction of its own
// runs right to left: a paragraph that reads from the right.
bool reads_right_to_left(std::u32string_view text);

struct VisualLine {
  std::u32string glyphs;  // the characters to write, left to right
  // Per character of the line in reading order: the glyph it is drawn in
  // (the two letters of a ligature share one), and whether it runs right to left.
  std::vector<std::size_t> glyph_of;
  std::vector<bool> right_to_left;
};

// The line laid for drawing; a line without right-to-left characters comes
// back as it is.
VisualLine visual_line(std::u32string_view line);

// The stops of a caret before each character of the line in reading order
// and after the last, given the left edge of every glyph and the right edge
// of the last (`edges`, one more than glyphs): before a right-to-left
// character at its glyph's right edge, before a left-to-right one at its left
// edge, and inside a ligature halfway across it.
std::vector<float> caret_stops(const VisualLine& line, const std::vector<float>& edges);

}  // namespace velmo::text
