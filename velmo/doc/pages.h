// Applying document operations: `apply_doc_op` sends each variant to the code
// that carries it out and answers the operation that undoes it. The page
// operations (turning, moving, removing and restoring, cropping and labelling
// pages) are declared here too. Engine thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "velmo/pdf/doc_op.h"
#include "velmo/pdf/engine_doc.h"

namespace velmo::doc {

using pdf::Box;
using pdf::DocOp;
using pdf::EngineDoc;
namespace op = pdf::op;

// The inverse of the operation just applied, or why it failed. A failed
// operation is not rolled back: callers that need all or nothing take a
// snapshot first.
using OpResult = std::expected<DocOp, std::string>;

inline constexpr const char* kReorderEveryPage = "reorder must list every page exactly once";
inline constexpr const char* kCouldNotMovePage = "PDFium could not move the page";
inline constexpr const char* kNotInGraveyard = "page is not in the graveyard";
inline constexpr const char* kPageHasNoBox = "page has no box";

OpResult apply_doc_op(EngineDoc& doc, const DocOp& op);

// Index of the first page with this uid, or "page not found".
std::expected<std::size_t, std::string> page_index(const pdf::DocumentRecord& doc, std::uint32_t uid);

// The page's crop box, or its media box when it has none.
std::expected<Box, std::string> current_crop_box(pdf::DocumentRecord& doc, std::uint32_t uid);

OpResult rotate_pages(EngineDoc& doc, const op::Rotate& rotate);
OpResult reorder_pages(EngineDoc& doc, const op::Reorder& reorder);
OpResult remove_pages(EngineDoc& doc, const op::RemovePages& remove);
OpResult restore_pages(EngineDoc& doc, const op::RestorePages& restore);
OpResult crop_pages(EngineDoc& doc, const op::Crop& crop);
OpResult set_page_labels(EngineDoc& doc, const op::SetLabels& labels);

// Values the document keeps for its next save.
OpResult set_security(EngineDoc& doc, const op::SetSecurity& security);
OpResult set_compress(EngineDoc& doc, const op::SetCompress& compress);

}  // namespace velmo::doc
