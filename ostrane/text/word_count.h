// The number of words in a document, for the status bar: runs of characters
// that are not Unicode white space, over each page's visible box.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "velmo/pdf/pdfium/pdfium_library.h"

namespace ostrane::text {

// Runs of characters that are not Unicode white space.
std::uint64_t count_white_space_runs(std::string_view utf8);

// A page whose text layer cannot be read counts 0 words; a page that cannot be
// loaded at all fails the count with "page <n> could not be read: <why>",
// rather than passing for the end of the document.
std::expected<std::uint64_t, std::string> count_doc_words(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document);

// The same over the pages first … end - 1 (0-based), for a count taken a few
// pages at a time.
std::expected<std::uint64_t, std::string> count_page_range_words(const velmo::pdfium::Pdfium& pdf,
                                                                 FPDF_DOCUMENT document, int first, int end);

// The document's page count; 0 when PDFium reports none.
int doc_page_count(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document);

}  // namespace ostrane::text
