/*
 * Turns a markup into painted paths and texts, and turns those into path data strings and bounds.
 * markup_shape measures the markup first, then visits its geometry with a Drawer, whose overloads
 * choose by kind and append to one Shape. The order of appending is the order of painting, so
 * discs, plaques and boxes go in before the text on them. Path helpers make bare operations, and
 * paint helpers add colour, width and opacity from the Style. Coordinates have y growing down the
 * page.
 */
#include "velmo/markup/shape.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include "velmo/markup/text_metrics.h"

namespace velmo::markup {

namespace {

constexpr double kappa = 0.55228475;  // cubic control distance of a quarter ellipse
constexpr Rgb white{255, 255, 255};

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(double s, Point a) { return {s * a.x, s * a.y}; }
double length_of(Point a) { return std::hypot(a.x, a.y); }
double distance(Point a, Point b) { return length_of(b - a); }

// Size of a line end. It grows with the stroke but stays at 8 or more: widths up to 0.5 give 4 *
// 0.5 + 6 = 8, width 2 gives 14.
double end_size(const Style& s) { return 4 * std::max(s.width, 0.5) + 6; }

// Builds a path by chained calls. Move and line fill only p[0], curve fills all three points with
// the end point last; the path data and bounds code read them that way.
struct Ops {
  std::vector<PathOp> ops;
  Ops& move(Point p) { return push({PathOp::Kind::move, {p}}); }
  Ops& line(Point p) { return push({PathOp::Kind::line, {p}}); }
  Ops& curve(Point c1, Point c2, Point end) { return push({PathOp::Kind::curve, {c1, c2, end}}); }
  Ops& close() { return push({PathOp::Kind::close, {}}); }
  Ops& push(PathOp op) {
    ops.push_back(op);
    return *this;
  }
};

// ---- paints ----

ShapePath outline_paint(std::vector<PathOp> ops, const Style& s) {
  ShapePath p;
  p.ops = std::move(ops);
  // Zero width means no stroke at all, not a hairline, so only the fill is left.
  if (s.width > 0) p.stroke = s.color;
  p.width = s.width;
  p.opacity = s.opacity;
  p.fillOpacity = s.fillOpacity;
  p.fill = s.fill;
  p.dash = line_dash(s.line, s.width);
  p.multiply = false;
  // Callers that want square corners clear this afterwards.
  p.round = true;
  return p;
}

ShapePath stroke_paint(std::vector<PathOp> ops, const Style& s) {
  ShapePath p = outline_paint(std::move(ops), s);
  // An open line must not be filled, even when its style has a fill colour.
  p.fill.reset();
  return p;
}

// Unstroked filled area: discs of pins and dots, label plaques.
ShapePath solid_fill(std::vector<PathOp> ops, Rgb fill, double fill_opacity) {
  ShapePath p;
  p.ops = std::move(ops);
  p.width = 0;
  p.fill = fill;
  p.fillOpacity = fill_opacity;
  p.opacity = 1;
  return p;
}

// ---- basic paths ----

std::vector<PathOp> rect_path(Rect r) {
  Ops o;
  o.move({r.x, r.y}).line({r.x + r.w, r.y}).line({r.x + r.w, r.y + r.h}).line({r.x, r.y + r.h});
  o.close();
  return o.ops;
}

std::vector<PathOp> rounded_rect_path(Rect r, bool rounded) {
  if (!rounded) return rect_path(r);
  // The corner is 15% of the shorter side, held between 3 and 16, then cut to half of each side so
  // that neighbouring corners can't overlap. A 100 by 40 rectangle gets 6; a 10 by 4 one gets 3,
  // cut to 2.
  const double c = std::min({std::clamp(0.15 * std::min(std::abs(r.w), std::abs(r.h)), 3.0, 16.0),
                             std::abs(r.w) / 2, std::abs(r.h) / 2});
  // A rectangle without width or height has no room for corners.
  if (c <= 0) return rect_path(r);
  const double x = r.x, y = r.y, w = r.w, h = r.h, kc = kappa * c;
  Ops o;
  o.move({x + c, y}).line({x + w - c, y});
  o.curve({x + w - c + kc, y}, {x + w, y + c - kc}, {x + w, y + c});
  o.line({x + w, y + h - c});
  o.curve({x + w, y + h - c + kc}, {x + w - c + kc, y + h}, {x + w - c, y + h});
  o.line({x + c, y + h});
  o.curve({x + c - kc, y + h}, {x, y + h - c + kc}, {x, y + h - c});
  o.line({x, y + c});
  o.curve({x, y + c - kc}, {x + c - kc, y}, {x + c, y});
  o.close();
  return o.ops;
}

std::vector<PathOp> ellipse_path(Rect r) {
  const double cx = r.x + r.w / 2, cy = r.y + r.h / 2, a = r.w / 2, b = r.h / 2;
  // Distance of the control points from the axes. The four curves below start at the right-hand
  // end and each cover a quarter.
  const double ka = kappa * a, kb = kappa * b;
  Ops o;
  o.move({cx + a, cy});
  o.curve({cx + a, cy + kb}, {cx + ka, cy + b}, {cx, cy + b});
  o.curve({cx - ka, cy + b}, {cx - a, cy + kb}, {cx - a, cy});
  o.curve({cx - a, cy - kb}, {cx - ka, cy - b}, {cx, cy - b});
  o.curve({cx + ka, cy - b}, {cx + a, cy - kb}, {cx + a, cy});
  o.close();
  return o.ops;
}

std::vector<PathOp> circle_path(Point centre, double radius) {
  return ellipse_path({centre.x - radius, centre.y - radius, 2 * radius, 2 * radius});
}

// A polygon of two points is an open segment.
std::vector<PathOp> polyline_path(const std::vector<Point>& pts) {
  Ops o;
  // No points give no operations, and markup_shape drops such a path at the end.
  if (pts.empty()) return {};
  o.move(pts[0]);
  for (std::size_t i = 1; i < pts.size(); ++i) o.line(pts[i]);
  if (pts.size() > 2) o.close();
  return o.ops;
}

std::vector<PathOp> open_path(const std::vector<Point>& pts) {
  Ops o;
  if (pts.empty()) return {};
  o.move(pts[0]);
  for (std::size_t i = 1; i < pts.size(); ++i) o.line(pts[i]);
  return o.ops;
}

std::vector<Point> rect_corners(Rect r) {
  return {{r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}};
}

// ---- clouds ----

std::vector<PathOp> cloud_path(const std::vector<Point>& pts, const Style& s) {
  // Fewer than three points enclose nothing, so there is no outside to bulge towards.
  if (pts.size() < 3) return polyline_path(pts);
  // Wanted radius of one bump: cloud 1 and width 2 give 1 * (3 * 2 + 4) = 10.
  const double bump = std::clamp(s.cloud, 0.25, 4.0) * (3 * s.width + 4);
  // Shoelace sum, of which only the sign is used. The square (0,0), (10,0), (10,10), (0,10) gives
  // 200, so its top edge, running right, gets the outward direction (0,-1), up the page.
  double twice_area = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const Point& a = pts[i];
    const Point& b = pts[(i + 1) % pts.size()];
    twice_area += a.x * b.y - b.x * a.y;
  }
  // Bumps bulge away from the inside whichever way the points wind.
  const bool positive = twice_area / 2 > 0;
  Ops o;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const Point start = pts[i];
    const Point end = pts[(i + 1) % pts.size()];
    const double g = distance(start, end);
    // Repeated points, such as a last point equal to the first, have no direction and would divide
    // by zero.
    if (g < 1e-6) continue;
    const Point u = (1 / g) * (end - start);
    const Point out = positive ? Point{u.y, -u.x} : Point{-u.y, u.x};
    // A whole number of bumps, at least one, is fitted to the edge so that bumps meet at the
    // corners. With a wanted radius of 10, an edge of 100 gets 5 bumps of radius 10, and an edge
    // of 50 gets 3 of radius 8.33.
    const double n = std::max(1.0, std::round(g / (2 * bump)));
    const double step = g / n, r = step / 2;
    // Tested on the operations, not on i == 0, because the first edges may have been skipped.
    if (o.ops.empty()) o.move(start);
    for (int j = 0; j < static_cast<int>(n); ++j) {
      const Point p = start + (j * step) * u;
      const Point q = p + step * u;
      const Point peak = p + r * u + r * out;
      // Each bump is a half circle from p over the peak to q, made of two quarter curves. Its
      // control points leave p and q at right angles to the edge and pass the peak parallel to it.
      o.curve(p + (kappa * r) * out, peak - (kappa * r) * u, peak);
      o.curve(peak + (kappa * r) * u, q + (kappa * r) * out, q);
    }
  }
  // Every edge had no length: nothing to bump, so the plain outline.
  if (o.ops.empty()) return polyline_path(pts);
  o.close();
  return o.ops;
}

