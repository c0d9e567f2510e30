// The editor's redaction operations: placing a mark, applying every mark
// (the drawing app's redaction run on the editor's document) and putting a
// redaction report and check back for undo.
#pragma once

#include <expected>
#include <string>

#include "ostrane/session/doc_op.h"
#include "ostrane/session/doc_session.h"

namespace ostrane::doc::redact {

inline constexpr const char* kAppName = "Ostrane";
inline constexpr const char* kSpecKey = "OstraneSpec";

using OpResult = std::expected<pdf::DocOp, std::string>;

// The mark, with its spec under the editor's key; undone by hiding it.
OpResult add_redact_mark_op(pdf::DocSession& session, const pdf::op::AddRedactMark& mark);

// Removes what lies under every mark and keeps the report and the check for
// the next save on the document; a failure leaves the document as it was.
// Its undo is the snapshot the edit takes first, so it answers no operation.
OpResult apply_redactions_op(pdf::DocSession& session, const pdf::op::ApplyRedactions& apply);

OpResult set_redaction_state_op(pdf::DocSession& session, const pdf::op::SetRedactionState& state);

// The check data of an earlier application with a later one's merged in:
// regions appended, an expected text already there keeping the smaller
// count, new texts appended once.
void merge_redaction_check(pdf::RedactionCheck& into, const pdf::RedactionCheck& later);

}  // namespace ostrane::doc::redact
