// Picture routines the document operations share: decoding picture bytes of
// any format the codecs read, and turning a Base64 picture into an image
// object laid upright onto a rectangle of the page as shown.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/doc/picture_decode.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/history.h"

namespace velmo::doc {

// Adds one image object to a loaded page, covering (0, 0) to (width, height)
// of the page's space.
std::expected<void, std::string> new_image_object(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, FPDF_PAGE page,
                                                  const Picture& picture, float width, float height);

// A Base64 picture (a data URL's header allowed) as an image object, not yet
// on any page, laid upright onto the display rectangle [x, y, w, h] of a page
// whose view transform is `view`.
std::expected<pdfium::PageObject, std::string> decode_picture(pdf::EngineDoc& doc, const std::string& text,
                                                              const pdf::PageViewTransform& view,
                                                              const std::array<float, 4>& rect);

// The text value of an annotation key; empty when missing or empty.
std::string annot_string(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot, const char* key);

}  // namespace velmo::doc
