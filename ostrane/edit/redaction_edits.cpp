/*
 * Places, removes and applies redaction marks, each as one history step. Placing and removing
 * collect an operation per mark in a batch and leave undo to `apply_op_with_history`. Applying
 * builds its own undo from a snapshot taken beforehand and pushes the step itself.
 */
#include "ostrane/edit/redaction_edits.h"

#include "ostrane/doc/doc_operations.h"
#include "ostrane/doc/redact/redaction_marks.h"
#include "ostrane/edit/annot_edits.h"
#include "ostrane/edit/document_history.h"
#include "ostrane/edit/edit_model.h"
#include "velmo/doc/redact/apply_redactions.h"
#include "velmo/edit/history_labels.h"
#include "velmo/text/utf8.h"

namespace ostrane::edit {

namespace op = pdf::op;

std::expected<void, std::string> add_redactions(pdf::DocSession& session, const kind::AddRedactions& add) {
  op::Batch batch;
  for (const RedactItem& item : add.items) {
    // Items without rectangles are skipped, while an unknown page refuses the whole request;
    // nothing has changed by then, as the loop only collects.
    if (item.rects.empty()) continue;
    if (auto position = doc::page_position(session, item.uid); !position) return std::unexpected(position.error());
    std::optional<std::string> label;
    if (item.label) {
      const std::string trimmed(velmo::text::trim_unicode_white_space(*item.label));
      // A label of nothing but white space counts as no label.
      if (!trimmed.empty()) label = trimmed;
    }
    batch.ops.push_back(DocOp{op::AddRedactMark{item.uid, new_annot_id(session), item.rects, std::move(label)}});
  }
  if (batch.ops.empty()) return std::unexpected(std::string(kNothingToMark));
  const std::string label = velmo::edit::mark_for_redaction_label(batch.ops.size());
  return pdf::apply_op_with_history(session, label, DocOp{std::move(batch)});
}

std::expected<void, std::string> remove_redactions(pdf::DocSession& session) {
  auto marks = doc::redact::read_redaction_marks(session);
  if (!marks) return std::unexpected(marks.error());
  if (marks->empty()) return std::unexpected(std::string(velmo::doc::redact::kNoRedactionMarks));
  op::Batch batch;
  for (const auto& mark : *marks) {
    auto name = find_annot_by_id(session, mark.uid, mark.id);
    if (!name) return std::unexpected(name.error());
    // The mark's annotation is hidden, not deleted.
    batch.ops.push_back(DocOp{op::SetAnnotHidden{mark.uid, *name, true}});
  }
  const std::string label = velmo::edit::remove_redactions_label(batch.ops.size());
  return pdf::apply_op_with_history(session, label, DocOp{std::move(batch)});
}

std::expected<void, std::string> apply_redactions(pdf::DocSession& session, const kind::ApplyRedactions& apply) {
  // Copied before the operation runs, since both failure and undo need the earlier state.
  DocOp put_back{op::SetRedactionState{session.save.redaction, session.save.redaction_check}};
  auto snapshot = take_snapshot(session);
  if (!snapshot) return std::unexpected(snapshot.error());
  DocOp redo{op::ApplyRedactions{apply.color, apply.clean}};
  // On failure the snapshot and then the old redaction state are put back, and no step is pushed.
  if (auto applied = doc::apply_doc_op(session, redo); !applied) {
    (void)pdf::restore_snapshot(session, *snapshot);
    (void)doc::apply_doc_op(session, put_back);
    pdf::history_page_refs(session);
    return std::unexpected(applied.error());
  }
  // Undo follows the same order: snapshot first, then redaction state.
  DocOp undo{op::Batch{{DocOp{op::RestoreSnapshot{*snapshot}}, std::move(put_back)}}};
  push_doc_history(session, {"Apply redactions", std::move(redo), std::move(undo)});
  pdf::history_page_refs(session);
  return {};
}

}  // namespace ostrane::edit
