/*
 * Compares the characters read back from each written object with the line's text and derives the
 * caret stops. Exact positions are used only if all the pieces match; one mismatch drops the whole
 * line to evenly spread stops, though it may still count as good.
 */
#include "velmo/edit/text_edit/line_read_back.h"

#include <algorithm>
#include <optional>

#include "velmo/text/code_points.h"
#include "velmo/text/utf8.h"

namespace velmo::text_edit {
namespace {

bool white(char32_t c) { return text::is_unicode_white_space(c); }

bool same_chars(std::u32string_view chars, const std::vector<ReadBackChar>& read) {
  return read.size() == chars.size() && std::equal(chars.begin(), chars.end(), read.begin(), [](char32_t c, const ReadBackChar& r) {
           return c == r.code || (white(c) && white(r.code));
         });
}

}  // namespace

LineCarets line_carets(std::u32string_view chars, const std::vector<WrittenPiece>& pieces, const ReadBack& read_back,
                       float x, float width, float gap) {
  static const std::vector<ReadBackChar> none;
  const std::size_t n = chars.size();
  std::vector<std::optional<float>> along(n + 1);
  // A line with no characters or no pieces has nothing to place by, so it takes the even spread.
  bool same = n > 0 && !pieces.empty();
  std::u32string got;
  for (const WrittenPiece& piece : pieces) {
    const auto found = read_back.find(piece.object);
    const std::vector<ReadBackChar>& read = found == read_back.end() ? none : found->second;
    for (const ReadBackChar& r : read) got.push_back(r.code);
    // The loop goes on after a mismatch, since `got` must hold the characters of all the pieces
    // for the final comparison.
    if (read.empty() || !same_chars(chars.substr(piece.start, piece.end - piece.start), read)) {
      same = false;
      continue;
    }
    for (std::size_t j = 0; j < read.size(); ++j) along[piece.start + j] = read[j].along;
    along[piece.end] = read.back().far;
  }
  LineCarets out;
  if (same) {
    for (std::size_t j = 0; j <= n; ++j) {
      // Fills stops no piece set. With pieces [0, 2) and [4, 6), stop 3 is stop 2 plus one gap; a
      // leading space puts stop 0 at x.
      if (!along[j]) along[j] = j == 0 ? x : *along[j - 1] + gap;
      out.along.push_back(*along[j]);
    }
    out.good = true;
    return out;
  }
  // Three characters over a width of 90 give x, x + 30, x + 60 and x + 90; an empty line gives x
  // alone.
  for (std::size_t j = 0; j <= n; ++j)
    out.along.push_back(x + static_cast<float>(j) * width / static_cast<float>(std::max<std::size_t>(n, 1)));
  out.good = text::without_white_space(got) == text::without_white_space(chars);
  return out;
}

}  // namespace velmo::text_edit
