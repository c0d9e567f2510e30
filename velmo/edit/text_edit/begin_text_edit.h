// Opening a text edit on the block the user clicked: the block is found again
// by its exact object list, turned into one text with lines and carets, and
// everything later updates need is kept on the document with its page open.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "velmo/edit/text_edit/text_edit_session.h"

namespace velmo::text_edit {

std::expected<LayoutReply, std::string> begin_text_edit_job(pdf::EngineDoc& doc, std::uint32_t uid,
                                                            const std::vector<std::uint32_t>& objects);

}  // namespace velmo::text_edit
