/*
 * Works out what a measurement markup measures and how that reads to the user. The geometry is
 * done in sheet points by kind, then multiplied by millimetres per point, once for lengths and
 * twice for areas. The stored value of a length or area stays metric, and the chosen unit enters
 * only the shown number, the label and the text. Two constant tables, indexed by the unit enums,
 * supply divisors, decimals and labels, so nothing is remembered between calls.
 */
#include "velmo/markup/measure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numeric>

#include <fmt/format.h>

namespace velmo::markup {

namespace {

// The printed size of the sheet at 1:1.
constexpr double unscaled_mm_per_pt = 25.4 / 72.0;
constexpr double degrees_per_radian = 57.29577951308232;
constexpr double cubic_foot_mm3 = 28316846.592;  // 304.8³

struct LengthInfo {
  std::string_view name, label, suffix;
  double divisor;
  int decimals;
};
// Rows must stand in the order of the LengthUnit enumerators: info() indexes by the enum value and
// length_unit_from() casts the row number back. The ftIn row's divisor still gives the shown
// number in decimal feet, but its decimals and suffix go unused because format_length() branches
// off first.
constexpr std::array<LengthInfo, 6> length_units{{
    {"mm", "mm", " mm", 1, 0},
    {"cm", "cm", " cm", 10, 1},
    {"m", "m", " m", 1000, 2},
    {"in", "in", "\"", 25.4, 2},
    {"ft", "ft", "'", 304.8, 2},
    {"ftIn", "ft", "", 304.8, 0},
}};

struct AreaInfo {
  std::string_view name, label;
  double divisor;
  int decimals;
  bool imperial;  // volumes in cubic feet rather than cubic metres
};
// Same rule as the length table: row order is AreaUnit order. Divisors are mm² per unit, such as
// 25.4² = 645.16.
constexpr std::array<AreaInfo, 5> area_units{{
    {"mm2", "mm²", 1, 0, false},
    {"cm2", "cm²", 100, 1, false},
    {"m2", "m²", 1e6, 2, false},
    {"in2", "in²", 645.16, 1, true},
    {"ft2", "ft²", 92903.04, 2, true},
}};

const LengthInfo& info(LengthUnit unit) { return length_units[static_cast<std::size_t>(unit)]; }
const AreaInfo& info(AreaUnit unit) { return area_units[static_cast<std::size_t>(unit)]; }

double distance(const Point& a, const Point& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// An open path: fewer than two points add nothing and give 0.
double path_length(const std::vector<Point>& pts) {
  double sum = 0;
  for (std::size_t i = 1; i < pts.size(); ++i) sum += distance(pts[i - 1], pts[i]);
  return sum;
}

// Half the sum of cross products round the closed outline. A square of side 100 sums to 20,000 and
// gives 10,000; the absolute value makes the drawing direction irrelevant.
double shoelace_area(const std::vector<Point>& pts) {
  if (pts.size() <= 2) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const Point& a = pts[i];
    const Point& b = pts[(i + 1) % pts.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return std::abs(sum / 2);
}

// Adds the closing side from last point to first, so two points count the same stretch twice.
double perimeter_of(const std::vector<Point>& pts) {
  if (pts.size() < 2) return 0;
  return path_length(pts) + distance(pts.back(), pts.front());
}

// The angle at the middle point, from 0 to 180 degrees. A missing point or an arm of practically
// no length gives 0 instead of a division by zero.
double angle_degrees(const std::vector<Point>& pts) {
  if (pts.size() < 3) return 0;
  const Point& v = pts[1];
  const double ax = pts[0].x - v.x, ay = pts[0].y - v.y;
  const double bx = pts[2].x - v.x, by = pts[2].y - v.y;
  const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  if (la < 1e-9 || lb < 1e-9) return 0;
  // Rounding can carry the quotient just past 1 or -1, where acos would return NaN.
  const double cosine = std::clamp((ax * bx + ay * by) / (la * lb), -1.0, 1.0);
  return std::acos(cosine) * degrees_per_radian;
}

// Converting an out-of-range or NaN double to an integer is undefined, so those cases are settled
// before the cast. The upper literal rounds to 2^63 as a double, which is why the test is >= and
// not >.
std::int64_t round_to_i64(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::round(value);
  if (r >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// Feet and inches to the nearest eighth, with the fraction reduced.
std::string format_feet_inches(double mm) {
  // Rounding happens once, before the split, so it carries into inches and feet: 304.546 mm is
  // 95.92 eighths, becomes 96 and reads 1'-0". For 1000 mm, 314.96 becomes 315: 3 feet, then 27
  // eighths, or 3 3/8 inches.
  const std::int64_t eighths = round_to_i64(mm / 25.4 * 8);
  const std::int64_t feet = eighths / 96;
  const std::int64_t inches = (eighths % 96) / 8;
  const std::int64_t rest = (eighths % 96) % 8;
  if (rest == 0) return fmt::format("{}'-{}\"", feet, inches);
  const std::int64_t divisor = std::gcd(std::int64_t{8}, rest);
  return fmt::format("{}'-{} {}/{}\"", feet, inches, rest / divisor, 8 / divisor);
}

MeasureInfo length_info(double mm, LengthUnit unit, std::string quantity) {
  MeasureInfo m;
  m.value = mm;
  m.quantity = std::move(quantity);
  m.shown = mm / info(unit).divisor;
  m.unit = info(unit).label;
  m.text = format_length(mm, unit);
  return m;
}

MeasureInfo area_info(const std::vector<Point>& pts, double w, std::optional<double> depth,
                      AreaUnit area_unit, LengthUnit length_unit) {
  const AreaInfo& unit = info(area_unit);
  MeasureInfo m;
  // The scale is per length, so an area takes it twice: 10,000 square points at 10 mm per point
  // are 1,000,000 mm².
  m.value = shoelace_area(pts) * w * w;
  m.quantity = "area";
  m.shown = m.value / unit.divisor;
  m.unit = unit.label;
  m.text = format_number(m.shown, unit.decimals) + " " + std::string(unit.label);
  m.perimeter = perimeter_of(pts) * w;
  m.perimeterText = format_length(*m.perimeter, length_unit);
  // A zero or negative depth leaves both volume fields unset. The depth is in mm, so the product
  // is mm³.
  if (depth && *depth > 0) {
    m.volume = *depth * m.value;
    m.volumeText = unit.imperial ? format_number(*m.volume / cubic_foot_mm3, 2) + " ft³"
                                 : format_number(*m.volume / 1e9, 2) + " m³";
  }
  return m;
}

}  // namespace

LengthUnit length_unit_from(std::string_view name) {
  for (std::size_t i = 0; i < length_units.size(); ++i)
    if (length_units[i].name == name) return static_cast<LengthUnit>(i);
  return LengthUnit::mm;
}

AreaUnit area_unit_from(std::string_view name) {
  for (std::size_t i = 0; i < area_units.size(); ++i)
    if (area_units[i].name == name) return static_cast<AreaUnit>(i);
  return AreaUnit::m2;
}

std::string format_number(double value, int decimals) {
  char buffer[512];
  // %f rounds the exact binary value, ties to even: 1234.5 gives 1234.
  const int n = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::fabs(value));
  // Falls back to a growing string if the fixed buffer was too small or the call failed.
  std::string digits = n > 0 && static_cast<std::size_t>(n) < sizeof buffer
                           ? std::string(buffer, static_cast<std::size_t>(n))
                           : fmt::format("{:.{}f}", std::fabs(value), decimals);
  // With 0 decimals there is no point, and the clamp turns npos into the full length.
  const std::size_t point = std::min(digits.find('.'), digits.size());
  std::string grouped;
  grouped.reserve(digits.size() + point / 3 + 1);
  for (std::size_t i = 0; i < point; ++i) {
    // A comma goes wherever a multiple of three whole digits remains: 1234567 gets one before the
    // 2 and one before the 5.
    if (i > 0 && (point - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  grouped.append(digits, point);
  // Judged on the printed digits, not the value: -0.004 at two decimals prints 0.00 and so loses
  // its minus.
  const bool shows_nonzero = grouped.find_first_of("123456789") != std::string::npos;
  return value < 0 && shows_nonzero ? "-" + grouped : grouped;
}

std::string format_length(double mm, LengthUnit unit) {
  if (unit == LengthUnit::ftIn) return format_feet_inches(mm);
  const LengthInfo& u = info(unit);
  return format_number(mm / u.divisor, u.decimals) + std::string(u.suffix);
}

std::optional<MeasureInfo> measure_markup(const Markup& markup, AreaUnit area,
                                          LengthUnit length) {
  if (!is_measurement(markup.kind)) return std::nullopt;
  const auto* poly = std::get_if<GeomPoly>(&markup.geom);
  if (!poly) return std::nullopt;
  const std::vector<Point>& pts = poly->pts;
  // Without a scale, 72 points count as 25.4 mm.
  const double w = markup.scale ? markup.scale->mmPerPt : unscaled_mm_per_pt;

  switch (markup.kind) {
    case MarkupKind::length:
    case MarkupKind::path: return length_info(w * path_length(pts), length, "length");
    case MarkupKind::area: return area_info(pts, w, markup.depth, area, length);
    case MarkupKind::count: {
      MeasureInfo m;
      m.value = m.shown = static_cast<double>(pts.size());
      m.quantity = "count";
      m.unit = "ea";
      // Plain digits without grouping, unlike the other kinds: a thousand points read "1000".
      m.text = std::to_string(pts.size());
      return m;
    }
    case MarkupKind::angle: {
      MeasureInfo m;
      m.value = m.shown = angle_degrees(pts);
      m.quantity = "angle";
      m.unit = "°";
      m.text = format_number(m.value, 1) + "°";
      return m;
    }
    case MarkupKind::radius: {
      // Only the first two points matter; with fewer the radius is 0.
      const double mm = pts.size() < 2 ? 0 : w * distance(pts[0], pts[1]);
      MeasureInfo m = length_info(mm, length, "radius");
      m.text = "R " + m.text;
      return m;
    }
    default: return std::nullopt;
  }
}

}  // namespace velmo::markup
