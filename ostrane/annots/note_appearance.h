// The look of a note (a Text annotation): a speech-bubble icon in its colour,
// drawn on a 20 × 20 grid stretched over its rectangle and turned with the
// page so that it stands upright as shown.
#pragma once

#include "velmo/pdf/pdfium/pdfium_library.h"

namespace ostrane::doc {

// Writes the note's normal appearance from its rectangle and colour (PDFium
// reports no colour while an appearance stream is set; then 255, 200, 0).
// `quarter_turns` is the page's rotation. Answers PDFium's result.
bool write_annot_appearance(const velmo::pdfium::Pdfium& pdf, FPDF_ANNOTATION annot, int quarter_turns);

}  // namespace ostrane::doc
