// JSON form of markups as the page receives them. Members keep their declared
// order; absent values and non-finite reals are written as null.
#pragma once

#include <optional>
#include <string>

#include "velmo/markup/json_out.h"
#include "velmo/markup/markup_view.h"

namespace velmo::markup {

void write_rgb(JsonOut& out, Rgb c);
void write_rect(JsonOut& out, Rect r);
void write_geom(JsonOut& out, const Geom& geom);
void write_style(JsonOut& out, const Style& style);
void write_scale(JsonOut& out, const std::optional<Scale>& scale);
void write_shape(JsonOut& out, const Shape& shape);
void write_measure(JsonOut& out, const std::optional<MeasureInfo>& measure);
// The 24 members: the record's 20, then shape, measure, bbox and typeName.
void write_markup(JsonOut& out, const MarkupView& view);

// Appends the markup's JSON object to `out`.
void serialize_markup(const MarkupView& view, std::string& out);

}  // namespace velmo::markup
