/*
 * Picks one of two fonts by whether the text fits WinAnsi, looks in the session's font cache
 * first, and loads and caches the font on a miss. The cache owns the fonts, so callers get a
 * borrowed handle and must not close it.
 */
#include "ostrane/doc/added_text_font.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "velmo/ocr/font_file.h"
#include "velmo/text/win_ansi.h"

namespace ostrane::doc {
namespace {

constexpr const char* kHelveticaKey = "helvetica";
// Names the slot and not the family: Segoe UI is kept under this key too when Arial could not be
// read.
constexpr const char* kUnicodeKey = "arial-cid";

// A family with no file, an unreadable file and an empty file all give nullopt, so the caller can
// try the next family.
std::optional<std::string> read_font_file(const std::string& family) {
  auto file = velmo::ocr::font_file_for(family);
  if (!file) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

// A failed load is not cached, so the next call tries again.
std::expected<FPDF_FONT, std::string> cache(pdf::DocSession& session, const char* key, FPDF_FONT loaded) {
  if (!loaded) return std::unexpected(std::string(kCouldNotLoadAFont));
  session.fonts.insert_or_assign(key, velmo::pdfium::adopt<velmo::pdfium::Font>(session.pdf, loaded));
  return loaded;
}

}  // namespace

std::expected<FPDF_FONT, std::string> load_text_font(pdf::DocSession& session, std::string_view text) {
  const bool latin = velmo::text::fits_win_ansi(text);
  const char* key = latin ? kHelveticaKey : kUnicodeKey;
  if (const auto cached = session.fonts.find(key); cached != session.fonts.end())
    return cached->second.get();
  if (latin) return cache(session, key, session.pdf->FPDFText_LoadStandardFont(session.handle(), "Helvetica"));
  std::optional<std::string> bytes = read_font_file("Arial");
  if (!bytes) bytes = read_font_file("Segoe UI");
  if (!bytes) return std::unexpected(std::string(kNoUnicodeFont));
  // The final 1 asks PDFium for a CID font, which can address glyphs beyond a single-byte
  // encoding.
  return cache(session, key,
               session.pdf->FPDFText_LoadFont(session.handle(), reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                                 static_cast<std::uint32_t>(bytes->size()), FPDF_FONT_TRUETYPE, 1));
}

}  // namespace ostrane::doc
