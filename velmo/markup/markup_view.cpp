#include "velmo/markup/markup_view.h"

#include "velmo/compare/row_bands.h"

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
  std::vector<MarkupView> views(markups.size());
  // Each markup is drawn from its own record alone, so bands of the list can
  // be drawn apart; the banding is the one the comparison uses for picture rows.
  compare::for_row_bands(static_cast<std::uint32_t>(markups.size()), [&](std::uint32_t first, std::uint32_t end) {
    for (std::uint32_t i = first; i < end; ++i) views[i] = markup_view(*markups[i], length, area);
  });
  return views;
}

}  // namespace velmo::markup
