// Per-page label texts and the page-label ranges of a PageLabels number
// tree, both ways.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velmo/markup/pdfobj/pdf_object.h"

namespace velmo::markup {

struct LabelRange {
  std::uint32_t start = 0;  // page index the range begins at
  std::string style;        // "D", "R", "r", "A", "a", or empty for no number
  std::string prefix;
  std::uint32_t first = 1;  // the number of the range's first page
  friend bool operator==(const LabelRange&, const LabelRange&) = default;
};

// One optional text per page (none: the page's plain number) → ranges, sorted
// by start with unique starts. Only decimal ranges run on across pages.
std::vector<LabelRange> page_label_ranges(const std::vector<std::optional<std::string>>& labels);
// << /Nums [0 << /S /D >> …] >>.
PdfDict page_labels_dict(std::vector<LabelRange> ranges);
// The label of a page, or none before the first range.
std::optional<std::string> page_label_text(const std::vector<LabelRange>& ranges, std::uint32_t page);

}  // namespace velmo::markup