// ---- line ends ----

double end_inset(LineEnd end, double size) {
  switch (end) {
    // The arrow head is as long as size, so the stroke ends inside it: size 14 pulls the line back
    // by 11.9.
    case LineEnd::closedArrow: return 0.85 * size;
    // The circle drawn by line_end_shape has this same radius, so the stroke stops at its rim.
    case LineEnd::circle:
    case LineEnd::square:
    case LineEnd::diamond: return 0.35 * size;
    // Ends drawn as strokes need no inset, and the reversed closed arrow lies beyond the tip,
    // where the line doesn't reach.
    default: return 0;
  }
}

// Draws one line end in axes of its own: u runs along the line from the neighbour to the tip, v
// across it. Empty when there is no end to draw or when the two points coincide and give no
// direction.
std::optional<ShapePath> line_end_shape(LineEnd end, Point tip, Point neighbour, const Style& s) {
  const double len = distance(neighbour, tip);
  if (end == LineEnd::none || len < 1e-9) return std::nullopt;
  const bool filled_arrow = end == LineEnd::closedArrow || end == LineEnd::rClosedArrow;
  // Without a stroke width only the two filled arrows are still drawn, by their fill alone.
  if (s.width <= 0 && !filled_arrow) return std::nullopt;
  // L is the head's length and V half its width: stroke width 2 gives 14 and 5.88, an arrow 11.76
  // wide.
  const double L = end_size(s), V = 0.42 * L;
  const Point u = (1 / len) * (tip - neighbour);
  const Point v{-u.y, u.x};
  // Used by circle, square and diamond; the filled arrows take the line's colour even when the
  // style has a fill.
  const Rgb solid = s.fill.value_or(s.color);

  ShapePath p;
  if (s.width > 0) p.stroke = s.color;
  p.width = s.width;
  p.opacity = s.opacity;
  p.dash.reset();
  p.multiply = false;
  // Open ends are strokes; closed ends are filled at the stroke's opacity.
  const auto open = [&](std::vector<PathOp> ops) {
    p.ops = std::move(ops);
    p.fill.reset();
    p.fillOpacity = s.fillOpacity;
    p.round = true;
  };
  const auto closed = [&](std::vector<PathOp> ops, Rgb fill) {
    p.ops = std::move(ops);
    p.fill = fill;
    p.fillOpacity = s.opacity;
    p.round = false;
  };
  Ops o;
  switch (end) {
    case LineEnd::openArrow:
      open(o.move(tip - L * u + V * v).line(tip).line(tip - L * u - V * v).ops);
      break;
    case LineEnd::closedArrow:
      closed(o.move(tip - L * u + V * v).line(tip).line(tip - L * u - V * v).close().ops, s.color);
      break;
    case LineEnd::circle: closed(circle_path(tip, 0.35 * L), solid); break;
    case LineEnd::square: {
      const double q = 0.32 * L;
      o.move(tip - q * u - q * v).line(tip + q * u - q * v).line(tip + q * u + q * v);
      closed(o.line(tip - q * u + q * v).close().ops, solid);
      break;
    }
    case LineEnd::diamond:
      o.move(tip - V * u).line(tip - V * v).line(tip + V * u).line(tip + V * v);
      closed(o.close().ops, solid);
      break;
    case LineEnd::butt: open(o.move(tip - (L / 2) * v).line(tip + (L / 2) * v).ops); break;
    case LineEnd::slash: {
      // The factors are the cosine and sine of 60 degrees, so the slash leans 60 degrees from the
      // line.
      const Point sl = 0.49999999999999994 * u + 0.8660254037844387 * v;
      open(o.move(tip - (L / 2) * sl).line(tip + (L / 2) * sl).ops);
      break;
    }
    case LineEnd::rOpenArrow:
      open(o.move(tip + L * u + V * v).line(tip).line(tip + L * u - V * v).ops);
      break;
    case LineEnd::rClosedArrow:
      closed(o.move(tip + L * u + V * v).line(tip).line(tip + L * u - V * v).close().ops, s.color);
      break;
    case LineEnd::none: return std::nullopt;
  }
  return p;
}

