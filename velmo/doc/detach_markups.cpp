#include "velmo/doc/detach_markups.h"

#include "velmo/pdf/page_annot_reset.h"

namespace velmo::doc {

std::expected<void, std::string> detach_markup_annots(pdf::EngineDoc& doc) {
  if (doc.markups_detached) return {};
  if (!doc.markup_lists) return std::unexpected(std::string(kStillReadingMarkups));
  doc.rendered_page.clear();
  auto& lists = *doc.markup_lists;
  for (std::size_t i = 0; i < lists.size() && i < doc.pages.size(); ++i) {
    if (lists[i].empty()) continue;
    auto page = pdfium::load_page(doc.pdf, doc.handle(), static_cast<int>(i));
    if (!page) return std::unexpected(page.error());
    pdf::remove_annots_by_index(doc.pdf, page->get(), std::vector<int>(lists[i].begin(), lists[i].end()));
    // Done with this page: a later attempt after a failure further on must
    // not remove annotations here again.
    lists[i].clear();
  }
  doc.hidden_annots.clear();
  doc.markups_detached = true;
  pdf::reset_page_state(doc);
  return {};
}

}  // namespace velmo::doc
