/*
 * Takes marked boxes out of a vector path by rebuilding it from straight lines. redact_path_object
 * drives the work: it reads the draw mode, flattens the path into page-space subpaths and tests
 * them against the boxes. It then cuts the fill as polygons, clipped against the sides of a box,
 * and the stroke as segments with parameter ranges dropped. New objects go in before the old one
 * is removed, because colours, width and dashes are still read from it.
 */
#include "velmo/doc/redact/path_cut.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "velmo/pdf/page_walkers.h"

namespace velmo::doc::redact {

namespace {

constexpr float kBezierStep = 1.5f;
constexpr int kMinBezierSteps = 4;
constexpr int kMaxBezierSteps = 64;
constexpr double kParallel = 1e-9;
// Fractions of a segment, not distances: cut_stroke drops a leftover at either end that is no
// longer than a thousandth of the segment being cut.
constexpr double kKeepStart = 0.001;
constexpr double kKeepEnd = 0.999;
constexpr float kJoinDistance = 0.001f;
constexpr float kDuplicateDistance = 1e-4f;
constexpr double kSmallestArea = 0.001;
constexpr double kSmallestWidthFactor = 0.001;

constexpr int kSegmentBezier = 1;  // FPDF_SEGMENT_BEZIERTO
constexpr int kSegmentMove = 2;    // FPDF_SEGMENT_MOVETO

Point map(const pdf::Matrix& m, float x, float y) {
  const pdf::ViewPoint p = m.apply(x, y);
  return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

float distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// k0 is not added, since path_segments passes the point that already ends `out`. Taking it by
// value keeps it valid while `out` grows.
void flatten_bezier(std::vector<Point>& out, Point k0, Point k1, Point k2, Point k3) {
  const float length = distance(k0, k1) + distance(k1, k2) + distance(k2, k3);
  // The control polygon is at least as long as the curve, so it serves as the estimate: 30 long
  // gives 20 steps, 3 long is raised to 4, 200 long is held at 64.
  const int steps =
      std::clamp(static_cast<int>(std::ceil(std::max(length, 1.0f) / kBezierStep)), kMinBezierSteps, kMaxBezierSteps);
  for (int k = 1; k <= steps; ++k) {
    const float t = static_cast<float>(k) / static_cast<float>(steps);
    const float u = 1 - t;
    const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out.push_back({a * k0.x + b * k1.x + c * k2.x + d * k3.x, a * k0.y + b * k1.y + c * k2.y + d * k3.y});
  }
}

// The part t0 … t1 of the segment inside the box (no slack), when it meets it.
std::optional<std::pair<double, double>> segment_in_box(Point s, Point e, const MarkBox& box) {
  const double dx = static_cast<double>(e.x) - s.x, dy = static_cast<double>(e.y) - s.y;
  // Liang–Barsky clipping: a point at t is inside a side when p * t <= q. For a line from (0, 0)
  // to (10, 0) and a box with x 4 … 6 and y -1 … 1, the first row gives t0 = -4 / -10 = 0.4 and
  // the second t1 = 6 / 10 = 0.6.
  const double pairs[4][2] = {{-dx, static_cast<double>(s.x) - box.x0},
                              {dx, static_cast<double>(box.x1) - s.x},
                              {-dy, static_cast<double>(s.y) - box.y0},
                              {dy, static_cast<double>(box.y1) - s.y}};
  double t0 = 0, t1 = 1;
  for (const auto& [p, q] : pairs) {
    // Parallel to this side, so only the position counts and the division is skipped. A
    // zero-length segment comes here for all four sides and gives 0 … 1 when it lies in the box.
    if (std::abs(p) < kParallel) {
      if (q < 0) return std::nullopt;
      continue;
    }
    const double r = q / p;
    if (std::isnan(r)) continue;
    // With a negative p the segment enters across this side and can only raise t0; with a positive
    // p it leaves and can only lower t1. A mere touch still counts as meeting the box.
    if (p < 0) {
      if (r > t1) return std::nullopt;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return std::nullopt;
      t1 = std::min(t1, r);
    }
  }
  if (t0 > t1) return std::nullopt;
  return std::pair{t0, t1};
}

Point along(Point s, Point e, double t) {
  return {static_cast<float>(s.x + (static_cast<double>(e.x) - s.x) * t),
          static_cast<float>(s.y + (static_cast<double>(e.y) - s.y) * t)};
}

// Points are tested with slack, and they are all that a one-point subpath has. The segment test
// then finds lines that cross the box with both ends outside.
bool subpath_hits_box(const Subpath& sub, const MarkBox& box) {
  for (const Point& p : sub.points)
    if (box.contains_with_slack(p.x, p.y)) return true;
  const std::size_t segments = sub.segment_count();
  for (std::size_t i = 0; i < segments; ++i) {
    const Point s = sub.points[i], e = sub.points[(i + 1) % sub.points.size()];
    if (segment_in_box(s, e, box)) return true;
  }
  return false;
}

// Sutherland–Hodgman against the half-plane where `signed_distance` >= 0.
template <class Distance>
Polygon clip_half_plane(const Polygon& polygon, Distance signed_distance) {
  Polygon out;
  const std::size_t n = polygon.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point s = polygon[i], e = polygon[(i + 1) % n];
    const double ds = signed_distance(s), de = signed_distance(e);
    const bool s_in = ds >= 0, e_in = de >= 0;
    if (s_in) out.push_back(s);
    // The signs differ here, so ds - de is not zero. With ds = 2 and de = -6 the crossing lies at
    // 2 / 8 = 0.25 of the edge.
    if (s_in != e_in) out.push_back(along(s, e, ds / (ds - de)));
  }
  return out;
}

bool close_to(Point a, Point b, float limit) { return std::abs(a.x - b.x) < limit && std::abs(a.y - b.y) < limit; }

std::optional<Polygon> cleaned_piece(const Polygon& piece) {
  Polygon kept;
  // Compared with the last point kept, not the previous one, so a run of tiny steps still adds a
  // point once it has moved far enough.
  for (const Point& p : piece)
    if (kept.empty() || !close_to(p, kept.back(), kDuplicateDistance)) kept.push_back(p);
  if (kept.size() > 1 && close_to(kept.back(), kept.front(), kDuplicateDistance)) kept.pop_back();
  if (kept.size() < 3) return std::nullopt;
  double twice_area = 0;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const Point a = kept[i], b = kept[(i + 1) % kept.size()];
    // Shoelace sum; its sign depends on the ring's direction, hence the absolute value below. A
    // piece 0.03 by 0.03 has area 0.0009 and is dropped.
    twice_area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  if (std::abs(twice_area) / 2 <= kSmallestArea) return std::nullopt;
  return kept;
}

// The bounding box of the clip path's points, when it has any.
std::optional<MarkBox> clip_bounds(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT object) {
  FPDF_CLIPPATH clip = pdf->FPDFPageObj_GetClipPath(object);
  if (!clip) return std::nullopt;
  const int paths = pdf->FPDFClipPath_CountPaths(clip);
  std::optional<MarkBox> bounds;
  for (int i = 0; i < paths; ++i) {
    const int segments = pdf->FPDFClipPath_CountPathSegments(clip, i);
    for (int j = 0; j < segments; ++j) {
      FPDF_PATHSEGMENT segment = pdf->FPDFClipPath_GetPathSegment(clip, i, j);
      float x = 0, y = 0;
      if (!segment || !pdf->FPDFPathSegment_GetPoint(segment, &x, &y)) continue;
      if (!bounds) bounds = MarkBox{x, y, x, y};
      bounds->x0 = std::min(bounds->x0, x);
      bounds->y0 = std::min(bounds->y0, y);
      bounds->x1 = std::max(bounds->x1, x);
      bounds->y1 = std::max(bounds->y1, y);
    }
  }
  return bounds;
}

struct Rgba {
  unsigned r = 0, g = 0, b = 0, a = 255;
};

Rgba fill_colour(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT object) {
  Rgba c;
  if (!pdf->FPDFPageObj_GetFillColor(object, &c.r, &c.g, &c.b, &c.a)) c = {};
  return c;
}

Rgba stroke_colour(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT object) {
  Rgba c;
  if (!pdf->FPDFPageObj_GetStrokeColor(object, &c.r, &c.g, &c.b, &c.a)) c = {};
  return c;
}

// Each box cuts what the earlier ones left, so a polygon can become up to four pieces per box. The
// result may be empty.
std::vector<Polygon> cut_fill(const std::vector<Subpath>& subpaths, const MarkBoxes& boxes, unsigned alpha) {
  std::vector<Polygon> polygons;
  for (const Subpath& sub : subpaths)
    if (sub.points.size() >= 3) polygons.push_back(sub.points);
  for (const MarkBox& box : boxes) {
    std::vector<Polygon> next;
    for (const Polygon& polygon : polygons) {
      auto pieces = clip_path_to_boxes(polygon, box, alpha);
      next.insert(next.end(), std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
    }
    polygons = std::move(next);
  }
  return polygons;
}

std::vector<std::vector<Point>> cut_stroke(const std::vector<Subpath>& subpaths, const MarkBoxes& boxes) {
  std::vector<std::vector<Point>> polylines;
  for (const Subpath& sub : subpaths) {
    const std::size_t segments = sub.segment_count();
    for (std::size_t i = 0; i < segments; ++i) {
      std::vector<std::pair<Point, Point>> pieces{{sub.points[i], sub.points[(i + 1) % sub.points.size()]}};
      for (const MarkBox& box : boxes) {
        std::vector<std::pair<Point, Point>> next;
        // A piece is replaced by what is left before and after the box, which keeps the order
        // along the segment: (0, 0) to (10, 0) with x 4 … 6 marked becomes (0, 0) to (4, 0) and
        // (6, 0) to (10, 0).
        for (const auto& [s, e] : pieces) {
          auto inside = segment_in_box(s, e, box);
          if (!inside) {
            next.emplace_back(s, e);
            continue;
          }
          if (inside->first > kKeepStart) next.emplace_back(s, along(s, e, inside->first));
          if (inside->second < kKeepEnd) next.emplace_back(along(s, e, inside->second), e);
        }
        pieces = std::move(next);
      }
      for (const auto& [s, e] : pieces) {
        // A piece that begins where the last polyline ends continues it, so uncut corners stay
        // joined. This also mends a segment split where it only touched a box. A gap starts a new
        // polyline.
        if (!polylines.empty() && std::abs(s.x - polylines.back().back().x) <= kJoinDistance &&
            std::abs(s.y - polylines.back().back().y) <= kJoinDistance)
          polylines.back().push_back(e);
        else
          polylines.push_back({s, e});
      }
    }
  }
  return polylines;
}

// Needs a non-empty list without empty polygons: cut_fill's pieces have three points or more, and
// the caller checks the list. The caller owns the result until it is inserted.
FPDF_PAGEOBJECT build_fill(const pdfium::Pdfium& pdf, const std::vector<Polygon>& polygons, int fill_mode,
                           const Rgba& colour) {
  FPDF_PAGEOBJECT path = pdf->FPDFPageObj_CreateNewPath(polygons[0][0].x, polygons[0][0].y);
  if (!path) return nullptr;
  for (std::size_t i = 0; i < polygons.size(); ++i) {
    const Polygon& polygon = polygons[i];
    if (i > 0) pdf->FPDFPath_MoveTo(path, polygon[0].x, polygon[0].y);
    for (std::size_t j = 1; j < polygon.size(); ++j) pdf->FPDFPath_LineTo(path, polygon[j].x, polygon[j].y);
    pdf->FPDFPath_Close(path);
  }
  pdf->FPDFPath_SetDrawMode(path, fill_mode, false);
  pdf->FPDFPageObj_SetFillColor(path, colour.r, colour.g, colour.b, colour.a);
  return path;
}

FPDF_PAGEOBJECT build_stroke(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT old, const pdf::Matrix& m,
                             const std::vector<std::vector<Point>>& polylines) {
  FPDF_PAGEOBJECT path = pdf->FPDFPageObj_CreateNewPath(polylines[0][0].x, polylines[0][0].y);
  if (!path) return nullptr;
  for (std::size_t i = 0; i < polylines.size(); ++i) {
    const auto& line = polylines[i];
    if (i > 0) pdf->FPDFPath_MoveTo(path, line[0].x, line[0].y);
    for (std::size_t j = 1; j < line.size(); ++j) pdf->FPDFPath_LineTo(path, line[j].x, line[j].y);
  }
  pdf->FPDFPath_SetDrawMode(path, 0, true);
  const Rgba colour = stroke_colour(pdf, old);
  pdf->FPDFPageObj_SetStrokeColor(path, colour.r, colour.g, colour.b, colour.a);
  // The new path has the identity matrix, so the old matrix's scale goes
  // into the width and the dashes.
  const float factor = static_cast<float>(std::max(std::sqrt(std::abs(m.a * m.d - m.b * m.c)), kSmallestWidthFactor));
  float width = 1;
  if (!pdf->FPDFPageObj_GetStrokeWidth(old, &width)) width = 1;
  pdf->FPDFPageObj_SetStrokeWidth(path, width * factor);
  if (int cap = pdf->FPDFPageObj_GetLineCap(old); cap >= 0) pdf->FPDFPageObj_SetLineCap(path, cap);
  if (int join = pdf->FPDFPageObj_GetLineJoin(old); join >= 0) pdf->FPDFPageObj_SetLineJoin(path, join);
  const int dashes = pdf->FPDFPageObj_GetDashCount(old);
  if (dashes > 0) {
    std::vector<float> lengths(static_cast<std::size_t>(dashes));
    if (pdf->FPDFPageObj_GetDashArray(old, lengths.data(), lengths.size())) {
      float phase = 0;
      if (!pdf->FPDFPageObj_GetDashPhase(old, &phase)) phase = 0;
      for (float& l : lengths) l *= factor;
      pdf->FPDFPageObj_SetDashArray(path, lengths.data(), lengths.size(), phase * factor);
    }
  }
  return path;
}

}  // namespace

// The empty case comes first because size() - 1 would wrap round to a huge number. Two closed
// points make one segment, since the way back would repeat the same line.
std::size_t Subpath::segment_count() const {
  if (points.empty()) return 0;
  if (closed && points.size() > 2) return points.size();
  return points.size() - 1;
}

bool read_draw_mode(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT path, DrawMode& mode) {
  int fill = 0;
  FPDF_BOOL stroke = 0;
  if (!pdf->FPDFPath_GetDrawMode(path, &fill, &stroke)) return false;
  mode = {fill, stroke != 0};
  return true;
}

std::vector<Subpath> path_segments(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT path, const pdf::Matrix& matrix) {
  std::vector<Subpath> subpaths;
  // PDFium gives a curve as three segments in a row, two control points and the end. They gather
  // here until the third arrives; the curve starts at the subpath's last point.
  std::vector<Point> controls;
  const int count = pdf->FPDFPath_CountSegments(path);
  for (int i = 0; i < count; ++i) {
    FPDF_PATHSEGMENT segment = pdf->FPDFPath_GetPathSegment(path, i);
    if (!segment) continue;
    float x = 0, y = 0;
    if (!pdf->FPDFPathSegment_GetPoint(segment, &x, &y)) continue;
    const Point point = map(matrix, x, y);
    const int type = pdf->FPDFPathSegment_GetType(segment);
    if (type == kSegmentBezier) {
      controls.push_back(point);
      if (controls.size() == 3) {
        if (!subpaths.empty() && !subpaths.back().points.empty())
          flatten_bezier(subpaths.back().points, subpaths.back().points.back(), controls[0], controls[1], controls[2]);
        controls.clear();
      }
    } else if (type == kSegmentMove) {
      controls.clear();
      subpaths.push_back({{point}, false});
    } else {
      controls.clear();
      if (subpaths.empty()) subpaths.push_back({});
      subpaths.back().points.push_back(point);
    }
    if (pdf->FPDFPathSegment_GetClose(segment) && !subpaths.empty()) subpaths.back().closed = true;
  }
  std::erase_if(subpaths, [](const Subpath& s) { return s.points.empty(); });
  return subpaths;
}

bool path_hits_boxes(const std::vector<Subpath>& subpaths, const MarkBoxes& boxes) {
  for (const Subpath& sub : subpaths)
    for (const MarkBox& box : boxes)
      if (subpath_hits_box(sub, box)) return true;
  return false;
}

std::vector<Polygon> clip_path_to_boxes(const Polygon& polygon, const MarkBox& box, unsigned fill_alpha) {
  // A polygon without a point or edge at the box comes back whole, so pieces elsewhere are not
  // split further.
  if (!path_hits_boxes({Subpath{polygon, true}}, {box})) return {polygon};
  auto left = [&](const Polygon& p) { return clip_half_plane(p, [&](Point q) { return double(box.x0) - q.x; }); };
  auto right = [&](const Polygon& p) { return clip_half_plane(p, [&](Point q) { return double(q.x) - box.x1; }); };
  auto above = [&](const Polygon& p) { return clip_half_plane(p, [&](Point q) { return double(q.y) - box.y1; }); };
  auto below = [&](const Polygon& p) { return clip_half_plane(p, [&](Point q) { return double(box.y0) - q.y; }); };
  std::vector<Polygon> pieces{left(polygon), right(polygon)};
  if (fill_alpha >= 255) {
    pieces.push_back(above(polygon));
    pieces.push_back(below(polygon));
  } else {
    // Only the strip between the box's left and right sides goes into above and below here. For a
    // square 0 … 10 and a box with x 4 … 6 and y -1 … 5, left and right cover 40 each and above
    // covers 2 * 5 = 10: together 90, the 100 of the square less the marked 10.
    const Polygon middle = clip_half_plane(clip_half_plane(polygon, [&](Point q) { return double(q.x) - box.x0; }),
                                           [&](Point q) { return double(box.x1) - q.x; });
    pieces.push_back(above(middle));
    pieces.push_back(below(middle));
  }
  std::vector<Polygon> kept;
  for (const Polygon& piece : pieces)
    if (auto clean = cleaned_piece(piece)) kept.push_back(std::move(*clean));
  return kept;
}

// The checks that can refuse come before the first change to the page, and a failed stroke takes
// the inserted fill out again, so the old path is still there after `failed`.
PathCut redact_path_object(const pdfium::Pdfium& pdf, FPDF_PAGE page, int index, FPDF_PAGEOBJECT path,
                           const MarkBoxes& boxes) {
  const pdf::Matrix matrix = pdf::object_matrix(pdf, path);
  DrawMode mode;
  if (!read_draw_mode(pdf, path, mode)) return {PathCut::Kind::failed};
  if (!mode.paints()) return {PathCut::Kind::left_as_it_was};
  const std::vector<Subpath> subpaths = path_segments(pdf, path, matrix);
  if (!path_hits_boxes(subpaths, boxes)) return {PathCut::Kind::left_as_it_was};
  // The new objects carry no clip path, so one that really cuts the path
  // could not be rebuilt.
  if (auto clip = clip_bounds(pdf, path)) {
    float left = 0, bottom = 0, right = 0, top = 0;
    pdf->FPDFPageObj_GetBounds(path, &left, &bottom, &right, &top);
    if (!clip->holds_with_slack(left, bottom, right, top)) return {PathCut::Kind::failed};
  }
  // Fill goes in first so that the stroke paints over it. With index 5 the fill lands at 5 and the
  // stroke at 6, pushing the old path to 7 until it is removed; the count is then 2.
  std::size_t position = static_cast<std::size_t>(index);
  int count = 0;
  if (mode.fill != 0) {
    const Rgba colour = fill_colour(pdf, path);
    const std::vector<Polygon> polygons = cut_fill(subpaths, boxes, colour.a);
    if (!polygons.empty()) {
      FPDF_PAGEOBJECT fill = build_fill(pdf, polygons, mode.fill, colour);
      if (!fill) return {PathCut::Kind::failed};
      if (!pdf->FPDFPage_InsertObjectAtIndex(page, fill, position)) {
        pdf->FPDFPageObj_Destroy(fill);
        return {PathCut::Kind::failed};
      }
      ++position;
      ++count;
    }
  }
  if (mode.stroke) {
    const auto polylines = cut_stroke(subpaths, boxes);
    if (!polylines.empty()) {
      FPDF_PAGEOBJECT stroke = build_stroke(pdf, path, matrix, polylines);
      if (!stroke || !pdf->FPDFPage_InsertObjectAtIndex(page, stroke, position)) {
        if (stroke) pdf->FPDFPageObj_Destroy(stroke);
        // Only the old path is left for the caller to remove.
        if (count > 0) {
          // The fill was inserted at `index`, so it is found there. RemoveObject hands ownership
          // back, so the object must also be destroyed.
          FPDF_PAGEOBJECT fill = pdf->FPDFPage_GetObject(page, index);
          pdf->FPDFPage_RemoveObject(page, fill);
          pdf->FPDFPageObj_Destroy(fill);
        }
        return {PathCut::Kind::failed};
      }
      ++count;
    }
  }
  pdf->FPDFPage_RemoveObject(page, path);
  pdf->FPDFPageObj_Destroy(path);
  // A count of 0 means nothing was left outside the boxes and the path is simply gone.
  return {PathCut::Kind::cut, count};
}

}  // namespace velmo::doc::redact