// Pulls an end back by its inset so the stroke stops inside a filled head.
void inset_end(std::vector<Point>& pts, std::size_t end, std::size_t toward, double inset) {
  if (inset <= 0) return;
  const double len = distance(pts[end], pts[toward]);
  // A segment this short stays as it is, so that the end can't reach or pass its neighbour: an
  // inset of 11.9 needs more than 17.85.
  if (len <= 1.5 * inset) return;
  pts[end] = pts[end] + (inset / len) * (pts[toward] - pts[end]);
}

void line_with_ends(const std::vector<Point>& given, const Style& s, Shape& out) {
  if (given.size() < 2) return;
  const double L = end_size(s);
  std::vector<Point> pts = given;
  const std::size_t last = pts.size() - 1;
  inset_end(pts, 0, 1, end_inset(s.head, L));
  // On a two-point line this sees what the head's inset left over. With closed arrows of size 14
  // at both ends, a line of 29 shrinks to 17.1 at the head and is then too short to shrink at the
  // tail.
  inset_end(pts, last, last - 1, end_inset(s.tail, L));
  out.paths.push_back(stroke_paint(open_path(pts), s));
  // Ends are placed on the given points, not the shortened ones, so the tips stay where the user
  // put them, and they are added after the line to cover it.
  if (auto head = line_end_shape(s.head, given[0], given[1], s)) out.paths.push_back(*head);
  if (auto tail = line_end_shape(s.tail, given[last], given[last - 1], s))
    out.paths.push_back(*tail);
}

// Gives fewer points when there are not enough, so callers still have to check the count.
std::vector<Point> first_points(const std::vector<Point>& pts, std::size_t n) {
  return {pts.begin(), pts.begin() + static_cast<std::ptrdiff_t>(std::min(n, pts.size()))};
}

// ---- texts ----

double text_opacity(const Style& s) { return std::max(s.opacity, 0.2); }

