// Comparing the text of two open documents word by word: the words removed
// from the older, added in the newer and replaced, each with its line boxes
// on the pages of either document.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "ostrane/text/page_chars.h"
#include "velmo/compare/text_compare.h"

namespace ostrane::doc {

// An open document as the comparison reads it: its PDFium document and the
// uids of its pages in page order.
struct ComparedDoc {
  FPDF_DOCUMENT document = nullptr;
  text::PageUids pages;
};

// Every word of the document, page after page; the first page whose text
// cannot be read fails with its error text.
std::expected<std::vector<velmo::compare::CompareWord>, std::string> collect_doc_words(
    const velmo::pdfium::Pdfium& pdf, const ComparedDoc& doc);

// Older against newer, with no time limit; a change at the very start of the
// other document has no anchor. At most 5000 changes before merging.
std::expected<velmo::compare::TextCompareResult, std::string> diff_words(const velmo::pdfium::Pdfium& pdf,
                                                                         const ComparedDoc& older,
                                                                         const ComparedDoc& newer);

}  // namespace ostrane::doc
