// Default styles of new markups and how a style patch changes a style.
#pragma once

#include <cstdint>
#include <span>

#include "velmo/markup/page_box.h"
#include "velmo/markup/records.h"

namespace velmo::markup {

// Stroke widths and text sizes grow with the sheet: the page diagonal in
// thousands of points, kept between 0.8 and 5. A page index with no box counts
// as an A4 sheet.
double display_unit(std::span<const PageBox> boxes, std::uint64_t page);

// The style of a new markup of this kind before its draft's patch is applied;
// `size` is the draft's size factor (absent means 1).
Style default_style(MarkupKind kind, double unit, std::optional<double> size);

// Changes `style` by `patch`, keeping every member in its range.
void apply_style_patch(Style& style, const StylePatch& patch, MarkupKind kind, double unit);

// The style a draft of this kind gets: its kind's default with its patch applied.
Style draft_style(MarkupKind kind, const StylePatch& patch, double unit);

}  // namespace velmo::markup
