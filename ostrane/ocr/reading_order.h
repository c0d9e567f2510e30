// The editor's reading order for the words of the tiled reading: each word
// joins the line whose last word it overlaps most in height, lines go top to
// bottom and words left to right within a line.
#pragma once

#include "ostrane/ocr/word_plausibility.h"
#include "velmo/ocr/ocr_picture.h"

namespace ostrane::ocr {

// A word shares a line with the line's last word when their heights overlap
// by at least half of the smaller one.
void order_in_lines(OcrWords& words);

// How the editor's tiled reading differs from the drawing app's: its reading
// order. (The drawing app caps the tile target at 5000 pixels and the editor
// does not, but tiles are never wider than 937 pixels and are enlarged at most
// twice, so any target from 1874 up reads alike.)
inline constexpr velmo::ocr::TilingRules kEditorTiling{order_in_lines};

}  // namespace ostrane::ocr
