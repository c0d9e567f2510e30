#include "velmo/markup/markup_view.h"

namespace velmo::markup {

MarkupView markup_view(const Markup& markup, LengthUnit length, AreaUnit area) {
  ShapeResult drawn = markup_shape(markup, area, length);
  MarkupView view;
  view.bbox = shape_bounds(drawn.shape, markup.geom);
  view.markup = markup;
  view.shape = std::move(drawn.shape);
  view.measure = std::move(drawn.measure);
  view.typeName = kind_type_name(markup.kind);
  return view;
}

std::vector<MarkupView> markup_views(std::span<const Markup* const> markups, LengthUnit length, AreaUnit area) {
  std::vector<MarkupView> views;
  views.reserve(markups.size());
  for (const Markup* m : markups) views.push_back(markup_view(*m, length, area));
  return views;
}

}  // namespace velmo::markup
