#include "velmo/pdf/view_space.h"

namespace velmo::pdf {

Matrix followed_by(const Matrix& m, const Matrix& p) {
  return {m.a * p.a + m.b * p.c,       m.a * p.b + m.b * p.d,       m.c * p.a + m.d * p.c,
          m.c * p.b + m.d * p.d,       m.e * p.a + m.f * p.c + p.e, m.e * p.b + m.f * p.d + p.f};
}

ViewPoint to_view(const PageGeometry& g, double x, double y) {
  switch (g.rotation & 3) {
    case 1: return {y - g.y0, x - g.x0};
    case 2: return {g.x1 - x, y - g.y0};
    case 3: return {g.y1 - y, g.x1 - x};
    default: return {x - g.x0, g.y1 - y};
  }
}

}  // namespace velmo::pdf
