#include "velmo/markup/kind_geometry.h"

#include <fmt/format.h>

namespace velmo::markup {

namespace {

// The variant of the geometry a kind is drawn from.
std::string_view expected_tag(MarkupKind kind) {
  using K = MarkupKind;
  switch (kind) {
    case K::rect:
    case K::ellipse: return "rect";
    case K::pen: return "ink";
    case K::highlight:
    case K::strike:
    case K::underline: return "quads";
    case K::text:
    case K::callout: return "box";
    case K::note: return "point";
    default: return "poly";
  }
}

}  // namespace

std::optional<std::string> geometry_refusal(MarkupKind kind, const Geom& geom) {
  if (kind == MarkupKind::other) return std::string("a markup of kind other can only be read from a file");
  // A cloud also takes a box, which it draws and stores as the polygon of its corners.
  const bool cloudy_box = kind == MarkupKind::cloud && std::holds_alternative<GeomRect>(geom);
  if (geom_tag(geom) != expected_tag(kind) && !cloudy_box)
    return fmt::format("a {} markup takes {} geometry, not {}", kind_name(kind), expected_tag(kind), geom_tag(geom));
  return std::nullopt;
}

}  // namespace velmo::markup
