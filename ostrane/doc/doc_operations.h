// Applying the editor's document operations: `apply_doc_op` carries out one
// `DocOp` on an open document and answers the operation that undoes it. An
// error ends an operation at once and leaves what it changed before in
// place; the history decides what to put back. Engine thread only.
#pragma once

#include <expected>
#include <string>

#include "ostrane/session/doc_op.h"
#include "ostrane/session/doc_session.h"

namespace ostrane::doc {

using pdf::DocOp;
using OpResult = std::expected<DocOp, std::string>;

inline constexpr const char* kReorderEveryPage = "reorder must list every page exactly once";
inline constexpr const char* kCouldNotMovePage = "PDFium could not move the page";
inline constexpr const char* kNotInGraveyard = "page is not in the graveyard";
inline constexpr const char* kAttachmentNotFound = "attachment not found";
inline constexpr const char* kCouldNotRemoveAttachment = "PDFium could not remove the attachment";

OpResult apply_doc_op(pdf::DocSession& session, const DocOp& op);

// The same, except that a batch failing part-way first undoes the members it
// applied (their inverses, last first), so that nothing is left changed
// without a history step to take it back.
OpResult apply_doc_op_whole(pdf::DocSession& session, const DocOp& op);

// The pages' operations, one per file of their own kind.
OpResult rotate_pages(pdf::DocSession& session, const pdf::op::Rotate& rotate);
OpResult reorder_pages(pdf::DocSession& session, const pdf::op::Reorder& reorder);
OpResult remove_pages(pdf::DocSession& session, const pdf::op::RemovePages& remove);
OpResult restore_pages(pdf::DocSession& session, const pdf::op::RestorePages& restore);
OpResult crop_pages(pdf::DocSession& session, const pdf::op::Crop& crop);

OpResult attach_file(pdf::DocSession& session, const pdf::op::Attach& attach);
OpResult detach_file(pdf::DocSession& session, const pdf::op::Detach& detach);

// The tools that rewrite the file's objects. The written bytes take the
// document's place (page list and uids kept, font cache emptied); each
// answers an empty batch, as the snapshot taken before them is their undo.
OpResult set_outline(pdf::DocSession& session, const pdf::op::SetOutline& outline);
OpResult set_page_labels(pdf::DocSession& session, const pdf::op::SetLabels& labels);
OpResult set_doc_info(pdf::DocSession& session, const pdf::op::SetInfo& details);
OpResult add_marks(pdf::DocSession& session, const pdf::op::AddMarks& marks);
OpResult add_fields(pdf::DocSession& session, const pdf::op::AddFields& fields);

}  // namespace ostrane::doc
