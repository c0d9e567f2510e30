// Reading markup records from the page's JSON: strict about form, lenient
// about members nobody asked for, never clamping.
#pragma once

#include "velmo/markup/json_read.h"
#include "velmo/markup/records.h"

namespace velmo::markup {

de::Result<MarkupKind> kind_from_value(const de::Value& value);
de::Result<Geom> geom_from_value(const de::Value& value);
// Every member optional; null counts as absent.
de::Result<StylePatch> style_patch_from_value(const de::Value& value);
// A whole style: every member required but `fill` (absent or null: none) and
// `rounded` (absent: false).
de::Result<Style> style_from_value(const de::Value& value);
de::Result<Scale> scale_from_value(const de::Value& value);

}  // namespace velmo::markup
