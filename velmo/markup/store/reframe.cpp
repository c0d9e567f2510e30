/*
 * Maps markup geometry from one page frame to another by converting points to PDF space with the
 * old frame and back with the new one. Equal frames are detected first and skip the conversion;
 * otherwise Reframer changes whichever geometry the variant holds in place.
 */
#include "velmo/markup/store/reframe.h"

#include <cmath>

#include "velmo/markup/parse/file_records.h"

namespace velmo::markup {
namespace {

bool same_frame(const PageBox& a, const PageBox& b) {
  // Rotation counts modulo four quarter turns, so 1 and 5 are the same frame.
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 && (a.rotation & 3) == (b.rotation & 3);
}

struct Reframer {
  const PageBox& from;
  const PageBox& to;

  // Needs no frame test of its own, because reframe_geom has already returned for equal frames.
  Point point(Point p) const { return pdf_to_view(to, view_to_pdf(from, p)); }
  Rect rect(const Rect& r) const { return reframe_rect(r, from, to); }

  void operator()(GeomRect& g) const { g.r = rect(g.r); }
  void operator()(GeomPoly& g) const {
    for (Point& p : g.pts) p = point(p);
  }
  void operator()(GeomInk& g) const {
    for (auto& stroke : g.strokes)
      for (Point& p : stroke) p = point(p);
  }
  void operator()(GeomBox& g) const {
    g.r = rect(g.r);
    if (g.tip) g.tip = point(*g.tip);
    if (g.knee) g.knee = point(*g.knee);
  }
  void operator()(GeomPoint& g) const { g.p = point(g.p); }
  void operator()(GeomQuads& g) const {
    for (Rect& r : g.rects) r = rect(r);
  }
};

}  // namespace

Point reframe_point(Point p, const PageBox& from, const PageBox& to) {
  if (same_frame(from, to)) return p;
  return pdf_to_view(to, view_to_pdf(from, p));
}

Rect reframe_rect(const Rect& r, const PageBox& from, const PageBox& to) {
  if (same_frame(from, to)) return r;
  const Point a = reframe_point({r.x, r.y}, from, to);
  const Point b = reframe_point({r.x + r.w, r.y + r.h}, from, to);
  // A turn can swap which corner is the smaller one: corners mapped to (30,10) and (10,50) give x
  // 10, y 10, width 20, height 40.
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y)};
}

void reframe_geom(Geom& geom, const PageBox& from, const PageBox& to) {
  // The round trip could change the last bits of a coordinate through rounding, so equal frames
  // must not reach it.
  if (same_frame(from, to)) return;
  std::visit(Reframer{from, to}, geom);
}

void reframe_viewports(std::vector<Viewport>& viewports, const PageBox& from, const PageBox& to) {
  for (Viewport& v : viewports) v.r = reframe_rect(v.r, from, to);
}

}  // namespace velmo::markup
