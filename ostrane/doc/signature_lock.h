// Locked signatures: the signature and initials pictures placed since the
// document was opened become page content of the written file, so that no
// reader can move or remove them. Only the written copy changes; the open
// document keeps them as annotations.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "ostrane/session/doc_session.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace ostrane::doc {

// True when `lock` is asked and a placed signature picture is still there.
bool signatures_to_lock(const pdf::DocSession& session, bool lock);

// Draws each placed signature picture of `copy` (a copy of the session's
// document, opened with `password`) over its page's content, which keeps its
// bytes, where its annotation showed it, and removes the annotation. `copy`
// is then the copy loaded again with the pictures in place.
std::expected<void, std::string> lock_signatures_in(const pdf::DocSession& session, velmo::pdfium::Document& copy,
                                                    const std::optional<std::string>& password);

}  // namespace ostrane::doc
