/*
 * Maps points and rectangles between page space and the rotated view, and chains matrices.
 */
#include "velmo/pdf/view_space.h"

#include <algorithm>

namespace velmo::pdf {

Matrix followed_by(const Matrix& m, const Matrix& p) {
  return {m.a * p.a + m.b * p.c,       m.a * p.b + m.b * p.d,       m.c * p.a + m.d * p.c,
          m.c * p.b + m.d * p.d,       m.e * p.a + m.f * p.c + p.e, m.e * p.b + m.f * p.d + p.f};
}

// Only the low two bits of the rotation count, so 5 acts as 1. On the default box turned once,
// (612, 0) goes to (0, 612), and `from_view` brings it back.
ViewPoint to_view(const PageGeometry& g, double x, double y) {
  switch (g.rotation & 3) {
    case 1: return {y - g.y0, x - g.x0};
    case 2: return {g.x1 - x, y - g.y0};
    case 3: return {g.y1 - y, g.x1 - x};
    default: return {x - g.x0, g.y1 - y};
  }
}

ViewPoint from_view(const PageGeometry& g, double x, double y) {
  switch (g.rotation & 3) {
    case 1: return {g.x0 + y, g.y0 + x};
    case 2: return {g.x1 - x, g.y0 + y};
    case 3: return {g.x1 - y, g.y1 - x};
    default: return {g.x0 + x, g.y1 - y};
  }
}

std::array<float, 4> to_view_rect(const PageGeometry& g, double x0, double y0, double x1, double y1) {
  const ViewPoint a = to_view(g, x0, y0), b = to_view(g, x1, y1);
  // Rotation can swap which corner is left or top: turned once, (0, 0)-(100, 50) becomes [0, 0,
  // 50, 100].
  const double left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  return {static_cast<float>(left), static_cast<float>(top), static_cast<float>(std::max(a.x, b.x) - left),
          static_cast<float>(std::max(a.y, b.y) - top)};
}

}  // namespace velmo::pdf
