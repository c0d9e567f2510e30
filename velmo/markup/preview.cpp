/*
 * Builds a temporary Markup, from a stored one or from the draft, and returns only its view; the
 * session is only read.
 */
#include "velmo/markup/preview.h"

namespace velmo::markup {

std::optional<MarkupView> preview_markup(const DocSession& session, const Draft& draft,
                                         std::optional<std::uint32_t> of,
                                         const std::string& author, Units units) {
  const MarkupStore& store = session.store;
  Markup markup;
  if (of) {
    const Markup* stored = store.find(*of);
    if (!stored) return std::nullopt;
    markup = *stored;
    // Style and text stay as stored; the draft's other values are ignored here.
    markup.geom = draft.geom;
    fit_box_to_text(markup);
  } else {
    markup = markup_from_draft(store, draft, author, 0, store.next_no);
  }
  return markup_view(markup, units.length, units.area);
}

}  // namespace velmo::markup
