// The font of a text box or callout, loaded once per document: the standard
// Helvetica when the text fits WinAnsi, else an installed Unicode font
// (Arial's stand-in) embedded as a CID font.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "ostrane/session/doc_session.h"

namespace ostrane::annots {

std::expected<FPDF_FONT, std::string> load_text_font(pdf::DocSession& session, std::string_view text);

}  // namespace ostrane::annots
