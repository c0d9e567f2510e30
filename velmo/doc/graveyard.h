// The page graveyard of an open document: a hidden second PDFium document
// that keeps every page taken out of the document and every new page before
// it comes in, so that removing and inserting pages undo each other exactly.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "velmo/pdf/doc_op.h"
#include "velmo/pdf/engine_doc.h"

namespace velmo::doc {

// The graveyard's document, made empty on first use.
std::expected<FPDF_DOCUMENT, std::string> graveyard_doc(pdf::EngineDoc& doc);

// Records where the uid's latest copy sits in the graveyard.
void graveyard_insert(pdf::EngineDoc& doc, std::uint32_t uid, int graveyard_page);

// Records the label the uid's page carries while it is out of the document.
void label_stash_insert(pdf::EngineDoc& doc, std::uint32_t uid, std::optional<std::string> label);

// The next uid of the document's running counter.
std::uint32_t fresh_uid(pdf::EngineDoc& doc);

std::vector<std::uint32_t> collect_page_uids(const std::vector<pdf::op::PagePlace>& items);

}  // namespace velmo::doc