ShapeText styled_text(std::string text, double x, double y, double size, double angle,
                      Rgb color, const Style& s) {
  ShapeText t;
  t.x = x;
  t.y = y;
  t.size = size;
  t.text = std::move(text);
  t.color = color;
  t.angle = angle;
  t.font = s.font;
  t.bold = s.bold;
  t.italic = s.italic;
  // The floor of 0.2 keeps a label visible even when the shape's own opacity is 0.
  t.opacity = text_opacity(s);
  return t;
}

void text_box_shape(const GeomBox& box, const std::string& text, const Style& s, Shape& out) {
  const Rect r = box.r;
  if (s.width > 0 || s.fill) {
    ShapePath frame = outline_paint(rect_path(r), s);
    frame.round = false;
    out.paths.push_back(std::move(frame));
  }
  const double fs = s.fontSize;
  // Text keeps clear of the border: width 2 and font size 10 give 2 + 3.5 = 5.5 on each side.
  const double pad = std::max(s.width, 0.0) + 0.35 * fs;
  // The wrapping width is at least one font size, which keeps it positive in a box narrower than
  // its padding.
  const auto lines = layout_text(text, fs, std::max(r.w - 2 * pad, fs), s.font, s.bold);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // An empty line draws nothing but still takes up its height, because y is counted from i.
    if (lines[i].empty()) continue;
    const double tw = text_width(lines[i], fs, s.font, s.bold);
    const double x = s.align == TextAlign::center ? r.x + (r.w - tw) / 2
                     : s.align == TextAlign::right ? r.x + r.w - pad - tw
                                                   : r.x + pad;
    // Baseline of line i. For a box at y 0 with padding 5.5 and font size 10, the lines sit at
    // 14.5, 26.5, 38.5. Lines are not cut off at the bottom of the box.
    const double y = r.y + pad + 0.9 * fs + static_cast<double>(i) * 1.2 * fs;
    out.texts.push_back(styled_text(lines[i], x, y, fs, 0, s.textColor, s));
  }
}

// The leader meets the middle of the box edge that faces the knee (or tip).
Point leader_attachment(const GeomBox& box) {
  const Rect r = box.r;
  const double cx = r.x + r.w / 2, cy = r.y + r.h / 2;
  // Needs a tip when there is no knee; the Drawer calls for a leader only when the tip is set.
  const Point p = box.knee ? *box.knee : *box.tip;
  // Compares the offsets relative to the box's half sides, multiplied out so that an empty box
  // can't divide by zero. In a box 100 by 20, a point 30 right of and 15 below the centre gives
  // 600 <= 1500 and meets the bottom edge.
  if (std::abs(p.x - cx) * r.h <= std::abs(p.y - cy) * r.w)
    return p.y > cy ? Point{cx, r.y + r.h} : Point{cx, r.y};
  return p.x > cx ? Point{r.x + r.w, cy} : Point{r.x, cy};
}

void callout_leader(const GeomBox& box, const Style& s, Shape& out) {
  // The tip goes first, so the style's head lands on it.
  std::vector<Point> pts{*box.tip};
  if (box.knee) pts.push_back(*box.knee);
  pts.push_back(leader_attachment(box));
  Style leader = s;
  // The last point touches the box, where a line end would be in the way, so a copy of the style
  // drops it.
  leader.tail = LineEnd::none;
  line_with_ends(pts, leader, out);
}

// Picks dark or white text by the brightness of the disc below it. Pure red comes to about 54 and
// gets white, pure green to about 182 and gets the dark ink.
Rgb label_ink(Rgb c) {
  const double luminance = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
  return luminance > 110 ? Rgb{24, 29, 40} : white;
}

// A white disc under a coloured one, with a number on top.
void numbered_disc(Point p, double ring, double radius, std::string label, double size,
                   const Style& s, Shape& out) {
  out.paths.push_back(solid_fill(circle_path(p, ring), white, 1));
  out.paths.push_back(solid_fill(circle_path(p, radius), s.color, s.opacity));
  // Measured before the label is moved into the text below.
  const double tw = text_width(label, size, s.font, s.bold);
  out.texts.push_back(
      styled_text(std::move(label), p.x - tw / 2, p.y + 0.36 * size, size, 0, label_ink(s.color), s));
}

void note_pin(Point p, std::uint32_t no, const Style& s, Shape& out) {
  const double fs = s.fontSize;
  // Font size 12 and width 1 give a disc of radius 9 on a white ring of radius 10. The number has
  // at least two digits: 7 shows as 07, 123 stays as it is.
  numbered_disc(p, std::max(s.width, 1.0) + 0.75 * fs, 0.75 * fs, fmt::format("{:02}", no),
                0.72 * fs, s, out);
}

void count_dots(const std::vector<Point>& pts, const Style& s, Shape& out) {
  const double fs = s.fontSize;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    // The number is the point's position, so removing a point renumbers those after it.
    std::string label = std::to_string(i + 1);
    // From the hundredth point on, the smaller size lets three digits fit the same disc.
    const double size = label.size() <= 2 ? 0.55 * fs : 0.42 * fs;
    numbered_disc(pts[i], 1 + 0.45 * fs, 0.45 * fs, std::move(label), size, s, out);
  }
}

