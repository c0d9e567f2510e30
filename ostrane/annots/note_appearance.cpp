/*
 * Draws a note's icon as one PDF content stream and sets it as the annotation's normal appearance.
 * The fill comes from the annotation's colour, and the border and text lines are derived from it.
 * The shape is fixed on a 20-unit grid, so only the leading matrices depend on the rectangle and
 * the page's rotation.
 */
#include "ostrane/annots/note_appearance.h"

#include <array>

#include <fmt/format.h>

#include "velmo/pdf/pdfium/pdfium_text.h"

namespace ostrane::doc {

namespace {

using Rgb = std::array<double, 3>;

std::string rgb_text(const Rgb& c) { return fmt::format("{:.3f} {:.3f} {:.3f}", c[0], c[1], c[2]); }

}  // namespace

bool write_annot_appearance(const velmo::pdfium::Pdfium& pdf, FPDF_ANNOTATION annot, int quarter_turns) {
  unsigned r = 255, g = 200, b = 0, a = 255;
  if (!pdf->FPDFAnnot_GetColor(annot, FPDFANNOT_COLORTYPE_Color, &r, &g, &b, &a)) r = 255, g = 200, b = 0;
  const Rgb fill{r / 255.0, g / 255.0, b / 255.0};
  // Weighted brightness picks dark lines on light fills and white on dark ones. The default 255,
  // 200, 0 gives 0.2126 + 0.7152 × 0.784 = 0.774, so its lines are dark.
  const bool light = 0.2126 * fill[0] + 0.7152 * fill[1] + 0.0722 * fill[2] > 0.6;
  const Rgb lines = light ? Rgb{0.094, 0.114, 0.157} : Rgb{1, 1, 1};
  const Rgb border{fill[0] * 0.72, fill[1] * 0.72, fill[2] * 0.72};
  FS_RECTF rect{};
  pdf->FPDFAnnot_GetRect(annot, &rect);
  const double sx = (rect.right - rect.left) / 20, sy = (rect.top - rect.bottom) / 20;
  constexpr std::array<int, 4> cosines{1, 0, -1, 0};
  constexpr std::array<int, 4> sines{0, 1, 0, -1};
  // Masking keeps the index in 0..3 even for negative turns: 5 becomes 1 and -1 becomes 3.
  const int q = quarter_turns & 3;
  // The first matrix scales the grid to the rectangle; the next three turn it about its centre
  // (10, 10), so the icon stays inside the rectangle at each quarter turn.
  const std::string stream = fmt::format(
      "q {:.4f} 0 0 {:.4f} {:.3f} {:.3f} cm 1 0 0 1 10 10 cm {} {} {} {} 0 0 cm 1 0 0 1 -10 -10 cm 1 j 1 J {} rg {} "
      "RG 0.8 w 5 18.5 m 15 18.5 l 16.933 18.5 18.5 16.933 18.5 15 c 18.5 9 l 18.5 7.067 16.933 5.5 15 5.5 c 9.5 5.5 "
      "l 4.5 1.5 l 5.5 5.5 l 5 5.5 l 3.067 5.5 1.5 7.067 1.5 9 c 1.5 15 l 1.5 16.933 3.067 18.5 5 18.5 c h B {} RG "
      "1.5 w 5.5 14.5 m 14.5 14.5 l S 5.5 10.5 m 11.5 10.5 l S Q",
      sx, sy, rect.left, rect.bottom, cosines[q], sines[q], -sines[q], cosines[q], rgb_text(fill), rgb_text(border),
      rgb_text(lines));
  velmo::pdfium::WideString wide(stream);
  return pdf->FPDFAnnot_SetAP(annot, FPDF_ANNOT_APPEARANCEMODE_NORMAL, wide.get()) != 0;
}

}  // namespace ostrane::doc
