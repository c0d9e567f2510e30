/*
 * Turns line and shape specs into lists of points to stroke. A shape goes through shape_outline
 * and then split_dashes; a line goes straight to split_dashes and gets its arrow heads afterwards,
 * so heads are never dashed. The only running state is in DashWalker, which lives for one
 * split_dashes call and must be fed the segments in path order, then finished once.
 */
#include "ostrane/annots/annot_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ostrane::annots {

namespace {

constexpr float kShortestSegment = 0.000001f;

Point along(Point a, Point b, float t) { return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t}; }

float distance(Point a, Point b) { return std::hypot(b[0] - a[0], b[1] - a[1]); }

// Walks segments, cutting them where the running dash phase ends.
class DashWalker {
 public:
  explicit DashWalker(DashLengths lengths) : lengths_(lengths), remaining_(lengths.dash) {}

  // Cuts a to b at each phase end and carries the unused rest into the next segment. With dash 5
  // and gap 3.5, a first segment of 12 is cut at 5 and 8.5, and the open dash has 1.5 left.
  void segment(Point a, Point b) {
    const float length = distance(a, b);
    // Keeps coinciding points from making a stroke of no length, and used / length from dividing
    // by nearly zero.
    if (length < kShortestSegment) return;
    // Applies to the first dash alone; later ones start at the cut that ended their gap.
    if (on_ && current_.empty()) current_.push_back(a);
    float used = 0;
    while (length - used > remaining_) {
      used += remaining_;
      const Point q = along(a, b, used / length);
      if (on_) {
        current_.push_back(q);
        strokes_.push_back(std::move(current_));
        current_.clear();
        remaining_ = lengths_.gap;
      } else {
        current_ = {q};
        remaining_ = lengths_.dash;
      }
      on_ = !on_;
    }
    remaining_ -= length - used;
    if (on_) current_.push_back(b);
  }

  std::vector<Stroke> finish() {
    // A path that ends in a gap leaves current_ empty; a dash cut short by the end is kept.
    if (current_.size() >= 2) strokes_.push_back(std::move(current_));
    return std::move(strokes_);
  }

 private:
  DashLengths lengths_;
  float remaining_;
  bool on_ = true;
  Stroke current_;
  std::vector<Stroke> strokes_;
};

}  // namespace

// The minimums keep both lengths above zero even at width 0; DashWalker's loop needs that to
// advance.
DashLengths dash_lengths(DashStyle dash, float width) {
  if (dash == DashStyle::dotted) return {std::max(width, 1.0f), std::max(2.2f * width, 2.6f)};
  return {std::max(3 * width, 5.0f), std::max(2 * width, 3.5f)};
}

std::vector<Stroke> split_dashes(Stroke points, bool closed, DashStyle dash, float width) {
  // Comes before the solid return, so that solid outlines are closed too.
  if (closed && points.size() > 2) points.push_back(points.front());
  if (dash == DashStyle::solid) return {std::move(points)};
  DashWalker walker(dash_lengths(dash, width));
  for (std::size_t i = 1; i < points.size(); ++i) walker.segment(points[i - 1], points[i]);
  return walker.finish();
}

float corner_radius(float width, float height) {
  float r = std::max(0.15f * std::min(width, height), 3.0f);
  r = std::min(r, 16.0f);
  // Applied last, so half a side wins over the minimum of 3: a 4 by 1 box goes from 0.6 x 0.25 =
  // 0.15 up to 3, then down to 0.5.
  return std::min({r, width / 2, height / 2});
}

Stroke shape_outline(const Rect& rect, bool ellipse, bool rounded, float stroke_width) {
  const float x = rect[0] + stroke_width / 2, y = rect[1] + stroke_width / 2;
  // rect holds x, y, width and height; the floor of 1 keeps a wide stroke from turning the outline
  // inside out.
  const float w = std::max(rect[2] - stroke_width, 1.0f), h = std::max(rect[3] - stroke_width, 1.0f);
  Stroke points;
  if (ellipse) {
    const float cx = x + w / 2, cy = y + h / 2;
    for (int i = 0; i < 40; ++i) {
      const float theta = static_cast<float>(i) * 2 * std::numbers::pi_v<float> / 40;
      points.push_back({cx + w / 2 * std::cos(theta), cy + h / 2 * std::sin(theta)});
    }
  } else if (rounded) {
    const float r = corner_radius(w, h);
    // Corner centres from the top right, clockwise; each quarter starts a
    // quarter turn further round.
    const std::array<Point, 4> centres{{{x + w - r, y + r}, {x + w - r, y + h - r}, {x + r, y + h - r}, {x + r, y + r}}};
    for (int corner = 0; corner < 4; ++corner)
      for (int step = 0; step <= 10; ++step) {
        // With y down, growing angles run clockwise: corner 0 sweeps -90 to 0 degrees, from the
        // top edge to the right one. The straight sides are the jumps between one arc's last point
        // and the next arc's first.
        const float degrees = -90.0f + 90.0f * corner + 9.0f * step;
        const float theta = degrees * std::numbers::pi_v<float> / 180;
        points.push_back({centres[corner][0] + r * std::cos(theta), centres[corner][1] + r * std::sin(theta)});
      }
  } else {
    points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  }
  return points;
}

std::array<Point, 3> arrow_head(Point tail, Point tip, float width) {
  // The floor avoids dividing by zero when tail and tip coincide; all three points then fall on
  // the tip.
  const float span = std::max(distance(tail, tip), 0.001f);
  const float length = std::min(std::max(4 * width, 9.0f), span);
  const Point u{(tip[0] - tail[0]) / span, (tip[1] - tail[1]) / span};
  const Point base{tip[0] - length * u[0], tip[1] - length * u[1]};
  const Point n{-u[1], u[0]};
  // Half the base's width: a 9 long head reaches 4.95 to either side.
  const float s = 0.55f * length;
  return {{{base[0] + s * n[0], base[1] + s * n[1]}, tip, {base[0] - s * n[0], base[1] - s * n[1]}}};
}

std::vector<Stroke> line_strokes(const LineSpec& line) {
  std::vector<Stroke> strokes = split_dashes({line.from, line.to}, false, line.dash, line.width);
  if (line.arrow) {
    const auto head = arrow_head(line.from, line.to, line.width);
    strokes.push_back(Stroke(head.begin(), head.end()));
    if (line.both) {
      const auto tail = arrow_head(line.to, line.from, line.width);
      strokes.push_back(Stroke(tail.begin(), tail.end()));
    }
  }
  return strokes;
}

std::vector<Stroke> shape_strokes(const ShapeSpec& shape) {
  return split_dashes(shape_outline(shape.rect, shape.ellipse, shape.rounded, shape.width), true, shape.dash,
                      shape.width);
}

bool shape_is_square_or_circle(const ShapeSpec& shape) {
  // An ellipse ignores `rounded`, just as shape_outline checks `ellipse` first.
  return shape.dash == DashStyle::solid && (shape.ellipse || !shape.rounded);
}

}  // namespace ostrane::annots
