/*
 * Reads an annotation's string with two PDFium calls, one for the size in bytes and one for the
 * UTF-16 units, then cuts at the NUL and converts.
 */
#include "velmo/doc/annot_string.h"

#include <cstdint>
#include <vector>

#include "velmo/pdf/pdfium/pdfium_errors.h"
#include "velmo/pdf/utf16.h"

namespace velmo::doc {

std::string annot_string(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot, const char* key) {
  const unsigned long size = pdf->FPDFAnnot_GetStringValue(annot, key, nullptr, 0);
  // An empty value is just its two-byte NUL, so fewer than 3 bytes hold no text.
  if (size < 3) return {};
  std::vector<std::uint16_t> units(size / 2);
  pdf->FPDFAnnot_GetStringValue(annot, key, reinterpret_cast<FPDF_WCHAR*>(units.data()), units.size() * 2);
  return pdf::utf16_to_string(pdf::until_nul(units));
}

}  // namespace velmo::doc
