/*
 * Each document operation is a variant; apply_doc_op hands it to the function for its type and
 * returns the operation that undoes it, or an error. A batch goes through apply_batch, which calls
 * apply_doc_op again for its members, so batches can be nested and the inverse of a batch with
 * members is itself a batch. When a member fails, the inverses gathered so far are applied before
 * the error is returned.
 */
#include <type_traits>

#include "velmo/doc/later_ops.h"
#include "velmo/doc/pages.h"
#include "velmo/pdf/history.h"

namespace velmo::doc {
namespace {

// A batch that fails part-way would leave its first members applied with no
// history step to undo them; their inverses, newest first, take them back.
void roll_back_members(EngineDoc& doc, const std::vector<DocOp>& inverses) {
  // The results are dropped on purpose: an inverse that fails does not keep the older ones from
  // running, and the caller reports the error of the member that failed.
  for (auto it = inverses.rbegin(); it != inverses.rend(); ++it) (void)apply_doc_op(doc, *it);
}

OpResult apply_batch(EngineDoc& doc, const op::Batch& batch) {
  // An empty batch ends here, so no inverse batch without members is built.
  if (batch.ops.empty()) return pdf::no_op();
  std::vector<DocOp> inverses;
  inverses.reserve(batch.ops.size());
  for (const DocOp& member : batch.ops) {
    auto inverse = apply_doc_op(doc, member);
    if (!inverse) {
      // The failed member has no entry in the list, so only those before it are taken back. This
      // relies on an operation that fails leaving none of its own changes behind.
      roll_back_members(doc, inverses);
      return std::unexpected(inverse.error());
    }
    inverses.push_back(std::move(*inverse));
  }
  // Members A, B, C with inverses a, b, c give the batch c, b, a. Applying that one builds its
  // inverse the same way, back in the order A, B, C, which serves as the redo.
  return DocOp{op::Batch{{std::make_move_iterator(inverses.rbegin()), std::make_move_iterator(inverses.rend())}}};
}

// The restore answers the index of a snapshot of the state it replaced, so the returned operation
// is of the same kind and leads back.
OpResult restore_snapshot_op(EngineDoc& doc, const op::RestoreSnapshot& restore) {
  auto before = pdf::restore_snapshot(doc, restore.index);
  if (!before) return std::unexpected(before.error());
  return DocOp{op::RestoreSnapshot{*before}};
}

}  // namespace

// `what` opens the sentence, so it has to read as a singular subject with its capital letter.
std::string not_available_yet(const std::string& what) {
  return what + " is not available in this version of Velmo yet.";
}

OpResult apply_doc_op(EngineDoc& doc, const DocOp& operation) {
  // Inside the lambda decltype(value) is a const reference; without std::decay_t no comparison
  // with an operation type would be true.
  return std::visit(
      [&](const auto& value) -> OpResult {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, op::Rotate>) return rotate_pages(doc, value);
        else if constexpr (std::is_same_v<T, op::Reorder>) return reorder_pages(doc, value);
        else if constexpr (std::is_same_v<T, op::RemovePages>) return remove_pages(doc, value);
        else if constexpr (std::is_same_v<T, op::RestorePages>) return restore_pages(doc, value);
        else if constexpr (std::is_same_v<T, op::Crop>) return crop_pages(doc, value);
        else if constexpr (std::is_same_v<T, op::Attach>) return attach_file(doc, value);
        else if constexpr (std::is_same_v<T, op::Detach>) return detach_file(doc, value);
        else if constexpr (std::is_same_v<T, op::SetOutline>) return set_outline(doc, value);
        else if constexpr (std::is_same_v<T, op::SetLabels>) return set_page_labels(doc, value);
        else if constexpr (std::is_same_v<T, op::AddStamps>) return add_stamps(doc, value);
        else if constexpr (std::is_same_v<T, op::SetStampHidden>) return set_stamp_hidden(doc, value);
        else if constexpr (std::is_same_v<T, op::UpdateStamp>) return update_stamp_op(doc, value);
        else if constexpr (std::is_same_v<T, op::SetFields>) return set_fields(doc, value);
        else if constexpr (std::is_same_v<T, op::AddFields>) return add_fields(doc, value);
        else if constexpr (std::is_same_v<T, op::SetSecurity>) return set_security(doc, value);
        else if constexpr (std::is_same_v<T, op::SetCompress>) return set_compress(doc, value);
        else if constexpr (std::is_same_v<T, op::Marks>) return draw_marks_op(doc, value);
        else if constexpr (std::is_same_v<T, op::ShrinkImages>) return shrink_images_op(doc, value);
        else if constexpr (std::is_same_v<T, op::SetInfo>) return set_doc_info_op(doc, value);
        else if constexpr (std::is_same_v<T, op::Sanitize>) return remove_hidden_info_op(doc, value);
        else if constexpr (std::is_same_v<T, op::Flatten>) return flatten_op(doc, value);
        else if constexpr (std::is_same_v<T, op::AddOcrText>) return add_ocr_text(doc, value);
        else if constexpr (std::is_same_v<T, op::ScanText>) return scan_text_op(doc, value);
        else if constexpr (std::is_same_v<T, op::ApplyRedactions>) return apply_redactions_op(doc, value);
        else if constexpr (std::is_same_v<T, op::SetRedactionState>) return set_redaction_state_op(doc, value);
        else if constexpr (std::is_same_v<T, op::RestoreSnapshot>) return restore_snapshot_op(doc, value);
        else {
          // A new operation type without a branch of its own stops the build here instead of being
          // treated as a batch.
          static_assert(std::is_same_v<T, op::Batch>);
          return apply_batch(doc, value);
        }
      },
      operation.kind);
}

}  // namespace velmo::doc
