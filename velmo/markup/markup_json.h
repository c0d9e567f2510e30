// JSON form of markups as the page receives them. Members keep their declared
// order; absent values and non-finite reals are written as null.
#pragma once

#include <nlohmann/json.hpp>

#include "velmo/markup/markup_view.h"

namespace velmo::markup {

using ordered_json = nlohmann::ordered_json;

ordered_json rgb_json(Rgb c);
ordered_json point_json(Point p);
ordered_json rect_json(Rect r);
ordered_json geom_json(const Geom& geom);
ordered_json style_json(const Style& style);
ordered_json scale_json(const std::optional<Scale>& scale);
ordered_json reply_json(const Reply& reply);
ordered_json shape_json(const Shape& shape);
ordered_json measure_json(const std::optional<MeasureInfo>& measure);

// The 24 members: the record's 20, then shape, measure, bbox and typeName.
ordered_json markup_view_json(const MarkupView& view);

}  // namespace velmo::markup
