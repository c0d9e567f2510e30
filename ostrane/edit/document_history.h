// Recording steps in a document's history and moving through it: an
// operation kept with its inverse or with a snapshot taken just before, undo,
// redo and travel, and the whole-document snapshots themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "ostrane/edit/edit_model.h"

namespace ostrane::edit {

using pdf::DocOp;
using pdf::DocSession;

// Appends a step and empties the redo list.
void push_doc_history(DocSession& session, pdf::DocHistoryEntry entry);

using pdf::take_snapshot;

// Applies `op`; on failure restores the snapshot taken first, so the
// document is as before, and answers the error.
std::expected<void, std::string> apply_op_with_snapshot(DocSession& session, const std::string& label, DocOp op);

// One step back or forward; at an end of the history nothing happens. A step
// that fails stays where it was.
std::expected<void, std::string> undo_step(DocSession& session);
std::expected<void, std::string> redo_step(DocSession& session);

// |by| steps back (negative) or forward, stopping at the first that fails
// and at the ends.
std::expected<void, std::string> travel(DocSession& session, std::int32_t by);

}  // namespace ostrane::edit
