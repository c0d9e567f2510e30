#include "ostrane/text_edit/font_match.h"

#include <algorithm>

#include "velmo/base/file_read.h"
#include "velmo/edit/text_edit/substitute_fonts.h"

namespace ostrane::text_edit {

std::expected<MatchedFont, std::string> match_installed_font(pdf::DocSession& session, std::string_view font_name,
                                                             FPDF_FONT font) {
  const auto& pdf = session.pdfium;
  const int flags = font ? std::max(pdf->FPDFFont_GetFlags(font), 0) : 0;
  const int weight = font ? pdf->FPDFFont_GetWeight(font) : 0;
  // The chosen face first, then regular Arial when that face cannot be read.
  const auto candidates = velmo::text_edit::choose_substitute(font_name, flags, weight);
  const auto& chosen = candidates.front();
  auto& cache = session.lookups.fonts;
  if (auto cached = cache.find(chosen.file_name); cached != cache.end())
    return MatchedFont{cached->second.get(), chosen.display, chosen.file_name};
  std::optional<std::string> bytes;
  for (const auto& candidate : candidates) {
    auto file = velmo::text_edit::installed_font_file(candidate);
    if (!file) continue;
    if (auto read = velmo::pdf::read_whole_file(*file)) {
      bytes = std::move(*read);
      break;
    }
  }
  if (!bytes) return std::unexpected(std::string(kNoInstalledFont));
  FPDF_FONT loaded = pdf->FPDFText_LoadFont(session.handle(), reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                            static_cast<std::uint32_t>(bytes->size()), FPDF_FONT_TRUETYPE, 1);
  if (!loaded) return std::unexpected(std::string(kFontRefused));
  cache.insert_or_assign(chosen.file_name, velmo::pdfium::adopt<velmo::pdfium::Font>(pdf, loaded));
  return MatchedFont{loaded, chosen.display, chosen.file_name};
}

}  // namespace ostrane::text_edit
