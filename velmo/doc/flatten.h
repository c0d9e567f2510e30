// Flattening: every page's annotations and form fields drawn into its
// content by PDFium's page flatten (as printed), with the document's links
// taken aside first and put back afterwards so that they keep working.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "velmo/pdf/engine_doc.h"

namespace velmo::doc {

// One link annotation taken aside before the flatten.
struct KeptLink {
  bool was_reference = false;  // the page's list referred to it rather than holding it
  int object = 0;              // its object number and generation, when it was a reference
  int generation = 0;
  std::string dictionary;      // the annotation dictionary, as PDF text
};

// The links of one page, in the order of the page's annotation list.
struct PageLinks {
  std::uint32_t page_number = 0;  // from 1, in the file's page order
  std::vector<KeptLink> links;
};

std::expected<void, std::string> flatten_annots(pdf::EngineDoc& doc);

// Puts the kept links back on their pages of the saved bytes: a link still
// in the file under its old number is used again, any other comes back as a
// new object; each points back to its page.
std::expected<std::string, std::string> restore_link_annots(const std::string& bytes,
                                                            const std::vector<PageLinks>& pages);

}  // namespace velmo::doc
