#include "velmo/pdf/page_annot_reset.h"

#include <algorithm>

namespace velmo::pdf {

void remove_annots_by_index(const pdfium::Pdfium& pdf, FPDF_PAGE page, std::vector<int> indexes) {
  if (indexes.empty()) return;
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  // Highest first: each removal shifts only the annotations after it.
  for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) pdf->FPDFPage_RemoveAnnot(page, *it);
}

void reset_page_state(EngineDoc& doc) {
  const std::size_t count = doc.pages.size();
  doc.prepared.assign(count, true);
  doc.markup_lists.emplace(count);
  // Hidden annotations are recorded by page index, which page edits change.
  doc.hidden_annots.clear();
}

}  // namespace velmo::pdf