// ---- measurement labels ----

void measure_label(const std::string& text, Point anchor, Point dir, double offset,
                   const Style& s, Shape& out) {
  double theta = std::atan2(dir.y, dir.x) * 180 / std::numbers::pi;
  // Never upside down.
  if (theta > 90) theta -= 180;
  // The angle now lies above -90 and up to 90. A line drawn leftwards, at 180, is labelled at 0,
  // and one at -90 at 90, so the direction of drawing doesn't matter.
  if (theta <= -90) theta += 180;
  const double rad = theta * std::numbers::pi / 180;
  const double cs = std::cos(rad), sn = std::sin(rad);
  // The offset is taken from the turned angle, so the label lies on the upper side of its line
  // either way: at angle 0 it moves by (0, -offset).
  const Point c = anchor + offset * Point{sn, -cs};
  const double fs = s.fontSize;
  const double tw = text_width(text, fs, s.font, s.bold);
  // Half length and half height of the plaque: a text 40 wide at font size 10 gives 22.5 and 6.2.
  const double hl = 0.5 * tw + 0.25 * fs, hh = 0.62 * fs;
  const Point along{cs, sn}, across{-sn, cs};
  Ops o;
  o.move(c - hl * along - hh * across).line(c + hl * along - hh * across);
  o.line(c + hl * along + hh * across).line(c - hl * along + hh * across).close();
  out.paths.push_back(solid_fill(std::move(o.ops), white, 0.85));
  // Start of the baseline: from the centre back by half the text's width, then down by a third of
  // the font size, both turned with the label.
  const double x = c.x - cs * tw / 2 - 0.33 * fs * sn;
  const double y = c.y - sn * tw / 2 + 0.33 * fs * cs;
  out.texts.push_back(styled_text(text, x, y, fs, theta, s.textColor, s));
}

Point midpoint(Point a, Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// Index of the segment's first point; the earliest wins among equals. The result is 0 when there
// is no segment, so callers need two points before reading the next one.
std::size_t longest_segment(const std::vector<Point>& pts) {
  std::size_t best = 0;
  double best_len = -1;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    const double len = distance(pts[i], pts[i + 1]);
    if (len > best_len) {
      best = i;
      best_len = len;
    }
  }
  return best;
}

// Area-weighted centre of a polygon. The winding doesn't matter, since its sign is in both the
// sums and the area: a 10 by 10 square at the origin gives 3000 / 600 = 5 for x and y.
Point polygon_centroid(const std::vector<Point>& pts) {
  double area2 = 0, cx = 0, cy = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const Point& a = pts[i];
    const Point& b = pts[(i + 1) % pts.size()];
    const double cross = a.x * b.y - b.x * a.y;
    area2 += cross;
    cx += (a.x + b.x) * cross;
    cy += (a.y + b.y) * cross;
  }
  const double area = area2 / 2;
  // Points on one line, or loops that cancel out, have no area to divide by, so the mean of the
  // points serves.
  if (std::abs(area) < 1e-9) {
    Point mean{};
    for (const Point& p : pts) mean = mean + p;
    const double n = static_cast<double>(std::max<std::size_t>(pts.size(), 1));
    return (1 / n) * mean;
  }
  return {cx / (6 * area), cy / (6 * area)};
}

void angle_marks(const std::vector<Point>& pts, const Style& s, const std::string* label,
                 Shape& out) {
  if (pts.size() < 3) return;
  // The middle point is the corner; the first and third end its arms.
  const Point vertex = pts[1];
  const Point arm1 = pts[0] - vertex, arm2 = pts[2] - vertex;
  const double l1 = length_of(arm1), l2 = length_of(arm2);
  if (l1 <= 1e-6 || l2 <= 1e-6) return;
  const double pi = std::numbers::pi;
  const double a = std::atan2(arm1.y, arm1.x);
  // The loops below bring the difference to at most half a turn either way. Arms at 170 and -170
  // degrees differ by -340, which becomes 20, so the arc spans the smaller angle.
  double sweep = std::atan2(arm2.y, arm2.x) - a;
  while (sweep > pi) sweep -= 2 * pi;
  while (sweep <= -pi) sweep += 2 * pi;
  const double fs = s.fontSize;
  // A third or so of the shorter arm, at most 3 font sizes and at least 1: arms of 100 and 40 at
  // font size 10 give 14.
  const double R = std::max(std::min(0.35 * std::min(l1, l2), 3 * fs), 1.0);
  // One cubic follows a circle closely only up to about a quarter turn, so 120 degrees are drawn
  // as two pieces of 60.
  const int n = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (pi / 2))));
  const double delta = sweep / n;
  // Length of the control handles for one piece. It has the sign of delta, so the handles point
  // the right way for a sweep in either direction.
  const double h = 4.0 / 3.0 * std::tan(delta / 4) * R;
  const auto at = [&](double angle) { return vertex + R * Point{std::cos(angle), std::sin(angle)}; };
  Ops o;
  o.move(at(a));
  for (int j = 0; j < n; ++j) {
    const double a0 = a + j * delta, a1 = a0 + delta;
    const Point t0{-std::sin(a0), std::cos(a0)}, t1{-std::sin(a1), std::cos(a1)};
    o.curve(at(a0) + h * t0, at(a1) - h * t1, at(a1));
  }
  out.paths.push_back(stroke_paint(std::move(o.ops), s));
  if (label) {
    const double mid = a + sweep / 2;
    // On the bisector, 1.1 font sizes beyond the arc; the label itself stays level.
    const Point anchor = vertex + (1.1 * fs + R) * Point{std::cos(mid), std::sin(mid)};
    measure_label(*label, anchor, {1, 0}, 0, s, out);
  }
}

