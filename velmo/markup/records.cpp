/*
 * Maps the markup enums to their text names by plain array indexing, so each table must keep the
 * order of its enumerators in the header. One table holds the three texts of a kind, and the list
 * of JSON names is derived from it at compile time. The spans handed out point at constants that
 * live as long as the program, so callers may keep them. Comparison of scales is here as well.
 */
#include "velmo/markup/records.h"

namespace velmo::markup {

namespace {

struct KindInfo {
  std::string_view name;
  std::string_view type_name;
  std::string_view subject_name;
};

// A kind's code is its row: cloud is 0, length 12, other 20. A row added or moved here but not in
// the enum shifts the names after it, and a missing row compiles but leaves an empty name at the
// end.
constexpr std::array<KindInfo, kind_count> kinds{{
    {"cloud", "Cloud", "Cloud"},
    {"rect", "Rectangle", "Rectangle"},
    {"ellipse", "Ellipse", "Ellipse"},
    {"line", "Line", "Line"},
    {"arrow", "Arrow", "Arrow"},
    {"polyline", "Polyline", "Polyline"},
    {"polygon", "Polygon", "Polygon"},
    {"pen", "Pen", "Pen"},
    {"highlight", "Highlight", "Highlight"},
    {"text", "Text Box", "Text Box"},
    {"callout", "Callout", "Callout"},
    {"note", "Note", "Note"},
    {"length", "Length", "Length Measurement"},
    {"path", "Polylength", "Polylength Measurement"},
    {"area", "Area", "Area Measurement"},
    {"count", "Count", "Count Measurement"},
    {"angle", "Angle", "Angle Measurement"},
    {"radius", "Radius", "Radius Measurement"},
    {"strike", "Strikethrough", "Strikethrough"},
    {"underline", "Underline", "Underline"},
    {"other", "Markup", "Markup"},
}};

// A span of names needs them side by side in memory, so the name column is copied out of the wider
// rows.
constexpr auto kind_name_list = [] {
  std::array<std::string_view, kind_count> names{};
  for (std::size_t i = 0; i < kind_count; ++i) names[i] = kinds[i].name;
  return names;
}();

constexpr std::array<std::string_view, 5> line_styles{"solid", "dashed", "dotted", "dashDot",
                                                      "longDash"};
constexpr std::array<std::string_view, 10> line_ends{
    "none",   "openArrow", "closedArrow", "circle",     "square",
    "diamond", "butt",     "slash",       "rOpenArrow", "rClosedArrow"};
constexpr std::array<std::string_view, 3> font_families{"helvetica", "times", "courier"};
constexpr std::array<std::string_view, 3> text_aligns{"left", "center", "right"};
// Follows the order of the alternatives in Geom, because geom_tag uses the variant's index:
// GeomQuads has index 5 and gives "quads".
constexpr std::array<std::string_view, 6> geom_tag_list{"rect", "poly",  "ink",
                                                        "box",  "point", "quads"};

}  // namespace

std::span<const std::string_view> kind_names() { return kind_name_list; }
std::string_view kind_name(MarkupKind kind) { return kinds[static_cast<std::size_t>(kind)].name; }
std::string_view kind_type_name(MarkupKind kind) {
  return kinds[static_cast<std::size_t>(kind)].type_name;
}
std::string_view kind_subject_name(MarkupKind kind) {
  return kinds[static_cast<std::size_t>(kind)].subject_name;
}
// Relies on the measurement kinds standing together, from length (12) to radius (17). A
// measurement kind placed outside that range would not be recognised.
bool is_measurement(MarkupKind kind) {
  return kind >= MarkupKind::length && kind <= MarkupKind::radius;
}

std::span<const std::string_view> line_style_names() { return line_styles; }
std::span<const std::string_view> line_end_names() { return line_ends; }
std::span<const std::string_view> font_family_names() { return font_families; }
std::span<const std::string_view> text_align_names() { return text_aligns; }

// The header declares enum_name without a body, so an enum that lacks a specialisation fails when
// linking, not when compiling.
template <>
std::string_view enum_name(MarkupKind value) {
  return kind_name(value);
}
template <>
std::string_view enum_name(LineStyle value) {
  return line_styles[static_cast<std::size_t>(value)];
}
template <>
std::string_view enum_name(LineEnd value) {
  return line_ends[static_cast<std::size_t>(value)];
}
template <>
std::string_view enum_name(FontFamily value) {
  return font_families[static_cast<std::size_t>(value)];
}
template <>
std::string_view enum_name(TextAlign value) {
  return text_aligns[static_cast<std::size_t>(value)];
}

std::span<const std::string_view> geom_tags() { return geom_tag_list; }
std::string_view geom_tag(const Geom& geom) { return geom_tag_list[geom.index()]; }

bool scale_eq(const Scale& a, const Scale& b) {
  // The factor is compared exactly and the label counts too, so the same factor under another
  // label is a different scale.
  return a.mmPerPt == b.mmPerPt && a.label == b.label;
}
bool scale_eq(const std::optional<Scale>& a, const std::optional<Scale>& b) {
  // Two absent scales are equal, one absent is not. Past this line both hold a value and may be
  // dereferenced.
  if (!a || !b) return !a && !b;
  return scale_eq(*a, *b);
}

}  // namespace velmo::markup
