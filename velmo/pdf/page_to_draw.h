// Drawing a page without writing into its document. PDFium builds appearances
// of its own into the dictionaries of annotations that have none as it draws
// them, marks them with a key of its own and gives a note a new rectangle; a
// save would then write all that back. A page with such an annotation is drawn
// from a lone copy instead, which takes what PDFium writes.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "velmo/pdf/lone_page.h"

namespace velmo::pdf {

// True when drawing `page` with its annotations would write into one of them:
// a visible annotation of a kind PDFium makes appearances for, without one.
bool drawing_writes_annots(const pdfium::Pdfium& pdf, FPDF_PAGE page);

class PageToDraw {
 public:
  explicit PageToDraw(FPDF_PAGE page) : page_(page) {}
  explicit PageToDraw(LonePage copy) : copy_(std::move(copy)), page_(copy_->page.get()) {}

  FPDF_PAGE get() const { return page_; }
  // The document's form can draw its fields on the page itself only; a copy
  // shows its fields' own appearances.
  bool is_copy() const { return copy_.has_value(); }

 private:
  std::optional<LonePage> copy_;
  FPDF_PAGE page_;
};

// `loaded` (the page at `index` of `document`) when drawing it writes
// nothing, else a lone copy of it.
std::expected<PageToDraw, std::string> page_to_draw(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, int index,
                                                    FPDF_PAGE loaded);

}  // namespace velmo::pdf
