// RGBA pixels as a PDFium image object (engine thread): made ready to be put
// on a page, or placed on one at once.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/pdf/pdfium/pdfium_library.h"

namespace velmo::pdf {

// Pixels four bytes each (red, green, blue, alpha), rows top first.
struct RgbaPixels {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// An image object on no page yet, its unit square drawn through `matrix`.
// Errors are PDFium's.
std::expected<pdfium::PageObject, std::string> rgba_image_object(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                                 const RgbaPixels& pixels, const FS_MATRIX& matrix);

// One image object covering (0, 0) to (width, height) of the page's space;
// the page owns it afterwards, and on failure nothing is left on the page.
// The caller generates the page's content before closing it.
std::expected<FPDF_PAGEOBJECT, std::string> place_rgba_image(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                             FPDF_PAGE page, const RgbaPixels& pixels, float width,
                                                             float height);

}  // namespace velmo::pdf
