// Reading markup records from the page's JSON: strict about form, lenient
// about members nobody asked for, never clamping. Failures are the JSON
// reader's standard messages.
#pragma once

#include <expected>
#include <string>

#include "velmo/markup/records.h"
#include "velmo/base/json/value.h"

namespace velmo::markup {

using json::JsonValue;
template <typename T>
using ReadResult = std::expected<T, std::string>;

// Exactly three integers 0 to 255.
ReadResult<Rgb> rgb_from_value(const JsonValue& value);
// Exactly two (a point) or four (a rect) numbers.
ReadResult<Point> point_from_value(const JsonValue& value);
ReadResult<Rect> rect_from_value(const JsonValue& value);

ReadResult<MarkupKind> kind_from_value(const JsonValue& value);
// Tagged by `t`; a box's `tip` and `knee` may be missing.
ReadResult<Geom> geom_from_value(const JsonValue& value);
// Every member optional; null counts as absent.
ReadResult<StylePatch> style_patch_from_value(const JsonValue& value);
// A whole style: every member required but `fill` (absent or null: none) and
// `rounded` (absent: false).
ReadResult<Style> style_from_value(const JsonValue& value);
ReadResult<Scale> scale_from_value(const JsonValue& value);

}  // namespace velmo::markup
