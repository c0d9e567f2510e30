// Where a laid line's characters came out, as PDFium's text page reads them
// back from the objects it was written in: the caret stops of the line, and
// whether it says what was written.
#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "velmo/edit/text_edit/apply_text_edit.h"

namespace velmo::text_edit {

// One object of a line: [start, end) in the line's text.
struct WrittenPiece {
  std::size_t start = 0, end = 0;
  FPDF_PAGEOBJECT object = nullptr;
};

struct LineCarets {
  std::vector<float> along;  // one stop before each character and one after the last
  bool good = false;         // the line reads back as written, white space aside
};

using ReadBack = std::unordered_map<FPDF_PAGEOBJECT, std::vector<ReadBackChar>>;

// Where every piece read back as written, the stops are the characters'
// origins and the last one's far edge, and a space between two pieces stands
// one `gap` after what comes before it; else the stops are spread evenly over
// [x, x + width).
LineCarets line_carets(std::u32string_view chars, const std::vector<WrittenPiece>& pieces, const ReadBack& read_back,
                       float x, float width, float gap);

}  // namespace velmo::text_edit
