// View space: points, origin at the top-left corner of the page as displayed
// (rotation applied), x right, y down. Every coordinate the front end gets
// from a page query is in this space.
#pragma once

#include <array>
#include <cstdint>

namespace velmo::pdf {

struct PageGeometry {
  double x0 = 0, y0 = 0, x1 = 612, y1 = 792;  // visible box in page space (y up)
  std::uint8_t rotation = 0;                  // quarter turns clockwise

  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
};

struct ViewPoint {
  double x = 0, y = 0;
};

// PDF convention: x' = a·x + c·y + e, y' = b·x + d·y + f.
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  ViewPoint apply(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
};

// `first` applied, then `then`.
Matrix followed_by(const Matrix& first, const Matrix& then);

ViewPoint to_view(const PageGeometry& geometry, double x, double y);

// The inverse of to_view: a view point as a point of page space.
ViewPoint from_view(const PageGeometry& geometry, double x, double y);

// The view rectangle [x, y, w, h] of a page-space rectangle given by two
// opposite corners in any order.
std::array<float, 4> to_view_rect(const PageGeometry& geometry, double x0, double y0, double x1, double y1);

}  // namespace velmo::pdf
