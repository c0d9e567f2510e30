// Where pages go on n-up sheets and in booklets: the order of the places and
// the size of one sheet.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velmo::files {

inline constexpr std::string_view kLayoutOutOfRange = "Choose up to four across and four down.";

// 1 to 4 pages across and down.
bool layout_in_range(std::uint32_t cols, std::uint32_t rows);

// A grid without a column or a row has no place for a page; a booklet is
// always two across and one down.
bool grid_has_places(std::uint32_t cols, std::uint32_t rows, bool booklet);

// One entry per place on the sheets, in order: a page index, or none for a
// blank. Not a booklet: every page once. A booklet of n pages: 4 places per
// folded sheet (at least one sheet), sheet k showing last-2k and 2k on its
// front, 2k+1 and last-1-2k on its back; places past the pages are blanks.
std::vector<std::optional<std::uint32_t>> place_order(std::uint32_t pages, bool booklet);

struct SheetSize {
  float width = 0;
  float height = 0;
};

// More pages across than down turns the first page's size landscape;
// otherwise the sheet is the first page's size as it stands.
SheetSize sheet_size(float first_width, float first_height, std::uint32_t across, std::uint32_t down);

}  // namespace velmo::files
