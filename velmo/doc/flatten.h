// Flattening: every page's annotations and form fields drawn into its
// content by PDFium's page flatten (as printed), with the document's links
// taken aside first and put back afterwards so that they keep working.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "velmo/pdf/engine_doc.h"

class QPDF;

namespace velmo::doc {

// One link annotation taken aside before the flatten: its dictionary as PDF
// text with every object it refers to copied in, and each page it points to
// written as the name /VelmoKeptPage<n> (n from 0 in the file's page order).
// PDFium's save renumbers objects, so nothing is kept by number.
struct KeptLink {
  std::string dictionary;
};

// The links of one page, in the order of the page's annotation list.
struct PageLinks {
  std::uint32_t page_number = 0;  // from 1, in the file's page order
  std::vector<KeptLink> links;
};

std::expected<void, std::string> flatten_annots(pdf::DocumentRecord& doc);

// Every page's links, taken aside from the parsed file. May throw qpdf's errors.
std::vector<PageLinks> collect_links(QPDF& qpdf);

// Puts the kept links back on their pages of the saved bytes, each as a new
// object pointing back to its page.
std::expected<std::string, std::string> restore_link_annots(const std::string& bytes,
                                                            const std::vector<PageLinks>& pages);

}  // namespace velmo::doc
