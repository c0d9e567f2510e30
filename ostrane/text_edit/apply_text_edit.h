// Laying an edited text into its block: the block's objects come off the
// page, the text is broken into lines that fit the block's room and written
// one text object per line, in the block's own font while that can write
// every character, else in one matching installed font; the page's text is
// then read back to prove each character came out as written.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "ostrane/session/doc_session.h"
#include "ostrane/text_edit/text_edit_layout.h"

namespace ostrane::text_edit {

inline constexpr const char* kNoTextEdit = "no text is being edited";
inline constexpr const char* kCouldNotCreateText = "PDFium could not create text";
inline constexpr const char* kNotWritable = "some of those characters can't be written with the fonts on this computer";
inline constexpr const char* kScanNewLine =
    "Text on a scan keeps to the lines it covers, so it can't take a new line here.";
inline constexpr const char* kScanTooLong = "That's too long for the scanned line it replaces. Shorten it a little.";

// Changes the page and the document's open edit in place; after a failure
// the edit stays open with the last text that was laid out well, laid again
// on the page as it was.
std::expected<TextEditLayout, std::string> apply_text_edit(pdf::DocSession& session, std::string_view text);

}  // namespace ostrane::text_edit
