/*
 * Keeps the side records for pages outside the document: the hidden document, where each copy
 * sits, and the labels.
 */
#include "velmo/doc/graveyard.h"

namespace velmo::doc {

std::expected<FPDF_DOCUMENT, std::string> graveyard_doc(pdf::EngineDoc& doc) {
  if (!doc.graveyard) {
    auto created = pdfium::create_document(doc.pdf);
    if (!created) return std::unexpected(created.error().text);
    doc.graveyard.emplace(std::move(*created));
  }
  return doc.graveyard->get();
}

void graveyard_insert(pdf::EngineDoc& doc, std::uint32_t uid, int graveyard_page) {
  // A later copy of the same uid replaces the earlier entry.
  doc.graveyard_index[uid] = graveyard_page;
}

void label_stash_insert(pdf::EngineDoc& doc, std::uint32_t uid, std::optional<std::string> label) {
  // An empty label is stored too, which differs from having no entry.
  doc.label_stash[uid] = std::move(label);
}

std::uint32_t fresh_uid(pdf::EngineDoc& doc) { return doc.next_page_uid++; }

std::vector<std::uint32_t> collect_page_uids(const std::vector<pdf::op::PagePlace>& items) {
  std::vector<std::uint32_t> uids;
  uids.reserve(items.size());
  for (const auto& item : items) uids.push_back(item.uid);
  return uids;
}

}  // namespace velmo::doc
