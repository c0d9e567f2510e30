// What the page receives for one markup: the record and what is derived from
// it at the moment of sending, in the user's current units.
#pragma once

#include <string_view>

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

}  // namespace velmo::markup
