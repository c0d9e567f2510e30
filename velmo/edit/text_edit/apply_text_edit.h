// Laying new text into the block of an open text edit: the block's objects
// are replaced by one text object per line, broken to the block's width, in
// the block's own font or a substitute; the page's text is then read back to
// prove the font really wrote those characters.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "velmo/edit/text_edit/text_edit_session.h"

namespace velmo::pdf {
struct TextEditState;
}

namespace velmo::text_edit {

inline constexpr std::string_view kCharsNotWritable =
    "Some of those characters can't be written with the fonts Velmo may use here.";
inline constexpr std::string_view kCouldNotCreateText = "PDFium could not create text";

// `text` is normalised already: no CR, no tabs; LF separates paragraphs.
// Changes the page and `edit` in place (its objects always name what is on
// the page afterwards, also after a failure).
std::expected<TextLayout, std::string> apply_text_edit(pdf::EngineDoc& doc, pdf::TextEditState& edit,
                                                       std::string_view text);

// The update job of `text_edit_update`: snapshot on first change, lay the
// text out, put the previous text back when that fails.
std::expected<LayoutReply, std::string> update_text_edit_job(pdf::EngineDoc& doc, std::string_view text);

// CR dropped, tabs as spaces.
std::string normalise_edit_text(std::string_view text);

}  // namespace velmo::text_edit
