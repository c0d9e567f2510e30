// A rectangle of a redaction mark in page space (points, y up) and the three
// ways the redaction code tests things against it. Half a point of slack
// absorbs rounding between the mark as drawn and the glyph boxes PDFium
// reports.
#pragma once

#include <vector>

namespace velmo::doc::redact {

inline constexpr float kBoxSlack = 0.5f;

struct MarkBox {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x0 <= x1, y0 <= y1

  // Two corners in any order.
  static MarkBox from_corners(float ax, float ay, float bx, float by) {
    return {ax < bx ? ax : bx, ay < by ? ay : by, ax < bx ? bx : ax, ay < by ? by : ay};
  }
  bool contains_with_slack(float x, float y) const {
    return x0 - kBoxSlack <= x && x <= x1 + kBoxSlack && y0 - kBoxSlack <= y && y <= y1 + kBoxSlack;
  }
  bool holds_with_slack(float left, float bottom, float right, float top) const {
    return left >= x0 - kBoxSlack && right <= x1 + kBoxSlack && bottom >= y0 - kBoxSlack && top <= y1 + kBoxSlack;
  }
  // Strict: rectangles that only share an edge do not overlap.
  bool overlaps(float left, float bottom, float right, float top) const {
    return right > x0 && left < x1 && top > y0 && bottom < y1;
  }
  float area() const { return (x1 - x0) * (y1 - y0); }
};

using MarkBoxes = std::vector<MarkBox>;

inline bool any_box_contains(const MarkBoxes& boxes, float x, float y) {
  for (const MarkBox& box : boxes)
    if (box.contains_with_slack(x, y)) return true;
  return false;
}

// The centre of a character box (left, right, bottom, top), taken as f32.
inline bool any_box_contains_centre(const MarkBoxes& boxes, double left, double right, double bottom, double top) {
  return any_box_contains(boxes, static_cast<float>((left + right) * 0.5), static_cast<float>((bottom + top) * 0.5));
}

}  // namespace velmo::doc::redact