// ---- by kind ----

struct Drawer {
  const Markup& m;
  // Refers to the measure inside the result, which must be set before drawing starts. Without one
  // the marks are drawn unlabelled.
  const std::optional<MeasureInfo>& measure;
  Shape out;

  const Style& s() const { return m.style; }
  const std::string* label() const { return measure ? &measure->text : nullptr; }
  // Keeps the plaque off the line: font size 10 and width 2 give 9, while half the plaque and half
  // the stroke take 6.2 + 1 = 7.2.
  double line_label_offset() const { return 0.7 * s().fontSize + s().width; }

  void operator()(const GeomRect& g) {
    switch (m.kind) {
      case MarkupKind::cloud: out.paths.push_back(outline_paint(cloud_path(rect_corners(g.r), s()), s())); break;
      case MarkupKind::rect: {
        ShapePath p = outline_paint(rounded_rect_path(g.r, s().rounded), s());
        p.round = s().rounded;
        out.paths.push_back(std::move(p));
        break;
      }
      case MarkupKind::ellipse: out.paths.push_back(outline_paint(ellipse_path(g.r), s())); break;
      // A kind that doesn't belong to this geometry draws nothing.
      default: break;
    }
  }

  void operator()(const GeomPoly& g) {
    const auto& pts = g.pts;
    switch (m.kind) {
      case MarkupKind::cloud: out.paths.push_back(outline_paint(cloud_path(pts, s()), s())); break;
      case MarkupKind::polygon: out.paths.push_back(outline_paint(polyline_path(pts), s())); break;
      case MarkupKind::line:
      case MarkupKind::arrow: line_with_ends(first_points(pts, 2), s(), out); break;
      case MarkupKind::polyline: line_with_ends(pts, s(), out); break;
      case MarkupKind::length: length_marks(pts, first_points(pts, 2)); break;
      case MarkupKind::path: path_marks(pts); break;
      case MarkupKind::area: area_marks(pts); break;
      case MarkupKind::count: count_dots(pts, s(), out); break;
      case MarkupKind::angle:
        if (pts.size() < 2) break;
        // Two points draw just the line; the arc and label need the third.
        line_with_ends(first_points(pts, 3), s(), out);
        angle_marks(pts, s(), label(), out);
        break;
      case MarkupKind::radius: radius_marks(pts); break;
      default: break;
    }
  }

  void length_marks(const std::vector<Point>& pts, const std::vector<Point>& first_two) {
    if (pts.size() < 2) return;
    line_with_ends(first_two, s(), out);
    if (label())
      measure_label(*label(), midpoint(pts[0], pts[1]), pts[1] - pts[0], line_label_offset(), s(), out);
  }

  void path_marks(const std::vector<Point>& pts) {
    if (pts.size() < 2) return;
    line_with_ends(pts, s(), out);
    const std::size_t i = longest_segment(pts);
    if (label())
      measure_label(*label(), midpoint(pts[i], pts[i + 1]), pts[i + 1] - pts[i], line_label_offset(),
                    s(), out);
  }

  void area_marks(const std::vector<Point>& pts) {
    ShapePath p = outline_paint(polyline_path(pts), s());
    // An area is filled even without a fill colour, unlike a polygon, which then stays an outline.
    p.fill = s().fill.value_or(s().color);
    out.paths.push_back(std::move(p));
    if (pts.size() >= 3 && label()) measure_label(*label(), polygon_centroid(pts), {1, 0}, 0, s(), out);
  }

  void radius_marks(const std::vector<Point>& pts) {
    if (pts.size() < 2) return;
    const double r = distance(pts[0], pts[1]);
    // The circle runs around the first point through the second. When they coincide it is left
    // out.
    if (r > 1e-6) out.paths.push_back(stroke_paint(circle_path(pts[0], r), s()));
    line_with_ends(first_points(pts, 2), s(), out);
    if (label())
      measure_label(*label(), midpoint(pts[0], pts[1]), pts[1] - pts[0], line_label_offset(), s(), out);
  }

