// The document operations whose work lives in their own files, one file per
// group: stamps, form fields, bookmarks, marks, pictures, document details,
// hidden information, flattening, recognised text, redaction, attachments.
// Each answers the operation that undoes it, or an empty batch when the
// change is undone through a whole-document snapshot.
#pragma once

#include <string>

#include "velmo/doc/pages.h"

namespace velmo::doc {

// The refusal of an operation this build cannot carry out yet.
std::string not_available_yet(const std::string& what);

// stamp_ops.cpp
OpResult add_stamps(EngineDoc& doc, const op::AddStamps& add);
OpResult set_stamp_hidden(EngineDoc& doc, const op::SetStampHidden& hidden);
OpResult update_stamp_op(EngineDoc& doc, const op::UpdateStamp& update);
// field_ops.cpp
OpResult set_fields(EngineDoc& doc, const op::SetFields& set);
OpResult add_fields(EngineDoc& doc, const op::AddFields& add);
// outline_ops.cpp
OpResult set_outline(EngineDoc& doc, const op::SetOutline& outline);
// marks_ops.cpp
OpResult draw_marks_op(EngineDoc& doc, const op::Marks& marks);
// shrink_ops.cpp
OpResult shrink_images_op(EngineDoc& doc, const op::ShrinkImages& shrink);
// info_ops.cpp
OpResult set_doc_info_op(EngineDoc& doc, const op::SetInfo& info);
// sanitize_ops.cpp
OpResult remove_hidden_info_op(EngineDoc& doc, const op::Sanitize& sanitize);
// flatten_ops.cpp
OpResult flatten_op(EngineDoc& doc, const op::Flatten& flatten);
// ocr_ops.cpp
OpResult add_ocr_text(EngineDoc& doc, const op::AddOcrText& ocr);
OpResult scan_text_op(EngineDoc& doc, const op::ScanText& scan);
// redaction_ops.cpp
OpResult apply_redactions_op(EngineDoc& doc, const op::ApplyRedactions& redactions);
// The clean-up step of applying redactions: document details, bookmarks and
// attachments removed, nothing else.
std::expected<void, std::string> remove_redaction_details(pdf::DocumentRecord& doc);
OpResult set_redaction_state_op(EngineDoc& doc, const op::SetRedactionState& state);
// attachment_ops.cpp
OpResult attach_file(EngineDoc& doc, const op::Attach& attach);
OpResult detach_file(EngineDoc& doc, const op::Detach& detach);

}  // namespace velmo::doc
