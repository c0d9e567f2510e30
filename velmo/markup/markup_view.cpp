/*
 * Derives what the page receives from a stored markup. The drawing comes first, since the bounds
 * are taken from the drawn shape and the measure arrives with it. The batch form applies the
 * single form to separate index ranges, keeping input order.
 */
#include "velmo/markup/markup_view.h"

#include "velmo/markup/work_split.h"

namespace velmo::markup {

MarkupView markup_view(const Markup& markup, LengthUnit length, AreaUnit area) {
  ShapeResult drawn = markup_shape(markup, area, length);
  MarkupView view;
  // Must precede the move of the shape below, which empties the drawn result.
  view.bbox = shape_bounds(drawn.shape, markup.geom);
  view.markup = markup;
  view.shape = std::move(drawn.shape);
  view.measure = std::move(drawn.measure);
  view.typeName = kind_type_name(markup.kind);
  return view;
}

std::vector<MarkupView> markup_views(std::span<const Markup* const> markups, LengthUnit length, AreaUnit area,
                                     std::size_t most_threads) {
  // Each view depends on its markup alone, so each thread fills its own places.
  std::vector<MarkupView> views(markups.size());
  for_each_part(markups.size(), most_threads, [&](std::size_t, std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) views[i] = markup_view(*markups[i], length, area);
  });
  return views;
}

}  // namespace velmo::markup
