#include "velmo/doc/later_ops.h"
#include "velmo/doc/stamps.h"

namespace velmo::doc {

OpResult add_stamps(EngineDoc& doc, const op::AddStamps& add) {
  if (auto added = add_stamp_annots(doc, add.uid, add.id, add.spec); !added) return std::unexpected(added.error());
  // Undoing hides the stamp; redoing shows the same annotation again.
  return DocOp{op::SetStampHidden{add.uid, add.id, true}};
}

OpResult set_stamp_hidden(EngineDoc& doc, const op::SetStampHidden& hidden) {
  if (auto done = set_stamp_hidden(doc, hidden.uid, hidden.id, hidden.hidden); !done)
    return std::unexpected(done.error());
  return DocOp{op::SetStampHidden{hidden.uid, hidden.id, !hidden.hidden}};
}

OpResult update_stamp_op(EngineDoc& doc, const op::UpdateStamp& update) {
  auto previous = apply_stamp_update(doc, update.uid, update.id, StampUpdate{update.rect, update.opacity});
  if (!previous) return std::unexpected(previous.error());
  return DocOp{op::UpdateStamp{update.uid, update.id, previous->rect, previous->opacity}};
}

}  // namespace velmo::doc
