// The points that make an annotation look as the user drew it, in the page's
// displayed points (y down): outlines of rectangles and ellipses, outlines and
// lines split into dashes, and arrow heads. Creation maps them into PDF space
// point by point afterwards.
#pragma once

#include <array>
#include <vector>

#include "ostrane/session/annot_spec.h"

namespace ostrane::annots {

struct DashLengths {
  float dash = 0;
  float gap = 0;
};
// "dashed": max(3w, 5) on, max(2w, 3.5) off; "dotted": max(w, 1) on,
// max(2.2w, 2.6) off.
DashLengths dash_lengths(DashStyle dash, float width);

// The points split into the dash pattern's strokes. The pattern runs on
// across vertices, so a dash that passes a corner keeps the corner. A closed
// figure of more than two points is closed by its first point again. "solid"
// gives one stroke of every point.
std::vector<Stroke> split_dashes(Stroke points, bool closed, DashStyle dash, float width);

// The outline half a stroke inside `rect`: an ellipse of 40 points from its
// rightmost point, a rounded rectangle of 44 (11 per corner), or the four
// corners; all clockwise as displayed.
Stroke shape_outline(const Rect& rect, bool ellipse, bool rounded, float stroke_width);
// 0.15 of the shorter side, at least 3, at most 16 and half of either side.
float corner_radius(float width, float height);

// Three points: one side of the base, the tip, the other side.
std::array<Point, 3> arrow_head(Point tail, Point tip, float width);

// A line's strokes: its dashes, then the head at `to`, then the one at `from`.
std::vector<Stroke> line_strokes(const LineSpec& line);
// A shape drawn as ink: its outline, closed, split into its dashes.
std::vector<Stroke> shape_strokes(const ShapeSpec& shape);

// Whether a shape becomes a Square or Circle annotation (a solid ellipse, or
// a solid rectangle with square corners) rather than ink strokes.
bool shape_is_square_or_circle(const ShapeSpec& shape);

}  // namespace ostrane::annots
