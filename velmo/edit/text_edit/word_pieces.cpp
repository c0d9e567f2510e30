/*
 * Works out how far the pen moves for each space when a block is laid again, and places a line's
 * words by that move. positioned_word_gap gives 0 when the font's own space is wide enough,
 * otherwise the median gap measured in the block. word_pieces and pieces_width take that number as
 * `gap`, and for 0 or less they treat the line as one stretch of text. No state is kept between
 * calls, and text widths come from the caller's function.
 */
#include "velmo/edit/text_edit/word_pieces.h"

#include <algorithm>

#include "velmo/edit/text_edit/text_blocks.h"
#include "velmo/text/utf8.h"

namespace velmo::text_edit {
namespace {

bool white(char32_t c) { return text::is_unicode_white_space(c); }

// The gaps at the spaces of one line: inside a run after PDFium's spaces,
// and between runs the grouping joined with a space.
void collect_line_gaps(const TextLine& line, const std::vector<TextRun>& runs, std::vector<float>& gaps) {
  const RunChar* last_letter = nullptr;  // the last non-blank character so far
  bool blank_since = false;              // a space, or a run boundary, came after it
  for (std::size_t n : line.runs) {
    const TextRun& run = runs[n];
    // With a run size of 10, a run starting more than 2 after the last letter counts as a new word
    // even if no space character stands between them.
    if (last_letter && !run.chars.empty() && run.start - last_letter->end > 0.2f * run.size) blank_since = true;
    for (const RunChar& c : run.chars) {
      if (white(c.code)) {
        blank_since = true;
        continue;
      }
      // Several blanks in a row give one gap, measured from letter to letter. A character that
      // starts at or before the last letter's end adds none, so overlaps can't pull the median
      // down.
      if (last_letter && blank_since && c.start > last_letter->end) gaps.push_back(c.start - last_letter->end);
      last_letter = &c;
      blank_since = false;
    }
  }
}

}  // namespace

float space_width(const WidthOf& width, char32_t sample) {
  if (white(sample)) return 0;
  // Subtracting cancels the letters: widths of 10 for the pair and 12.5 with the space between
  // give 2.5.
  const std::u32string two{sample, sample}, spaced{sample, U' ', sample};
  return std::max(width(spaced) - width(two), 0.0f);
}

float block_word_gap(const TextBlock& block, const std::vector<TextRun>& runs, float fallback) {
  std::vector<float> gaps;
  for (const TextLine& line : block.lines) collect_line_gaps(line, runs, gaps);
  if (gaps.empty()) return fallback;
  // For an even count this is the upper middle value: gaps 2, 3, 5 and 9 give 5.
  std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2), gaps.end());
  return gaps[gaps.size() / 2];
}

float positioned_word_gap(std::u32string_view text, float em, const WidthOf& width, const TextBlock& block,
                          const std::vector<TextRun>& runs) {
  const auto sample = std::find_if_not(text.begin(), text.end(), white);
  if (sample == text.end() || space_width(width, *sample) >= 0.1f * em) return 0;
  return block_word_gap(block, runs, em / 3);
}

std::vector<WordPiece> word_pieces(std::u32string_view line, float gap, const WidthOf& width) {
  if (gap <= 0) return {{0, line.size(), 0}};
  std::vector<WordPiece> pieces;
  float pen = 0;
  for (std::size_t i = 0; i < line.size();) {
    // Only U' ' moves the pen; other white space stays inside its word. With gap 3 and "ab" 10
    // wide, "ab  c" gives [0, 2) at 0 and [4, 5) at 16.
    if (line[i] == U' ') {
      pen += gap;
      ++i;
      continue;
    }
    std::size_t end = line.find(U' ', i);
    if (end == std::u32string_view::npos) end = line.size();
    pieces.push_back({i, end, pen});
    pen += width(line.substr(i, end - i));
    i = end;
  }
  return pieces;
}

float pieces_width(std::u32string_view text, float gap, const WidthOf& width) {
  if (gap <= 0) return width(text);
  const std::vector<WordPiece> pieces = word_pieces(text, gap, width);
  // Text of spaces alone has no piece. Trailing spaces add no width either, since the sum ends
  // with the last word.
  if (pieces.empty()) return 0;
  const WordPiece& last = pieces.back();
  return last.offset + width(text.substr(last.start, last.end - last.start));
}

}  // namespace velmo::text_edit
