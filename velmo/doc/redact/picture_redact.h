// Pictures and form objects under redaction marks: the marked pixels of a
// picture are overwritten with the box colour, and form objects are searched
// at any depth for pictures to overwrite and paths to delete. Whatever cannot
// be treated safely sends the page to be redone as a picture.
#pragma once

#include <cstdint>
#include <optional>

#include "velmo/doc/redact/mark_box.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/pdf/view_space.h"

namespace velmo::doc::redact {

// Red in bits 0–7, green 8–15, blue 16–23.
struct BoxColour {
  std::uint8_t r = 0, g = 0, b = 0;
  static BoxColour from_u32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF),
            static_cast<std::uint8_t>((value >> 16) & 0xFF)};
  }
};

// True when PDFium cannot render the picture, or its rendering has a pixel
// that is not nearly opaque (an SMask, a Mask, a transparent colour key).
bool image_has_alpha(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, FPDF_PAGE page, FPDF_PAGEOBJECT image);

// The unit square of the object through its matrix then `parent`, tested
// against the boxes (strict overlap).
bool object_box_on_page(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT object, const pdf::Matrix& parent,
                        const MarkBoxes& boxes);

// The picture's pixels with those under the boxes (grown by about a pixel)
// overwritten; none for a singular matrix or pixels PDFium cannot give.
std::optional<pdfium::Bitmap> blank_image_pixels(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT image,
                                                 const pdf::Matrix& matrix, const MarkBoxes& boxes, BoxColour colour);

// A new image object holding the overwritten pixels with the old matrix;
// the caller swaps it in for the old one.
pdfium::PageObject redact_image_object(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, FPDF_PAGEOBJECT image,
                                       const MarkBoxes& boxes, BoxColour colour);

enum class FormOutcome { done, to_raster };

// Searches the form and its nested forms for paths and pictures under the
// boxes; any asks for the page as a picture, since PDFium does not write a
// form's changed content back.
FormOutcome redact_form_object(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, FPDF_PAGE page,
                               FPDF_PAGEOBJECT form, const pdf::Matrix& form_matrix, const MarkBoxes& boxes,
                               BoxColour colour);

}  // namespace velmo::doc::redact
