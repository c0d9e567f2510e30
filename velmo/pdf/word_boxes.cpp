/*
 * Grows one word box in page space as characters arrive and writes it out in view space when a
 * separator, a distant character or the end closes it. Without the final `finish` the last word
 * would be missing.
 */
#include "velmo/pdf/word_boxes.h"

#include <algorithm>
#include <cmath>

#include "velmo/text/utf8.h"

namespace velmo::pdf {

bool is_word_separator(unsigned int c) {
  // Surrogates and values above 0x10FFFF are caught before the cast to a character below.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return true;
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  return velmo::text::is_unicode_white_space(static_cast<char32_t>(c));
}

void WordBuilder::character(const CharBox& raw) {
  CharBox box{std::min(raw.left, raw.right), std::max(raw.left, raw.right), std::min(raw.bottom, raw.top),
              std::max(raw.bottom, raw.top)};
  if (!word_) {
    word_ = box;
    return;
  }
  CharBox& w = *word_;
  // The taller of the two boxes sets the scale, with a floor of 0.1 for flat boxes.
  double h = std::max(std::max(w.top - w.bottom, box.top - box.bottom), 0.1);
  // For a word from 0 to 10 high, an equally tall character starting at 9 opens a new word, one at
  // 7 joins.
  bool above = box.bottom > w.top - 0.2 * h;
  bool below = box.top < w.bottom + 0.2 * h;
  // Both sides are measured so that text running leftwards joins too. At height 10, a gap of 6
  // joins and one of 9 splits.
  bool apart = std::abs(box.left - w.right) > 0.8 * h && std::abs(box.right - w.left) > 0.8 * h;
  if (above || below || apart) {
    emit();
    word_ = box;
    return;
  }
  w = {std::min(w.left, box.left), std::max(w.right, box.right), std::min(w.bottom, box.bottom),
       std::max(w.top, box.top)};
}

void WordBuilder::emit() {
  if (!word_) return;
  const CharBox w = *word_;
  // Cleared before the size test, so a word too small to write is dropped as well.
  word_.reset();
  const PageGeometry& g = geometry_;
  double width = g.width(), height = g.height();
  auto u = [&](double x) { return x - g.x0; };
  auto v = [&](double y) { return g.y1 - y; };
  double xa, xb, ya, yb;
  switch (g.rotation & 3) {
    case 1: xa = height - v(w.bottom), xb = height - v(w.top), ya = u(w.left), yb = u(w.right); break;
    case 2: xa = width - u(w.left), xb = width - u(w.right), ya = height - v(w.bottom), yb = height - v(w.top); break;
    case 3: xa = v(w.bottom), xb = v(w.top), ya = width - u(w.left), yb = width - u(w.right); break;
    default: xa = u(w.left), xb = u(w.right), ya = v(w.bottom), yb = v(w.top); break;
  }
  float bw = static_cast<float>(std::abs(xa - xb));
  float bh = static_cast<float>(std::abs(ya - yb));
  // Written as a negation so that NaN sizes are dropped too.
  if (!(bw > 0.2f && bh > 0.2f)) return;
  out_.insert(out_.end(), {static_cast<float>(std::min(xa, xb)), static_cast<float>(std::min(ya, yb)), bw, bh});
}

}  // namespace velmo::pdf
