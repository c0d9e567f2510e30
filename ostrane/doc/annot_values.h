// What PDFium will not read from a page's annotations: the colour (C) of one
// that has an appearance stream, and the quadrilaterals of a Redact mark. Both
// are read from a lone copy of the page, made once, the first time it is
// needed, so the document itself is never changed for a listing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velmo/doc/object_document.h"
#include "velmo/doc/redact/mark_box.h"
#include "velmo/pdf/lone_page.h"

namespace ostrane::doc {

using Rgba = std::array<std::uint8_t, 4>;

class AnnotValues {
 public:
  AnnotValues(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document, int page_index)
      : pdf_(pdf), document_(document), page_index_(page_index) {}

  // The C entry of the annotation at `annot_index` as PDFium reads it from an
  // annotation without an appearance (r, g, b; the alpha is the caller's).
  // None when the copy cannot be made.
  std::optional<Rgba> color(int annot_index);

  // The bounding box of each quadrilateral in the annotation's QuadPoints, in
  // page space; empty when it has none or they cannot be read.
  velmo::doc::redact::MarkBoxes quads(int annot_index);

 private:
  velmo::pdf::LonePage* copy();
  QPDFObjectHandle annot_dictionary(int annot_index);

  const velmo::pdfium::Pdfium& pdf_;
  FPDF_DOCUMENT document_;
  int page_index_;
  bool tried_copy_ = false;
  std::optional<velmo::pdf::LonePage> copy_;
  bool tried_objects_ = false;
  std::optional<velmo::doc::ObjectDocument> objects_;
};

}  // namespace ostrane::doc