  void operator()(const GeomInk& g) {
    if (m.kind != MarkupKind::pen) return;
    for (const auto& stroke : g.strokes)
      if (!stroke.empty()) out.paths.push_back(stroke_paint(open_path(stroke), s()));
  }

  void operator()(const GeomBox& g) {
    // The leader goes first, so the box is painted over its end.
    if (m.kind == MarkupKind::callout && g.tip) callout_leader(g, s(), out);
    if (m.kind == MarkupKind::text || m.kind == MarkupKind::callout) text_box_shape(g, m.text, s(), out);
  }

  void operator()(const GeomPoint& g) {
    if (m.kind == MarkupKind::note) note_pin(g.p, m.no, s(), out);
  }

  void operator()(const GeomQuads& g) {
    for (const Rect& r : g.rects) {
      if (m.kind == MarkupKind::highlight) {
        ShapePath p = solid_fill(rect_path(r), s().fill.value_or(s().color), s().fillOpacity);
        p.multiply = true;
        out.paths.push_back(std::move(p));
      } else if (m.kind == MarkupKind::strike || m.kind == MarkupKind::underline) {
        // Share of the height, from the top: a rectangle at y 100, 20 high, is struck at 110.4 and
        // underlined at 119.2.
        const double t = m.kind == MarkupKind::strike ? 0.52 : 0.96;
        ShapePath p;
        p.ops = Ops{}.move({r.x, r.y + t * r.h}).line({r.x + r.w, r.y + t * r.h}).ops;
        p.stroke = s().color;
        // The thickness follows the height of the marked rectangle, not the style's width: 20
        // gives 1.4.
        p.width = std::max(0.07 * r.h, 0.5);
        p.opacity = s().opacity;
        p.fillOpacity = s().fillOpacity;
        out.paths.push_back(std::move(p));
      }
    }
  }
};

// ---- path data ----

// Room a coordinate of the short form takes at most: 13 digits, a sign, a
// point and two decimals.
constexpr std::size_t kShortCoord = 20;

// Below 2^53 / 100 the hundredths are exact, and their decimal digits are the
// shortest form of the rounded value: every coordinate of a sheet. Writes the
// value at `at` and answers the end; null for a value outside that range.
char* put_short_coord(char* at, double v) {
  const double cents = std::round(v * 100);
  // Written as a negation so that NaN, which fails each comparison, is refused too.
  if (!(std::abs(cents) < 1e15)) return nullptr;
  // As an integer, a negative zero loses its sign, so -0.004 is written 0 and not -0.
  auto c = static_cast<std::int64_t>(cents);
  if (c < 0) {
    *at++ = '-';
    c = -c;
  }
  at = std::to_chars(at, at + kShortCoord, c / 100).ptr;
  // Hundredths are written without a trailing zero: 346 gives 3.46, 350 gives 3.5, 305 gives 3.05
  // and 300 gives 3.
  if (const int fraction = static_cast<int>(c % 100); fraction != 0) {
    *at++ = '.';
    *at++ = static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) *at++ = static_cast<char>('0' + fraction % 10);
  }
  return at;
}

// Writes the values put_short_coord refuses: huge ones and non-numbers.
void append_long_coord(std::string& out, double v) {
  double r = std::round(v * 100) / 100;
  if (!std::isfinite(r)) r = 0;  // the page cannot draw a non-number
  // Room for the largest double written out in full, 309 digits and a sign.
  char buffer[400];
  std::to_chars_result res;
  if (r == std::trunc(r))
    res = std::to_chars(buffer, buffer + sizeof buffer, r, std::chars_format::fixed, 0);
  else
    res = std::to_chars(buffer, buffer + sizeof buffer, r, std::chars_format::fixed);
  out.append(buffer, res.ptr);
}

}  // namespace

std::optional<std::vector<double>> line_dash(LineStyle line, double width) {
  // Dashes scale with the stroke, counted as at least 0.5 wide: width 2 gives dashes of 6 with
  // gaps of 4.
  const double d = std::max(width, 0.5);
  switch (line) {
    case LineStyle::solid: return std::nullopt;
    case LineStyle::dashed: return std::vector<double>{3 * d, 2 * d};
    // A dash of length 0 shows as a dot only when the stroke has round ends.
    case LineStyle::dotted: return std::vector<double>{0, 2 * d};
    case LineStyle::dashDot: return std::vector<double>{4 * d, 2 * d, 0, 2 * d};
    case LineStyle::longDash: return std::vector<double>{8 * d, 3 * d};
  }
  return std::nullopt;
}

std::string path_data(const std::vector<PathOp>& ops) {
  std::string d;
  d.reserve(ops.size() * 16);
  append_path_data(d, ops);
  return d;
}

