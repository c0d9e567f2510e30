// The parts of drawing marks onto pages that need no PDFium: the tokens of
// header, footer and watermark texts, the standard font a watermark's font
// name stands for, and where the copies of a watermark go on a page.
// Positions are in view space: points from the top-left corner of the page
// as displayed, y down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/edit_records/marks_records.h"

namespace velmo::doc {

// Bates numbers are padded to at most this many digits.
inline constexpr std::uint64_t kMostBatesDigits = 12;

// What the page tokens of one chosen page stand for.
struct MarkTokenContext {
  const edit::Marks& marks;
  std::uint32_t index = 0;  // of the page among the chosen pages, from 0
  std::uint32_t count = 0;  // number of chosen pages
  std::string_view file_name;
  std::uint64_t most_digits = kMostBatesDigits;  // Bates numbers are padded to no more digits than this
};

// "{page}", "{pages}", "{date}", "{file}" and "{bates}" replaced, in that
// order. Numbers count the chosen pages and wrap as unsigned 32-bit values.
std::string expand_mark_tokens(const MarkTokenContext& context, std::string_view text);

// The PDF name of the standard font for a watermark's font name; anything
// unknown, and no name, is Helvetica.
std::string standard_font_name(const std::string* font);

struct MarkCentre {
  double x = 0, y = 0;
};

struct MarkBox {
  double page_w = 0, page_h = 0;  // the page as displayed
  double w = 0, h = 0;            // the unturned box: text width and size
  double angle = 0;               // radians, anticlockwise as displayed
  std::string_view position;      // "top", "bottom", anything else the middle
  bool tile = false;
  double margin = 0;
};

// A tiled watermark whose grid has more places than this on one page is
// refused: a tiny size would otherwise ask for billions of copies.
inline constexpr std::uint64_t kMostTiledPlaces = 1000000;

// How many centres tiling would try for the box (rows times columns); huge
// or non-finite pitches count as the most there can be.
std::uint64_t tiled_grid_size(const MarkBox& box);

// The centres of the copies of a watermark box: one, or the grid turned with
// the text, keeping only copies whose centre lies less than half a turned
// box beyond the page edges.
std::vector<MarkCentre> mark_text_box(const MarkBox& box);

}  // namespace velmo::doc
