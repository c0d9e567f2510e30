// Grouping a page's characters into word boxes for text selection.
#pragma once

#include <optional>
#include <vector>

#include "velmo/pdf/view_space.h"

namespace velmo::pdf {

// A character box in page space (any corner order).
struct CharBox {
  double left = 0, right = 0, bottom = 0, top = 0;
};

// Separators: not a Unicode scalar value, a control character, or White_Space.
bool is_word_separator(unsigned int code_point);

// Collects word boxes: feed every character in order, then finish. Boxes are
// appended to the output as x, y, w, h in view space.
class WordBuilder {
 public:
  WordBuilder(const PageGeometry& geometry, std::vector<float>& out) : geometry_(geometry), out_(out) {}

  void separator() { emit(); }
  // A character whose box PDFium could read.
  void character(const CharBox& box);
  void finish() { emit(); }

 private:
  void emit();

  const PageGeometry& geometry_;
  std::vector<float>& out_;
  std::optional<CharBox> word_;  // l, rr, b, t, normalised
};

}  // namespace velmo::pdf