void append_path_data(std::string& d, const std::vector<PathOp>& ops) {
  // Each operation is put together here and appended at once: thousands of
  // shapes make hundreds of thousands of numbers.
  char buffer[8 + 6 * (kShortCoord + 1)];
  for (const PathOp& op : ops) {
    char* at = buffer;
    const auto coord = [&](double v) {
      if (char* end = put_short_coord(at, v)) {
        at = end;
        return;
      }
      // What is already in the buffer must go out before the long number to keep the order; the
      // buffer then starts afresh.
      d.append(buffer, at);
      append_long_coord(d, v);
      at = buffer;
    };
    const auto point = [&](Point p) {
      coord(p.x);
      *at++ = ' ';
      coord(p.y);
    };
    // The letter alone separates operations, as in M0 0L10 5.5Z.
    switch (op.kind) {
      case PathOp::Kind::move: *at++ = 'M'; point(op.p[0]); break;
      case PathOp::Kind::line: *at++ = 'L'; point(op.p[0]); break;
      case PathOp::Kind::curve:
        *at++ = 'C';
        point(op.p[0]);
        *at++ = ' ';
        point(op.p[1]);
        *at++ = ' ';
        point(op.p[2]);
        break;
      case PathOp::Kind::close: *at++ = 'Z'; break;
    }
    d.append(buffer, at);
  }
}

ShapeResult markup_shape(const Markup& markup, AreaUnit area, LengthUnit length) {
  ShapeResult result;
  result.measure = measure_markup(markup, area, length);
  // Such a markup keeps its measure but gets no shape.
  if (markup.kind == MarkupKind::other) return result;
  Drawer drawer{markup, result.measure, {}};
  // The drawer is passed as an lvalue, so what the visit adds is still in it afterwards.
  std::visit(drawer, markup.geom);
  result.shape = std::move(drawer.out);
  // A polygon without points has nothing to paint.
  std::erase_if(result.shape.paths, [](const ShapePath& p) { return p.ops.empty(); });
  return result;
}

std::vector<Point> clone_geom(const Geom& geom) {
  struct Collect {
    std::vector<Point> pts;
    // Two opposite corners are enough for the bounds, which is where shape_bounds uses them.
    void corners(Rect r) {
      pts.push_back({r.x, r.y});
      pts.push_back({r.x + r.w, r.y + r.h});
    }
    void operator()(const GeomRect& g) { corners(g.r); }
    void operator()(const GeomPoly& g) { pts = g.pts; }
    void operator()(const GeomInk& g) {
      for (const auto& stroke : g.strokes) pts.insert(pts.end(), stroke.begin(), stroke.end());
    }
    void operator()(const GeomBox& g) { corners(g.r); }
    void operator()(const GeomPoint& g) { pts.push_back(g.p); }
    void operator()(const GeomQuads& g) {
      for (const Rect& r : g.rects) corners(r);
    }
  } collect;
  std::visit(collect, geom);
  // A member is not moved by a plain return, so without the move the points would be copied.
  return std::move(collect.pts);
}

Rect shape_bounds(const Shape& shape, const Geom& geom) {
  // Starts inside out, so the first point added sets all four sides.
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
  double x1 = -x0, y1 = -x0;
  bool any = false;
  const auto add = [&](Point p, double margin) {
    any = true;
    x0 = std::min(x0, p.x - margin);
    y0 = std::min(y0, p.y - margin);
    x1 = std::max(x1, p.x + margin);
    y1 = std::max(y1, p.y + margin);
  };
  for (const ShapePath& path : shape.paths) {
    // Half the stroke lies outside the path, with 0.5 to spare: width 2 gives 1.5.
    const double margin = path.stroke ? path.width * 0.5 + 0.5 : 0;
    for (const PathOp& op : path.ops) {
      if (op.kind == PathOp::Kind::move || op.kind == PathOp::Kind::line) add(op.p[0], margin);
      // A curve stays within the hull of its points, so including the control points can make the
      // box too large but not too small.
      if (op.kind == PathOp::Kind::curve)
        for (const Point& p : op.p) add(p, margin);
    }
  }
  for (const ShapeText& t : shape.texts) {
    const double rad = t.angle * std::numbers::pi / 180;
    // b is the start of the baseline, c runs along the text and n down across it. At angle 0, a
    // text of size 10 and width 40 at the origin covers y -10 to 3 and x 0 to 40.
    const Point b{t.x, t.y}, c{std::cos(rad), std::sin(rad)}, n{-std::sin(rad), std::cos(rad)};
    const double tw = text_width(t.text, t.size, t.font, t.bold);
    add(b - t.size * n, 0);
    add(b + tw * c - t.size * n, 0);
    add(b + (0.3 * t.size) * n, 0);
    add(b + tw * c + (0.3 * t.size) * n, 0);
  }
  // Rectangles and boxes count in full even where nothing is painted, such as a text box without a
  // frame. Other geometry is added only when the shape is empty.
  const bool boxed = std::holds_alternative<GeomRect>(geom) || std::holds_alternative<GeomBox>(geom);
  if (!any || boxed)
    for (const Point& p : clone_geom(geom)) add(p, 0);
  // Without a single point the sides are still infinite, so an empty rectangle is returned
  // instead.
  if (!any) return {0, 0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace velmo::markup
