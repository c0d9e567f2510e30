/*
 * Picks an installed font to stand in for a document's font and loads it into the document.
 * Candidates are tried in order until one is found in the session's cache or its file can be read;
 * a newly loaded font goes into the cache, so later edits get the same handle without reading the
 * file again.
 */
#include "ostrane/text_edit/font_match.h"

#include <algorithm>

#include "velmo/base/file_read.h"
#include "velmo/edit/text_edit/substitute_fonts.h"

namespace ostrane::text_edit {

std::expected<MatchedFont, std::string> match_installed_font(pdf::DocSession& session, std::string_view font_name,
                                                             FPDF_FONT font, std::u32string_view text) {
  const auto& pdf = session.pdf;
  // PDFium gives a negative value when it can't tell the flags, which becomes 0, the same as
  // having no font.
  const int flags = font ? std::max(pdf->FPDFFont_GetFlags(font), 0) : 0;
  const int weight = font ? pdf->FPDFFont_GetWeight(font) : 0;
  // The chosen face first, then regular Arial when that face cannot be read.
  const auto candidates = velmo::text_edit::choose_substitute(font_name, flags, weight);
  auto& cache = session.fonts;
  std::optional<std::string> bytes;
  std::string key, family;
  for (const auto& candidate : candidates) {
    auto face = velmo::text_edit::stand_in_face(candidate, text);
    if (!face) continue;
    // A face read once is taken from the cache, under the name the rules chose.
    const std::string face_key = face->own ? candidates.front().file_name : face->cache_key(candidate);
    const std::string face_family = face->own ? candidates.front().display : face->family;
    if (auto cached = cache.find(face_key); cached != cache.end())
      return MatchedFont{cached->second.get(), face_family, face_key};
    if (auto read = velmo::pdf::read_whole_file(face->file)) {
      bytes = std::move(*read);
      key = face_key;
      family = face_family;
      break;
    }
  }
  if (!bytes) return std::unexpected(std::string(kNoInstalledFont));
  // The final 1 loads it as a CID font, so its text isn't limited to single-byte codes.
  FPDF_FONT loaded = pdf->FPDFText_LoadFont(session.handle(), reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                            static_cast<std::uint32_t>(bytes->size()), FPDF_FONT_TRUETYPE, 1);
  if (!loaded) return std::unexpected(std::string(kFontRefused));
  // The cache owns the font from here; the handle returned is borrowed and lasts only as long as
  // this entry.
  cache.insert_or_assign(key, velmo::pdfium::adopt<velmo::pdfium::Font>(pdf, loaded));
  return MatchedFont{loaded, family, key};
}

}  // namespace ostrane::text_edit
