// The font for text the editor writes onto pages itself: Helvetica for text
// the standard fonts can show, else a Unicode TrueType font from the system
// (Arial, that is Liberation Sans here, else Segoe UI), embedded as a CID
// font. Both are loaded once per document and kept in its font cache.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "ostrane/session/doc_session.h"

namespace ostrane::doc {

inline constexpr const char* kNoUnicodeFont = "no Unicode font found";
inline constexpr const char* kCouldNotLoadAFont = "could not load a font";

std::expected<FPDF_FONT, std::string> load_text_font(pdf::DocSession& session, std::string_view text);

}  // namespace ostrane::doc
