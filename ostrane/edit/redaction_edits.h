// The redaction edits: marking areas, taking every mark off, and applying
// the marks, each one step of the document's history.
#pragma once

#include <expected>
#include <string>

#include "ostrane/edit/edit_request.h"
#include "ostrane/session/doc_session.h"

namespace ostrane::edit {

inline constexpr const char* kNothingToMark = "nothing to mark";

// One mark per item with rectangles, in item order; a blank label is none.
std::expected<void, std::string> add_redactions(pdf::DocSession& session, const kind::AddRedactions& add);

// Hides every waiting mark: "there are no redaction marks" without any.
std::expected<void, std::string> remove_redactions(pdf::DocSession& session);

// "Apply redactions", undone by the snapshot taken first together with the
// report and check the document had before.
std::expected<void, std::string> apply_redactions(pdf::DocSession& session, const kind::ApplyRedactions& apply);

}  // namespace ostrane::edit
