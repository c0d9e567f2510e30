/*
 * Converts markup geometry, numbers, colours and line styles to the forms a PDF annotation needs.
 * Each kind of value comes out as a PdfObject for dictionaries, as text for content streams, or
 * both. Both forms round to three decimals through round_to, so an annotation's entries and its
 * drawn appearance agree. Points first pass through to_user_space, which undoes the page rotation
 * and the downward y axis of the view.
 */
#include "velmo/markup/write/pdf_geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "velmo/markup/shape.h"

namespace velmo::markup {

namespace {

double three_decimals(double x) { return round_to(x, 3); }

// Indexed by the numeric value of LineEnd, so the order here must follow that enum.
constexpr std::array<std::string_view, 10> line_end_pdf_names{
    "None", "OpenArrow", "ClosedArrow", "Circle", "Square", "Diamond", "Butt", "Slash",
    "ROpenArrow", "RClosedArrow"};

// A rotation outside 0-3 counts as none, as the page shows it.
Point to_user_space(const PageBox& b, Point v) {
  // On a 612 by 792 page at the origin, view point (10, 20) becomes (10, 772) unturned, then (20,
  // 10), (602, 20) and (592, 782) for rotations 1 to 3.
  switch (b.rotation) {
    case 1: return {b.x0 + v.y, b.y0 + v.x};
    case 2: return {b.x1 - v.x, b.y0 + v.y};
    case 3: return {b.x1 - v.y, b.y1 - v.x};
    default: return {b.x0 + v.x, b.y1 - v.y};
  }
}

}  // namespace

double round_to(double value, int decimals) {
  const double f = decimals == 2 ? 100 : 1000;
  return std::round(value * f) / f;
}

PdfObject rounded_number(double value) { return pdf_number(round_to(value, 3)); }
PdfObject rounded_number2(double value) { return pdf_number(round_to(value, 2)); }

PdfObject rounded_number_array(std::span<const double> values) {
  PdfArray out;
  out.reserve(values.size());
  for (double v : values) out.push_back(rounded_number(v));
  return {std::move(out)};
}

PdfObject pdf_rgb_array(Rgb c) {
  return PdfArray{rounded_number(c.r / 255.0), rounded_number(c.g / 255.0), rounded_number(c.b / 255.0)};
}

std::string_view line_end_pdf_name(LineEnd end) { return line_end_pdf_names[static_cast<std::size_t>(end)]; }

std::string pdf_number_text(double value) {
  const double v = three_decimals(value);
  // Negative zero equals 0 too, so -0.0004 gives "0" and not "-0".
  if (!std::isfinite(v) || v == 0) return "0";
  if (v == std::trunc(v)) return fmt::format("{:.0f}", v);
  // Only values with a fraction get here, which keeps them below 2^53 and their text far shorter
  // than the buffer.
  char buffer[400];
  auto res = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
  return std::string(buffer, res.ptr);
}

PdfObject pdf_rect(const std::array<double, 4>& outer, const std::array<double, 4>& b) {
  // Against the rectangle as written: a reader adds these to the rounded
  // Rect, and rounding both sides on their own would move the shape by up to
  // 0.001 on every save.
  std::array<double, 4> a;
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = three_decimals(outer[i]);
  // Outer [10 10 110 60] with inner [5 12.5 100 59] gives -5, 1, 10 and 2.5, and the -5 is then
  // raised to 0.
  const std::array<double, 4> differences{b[0] - a[0], a[3] - b[3], a[2] - b[2], b[1] - a[1]};
  PdfArray out;
  for (double d : differences) out.push_back(rounded_number(std::max(d, 0.0)));
  return {std::move(out)};
}

PdfObject border_style_dict(double width, LineStyle line) {
  PdfDict dict;
  dict.set("Type", pdf_name("Border"));
  dict.set("W", rounded_number(width));
  // Without a dash pattern the border is solid and D is left out.
  const auto dash = line_dash(line, width);
  if (!dash) {
    dict.set("S", pdf_name("S"));
  } else {
    dict.set("S", pdf_name("D"));
    dict.set("D", rounded_number_array(*dash));
  }
  return {std::move(dict)};
}

PdfObject line_endings_array(LineEnd head, LineEnd tail) {
  return {PdfArray{pdf_name(line_end_pdf_names[static_cast<std::size_t>(head)]),
                   pdf_name(line_end_pdf_names[static_cast<std::size_t>(tail)])}};
}

std::vector<double> pdf_points(const PageBox& box, std::span<const Point> points) {
  std::vector<double> out;
  out.reserve(points.size() * 2);
  for (const Point& p : points) {
    const Point u = to_user_space(box, p);
    out.push_back(u.x);
    out.push_back(u.y);
  }
  return out;
}

std::string view_to_pdf_point(const PageBox& box, Point point) {
  const Point u = to_user_space(box, point);
  return pdf_number_text(u.x) + " " + pdf_number_text(u.y);
}

std::string pdf_color_text(Rgb c) {
  return pdf_number_text(c.r / 255.0) + " " + pdf_number_text(c.g / 255.0) + " " +
         pdf_number_text(c.b / 255.0);
}

}  // namespace velmo::markup
