// Copying pages between PDFium documents. PDFium keeps an object that several
// pages use (a font, a picture, a form) shared only among the pages of one
// import: page by page, each copied page would bring its own copy of it.
#pragma once

#include <expected>
#include <span>
#include <string>

#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace velmo::pdf {

// The pages at `indices` of `from` (in that order, repeats allowed) put into
// `to` from position `at` on, in one import. Error: PDFium's text.
std::expected<void, std::string> copy_pages(const pdfium::Pdfium& pdf, FPDF_DOCUMENT to, FPDF_DOCUMENT from,
                                            std::span<const int> indices, int at);

// A new document holding those pages.
std::expected<pdfium::Document, std::string> copy_pages_to_new(const pdfium::Pdfium& pdf, FPDF_DOCUMENT from,
                                                               std::span<const int> indices);

}  // namespace velmo::pdf
