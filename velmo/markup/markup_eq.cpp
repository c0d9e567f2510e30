/*
 * Compares two markups by exact value, as a tree of small predicates. markup_eq checks the plain
 * members and passes geometry, style, replies and origin to their own functions, which in turn
 * rest on the point, rect and list helpers. The terms are joined with &&, so the first difference
 * ends the work. No state is kept, and the order of the terms affects only speed, except in
 * geom_eq.
 */
#include "velmo/markup/markup_eq.h"

#include <algorithm>

namespace velmo::markup {

namespace {

// Plain == on doubles: 0 equals -0 and NaN equals nothing, as wanted.
bool point_eq(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }
bool rect_eq(const Rect& a, const Rect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
// Two absent points are equal and an absent one differs from any present one; this is settled
// before either is dereferenced.
bool opt_point_eq(const std::optional<Point>& a, const std::optional<Point>& b) {
  if (!a || !b) return !a && !b;
  return point_eq(*a, *b);
}
template <typename T, typename Eq>
bool list_eq(const std::vector<T>& a, const std::vector<T>& b, Eq eq) {
  // The four-iterator form checks both ends, so lists of different length are unequal and the
  // shorter is not read past its end. Order counts: p, q differs from q, p.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), eq);
}
bool points_eq(const std::vector<Point>& a, const std::vector<Point>& b) {
  return list_eq(a, b, point_eq);
}

// Visits the left geometry and fetches the same alternative from the right one. std::get throws
// when the alternatives differ, so geom_eq must compare them first.
struct GeomEq {
  const Geom& other;
  bool operator()(const GeomRect& a) const { return rect_eq(a.r, std::get<GeomRect>(other).r); }
  bool operator()(const GeomPoly& a) const {
    return points_eq(a.pts, std::get<GeomPoly>(other).pts);
  }
  bool operator()(const GeomInk& a) const {
    // Compares stroke by stroke, so one stroke cut in two differs from the whole, even with the
    // same points.
    return list_eq(a.strokes, std::get<GeomInk>(other).strokes, points_eq);
  }
  bool operator()(const GeomBox& a) const {
    const auto& b = std::get<GeomBox>(other);
    return rect_eq(a.r, b.r) && opt_point_eq(a.tip, b.tip) && opt_point_eq(a.knee, b.knee);
  }
  bool operator()(const GeomPoint& a) const {
    return point_eq(a.p, std::get<GeomPoint>(other).p);
  }
  bool operator()(const GeomQuads& a) const {
    return list_eq(a.rects, std::get<GeomQuads>(other).rects, rect_eq);
  }
};

bool origin_eq(const std::optional<AnnotOrigin>& a, const std::optional<AnnotOrigin>& b) {
  if (!a || !b) return !a && !b;
  // The popup, the other references and the kept dictionary do not make a
  // markup different: the writer rebuilds them from these three.
  return a->annotObject == b->annotObject && a->stateObject == b->stateObject && a->detached == b->detached;
}

// A depth of 0 is not the same as no depth, and a NaN depth makes a markup differ even from
// itself.
bool opt_real_eq(const std::optional<double>& a, const std::optional<double>& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

}  // namespace

bool geom_eq(const Geom& a, const Geom& b) {
  // The index test has to stay on the left: && then skips the visit for a rect against a polygon,
  // where std::get would throw.
  return a.index() == b.index() && std::visit(GeomEq{b}, a);
}

// A member added to Style needs a term here, or styles that differ only in it count as equal.
bool style_eq(const Style& a, const Style& b) {
  return a.color == b.color && a.width == b.width && a.opacity == b.opacity &&
         a.fill == b.fill && a.fillOpacity == b.fillOpacity && a.fontSize == b.fontSize &&
         a.textColor == b.textColor && a.line == b.line && a.head == b.head &&
         a.tail == b.tail && a.font == b.font && a.bold == b.bold && a.italic == b.italic &&
         a.align == b.align && a.cloud == b.cloud && a.rounded == b.rounded;
}

bool replies_eq(const std::vector<Reply>& a, const std::vector<Reply>& b) {
  return list_eq(a, b, [](const Reply& x, const Reply& y) {
    return x.nm == y.nm && x.author == y.author && x.date == y.date && x.text == y.text &&
           x.object == y.object;
  });
}

bool markup_eq(const Markup& a, const Markup& b) {
  return a.id == b.id && a.no == b.no && a.editable == b.editable && a.kind == b.kind &&
         a.page == b.page && geom_eq(a.geom, b.geom) && style_eq(a.style, b.style) &&
         a.subject == b.subject && a.comment == b.comment && a.text == b.text &&
         a.author == b.author && a.created == b.created && a.modified == b.modified &&
         a.status == b.status && a.assignee == b.assignee &&
         replies_eq(a.replies, b.replies) && scale_eq(a.scale, b.scale) &&
         opt_real_eq(a.depth, b.depth) && a.nm == b.nm && a.subtype == b.subtype &&
         origin_eq(a.origin, b.origin);
}

}  // namespace velmo::markup
