// Page numbering: the label ranges of the catalog's PageLabels number tree,
// the label PDFium computes for every page, and the writing of new ranges.
#pragma once

#include <nlohmann/json.hpp>
#include <expected>
#include <string>
#include <vector>

#include "velmo/markup/write/page_labels.h"
#include "velmo/pdf/pdfium/pdfium_library.h"

namespace ostrane::doc {

using velmo::markup::LabelRange;

struct PageLabels {
  std::vector<LabelRange> ranges;   // sorted by start
  std::vector<std::string> labels;  // one per page
};

// Never fails: a protected or unreadable document has no ranges, yet every
// page has its label (its 1-based number when PDFium gives none).
PageLabels read_page_labels(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document, bool encrypted);

// The document's bytes with PageLabels holding exactly `ranges` (of several
// with one start the first given), or without PageLabels for none. The
// caller loads the bytes in place of the document.
std::expected<std::string, std::string> page_labels_written(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                            bool encrypted, const std::vector<LabelRange>& ranges);

// [[{start, style, prefix, first}], ["label", …]]
nlohmann::ordered_json page_labels_json(const PageLabels& labels);

}  // namespace ostrane::doc
