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
// (regular or bold), without kerning.
double text_width(std::string_view text, double size, FontFamily font, bool bold);

// Splits at line breaks, then wraps each paragraph at spaces so that each
// line fits `max_width` where a break allows it. An empty text is one empty line.
std::vector<std::string> layout_text(std::string_view text, double size, double max_width,
                                     FontFamily font, bool bold);

}  // namespace velmo::markup
