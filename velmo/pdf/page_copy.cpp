/*
 * Copies pages between documents in a single PDFium import, either into an existing document or
 * into a newly created one.
 */
#include "velmo/pdf/page_copy.h"

namespace velmo::pdf {

std::expected<void, std::string> copy_pages(const pdfium::Pdfium& pdf, FPDF_DOCUMENT to, FPDF_DOCUMENT from,
                                            std::span<const int> indices, int at) {
  // PDFium takes a null index array as a request for all pages, and an empty span may have null
  // data, so an empty list must stop here.
  if (indices.empty()) return {};
  if (!pdf->FPDF_ImportPagesByIndex(to, from, indices.data(), static_cast<unsigned long>(indices.size()), at))
    return std::unexpected(pdfium::last_error_text(pdf));
  return {};
}

std::expected<pdfium::Document, std::string> copy_pages_to_new(const pdfium::Pdfium& pdf, FPDF_DOCUMENT from,
                                                               std::span<const int> indices) {
  auto out = pdfium::create_document(pdf);
  if (!out) return std::unexpected(out.error().text);
  if (auto copied = copy_pages(pdf, out->get(), from, indices, 0); !copied) return std::unexpected(copied.error());
  return std::move(*out);
}

}  // namespace velmo::pdf
