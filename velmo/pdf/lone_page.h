// A copy of one page, alone in a new document of its own: what may be drawn,
// read or changed without touching the document the page comes from.
#pragma once

#include <expected>
#include <string>

#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace velmo::pdf {

struct LonePage {
  pdfium::Document document;  // declared first: the page closes before it
  pdfium::Page page;
};

// The page at `index` of `document` copied with everything it uses (its
// content, resources and annotations, in the same order).
std::expected<LonePage, std::string> copy_page_alone(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, int index);

}  // namespace velmo::pdf
