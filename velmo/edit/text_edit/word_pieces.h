// Word gaps made by positioning. A font with no space glyph (pdflatex's
// Computer Modern, many subsets) writes a space with no width, so the file
// made its word gaps by moving the pen (TJ offsets, Td moves). Text laid again
// in such a font keeps its spaces the same way: each word is written on its
// own, one gap after the word before for every space between them.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace velmo::text_edit {

struct TextBlock;
struct TextRun;

using WidthOf = std::function<float(std::u32string_view)>;

// The width the font gives a space between two words, measured on `sample`
// (a character the font draws); 0 for blank samples.
float space_width(const WidthOf& width, char32_t sample);

// The typical gap between the block's words as the file set them: the median
// of the gaps at its spaces, from the end of one word to the start of the
// next; `fallback` when it has none.
float block_word_gap(const TextBlock& block, const std::vector<TextRun>& runs, float fallback);

// The pen's move per space a re-layout of the block makes: 0 when its font
// writes a space of its own (a tenth of `em` wide or more, measured between
// two of the first letter of `text`, the block's text); else the block's word
// gap, a third of `em` when it has none.
float positioned_word_gap(std::u32string_view text, float em, const WidthOf& width, const TextBlock& block,
                          const std::vector<TextRun>& runs);

// A word of a line, [start, end) in the line's text, and where it starts
// after the line's start.
struct WordPiece {
  std::size_t start = 0, end = 0;
  float offset = 0;
};

// With `gap` 0 the line is one piece (its font writes its spaces); otherwise
// one piece per word, each `gap` per space after the word before.
std::vector<WordPiece> word_pieces(std::u32string_view line, float gap, const WidthOf& width);

// The width of `text` laid in those pieces.
float pieces_width(std::u32string_view text, float gap, const WidthOf& width);

}  // namespace velmo::text_edit
