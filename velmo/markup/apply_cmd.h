// Applying one markup command to a document's store, and undoing or redoing
// the markup step at the cursor.
#pragma once

#include <expected>
#include <string>

#include "velmo/markup/cmd.h"
#include "velmo/markup/markup_change.h"
#include "velmo/markup/session.h"

namespace velmo::markup {

inline constexpr std::string_view loading_text =
    "Still reading this drawing's markups. Try again in a moment.";
inline constexpr std::string_view failed_prefix = "Markups can't be edited in this file: ";
// Undo or redo of a page-content step asked of the store, which does not hold it.
inline constexpr std::string_view undo_content_text = "UNDO_CONTENT";

// The caller holds the session map's lock.
std::expected<MarkupChange, std::string> apply_cmd(DocSession& session, const Cmd& cmd,
                                                   const std::string& author, Units units);

// Moves the cursor one markup step; the caller moves the label.
MarkupChange travel_markup_history(DocSession& session, Direction direction, Units units);

// A new markup as adding the draft makes it; stores nothing, counts nothing.
Markup markup_from_draft(const MarkupStore& store, const Draft& draft, const std::string& author,
                         std::uint32_t id, std::uint32_t no);

// The height a box needs for the markup's text at this width.
double text_box_height(const Markup& markup, double width);
// Grows a box geometry to the height its text needs.
void fit_box_to_text(Markup& markup);

// The scale of the first viewport holding the point, else the page's sheet scale.
std::optional<Scale> scale_at_point(const MarkupStore& store, std::uint64_t page, Point p);

void offset_geom(Geom& geom, double dx, double dy);

}  // namespace velmo::markup
