// Re-expressing markup geometry when its page's frame (visible box or
// rotation) changes: each point goes out of the old frame into PDF user
// space and back into the new frame, so it stays on the same spot of the
// sheet.
#pragma once

#include "velmo/markup/page_box.h"
#include "velmo/markup/records.h"
#include "velmo/markup/store.h"

namespace velmo::markup {

Point reframe_point(Point p, const PageBox& from, const PageBox& to);

// The rectangle spanned by the two mapped corners; width and height stay
// positive across quarter turns.
Rect reframe_rect(const Rect& r, const PageBox& from, const PageBox& to);

// Left bit for bit unchanged when the two frames are equal.
void reframe_geom(Geom& geom, const PageBox& from, const PageBox& to);

void reframe_viewports(std::vector<Viewport>& viewports, const PageBox& from, const PageBox& to);

}  // namespace velmo::markup
