#include "velmo/markup/markup_read.h"

namespace velmo::markup {

namespace {

using de::Field;
using de::into;
using de::into_unless_null;
using de::Result;
using de::Value;
using Error = std::optional<std::string>;

template <typename Enum>
auto enum_reader(std::span<const std::string_view> names) {
  return [names](const Value& v) -> Result<Enum> {
    auto index = de::variant_index(v, names);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<Enum>(*index);
  };
}

Result<std::vector<Point>> points(const Value& v) { return de::list<Point>(v, de::point); }

Result<std::vector<std::uint8_t>> channels(const Value& v) {
  return de::list<std::uint8_t>(v, de::u8);
}

// Takes the variant by reference: it is filled while the error is worked out.
template <typename Variant>
Result<Geom> finish(std::optional<std::string> error, Variant& g) {
  if (error) return std::unexpected(std::move(*error));
  return Geom{std::move(g)};
}

Result<Geom> geom_variant(const Value& v, std::size_t tag) {
  constexpr std::string_view expected = "internally tagged enum Geom";
  switch (tag) {
    case 0: {
      GeomRect g;
      Field fields[]{{"r", into(g.r, de::rect), true}};
      return finish(de::read_fields(v, expected, fields), g);
    }
    case 1: {
      GeomPoly g;
      Field fields[]{{"pts", into(g.pts, points), true}};
      return finish(de::read_fields(v, expected, fields), g);
    }
    case 2: {
      GeomInk g;
      Field fields[]{{"strokes", into(g.strokes, [](const Value& s) {
                        return de::list<std::vector<Point>>(s, points);
                      }), true}};
      return finish(de::read_fields(v, expected, fields), g);
    }
    case 3: {
      GeomBox g;
      Field fields[]{{"r", into(g.r, de::rect), true},
                     {"tip", into_unless_null(g.tip, de::point)},
                     {"knee", into_unless_null(g.knee, de::point)}};
      return finish(de::read_fields(v, expected, fields), g);
    }
    case 4: {
      GeomPoint g;
      Field fields[]{{"p", into(g.p, de::point), true}};
      return finish(de::read_fields(v, expected, fields), g);
    }
    default: {
      GeomQuads g;
      Field fields[]{{"rects", into(g.rects, [](const Value& r) { return de::list<Rect>(r, de::rect); }),
                      true}};
      return finish(de::read_fields(v, expected, fields), g);
    }
  }
}

}  // namespace

Result<MarkupKind> kind_from_value(const Value& value) {
  return enum_reader<MarkupKind>(kind_names())(value);
}

Result<Geom> geom_from_value(const Value& value) {
  if (!value.is_object()) return std::unexpected(de::invalid_type(value, "internally tagged enum Geom"));
  const auto tag = value.find("t");
  if (tag == value.end()) return std::unexpected(de::missing_field("t"));
  auto index = de::variant_index(*tag, geom_tags());
  if (!index) return std::unexpected(std::move(index.error()));
  return geom_variant(value, *index);
}

Result<StylePatch> style_patch_from_value(const Value& value) {
  StylePatch p;
  Field fields[]{
      {"color", into_unless_null(p.color, de::rgb)},
      {"width", into_unless_null(p.width, de::f64)},
      {"opacity", into_unless_null(p.opacity, de::f64)},
      {"fill", into_unless_null(p.fill, channels)},
      {"fillOpacity", into_unless_null(p.fillOpacity, de::f64)},
      {"fontSize", into_unless_null(p.fontSize, de::f64)},
      {"textColor", into_unless_null(p.textColor, de::rgb)},
      {"line", into_unless_null(p.line, enum_reader<LineStyle>(line_style_names()))},
      {"head", into_unless_null(p.head, enum_reader<LineEnd>(line_end_names()))},
      {"tail", into_unless_null(p.tail, enum_reader<LineEnd>(line_end_names()))},
      {"font", into_unless_null(p.font, enum_reader<FontFamily>(font_family_names()))},
      {"bold", into_unless_null(p.bold, de::boolean)},
      {"italic", into_unless_null(p.italic, de::boolean)},
      {"align", into_unless_null(p.align, enum_reader<TextAlign>(text_align_names()))},
      {"cloud", into_unless_null(p.cloud, de::f64)},
      {"rounded", into_unless_null(p.rounded, de::boolean)},
      {"size", into_unless_null(p.size, de::f64)},
      {"widthU", into_unless_null(p.widthU, de::f64)},
      {"fontU", into_unless_null(p.fontU, de::f64)},
  };
  if (auto error = de::read_fields(value, "struct StylePatch", fields)) return std::unexpected(*error);
  return p;
}

Result<Style> style_from_value(const Value& value) {
  Style s;
  s.fill.reset();
  s.rounded = false;
  Field fields[]{
      {"color", into(s.color, de::rgb), true},
      {"width", into(s.width, de::f64), true},
      {"opacity", into(s.opacity, de::f64), true},
      {"fill", into_unless_null(s.fill, de::rgb)},
      {"fillOpacity", into(s.fillOpacity, de::f64), true},
      {"fontSize", into(s.fontSize, de::f64), true},
      {"textColor", into(s.textColor, de::rgb), true},
      {"line", into(s.line, enum_reader<LineStyle>(line_style_names())), true},
      {"head", into(s.head, enum_reader<LineEnd>(line_end_names())), true},
      {"tail", into(s.tail, enum_reader<LineEnd>(line_end_names())), true},
      {"font", into(s.font, enum_reader<FontFamily>(font_family_names())), true},
      {"bold", into(s.bold, de::boolean), true},
      {"italic", into(s.italic, de::boolean), true},
      {"align", into(s.align, enum_reader<TextAlign>(text_align_names())), true},
      {"cloud", into(s.cloud, de::f64), true},
      {"rounded", into(s.rounded, de::boolean)},
  };
  if (auto error = de::read_fields(value, "struct Style", fields)) return std::unexpected(*error);
  return s;
}

Result<Scale> scale_from_value(const Value& value) {
  Scale s;
  Field fields[]{{"mmPerPt", into(s.mmPerPt, de::f64), true},
                 {"label", into(s.label, de::string), true}};
  if (auto error = de::read_fields(value, "struct Scale", fields)) return std::unexpected(*error);
  return s;
}

}  // namespace velmo::markup
