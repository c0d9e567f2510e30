// Removing hidden information from an open document: what each of the user's
// choices names (details and metadata, comments, attached files, scripts and
// unsafe actions, bookmarks, form fields, content outside the visible page,
// invisible text). Pages are cleaned through PDFium; the document-level keys
// through the object reader, after which the rewritten file replaces the
// document. Engine thread only.
#pragma once

#include <expected>
#include <string>

#include "ostrane/session/doc_session.h"
#include "velmo/edit_records/marks_records.h"

namespace ostrane::doc {

inline constexpr const char* kProtectedNoHiddenInfo =
    "This PDF is password protected. Remove the password (Tools \u203a Protect), remove hidden information, then "
    "protect it again.";

// Sets the clean-up and redacted flags on success. A failure part-way leaves
// what was changed so far; the caller's snapshot puts it back.
std::expected<void, std::string> remove_hidden_info(pdf::DocSession& session, const velmo::edit::Sanitize& options);

}  // namespace ostrane::doc
