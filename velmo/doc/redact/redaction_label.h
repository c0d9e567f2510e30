// Text the app writes into page content itself: whether the standard fonts
// can draw it, the document's Helvetica, and the label printed inside a
// redaction box once the content under it is gone.
#pragma once

#include "velmo/text/win_ansi.h"

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>

#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace velmo::pdf {
struct DocumentRecord;
}

namespace velmo::doc::redact {

inline constexpr const char* kLatinOnly = "Velmo can only place Latin text this way.";

// Every character below U+0100 or one of the 27 WinAnsi extras.
using text::fits_win_ansi;

// Fonts loaded into one document, by key; closed with the cache.
class TextFontCache {
 public:
  explicit TextFontCache(const pdfium::Pdfium& pdf) : pdf_(&pdf) {}
  // The document's Helvetica for a text that fits WinAnsi.
  std::expected<FPDF_FONT, std::string> load_text_font(FPDF_DOCUMENT document, std::string_view text);

 private:
  const pdfium::Pdfium* pdf_;
  std::map<std::string, pdfium::Font> fonts_;
};

// Prints `label` centred in the box (page space, corners in any order),
// upright on screen, black on a light box and white on a dark one; a label
// that does not fit in two sizes is left out.
std::expected<void, std::string> draw_redaction_label(pdf::DocumentRecord& doc, TextFontCache& fonts, std::uint32_t uid,
                                                      const std::array<float, 4>& box, std::string_view label,
                                                      std::uint32_t colour);

// The label's font size for a displayed box height: 0.55 of it, 3 to 11.
float label_font_size(float box_height);

// 0 (black) for a light box colour, 255 (white) for a dark one.
unsigned label_grey(std::uint32_t colour);

}  // namespace velmo::doc::redact
