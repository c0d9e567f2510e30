/*
 * Keeps a session's history on two stacks, undo and redo, whose entries hold a label, the
 * operation that goes forward and the one that goes back. A new operation is recorded with a
 * snapshot as its way back; undo and redo then pop an entry, apply one side of it and push it on
 * the other stack with the inverse just obtained.
 */
#include "ostrane/edit/document_history.h"

#include <cstdlib>
#include <utility>

#include "ostrane/doc/doc_operations.h"
#include "ostrane/session/page_helpers.h"

namespace ostrane::edit {

void push_doc_history(DocSession& session, pdf::DocHistoryEntry entry) { session.history.push(std::move(entry)); }

std::expected<void, std::string> apply_op_with_snapshot(DocSession& session, const std::string& label, DocOp op) {
  // Taken before anything changes, since the same snapshot repairs a failed attempt and becomes
  // the step's undo side. Without one, nothing is applied.
  auto index = take_snapshot(session);
  if (!index) return std::unexpected(index.error());
  auto applied = doc::apply_doc_op(session, op);
  if (!applied) {
    (void)pdf::restore_snapshot(session, *index);
    pdf::history_page_refs(session);
    return std::unexpected(applied.error());
  }
  push_doc_history(session, {label, std::move(op), DocOp{pdf::op::RestoreSnapshot{*index}}});
  pdf::history_page_refs(session);
  return {};
}

std::expected<void, std::string> undo_step(DocSession& session) {
  auto& history = session.history;
  if (history.undo.empty()) return {};
  pdf::DocHistoryEntry entry = std::move(history.undo.back());
  history.undo.pop_back();
  auto redo = doc::apply_doc_op_whole(session, entry.undo);
  if (!redo) {
    // The entry returns to the top unchanged, so the same undo can be tried again.
    history.undo.push_back(std::move(entry));
    return std::unexpected(redo.error());
  }
  history.redo.push_back({std::move(entry.label), std::move(*redo), std::move(entry.undo)});
  pdf::history_page_refs(session);
  return {};
}

std::expected<void, std::string> redo_step(DocSession& session) {
  auto& history = session.history;
  if (history.redo.empty()) return {};
  pdf::DocHistoryEntry entry = std::move(history.redo.back());
  history.redo.pop_back();
  auto undo = doc::apply_doc_op_whole(session, entry.redo);
  if (!undo) {
    history.redo.push_back(std::move(entry));
    return std::unexpected(undo.error());
  }
  history.undo.push_back({std::move(entry.label), std::move(entry.redo), std::move(*undo)});
  pdf::history_page_refs(session);
  return {};
}

std::expected<void, std::string> travel(DocSession& session, std::int32_t by) {
  // Counted in 64 bits: the far end of the range has no positive twin in 32.
  const std::int64_t steps = std::llabs(static_cast<std::int64_t>(by));
  // Each successful step shortens this list by one, so going back 5 with one step recorded moves
  // once. Steps made before a failure stay made.
  auto& waiting = by < 0 ? session.history.undo : session.history.redo;
  for (std::int64_t i = 0; i < steps && !waiting.empty(); ++i) {
    auto moved = by < 0 ? undo_step(session) : redo_step(session);
    if (!moved) return moved;
  }
  return {};
}

}  // namespace ostrane::edit
