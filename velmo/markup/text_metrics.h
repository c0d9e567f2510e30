// Widths of text in the standard PDF fonts, and line breaking by those widths.
// The page and the annotation writer draw with the same fonts, so labels,
// plaques and text boxes measured here fit on both.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "velmo/markup/records.h"

namespace velmo::markup {

// Advance width in points of UTF-8 text in Helvetica, Times or Courier
// (regular or bold), without kerning: the characters' widths in thousandths
// of the size, summed, times the size, over 1000. Italic has the same widths.
double text_width(std::string_view text, double size, FontFamily font, bool bold);

// Splits at line feeds, then wraps each paragraph at blanks so that each line
// fits `max_width`; a word wider than a line is cut between characters. A
// carriage return is measured like any character. At least one line.
std::vector<std::string> layout_text(std::string_view text, double size, double max_width,
                                     FontFamily font, bool bold);

// One byte per character in WinAnsiEncoding, the encoding of the base-14
// fonts in our content streams; what it cannot show becomes '?'. Widths are
// measured on the text before this, so a '?' keeps its character's width.
std::string pdf_single_byte_text(std::string_view text);

}  // namespace velmo::markup
