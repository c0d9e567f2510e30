/*
 * Copies one page into a fresh document and returns both together, or the error text of the step
 * that failed.
 */
#include "velmo/pdf/lone_page.h"

#include "velmo/pdf/pdfium/pdfium_errors.h"

namespace velmo::pdf {

std::expected<LonePage, std::string> copy_page_alone(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, int index) {
  auto copy = pdfium::create_document(pdf);
  if (!copy) return std::unexpected(copy.error().text);
  const int indexes[] = {index};
  if (!pdf->FPDF_ImportPagesByIndex(copy->get(), document, indexes, 1, 0))
    return std::unexpected(pdfium::last_error_text(pdf));
  // The import put a single page into an empty document, so it sits at 0 whatever `index` was.
  auto page = pdfium::load_page(pdf, copy->get(), 0);
  if (!page) return std::unexpected(page.error());
  return LonePage{std::move(*copy), std::move(*page)};
}

}  // namespace velmo::pdf
