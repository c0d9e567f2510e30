// Undo for whole-document changes: snapshots of an engine document taken,
// restored and released, and the refresh of page sizes and revisions after a
// change.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "velmo/pdf/doc_history.h"
#include "velmo/pdf/page_entry.h"
#include "velmo/pdf/pdfium/pdfium_api.h"
#include "velmo/pdf/pdfium/pdfium_library.h"

namespace velmo::pdf {

struct DocumentRecord;
struct EngineDoc;

void push_doc_history(EngineDoc& doc, DocHistoryEntry entry);

// Saves the whole document (a complete copy) into the snapshot list.
std::expected<std::size_t, std::string> take_snapshot(DocumentRecord& doc);

// Puts snapshot `index` in place of the document. Gives the index of the
// snapshot of the state just before, so that restoring that undoes this.
// On failure the document's content stays as it was.
std::expected<std::size_t, std::string> restore_snapshot(DocumentRecord& doc, std::size_t index);

// Takes back a step that failed part-way: snapshot `index`, taken just before
// the step, goes back in place of the document and the pages get back the
// entries they had then (`pages_before`). Their content is again what it was,
// so their revisions, which key every picture made of them, stay as they were.
// On failure the document and its page list stay as the step left them.
std::expected<void, std::string> roll_back_failed_step(DocumentRecord& doc, std::size_t index,
                                                       std::vector<PageEntry> pages_before);

// Releases the snapshots that neither the history nor a text edit in
// progress can reach any more.
void history_page_refs(EngineDoc& doc);

// New sizes and revisions for the pages with these uids, in the order given.
void refresh_page_sizes(DocumentRecord& doc, const std::vector<std::uint32_t>& uids);

// Origin, x axis, y axis: where a page-space point is displayed, in points
// from the top-left corner of the page as displayed.
struct PageViewTransform {
  std::array<float, 2> origin{};
  std::array<float, 2> x_axis{};
  std::array<float, 2> y_axis{};
};

std::expected<PageViewTransform, std::string> page_view_transform(const DocumentRecord& doc, FPDF_PAGE page);
// The same for a page of any document loaded with `pdf`.
std::expected<PageViewTransform, std::string> view_transform(const pdfium::Pdfium& pdf, FPDF_PAGE page);

}  // namespace velmo::pdf
