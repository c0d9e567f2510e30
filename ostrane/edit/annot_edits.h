// What the annotation edits need beyond their operations: ids for new
// annotations, resolving the id an edit names, the labels of updates and a
// rectangle moved in the page's view brought into its PDF space.
#pragma once

#include <expected>
#include <string>

#include "ostrane/edit/edit_request.h"
#include "ostrane/session/page_helpers.h"

namespace ostrane::edit {

// "qz-<milliseconds since 1970>-<the document's next counter value>".
std::string new_annot_id(pdf::DocSession& session);

// The `NM` the operation carries. An id that does not begin with "#" is
// taken as it is; "#<i32>" names the annotation at that index of the page
// (any other "#..." is looked up as an `NM`), and one without an `NM` is
// given a new id first.
std::expected<std::string, std::string> find_annot_by_id(pdf::DocSession& session, PageUid uid,
                                                          const std::string& id);

// The history label of adding the annotation: "Highlight", "Add note",
// "Draw", "Add ellipse", "Add <picture label in lower case>", ...
std::string add_label(const annots::AnnotSpec& spec);

// "Move", "Change colour", "Reply", "Mark resolved", "Reopen" or "Edit comment".
std::string update_label(const kind::UpdateAnnot& update);

// A view-space rectangle [x, y, w, h] as a PDF-space box.
std::expected<doc::Box, std::string> view_rect_to_pdf(const pdf::DocSession& session, PageUid uid, const Rect& rect);

}  // namespace ostrane::edit
