/*
 * Decides whether a page can be drawn through its own handle or needs a lone copy first, by
 * looking at its annotations one at a time and stopping at the first that drawing would change.
 */
#include "velmo/pdf/page_to_draw.h"

namespace velmo::pdf {
namespace {

// The kinds PDFium makes an appearance for when an annotation has none.
bool gets_made_appearance(int subtype) {
  switch (subtype) {
    case FPDF_ANNOT_CIRCLE: case FPDF_ANNOT_FREETEXT: case FPDF_ANNOT_HIGHLIGHT: case FPDF_ANNOT_INK:
    case FPDF_ANNOT_SQUARE: case FPDF_ANNOT_SQUIGGLY: case FPDF_ANNOT_STRIKEOUT: case FPDF_ANNOT_TEXT:
    case FPDF_ANNOT_UNDERLINE:
      return true;
    default:
      return false;
  }
}

bool drawing_writes_into(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot) {
  if (!gets_made_appearance(pdf->FPDFAnnot_GetSubtype(annot))) return false;
  // Hidden annotations are not drawn, so nothing is made for them; no other flag exempts an
  // annotation here.
  if (pdf->FPDFAnnot_GetFlags(annot) & FPDF_ANNOT_FLAG_HIDDEN) return false;
  return !pdf->FPDFAnnot_HasKey(annot, "AP");
}

}  // namespace

bool drawing_writes_annots(const pdfium::Pdfium& pdf, FPDF_PAGE page) {
  const int count = pdf->FPDFPage_GetAnnotCount(page);
  for (int i = 0; i < count; ++i) {
    auto annot = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFPage_GetAnnot(page, i));
    if (annot && drawing_writes_into(pdf, annot.get())) return true;
  }
  return false;
}

std::expected<PageToDraw, std::string> page_to_draw(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, int index,
                                                    FPDF_PAGE loaded) {
  // The result just holds the handle here, so `loaded` must stay open for as long as the result is
  // used.
  if (!drawing_writes_annots(pdf, loaded)) return PageToDraw(loaded);
  auto copy = copy_page_alone(pdf, document, index);
  if (!copy) return std::unexpected(copy.error());
  return PageToDraw(std::move(*copy));
}

}  // namespace velmo::pdf
