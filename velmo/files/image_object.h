// A decoded picture placed on a PDFium page as one image object covering
// width × height points from the page's origin (engine thread).
#pragma once

#include <expected>
#include <string>

#include "velmo/doc/picture_decode.h"
#include "velmo/pdf/pdfium/pdfium_library.h"

namespace velmo::files {

// The page owns the object afterwards; on failure nothing is left on the
// page. The caller generates the page's content before closing it.
std::expected<FPDF_PAGEOBJECT, std::string> new_image_object(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                              FPDF_PAGE page, const doc::Picture& picture,
                                                              float width, float height);

}  // namespace velmo::files
