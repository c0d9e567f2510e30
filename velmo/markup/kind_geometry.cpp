#include "velmo/markup/kind_geometry.h"

#include <fmt/format.h>

namespace velmo::markup {

namespace {

// The geometry a kind is drawn from; a cloud also takes a box (`rect`), which
// it draws and stores as the polygon of its corners.
bool takes(MarkupKind kind, const Geom& geom) {
  using K = MarkupKind;
  switch (kind) {
    case K::cloud: return std::holds_alternative<GeomPoly>(geom) || std::holds_alternative<GeomRect>(geom);
    case K::rect:
    case K::ellipse: return std::holds_alternative<GeomRect>(geom);
    case K::pen: return std::holds_alternative<GeomInk>(geom);
    case K::highlight:
    case K::strike:
    case K::underline: return std::holds_alternative<GeomQuads>(geom);
    case K::text:
    case K::callout: return std::holds_alternative<GeomBox>(geom);
    case K::note: return std::holds_alternative<GeomPoint>(geom);
    case K::other: return false;
    default: return std::holds_alternative<GeomPoly>(geom);
  }
}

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
  if (!takes(kind, geom))
    return fmt::format("a {} markup takes {} geometry, not {}", kind_name(kind), expected_tag(kind), geom_tag(geom));
  return std::nullopt;
}

}  // namespace velmo::markup
