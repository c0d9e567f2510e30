// The text edit open on one block of a page: beginning it on the block the
// user clicked, handing each new text to the re-layout, and ending it.
// Engine thread only; the session lives in the document's slot.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostrane/session/doc_session.h"
#include "ostrane/text_edit/text_edit_layout.h"

namespace ostrane::text_edit {

inline constexpr const char* kTextChanged = "that text has changed; click it again";

// Ends any open edit, finds the block whose object list is `objects`
// exactly, and opens the edit on it.
std::expected<TextEditLayout, std::string> begin_text_edit(pdf::DocSession& session, pdf::PageUid uid,
                                                           const std::vector<std::uint32_t>& objects);

// The document's state and the new layout, or the re-layout's error.
std::expected<std::pair<pdf::DocState, TextEditLayout>, std::string> update_text_edit(pdf::DocSession& session,
                                                                                      std::string_view text);

// Ends the open edit (keeping a changed text as the step "Edit text").
std::expected<pdf::DocState, std::string> end_text_edit(pdf::DocSession& session);

}  // namespace ostrane::text_edit
