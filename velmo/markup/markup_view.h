// What the page receives for one markup: the record and what is derived from
// it at the moment of sending, in the user's current units.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "velmo/markup/records.h"
#include "velmo/markup/shape.h"

namespace velmo::markup {

struct MarkupView {
  Markup markup;
  Shape shape;
  std::optional<MeasureInfo> measure;
  Rect bbox;
  std::string_view typeName;
};

MarkupView markup_view(const Markup& markup, LengthUnit length, AreaUnit area);

// The views of many markups, in their order; many are drawn on up to
// `most_threads` threads at once (0: one per core).
std::vector<MarkupView> markup_views(std::span<const Markup* const> markups, LengthUnit length, AreaUnit area,
                                     std::size_t most_threads = 0);

}  // namespace velmo::markup
