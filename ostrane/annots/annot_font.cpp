/*
 * Picks one of two fonts by whether the text fits WinAnsi, and loads it only when the session's
 * font map has no entry under that font's key. The handle returned is borrowed from the map entry,
 * which does the owning.
 */
#include "ostrane/annots/annot_font.h"

#include <optional>

#include "velmo/base/file_read.h"
#include "velmo/ocr/font_file.h"
#include "velmo/text/win_ansi.h"

namespace ostrane::annots {

namespace {

namespace pdfium = velmo::pdfium;

constexpr const char* kStandardKey = "helvetica";
constexpr const char* kUnicodeKey = "arial-cid";

std::optional<std::string> unicode_font_bytes() {
  // Tried in order: a family with no file, or with an unreadable or empty one, gives way to the
  // next.
  for (const char* family : {"Arial", "Segoe UI"}) {
    const auto file = velmo::ocr::font_file_for(family);
    if (!file) continue;
    auto bytes = velmo::pdf::read_whole_file(*file);
    if (bytes && !bytes->empty()) return std::move(*bytes);
  }
  return std::nullopt;
}

}  // namespace

std::expected<FPDF_FONT, std::string> load_text_font(pdf::DocSession& session, std::string_view text) {
  const bool standard = velmo::text::fits_win_ansi(text);
  const char* key = standard ? kStandardKey : kUnicodeKey;
  auto& fonts = session.fonts;
  if (const auto cached = fonts.find(key); cached != fonts.end()) return cached->second.get();
  const pdfium::Pdfium& pdf = session.pdf;
  FPDF_FONT font = nullptr;
  if (standard) {
    font = pdf->FPDFText_LoadStandardFont(session.handle(), "Helvetica");
  } else {
    const auto bytes = unicode_font_bytes();
    if (!bytes) return std::unexpected(std::string("no Unicode font found"));
    // The final 1 asks PDFium for a CID font, whose codes are not limited to one byte.
    font = pdf->FPDFText_LoadFont(session.handle(), reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                  static_cast<std::uint32_t>(bytes->size()), FPDF_FONT_TRUETYPE, 1);
  }
  // Returns before the map is touched, so a failed load is tried again on the next call.
  if (!font) return std::unexpected(std::string("could not load a font"));
  fonts.insert_or_assign(key, pdfium::adopt<pdfium::Font>(pdf, font));
  return font;
}

}  // namespace ostrane::annots
