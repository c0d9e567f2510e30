// The drawing of a markup: vector paths with their paint and positioned text
// runs, in page points (top-left origin, y down). The page paints it as given
// and the annotation writer turns it into the appearance stream, so every
// bump, arrow head and label is decided here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "velmo/markup/measure.h"
#include "velmo/markup/records.h"

namespace velmo::markup {

struct PathOp {
  enum class Kind : std::uint8_t { move, line, curve, close };
  Kind kind = Kind::move;
  // move and line use p[0]; a curve has two control points then its end point.
  std::array<Point, 3> p{};
};

struct ShapePath {
  std::vector<PathOp> ops;
  std::optional<Rgb> stroke;
  double width = 0;
  std::optional<Rgb> fill;
  double opacity = 1;
  double fillOpacity = 1;
  bool multiply = false;
  std::optional<std::vector<double>> dash;
  bool round = false;
};

struct ShapeText {
  double x = 0, y = 0;  // start of the baseline
  double size = 0;
  std::string text;
  Rgb color;
  double angle = 0;  // degrees, like atan2(dy, dx) in the y-down page space
  FontFamily font = FontFamily::helvetica;
  bool bold = false;
  bool italic = false;
  double opacity = 1;
};

struct Shape {
  std::vector<ShapePath> paths;  // later ones on top
  std::vector<ShapeText> texts;
};

struct ShapeResult {
  Shape shape;
  std::optional<MeasureInfo> measure;
};

// Measures the markup in the given units, then draws it.
ShapeResult markup_shape(const Markup& markup, AreaUnit area, LengthUnit length);

// [x, y, w, h] around the painted shape and, for boxes, the geometry itself.
Rect shape_bounds(const Shape& shape, const Geom& geom);

// The points of a geometry: both corners of rects, every polyline and stroke point.
std::vector<Point> clone_geom(const Geom& geom);

// SVG-like path data: "M5 5L15 5L15 25L5 25Z", coordinates to two decimals.
std::string path_data(const std::vector<PathOp>& ops);
// The same text appended to `out`.
void append_path_data(std::string& out, const std::vector<PathOp>& ops);

// Dash lengths of a line style for a stroke width; none for a solid line.
std::optional<std::vector<double>> line_dash(LineStyle line, double width);

}  // namespace velmo::markup
