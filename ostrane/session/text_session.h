// Ending a document's in-place text edit before anything else changes or
// writes the document.
#pragma once

#include <expected>
#include <string>

#include "ostrane/session/doc_session.h"

namespace ostrane::pdf {

// Takes the open text edit away: a text that differs from where it began
// becomes the history step "Edit text"; an unchanged one puts the page back
// as it was. No open edit: nothing happens.
std::expected<void, std::string> end_text_session(DocSession& session);

}  // namespace ostrane::pdf
