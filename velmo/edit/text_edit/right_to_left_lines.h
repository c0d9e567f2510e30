// Lines with right-to-left letters in a re-layout: kept in reading order in
// the edit, written as one object in drawing order with Arabic joining forms
// (velmo/text/visual_order.h), measured as drawn, and checked against what
// PDFium's text page reads back, which is in reading order again.
#pragma once

#include <string_view>
#include <vector>

#include "velmo/edit/text_edit/line_read_back.h"
#include "velmo/edit/text_edit/word_pieces.h"
#include "velmo/text/visual_order.h"

namespace velmo::text_edit {

// The characters `text` is drawn with, line by line: what a font standing in
// must have.
std::u32string drawn_chars(std::u32string_view text);

// `width` of text as it is drawn.
WidthOf drawn_width(WidthOf width);

// The stops of a line drawn from `x` as `visual` in one object, from the
// glyphs' edges as `width` measures them; good when the characters read back
// (white space aside) are the line's, in reading order or in any order as
// letters or as the forms written.
LineCarets visual_line_carets(std::u32string_view chars, const text::VisualLine& visual,
                              const std::vector<ReadBackChar>& read, float x, const WidthOf& width);

// A line's objects as a re-layout writes them: one in drawing order for a
// line with right-to-left characters, else its word pieces (`gap` and
// `width` as for `word_pieces`); `text` is what each object is given.
struct LinePiece {
  std::size_t start = 0, end = 0;
  float offset = 0;
  std::u32string text;
};
std::vector<LinePiece> line_pieces(std::u32string_view line, float gap, const WidthOf& width);

// The width of the line so laid.
float laid_width(std::u32string_view line, float gap, const WidthOf& width);

// The caret stops of a line laid from `x` in those pieces (`width` as
// written, `laid` the line's width), and whether it read back as written.
LineCarets laid_line_carets(std::u32string_view line, const std::vector<WrittenPiece>& pieces, const ReadBack& read_back,
                            float x, float laid, float gap, const WidthOf& width);

}  // namespace velmo::text_edit
