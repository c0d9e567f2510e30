/*
 * Removes annotations from PDFium pages by index, and keeps the engine document's per-page
 * annotation records in step with its page list. Those records live in `prepared`, `markup_lists`
 * and `hidden_annots`, which are keyed by page index. A page edit therefore takes
 * page_annot_state_by_uid before the pages change and hands the result to place_page_annot_state
 * after.
 */
#include "velmo/pdf/page_annot_reset.h"

#include <algorithm>

namespace velmo::pdf {

void remove_annots_by_index(const pdfium::Pdfium& pdf, FPDF_PAGE page, std::vector<int> indexes) {
  if (indexes.empty()) return;
  // Sorting brings equal indexes together, which std::unique needs. {3, 1, 3, 2} becomes 1, 2, 3
  // and is removed as 3, 2, 1.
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
  doc.annot_stash.clear();
}

std::unordered_map<std::uint32_t, PageAnnotState> page_annot_state_by_uid(const EngineDoc& doc) {
  std::unordered_map<std::uint32_t, PageAnnotState> states;
  for (std::size_t i = 0; i < doc.pages.size(); ++i) {
    PageAnnotState state;
    // `prepared` may be shorter than the page list; a page past its end reads as not prepared.
    state.prepared = i < doc.prepared.size() && doc.prepared[i];
    if (doc.markup_lists && i < doc.markup_lists->size()) state.markups = (*doc.markup_lists)[i];
    if (auto hidden = doc.hidden_annots.find(static_cast<std::uint32_t>(i)); hidden != doc.hidden_annots.end())
      state.hidden = hidden->second;
    states.emplace(doc.pages[i].uid, std::move(state));
  }
  return states;
}

void place_page_annot_state(EngineDoc& doc, std::unordered_map<std::uint32_t, PageAnnotState> states) {
  const std::size_t count = doc.pages.size();
  doc.prepared.assign(count, false);
  if (doc.markup_lists) doc.markup_lists->assign(count, {});
  doc.hidden_annots.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t uid = doc.pages[i].uid;
    PageAnnotState state;
    if (auto own = states.find(uid); own != states.end()) {
      state = std::move(own->second);
      // Records taken by a page leave the map, so that what remains after the loop is exactly what
      // goes to the stash. With uids 7, 8, 9 and page 8 removed, 7 lands at index 0, 9 at index 1,
      // and 8 is stashed.
      states.erase(own);
    } else if (auto stashed = doc.annot_stash.find(uid); stashed != doc.annot_stash.end()) {
      state = std::move(stashed->second);
      doc.annot_stash.erase(stashed);
    }
    doc.prepared[i] = state.prepared;
    if (doc.markup_lists) (*doc.markup_lists)[i] = std::move(state.markups);
    if (!state.hidden.empty()) doc.hidden_annots.emplace(static_cast<std::uint32_t>(i), std::move(state.hidden));
  }
  // What is left belongs to pages taken out.
  for (auto& [uid, state] : states) doc.annot_stash.insert_or_assign(uid, std::move(state));
}

}  // namespace velmo::pdf
