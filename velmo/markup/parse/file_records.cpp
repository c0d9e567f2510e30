/*
 * Converts points, rectangles and quads between PDF user space, where y grows upwards, and the
 * view of a page turned in quarter steps. Every conversion to the view goes through pdf_to_view.
 * view_to_pdf is its inverse, so the two switches must change together.
 */
#include "velmo/markup/parse/file_records.h"

#include <algorithm>
#include <cmath>

namespace velmo::markup {

Point pdf_to_view(const PageFrame& f, Point p) {
  // Only the low two bits count, so 5 turns act as 1 and -1 as 3.
  switch (f.rotation & 3) {
    case 1: return {p.y - f.y0, p.x - f.x0};
    case 2: return {f.x1 - p.x, p.y - f.y0};
    case 3: return {f.y1 - p.y, f.x1 - p.x};
    default: return {p.x - f.x0, f.y1 - p.y};
  }
}

Point view_to_pdf(const PageFrame& f, Point v) {
  switch (f.rotation & 3) {
    case 1: return {f.x0 + v.y, f.y0 + v.x};
    case 2: return {f.x1 - v.x, f.y0 + v.y};
    case 3: return {f.x1 - v.y, f.y1 - v.x};
    default: return {f.x0 + v.x, f.y1 - v.y};
  }
}

Rect pdf_rect_to_view(const PageFrame& frame, const std::array<double, 4>& r) {
  const Point a = pdf_to_view(frame, {r[0], r[1]});
  const Point b = pdf_to_view(frame, {r[2], r[3]});
  // The y flip or a turn can make either corner the top left, so the minimum and the absolute
  // difference are taken after mapping.
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y)};
}

std::vector<Point> pdf_points_to_view(const PageFrame& frame, std::span<const double> numbers) {
  std::vector<Point> points;
  points.reserve(numbers.size() / 2);
  for (std::size_t i = 0; i + 1 < numbers.size(); i += 2)
    points.push_back(pdf_to_view(frame, {numbers[i], numbers[i + 1]}));
  return points;
}

std::vector<Rect> quads_to_rects(const PageFrame& frame, std::span<const double> numbers) {
  std::vector<Rect> rects;
  for (std::size_t i = 0; i + 8 <= numbers.size(); i += 8) {
    const auto corners = pdf_points_to_view(frame, numbers.subspan(i, 8));
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Point& p : corners) {
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    rects.push_back({x0, y0, x1 - x0, y1 - y0});
  }
  return rects;
}

}  // namespace velmo::markup
