// What the engine calls of the edit model: the `Edit` request as it is read
// from the front end, its application to one document, and the recording of
// an operation with its inverse as one history step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ostrane/edit/edit_request.h"
#include "ostrane/session/doc_snapshots.h"
#include "ostrane/session/doc_session.h"
#include "velmo/base/json/value.h"

namespace ostrane::pdf {

// One edit as the front end sent it, tagged by `kind`.
using Edit = edit::Edit;

// The one edit that needs two documents.
struct PastePages {
  DocId from = 0;
  std::vector<PageUid> uids;
  std::uint64_t at = 0;
};

// Reads the `edit` argument of `edit_doc`; an error is the reader's message.
std::expected<Edit, std::string> read_edit(const velmo::json::JsonValue& value);

// The paste-pages edit's fields, or none for every other kind.
std::optional<PastePages> paste_pages_of(const Edit& edit);

// Checks and applies one edit (any kind but pastePages) as one history step.
std::expected<void, std::string> edit_document(DocSession& session, Edit edit);

// Applies `op` and records it with its inverse under `label`.
std::expected<void, std::string> apply_op_with_history(DocSession& session, const std::string& label, DocOp op);

}  // namespace ostrane::pdf
