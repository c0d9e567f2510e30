// Whether two markups are the same, member by member and without tolerance.
// The writer uses it to find markups that changed since they were read; the
// store uses it to leave out updates that change nothing.
#pragma once

#include "velmo/markup/records.h"

namespace velmo::markup {

bool geom_eq(const Geom& a, const Geom& b);
bool style_eq(const Style& a, const Style& b);
bool replies_eq(const std::vector<Reply>& a, const std::vector<Reply>& b);
bool markup_eq(const Markup& a, const Markup& b);

}  // namespace velmo::markup
