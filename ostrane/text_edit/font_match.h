// The installed font that takes the place of a block's own font when that
// cannot write the new text: the family rules the drawing app uses, the face
// found through fontconfig (or the Noto face that can draw the text), Arial's stand-in when that face cannot be read,
// embedded once per document and kept in its font cache under the face's
// file name.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "ostrane/session/doc_session.h"

namespace ostrane::text_edit {

inline constexpr const char* kNoInstalledFont = "no installed font to use for the new characters";
inline constexpr const char* kFontRefused = "could not load a font for the new characters";

struct MatchedFont {
  FPDF_FONT font = nullptr;  // owned by the document's font cache
  std::string family;        // "Georgia", "Arial", …
  std::string cache_key;     // "georgiaz.ttf", …
};

// `font_name` is the PDF base font name (subset tag kept); `font` gives the
// descriptor flags and weight; `text` is what the font must draw: where the
// chosen face lacks some of its characters, a Noto face that has them all
// stands in.
std::expected<MatchedFont, std::string> match_installed_font(pdf::DocSession& session, std::string_view font_name,
                                                             FPDF_FONT font, std::u32string_view text = {});

}  // namespace ostrane::text_edit
