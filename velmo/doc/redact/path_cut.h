// Cutting the marked areas out of vector paths: a path becomes polylines in
// page space, and is replaced by one fill with the boxes cut out of its area
// and one stroke with the marked pieces of every line taken away. Drawings
// are made of paths, so a mark removes only what lies under it.
#pragma once

#include <cstddef>
#include <vector>

#include "velmo/doc/redact/mark_box.h"
#include "velmo/pdf/pdfium/pdfium_library.h"
#include "velmo/pdf/view_space.h"

namespace velmo::doc::redact {

struct Point {
  float x = 0, y = 0;
};

struct Subpath {
  std::vector<Point> points;
  bool closed = false;
  // n - 1 segments, or n when closed with more than two points.
  std::size_t segment_count() const;
};

using Polygon = std::vector<Point>;

// The path's segments mapped through `matrix` into page space; curves
// flattened into at most 64 points.
std::vector<Subpath> path_segments(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT path, const pdf::Matrix& matrix);

// Whether any subpath has a point in a box (with slack) or a segment
// crossing one.
bool path_hits_boxes(const std::vector<Subpath>& subpaths, const MarkBoxes& boxes);

// The parts of the polygon's area outside the box: left, right, above,
// below. With a translucent fill the parts do not overlap.
std::vector<Polygon> clip_path_to_boxes(const Polygon& polygon, const MarkBox& box, unsigned fill_alpha);

struct PathCut {
  enum class Kind { failed, left_as_it_was, cut };
  Kind kind = Kind::left_as_it_was;
  int count = 0;  // new objects at index … index + count - 1 when cut
};

// Replaces the top-level path at `index` by its pieces outside the boxes.
PathCut redact_path_object(const pdfium::Pdfium& pdf, FPDF_PAGE page, int index, FPDF_PAGEOBJECT path,
                           const MarkBoxes& boxes);

// Fill mode and stroke flag; none when PDFium cannot tell.
struct DrawMode {
  int fill = 0;
  bool stroke = false;
  bool paints() const { return fill != 0 || stroke; }
};
bool read_draw_mode(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT path, DrawMode& mode);

}  // namespace velmo::doc::redact
